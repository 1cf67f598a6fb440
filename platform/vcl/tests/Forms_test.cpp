/*
 * Drives forms, timers, message boxes and the application object through a real Qt event loop,
 * with no person at the screen. Work that Qt or the window system delivers later is awaited with
 * PumpUntil, which runs the loop until a condition holds or time runs out. Message boxes are
 * caught by a replaceable sink that records the request and returns the answer. The Application
 * object and that sink are shared by the whole process, so a test that hangs a handler with
 * captured locals on either takes it off again before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/tests/Pump.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/vcl/tests/support/Input.h"

using namespace vcl;

namespace {

// Runs before each test of the fixture, so Initialize has to bear being called again in the same
// process.
void EnsureApplication()
{
    Application->Initialize();
}

using vcltest::PumpUntil;

// Dispatch does not call the base class, so a message that gets this far is recorded and has no
// further effect on the form.
class RecordingForm : public TForm {
public:
    explicit RecordingForm(TComponent* owner) : TForm(owner) {}
    void Dispatch(TMessage& m) override
    {
        received.push_back(m);
        // Once false it stays false, so a single delivery on a wrong thread among many is still
        // seen at the end.
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    }
    std::vector<TMessage> received;
    // Taken when the form is constructed, so the form must be made on the thread that pumps
    // messages.
    std::thread::id uiThread = std::this_thread::get_id();
    bool onUiThread = true;
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
};

} // namespace

TEST_F(FormsTest, MessagesFromOtherThreadsArriveInOrderOnUiThread)
{
    RecordingForm form(nullptr);
    // The handle is fetched here, before any thread starts; the posting threads use only its value
    // and never touch the form.
    const HWND h = form.Handle();
    constexpr int perThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([h, t] {
            // A failed ASSERT returns from this lambda alone, not from the test; the missing
            // messages then make the wait for 3 * 500 = 1500 fail.
            for (int i = 0; i < perThread; ++i)
                ASSERT_TRUE(PostMessage(h, win::WM_APP + 0x1F5, static_cast<win::WPARAM>(t), i));
        });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(PumpUntil([&] { return form.received.size() == 3 * perThread; }));
    EXPECT_TRUE(form.onUiThread);
    // Order is promised within one poster, not between them. WParam picks the poster's counter and
    // LParam must equal it: (0,0), (2,0), (0,1) passes, while (0,1) before (0,0) fails.
    int next[3] = {0, 0, 0};
    for (const auto& m : form.received) {
        EXPECT_EQ(m.Msg, win::WM_APP + 0x1F5);
        EXPECT_EQ(m.LParam, next[m.WParam]++) << "thread " << m.WParam;
    }
}

TEST_F(FormsTest, MessageToDestroyedFormIsDropped)
{
    // Declared outside the block so that the handle outlives its form; the message is still queued
    // when the form is destroyed.
    HWND h;
    {
        RecordingForm form(nullptr);
        h = form.Handle();
        EXPECT_TRUE(PostMessage(h, win::WM_APP, 0, 0));
    }
    Application->ProcessMessages(); // must not reach freed memory
    EXPECT_FALSE(PostMessage(h, win::WM_APP, 0, 0));
    EXPECT_EQ(FindControl(h), nullptr);
}

TEST_F(FormsTest, WindowProcCanBeReplacedAndChained)
{
    RecordingForm form(nullptr);
    // The old procedure is copied out first. Calling form.WindowProc from inside the replacement
    // would call the replacement again without end.
    TWndMethod old = form.WindowProc;
    int seen = 0;
    form.WindowProc = [&](TMessage& m) {
        ++seen;
        old(m);
    };
    // SendMessage delivers before it returns, so the counts can be checked without pumping.
    EXPECT_EQ(SendMessage(form.Handle(), win::WM_USER + 1, 2, 3), 0);
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(form.received.size(), 1u);
    EXPECT_EQ(form.received[0].WParam, 2u);
}

TEST_F(FormsTest, MessageBoxSinkAnswersWithoutBlocking)
{
    std::vector<TMessageBoxRequest> boxes;
    // Setting a sink returns the one before it. This one captures a local by reference, so the old
    // one must be back before the test returns, and it goes back ahead of the ASSERT, which can
    // leave early.
    auto old = SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDNO;
    });
    EXPECT_EQ(MessageBox(0, "Stop the server?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The title serves as the caption of ShowMessage, which has no caption argument of its own.
    Application->SetTitle("Nuvex");
    ShowMessage("hello");
    SetMessageBoxSink(old);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Stop the server?");
    EXPECT_EQ(boxes[0].Caption, "Confirm");
    EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(boxes[1].Caption, "Nuvex");
    EXPECT_EQ(boxes[1].Flags, MB_OK);
}

// A box that does not wait: the sink gets it open, and it changes and closes without blocking.
TEST_F(FormsTest, NonModalBoxStaysOpenUntilClosed)
{
    std::vector<TMessageBoxRequest> boxes;
    auto old = SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    const auto box = ShowNonModalBox(0, "first", "Velmora", MB_OK | MB_ICONSTOP);
    // The sink is needed just for the opening; later changes go through the returned box object.
    SetMessageBoxSink(old);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Box, box);
    EXPECT_EQ(boxes[0].Text, "first");
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONSTOP | MB_NONMODAL);
    EXPECT_TRUE(box->Showing());
    box->SetText("first, again");
    EXPECT_EQ(box->Text(), "first, again");
    box->Close();
    EXPECT_FALSE(box->Showing());

    // The real box, on the offscreen screen.
    const auto real = ShowNonModalBox(0, "real", "Velmora", MB_OK);
    EXPECT_TRUE(real->Showing());
    real->SetText("changed");
    // Searching by the new text does two jobs: it finds the Qt widget and proves that SetText
    // reached it.
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible() && m->text() == "changed")
            shown = m;
    ASSERT_NE(shown, nullptr);
    shown->close(); // the user's OK
    EXPECT_TRUE(PumpUntil([&] { return !real->Showing(); }));
}

TEST_F(FormsTest, NonModalScopeMakesOnlyOkBoxesNonModal)
{
    std::vector<unsigned> flags;
    auto old = SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        flags.push_back(r.Flags);
        return IDYES;
    });
    {
        // Works by lifetime: the first box gets MB_NONMODAL added, the question keeps its flags
        // because its answer is needed, and the box after the closing brace is plain again.
        TNonModalBoxes scope;
        MessageBox(0, "Device error", "Error", MB_OK | MB_ICONSTOP);
        EXPECT_EQ(MessageBox(0, "Close?", "Warning", MB_YESNO | MB_DEFBUTTON2), IDYES) << "a question still waits";
    }
    MessageBox(0, "after", "Error", MB_OK);
    SetMessageBoxSink(old);
    EXPECT_EQ(flags, (std::vector<unsigned>{MB_OK | MB_ICONSTOP | MB_NONMODAL, MB_YESNO | MB_DEFBUTTON2, MB_OK}));
}

TEST_F(FormsTest, ShowExceptionGoesThroughTheSink)
{
    std::string text;
    auto old = SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        text = r.Text;
        return IDOK;
    });
    // A message without a final full stop gets one, while "Done." below is left as it is and does
    // not become "Done..".
    Application->ShowException(std::runtime_error("Unable to write to ./NUVEX.INI"));
    SetMessageBoxSink(old);
    EXPECT_EQ(text, "Unable to write to ./NUVEX.INI.");
    SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        text = r.Text;
        return IDOK;
    });
    Application->ShowException(std::runtime_error("Done."));
    EXPECT_EQ(text, "Done.");
    Application->ShowException(std::runtime_error("Port must be between 1 and 65535"));
    EXPECT_EQ(text, "Port must be between 1 and 65535.");
    SetMessageBoxSink(old);
}

TEST_F(FormsTest, TimerTicksWhileEnabledOnly)
{
    TForm form(nullptr);
    auto* timer = new TTimer(&form);
    timer->SetEnabled(false);
    timer->SetInterval(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject* s) {
        EXPECT_EQ(s, timer);
        ++ticks;
    };
    // A condition that is never true turns PumpUntil into a plain 50 ms wait, long enough for
    // several 10 ms ticks if the timer were running.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ticks, 0);
    timer->SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    timer->SetEnabled(false);
    const int stopped = ticks;
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ticks, stopped);
}

// Work that processes messages in its middle: timers and posted messages go on, a typed key waits.
TEST_F(FormsTest, ProcessingHoldingInputLeavesTypedKeysForLater)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    form.SetKeyPreview(true);
    int keys = 0;
    form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        // Counts S alone, so a key-down for Ctrl itself would not upset the total.
        if (key == 'S')
            ++keys;
    };
    ASSERT_TRUE(vcltest::ShowActive(form));
    auto* timer = new TTimer(&form);
    timer->SetInterval(5);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->SetEnabled(true);
    vcltest::QueueKeyPress(form, 's', ssCtrl);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // A 5 ms timer could tick about 20 times in these 100 ms; asking for more than 3 leaves room
    // for a slow machine.
    while (std::chrono::steady_clock::now() < end)
        Application->ProcessMessagesHoldingInput();
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(keys, 0);
    // Ordinary pumping now delivers the key, which shows that it was held back and not thrown
    // away.
    EXPECT_TRUE(PumpUntil([&] { return keys == 1; }));
}

TEST_F(FormsTest, CloseQueryCanRefuseAndOnCloseHides)
{
    TForm main(nullptr); // not the application's main form
    main.Show();
    bool allow = false;
    int closes = 0;
    // The handler reads allow at the time of each call, so one handler first refuses and then
    // agrees. A refusal stops the close before OnClose, which is why closes stays 0.
    main.OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
    main.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    main.Close();
    EXPECT_TRUE(main.Visible());
    EXPECT_EQ(closes, 0);
    allow = true;
    main.Close();
    EXPECT_FALSE(main.Visible());
    EXPECT_EQ(closes, 1);
}

TEST_F(FormsTest, WindowSystemCloseCanBeSwitchedOff)
{
    TForm form(nullptr);
    form.Show();
    int closes = 0;
    form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form.SetSystemCloseEnabled(false);
    // QWidget::close returns false when the close event was ignored, which is how the refusal
    // shows here.
    EXPECT_FALSE(form.Widget()->close()) << "the title bar's close does nothing";
    EXPECT_EQ(closes, 0);
    form.Close();
    EXPECT_EQ(closes, 1) << "the program's own close still works";
    // The program's close hid the form, so it is shown again before the window system's close is
    // tried a second time.
    form.Show();
    form.SetSystemCloseEnabled(true);
    form.Widget()->close();
    EXPECT_EQ(closes, 2);
}

TEST_F(FormsTest, TerminateEndsTheLoopEvenWhileAWindowRefusesToClose)
{
    TForm form(nullptr);
    form.Show();
    form.SetSystemCloseEnabled(false);
    QTimer::singleShot(10, [] { Application->Terminate(); });
    // A watchdog: without it a failure would hang the run. The exit code tells the two endings
    // apart, 0 from Terminate and 1 from here.
    QTimer::singleShot(3000, [] { QApplication::exit(1); }); // the loop did not end
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(FormsTest, CaptionClientSizeAndStayOnTop)
{
    TForm f(nullptr);
    f.SetCaption(" QZ7RT Nuvex");
    f.SetClientWidth(342);
    f.SetClientHeight(208);
    f.Show();
    EXPECT_EQ(f.Caption(), " QZ7RT Nuvex");
    EXPECT_EQ(f.ClientWidth(), 342);
    EXPECT_EQ(f.ClientHeight(), 208);
    // Qt hides a widget when its window flags change, so a form that was showing must still be
    // visible after the style is set.
    f.SetFormStyle(fsStayOnTop);
    EXPECT_EQ(f.FormStyle(), fsStayOnTop);
    EXPECT_TRUE(f.Visible());
}

// What a form's place was set to is what it reads back, shown or not, so saved places never drift.
TEST_F(FormsTest, PlaceReadsBackAsSetBeforeAndAfterShowing)
{
    TForm f(nullptr);
    f.SetBounds(30, 40, 300, 200);
    EXPECT_EQ(f.Left(), 30);
    f.Show();
    // Gives late move and resize events from the window system time to arrive, since these could
    // overwrite the stored place.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(f.Left(), 30);
    EXPECT_EQ(f.Top(), 40);
    EXPECT_EQ(f.Width(), 300);
    EXPECT_EQ(f.Height(), 200);
    f.SetBounds(50, 60, 320, 210);
    // Writing back what was just read must change nothing. If reading included a frame offset that
    // writing did not, 50 would creep further at each save and restore.
    f.SetLeft(f.Left());
    f.SetTop(f.Top());
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(f.Left(), 50);
    EXPECT_EQ(f.Top(), 60);
    EXPECT_EQ(f.Width(), 320);
    EXPECT_EQ(f.Height(), 210);
}

TEST_F(FormsTest, OwnerFreesOwnedComponentsAndDestroyFires)
{
    auto* f = new TForm(nullptr);
    bool destroyed = false;
    f->OnDestroy = [&](TObject*) { destroyed = true; };
    auto* child = new TTimer(f);
    child->SetName("Timer2");
    // The lookup ignores case: "timer2" finds "Timer2".
    EXPECT_EQ(f->FindComponent("timer2"), child);
    // The form frees the timer it owns, so child dangles from here on and must not be deleted as
    // well.
    delete f;
    EXPECT_TRUE(destroyed);
}

TEST_F(FormsTest, ModalFormReturnsItsResult)
{
    TForm dlg(nullptr);
    // Nothing here enables the timer: a TTimer starts enabled.
    TTimer t(nullptr);
    t.SetInterval(20);
    t.OnTimer = [&](TObject*) {
        // ShowModal blocks until a result is set, so the result has to come from an event;
        // switching the timer off first makes this a single shot.
        t.SetEnabled(false);
        dlg.SetModalResult(mrOk);
    };
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_FALSE(dlg.Visible());
}

TEST_F(FormsTest, MinimizingTheMainFormFiresOnMinimizeAndBringingItBackOnRestore)
{
    TForm* main = nullptr;
    Application->CreateForm(main);
    // The application keeps one main form for the whole process, so this test can run only if its
    // own form took that place.
    if (Application->MainForm() != main)
        GTEST_SKIP() << "another test made the main form";
    main->Show();
    int minimized = 0;
    Application->OnMinimize = [&](TObject* s) {
        EXPECT_EQ(s, Application);
        ++minimized;
    };
    int restored = 0;
    Application->OnRestore = [&](TObject*) { ++restored; };
    Application->Minimize();
    EXPECT_TRUE(PumpUntil([&] { return minimized == 1; }));
    EXPECT_EQ(restored, 0);
    main->SetWindowState(wsNormal);
    EXPECT_TRUE(PumpUntil([&] { return restored == 1; }));
    // Both handlers refer to locals of this test but live on the shared Application, so they are
    // cleared before the locals go.
    Application->OnMinimize = nullptr;
    Application->OnRestore = nullptr;
    // Restoring a form that is already normal must leave it normal and visible.
    Application->Restore();
    EXPECT_EQ(main->WindowState(), wsNormal);
    EXPECT_TRUE(main->Visible());
}

TEST_F(FormsTest, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn)
{
    std::vector<std::string> shown;
    auto old = SetMessageBoxSink([&](const TMessageBoxRequest& r) {
        shown.push_back(r.Text);
        return IDOK;
    });
    TTimer t(nullptr);
    t.SetInterval(5);
    int ticks = 0;
    t.OnTimer = [&](TObject*) {
        // Throws on the first tick alone; reaching a third tick proves that both the timer and the
        // loop outlived the exception.
        if (++ticks == 1)
            throw std::runtime_error("Port must be between 1 and 65535");
    };
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    SetMessageBoxSink(old);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "Port must be between 1 and 65535.");
}

// A form whose destroy handler needs its own fields, as the programs' main windows have.
class FormWithState : public TForm {
public:
    explicit FormWithState(TComponent* owner) : TForm(owner)
    {
        // A derived class's fields are destroyed before the base destructor's body runs. OnDestroy
        // must therefore fire before destruction starts, or state would already be gone when it is
        // read here.
        OnDestroy = [this](TObject*) { seen = state; };
    }
    std::string state = "whole";
    // Static because it is checked after the form has been freed.
    static inline std::string seen;
};

TEST_F(FormsTest, OnDestroySeesTheWholeFormWhenTheApplicationFreesIt)
{
    FormWithState* f = nullptr;
    Application->CreateForm(f);
    FormWithState::seen.clear();
    Application->DestroyForms();
    EXPECT_EQ(FormWithState::seen, "whole");
}

// Each notch of the wheel over a control reaches its form's OnMouseWheel once, whether the handler
// takes it or lets it travel on to the parents.
TEST_F(FormsTest, EveryWheelNotchReachesTheFormOnce)
{
    // Both answers matter: an untaken notch travels from the panel to its parent, where it could
    // be reported a second time.
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the handler takes the notch" : "the handler lets it travel on");
        TForm f(nullptr);
        f.SetClientWidth(300);
        f.SetClientHeight(200);
        auto* inner = new TPanel(&f);
        inner->SetParent(&f);
        inner->SetBounds(20, 20, 200, 120);
        std::vector<int> deltas;
        f.OnMouseWheel = [&](TObject*, TShiftState, int delta, int, int, bool& handled) {
            deltas.push_back(delta);
            handled = takes;
        };
        f.Show();
        // 240 is two notches in one event and must arrive as one call with 240, not as two calls
        // with 120.
        for (int delta : {120, 120, -120, 240, 120})
            vcltest::TurnWheel(inner, 50, 40, delta);
        EXPECT_EQ(deltas, (std::vector<int>{120, 120, -120, 240, 120}));
    }
}

// A dialog frame offers neither a minimise nor a maximise box and keeps its size while shown; the
// program may size it again while it is hidden. A sizeable frame keeps every box.
TEST_F(FormsTest, ADialogFrameHasNoMinimiseOrMaximiseBoxAndKeepsItsSize)
{
    TForm f(nullptr);
    // Fetched once and used across the later style changes, so the form must keep the same widget
    // when its frame changes.
    QWidget* w = f.Widget();
    f.SetBorderStyle(bsDialog);
    f.SetClientWidth(561);
    f.SetClientHeight(353);
    f.Show();
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_TRUE(w->windowFlags() & Qt::CustomizeWindowHint) << "only the boxes asked for";
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->minimumSize(), QSize(561, 353));
    EXPECT_EQ(w->maximumSize(), QSize(561, 353)) << "the operator cannot size it";
    f.Hide();
    // The size is fixed by equal minimum and maximum, so a new width set while hidden must move
    // both; the height stays 353.
    f.SetClientWidth(400);
    f.Show();
    EXPECT_EQ(w->maximumSize(), QSize(400, 353));
    f.Hide();
    f.SetBorderStyle(bsSizeable);
    f.Show();
    EXPECT_EQ(w->windowType(), Qt::Window);
    EXPECT_FALSE(w->windowFlags() & Qt::CustomizeWindowHint) << "the window system's usual boxes";
    // Unequal limits show that the fixed size was lifted along with the dialog frame.
    EXPECT_NE(w->minimumSize(), w->maximumSize());
}
