/*
 * Checks the status bar, the up-down with its edit, and the page control, both through their
 * VCL-style members and through the Qt widgets beneath them. A test builds its controls on the
 * fixture's form, which owns them, and shows the form where layout, painting or focus matters.
 * Input then comes from property changes, steps, keys or mouse events, and the results are read
 * back as text, positions, hints, events or grabbed pixels. Handlers log the events in order, so
 * both their number and the state seen inside them are checked. The last test measures how often a
 * fast-changing status text is painted.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTabWidget>
#include <QLineEdit>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/vcl/tests/support/Input.h"

using namespace vcl;

namespace {

// The form is not shown here, so a test can set up its controls first and lay them out in one go.
// Controls made with the form as owner are freed with it, which is why the tests hold plain
// pointers.
class ComCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 200);
    }
    std::unique_ptr<TForm> form;
};

} // namespace

TEST_F(ComCtrlsTest, StatusPanelsLieSideBySideAndTheLastReachesTheEdge)
{
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    for (int w : {60, 40, 100}) {
        TStatusPanel* p = bar->Panels()->Add();
        p->SetWidth(w);
    }
    bar->Panels()->Items(2)->SetText("1000 Hz");
    form->Show();
    vcltest::Pump();
    EXPECT_EQ(bar->Width(), form->ClientWidth()) << "aligned to the bottom";
    EXPECT_EQ(bar->Top() + bar->Height(), form->ClientHeight());
    struct Case {
        int x, panel;
    };
    // Panels start where the one before ends: 0 to 59, 60 to 99, then 100 onwards. The last one
    // ignores its width of 100 and runs to 399; positions outside the bar give -1.
    for (const Case k :
         {Case{0, 0}, Case{59, 0}, Case{60, 1}, Case{99, 1}, Case{100, 2}, Case{399, 2}, Case{-1, -1}, Case{400, -1}})
        EXPECT_EQ(bar->PanelAt(k.x), k.panel) << k.x;
    EXPECT_EQ(bar->Panels()->Items(2)->Text(), "1000 Hz");
    EXPECT_THROW(bar->Panels()->Items(3), EListError);
    EXPECT_THROW(bar->Panels()->Items(-1), EListError);
    bar->SetSimplePanel(true);
    bar->SetSimpleText("Closing...");
    // With the simple text showing there are no panels to hit, so a position that was in panel 0
    // now gives -1.
    EXPECT_EQ(bar->PanelAt(10), -1);
}

TEST_F(ComCtrlsTest, StatusPanelTextIsDrawnInItsPanel)
{
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->Panels()->Add()->SetWidth(100);
    bar->Panels()->Add()->SetWidth(100);
    form->Show();
    vcltest::Pump();
    auto inkIn = [&](int from, int to) {
        const QImage img = bar->Widget()->grab().toImage();
        // The background is sampled at y = 3, just above the rows that are counted, so text in the
        // panel does not change the reference. The margins of 4 pixels keep the panel's borders
        // out of the count.
        const QRgb bg = img.pixel(from + 50, 3);
        int ink = 0;
        for (int y = 4; y < img.height() - 3; ++y)
            for (int x = from + 4; x < to - 4; ++x)
                ink += img.pixel(x, y) != bg;
        return ink;
    };
    EXPECT_EQ(inkIn(100, 200), 0);
    bar->Panels()->Items(1)->SetText("WWWW");
    EXPECT_GT(inkIn(100, 200), 0);
    // Text in panel 1 must not spill over into its left neighbour.
    EXPECT_EQ(inkIn(0, 100), 0);
}

// A notice in the last panel takes the room the panels before it leave, nearest first; what still
// does not fit ends in an ellipsis and shows whole as the hint over that panel only.
TEST_F(ComCtrlsTest, ALongLastPanelTextTakesTheUnusedRoomOrIsCutWithItsWholeTextAsHint)
{
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    // The first four panels take 320 of the 400 pixels, which leaves the last one 80 unless it can
    // borrow room.
    for (int w : {80, 80, 80, 80, 0})
        bar->Panels()->Add()->SetWidth(w);
    bar->Panels()->Items(0)->SetText("MF: 140 Hz");
    // A text of blanks only counts as unused room, just like an empty one.
    bar->Panels()->Items(2)->SetText(" ");
    form->Show();
    vcltest::Pump();
    TStatusPanel* notice = bar->Panels()->Items(4);
    const std::string text = "No sound input: trying again every 3 s";
    notice->SetText(text);
    EXPECT_EQ(bar->ShownText(4), text) << "the blank and the empty panels give up their room";
    EXPECT_EQ(bar->ShownText(0), "MF: 140 Hz");
    EXPECT_EQ(vcltest::HintShownOver(bar, 40, 8, 800), "");
    EXPECT_EQ(bar->PanelAt(60), 0) << "the panel with text keeps what its text needs";
    EXPECT_EQ(bar->PanelAt(399), 4);
    // By its own width panel 2 would cover 160 to 239, so 170 shows that it has given its room
    // away.
    EXPECT_EQ(bar->PanelAt(170), 4) << "the notice reaches over the empty panels";
    EXPECT_EQ(vcltest::HintShownOver(bar, 390, 8, 800), "") << "a whole text needs no hint";

    // Now the four panels need their full widths, so nothing can be borrowed and the notice is
    // back to the last 80 pixels.
    for (int i = 0; i < 4; ++i)
        bar->Panels()->Items(i)->SetText("WWWWWWWWWWWW");
    const std::string shown = bar->ShownText(4);
    ASSERT_LT(shown.size(), text.size());
    // The ellipsis is the single byte 0x85 of the Windows code pages, not three dots. So all but
    // the last byte of the shown text must match the start of the full text, as the next check
    // does.
    EXPECT_EQ(shown.back(), '\x85') << "cut with an ellipsis";
    EXPECT_EQ(text.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0) << shown;
    EXPECT_EQ(bar->PanelAt(0), 0) << "panels whose text fills them keep their widths";
    EXPECT_EQ(vcltest::HintShownOver(bar, 390, 8), text);
    EXPECT_EQ(vcltest::HintShownOver(bar, 40, 8), "WWWWWWWWWWWW") << "each cut panel hints its own text";

    notice->SetText("Ready");
    EXPECT_EQ(bar->ShownText(4), "Ready");
    // The borders are back at the set widths: panel 3 ends at 319 and the last panel starts at
    // 320.
    EXPECT_EQ(bar->PanelAt(330), 4) << "a short text lets the panels have their widths back";
    EXPECT_EQ(bar->PanelAt(319), 3);
}

// The simple text across the bar is cut and hinted as a panel's: whole when it fits, else its start
// with an ellipsis and the whole text as the hint anywhere over the bar.
TEST_F(ComCtrlsTest, ALongSimpleTextIsCutWithItsWholeTextAsHint)
{
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetSimplePanel(true);
    // The client width is fixed before showing, so the short text fits and the long one below
    // cannot.
    form->SetClientWidth(300);
    form->Show();
    vcltest::Pump();
    bar->SetSimpleText("Requests processed = 3");
    EXPECT_EQ(bar->ShownSimpleText(), "Requests processed = 3");
    EXPECT_EQ(vcltest::HintShownOver(bar, 100, 8, 800), "") << "a whole text needs no hint";
    const std::string text = "Requests processed = 3 (listening on 127.0.0.1:5723) - php.ini has changed: restart "
                             "the program to apply it";
    bar->SetSimpleText(text);
    const std::string shown = bar->ShownSimpleText();
    ASSERT_LT(shown.size(), text.size());
    EXPECT_EQ(shown.back(), '\x85') << "cut with an ellipsis";
    EXPECT_EQ(text.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0) << shown;
    EXPECT_EQ(vcltest::HintShownOver(bar, 40, 8), text);
    // Hovering near the right end gives the same hint as near the left one, since the simple text
    // has the whole bar to itself.
    EXPECT_EQ(vcltest::HintShownOver(bar, 290, 8), text);
}

TEST_F(ComCtrlsTest, UpDownSitsBesideItsEditAndWritesItsPosition)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 60, 21);
    // No parent is set: associating the up-down with the edit gives it the edit's parent.
    auto* ud = new TUpDown(form.get());
    ud->SetMin(5);
    ud->SetMax(3000);
    ud->SetIncrement(5);
    ud->SetPosition(10);
    ud->SetThousands(false);
    std::vector<std::string> changes;
    // Set before the two are associated, so the first text written by SetAssociate is logged as
    // well.
    edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
    ud->SetAssociate(edit);
    EXPECT_EQ(edit->Text(), "10");
    EXPECT_EQ(ud->Parent(), form.get());
    // The up-down takes its width out of the edit, so together they still fill the original 60
    // pixels.
    EXPECT_EQ(edit->Width() + ud->Width(), 60);
    EXPECT_EQ(ud->Left(), edit->Left() + edit->Width());
    EXPECT_EQ(ud->Top(), 10);
    EXPECT_EQ(ud->Height(), 21);
    ud->SetPosition(300);
    EXPECT_EQ(edit->Text(), "300");
    EXPECT_EQ(changes, (std::vector<std::string>{"10", "300"})) << "the edit's change follows the position";
}

TEST_F(ComCtrlsTest, UpDownPositionIsReadFromTheEditClampedOrKeptWhenNotANumber)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ud = new TUpDown(form.get());
    ud->SetMin(5);
    ud->SetMax(3000);
    ud->SetPosition(300);
    ud->SetAssociate(edit);
    struct Case {
        const char* text;
        int position;
    };
    // The order of the cases matters. "abc" and the empty text keep the last valid position, which
    // is 3000 from the clamped "99999" before them. Blanks around a number and thousands
    // separators are accepted, and "-7" is raised to the minimum, 5.
    for (const Case k : {Case{"120", 120}, Case{"1", 5}, Case{"99999", 3000}, Case{"abc", 3000}, Case{"", 3000},
                         Case{" 42 ", 42}, Case{"2,500", 2500}, Case{"-7", 5}}) {
        edit->SetText(k.text);
        EXPECT_EQ(ud->Position(), k.position) << k.text;
    }
}

TEST_F(ComCtrlsTest, UpDownStepsWithinItsRangeAndAsksBeforeChanging)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ud = new TUpDown(form.get());
    ud->SetMin(-10);
    ud->SetMax(10);
    ud->SetIncrement(4);
    ud->SetAssociate(edit);
    std::vector<std::string> log;
    bool allow = true;
    // Called before a step is made; setting the flag to false cancels the step, and then OnClick
    // is not called either.
    ud->OnChanging = [&](TObject*, bool& a) { a = allow; };
    // The edit's text is logged from inside the handler, so this also checks that the new position
    // is written before OnClick runs.
    ud->OnClick = [&](TObject*, TUDBtnType b) { log.push_back((b == btNext ? "up " : "down ") + edit->Text()); };
    ud->SetPosition(6);
    ud->Step(btNext);
    // Already at 10, the step would give 14 and is held at the maximum, but it is still reported
    // as a click.
    ud->Step(btNext);
    ud->SetWrap(true);
    // With wrapping on, a step past the maximum goes to the other end, -10.
    ud->Step(btNext);
    allow = false;
    ud->Step(btPrev);
    allow = true;
    ud->Step(btPrev);
    // Five steps leave four entries: the refused one is missing, and the last step down from -10
    // wraps to 10.
    EXPECT_EQ(log, (std::vector<std::string>{"up 10", "up 10", "up -10", "down 10"}));
    EXPECT_EQ(ud->Position(), 10) << "wrapped from the bottom";
    // The arrow buttons and the arrow keys step it.
    form->Show();
    vcltest::Pump();
    ud->SetWrap(false);
    ud->SetPosition(0);
    // The first button found steps up and the second down. Starting from 0 with an increment of 4,
    // one click up and two down give 4, 0, -4.
    auto arrows = ud->Widget()->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[0]->click();
    EXPECT_EQ(ud->Position(), 4);
    arrows[1]->click();
    arrows[1]->click();
    EXPECT_EQ(ud->Position(), -4);
    ASSERT_TRUE(vcltest::ShowActive(*form));
    // The key goes to the edit, not to the up-down, which has to pick it up from there. With
    // SetArrowKeys(false) the same key leaves the position alone.
    vcltest::TypeKey(edit->Widget(), Qt::Key_Up);
    EXPECT_EQ(ud->Position(), 0);
    ud->SetArrowKeys(false);
    vcltest::TypeKey(edit->Widget(), Qt::Key_Up);
    EXPECT_EQ(ud->Position(), 0);
}

// The operator types into the edit: nothing is clamped while typing; Enter or leaving the edit
// commits the value, clamped to the range.
TEST_F(ComCtrlsTest, UpDownEditTakesTypingAndClampsOnCommit)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    // A second edit gives the focus somewhere to go, so that leaving the first one can be tried as
    // a way to commit.
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetTop(40);
    auto* ud = new TUpDown(form.get());
    ud->SetMin(5);
    ud->SetMax(3000);
    ud->SetThousands(false);
    ud->SetAssociate(edit);
    ud->SetPosition(100);
    // As a program does on every change: it reads the position and sets it back.
    edit->OnChange = [&](TObject*) { ud->SetPosition(ud->Position()); };
    ASSERT_TRUE(vcltest::ShowActive(*form));
    struct Case {
        const char* name;
        std::vector<int> keys; // Qt keys; digits are typed as text
        int commitKey;         // 0: the focus moves to the other edit
        const char* typed;     // the text before the commit
        const char* committed;
        int position;
    };
    // In the backspace case the typed 5 has already become the position; the emptied edit then
    // keeps it, and Enter writes it back as "5".
    const Case cases[] = {
        {"select all and type 150", {Qt::Key_1, Qt::Key_5, Qt::Key_0}, Qt::Key_Return, "150", "150", 150},
        {"backspace clears a 5", {Qt::Key_5, Qt::Key_Backspace}, Qt::Key_Return, "", "5", 5},
        {"too big is clamped on leaving", {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9}, 0, "9999", "3000", 3000},
        {"too small is clamped on Enter", {Qt::Key_2}, Qt::Key_Enter, "2", "5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->Widget()->setFocus();
        vcltest::Pump();
        // Selecting the text lets the first key replace what the case before committed.
        static_cast<QLineEdit*>(edit->Widget())->selectAll();
        // Qt's codes for the digit keys equal their character codes, so a key can be turned
        // straight into its text. Backspace must carry no text.
        for (int k : c.keys)
            vcltest::TypeKey(edit->Widget(), k, Qt::NoModifier, k == Qt::Key_Backspace ? QString() : QString(QChar(k)));
        // The OnChange handler has set the position back after each key, yet the text must be as
        // typed: "2" may not turn into "5" before Enter, or numbers such as 25 could not be
        // entered.
        EXPECT_EQ(edit->Text(), c.typed);
        if (c.commitKey)
            vcltest::TypeKey(edit->Widget(), c.commitKey);
        else
            other->Widget()->setFocus();
        vcltest::Pump();
        EXPECT_EQ(edit->Text(), c.committed);
        EXPECT_EQ(ud->Position(), c.position);
    }
}

// Held, the arrows and the Up and Down keys step faster: 1, then 5, then 20 increments.
TEST_F(ComCtrlsTest, UpDownHeldStepsAccelerate)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ud = new TUpDown(form.get());
    ud->SetMin(0);
    // The maximum must lie above the expected position, or clamping would hide the faster steps.
    ud->SetMax(100000);
    ud->SetThousands(false);
    ud->SetAssociate(edit);
    ASSERT_TRUE(vcltest::ShowActive(*form));
    // No increment is set, so a step is 1 at first. The hold runs through the slow and the medium
    // stage and then takes three steps of 20.
    const int expected = TUpDown::SlowSteps + 5 * TUpDown::MediumSteps + 20 * 3;
    const int steps = TUpDown::SlowSteps + TUpDown::MediumSteps + 3;
    // The key events go to the native window, which exists only once the form has been shown.
    QWindow* win = form->Widget()->windowHandle();
    edit->Widget()->setFocus();
    // Only the first press is sent as a real one; those after it carry the auto-repeat flag, which
    // marks the key as held.
    for (int i = 0; i < steps; ++i)
        qt_handleKeyEvent(win, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, {}, i > 0, 1);
    // The release ends the hold. Without it the Down key below would not be a fresh start.
    qt_handleKeyEvent(win, QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, {}, false, 1);
    EXPECT_EQ(ud->Position(), expected);
    vcltest::TypeKey(edit->Widget(), Qt::Key_Down); // a new press starts slowly again
    EXPECT_EQ(ud->Position(), expected - 1);
    // The arrow button held down repeats its clicks the same way; single clicks step by one.
    auto arrows = ud->Widget()->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    ud->SetPosition(0);
    // Two separate clicks move by 1 each, so they do not count as a hold.
    arrows[0]->click();
    arrows[0]->click();
    EXPECT_EQ(ud->Position(), 2);
    std::vector<int> positions;
    ud->OnClick = [&](TObject*, TUDBtnType) { positions.push_back(ud->Position()); };
    // Short repeat times make the button go through its stages quickly instead of at the normal
    // repeat rate.
    arrows[0]->setAutoRepeatDelay(5);
    arrows[0]->setAutoRepeatInterval(5);
    const QPoint c = arrows[0]->rect().center();
    vcltest::Mouse(arrows[0], QEvent::MouseButtonPress, c);
    vcltest::PumpUntil([&] { return positions.size() >= static_cast<std::size_t>(steps); }, 5000);
    vcltest::Mouse(arrows[0], QEvent::MouseButtonRelease, c);
    // More repeats may arrive before the release is handled, so the count can exceed the goal, and
    // only the first ones are compared.
    ASSERT_GE(positions.size(), static_cast<std::size_t>(steps));
    for (int i = 1; i < steps; ++i) {
        // The difference to the position before is the size of step i, so the loop starts at 1.
        // Its index picks the stage: 1 while slow, 5 while medium, then 20.
        const int step = positions[i] - positions[i - 1];
        EXPECT_EQ(step, i < TUpDown::SlowSteps ? 1 : i < TUpDown::SlowSteps + TUpDown::MediumSteps ? 5 : 20) << i;
    }
}

TEST_F(ComCtrlsTest, UpDownThousandsSeparators)
{
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* ud = new TUpDown(form.get());
    ud->SetMin(-2000000);
    ud->SetMax(2000000);
    ud->SetAssociate(edit);
    struct Case {
        int v;
        const char *with, *without;
    };
    for (const Case k : {Case{0, "0", "0"}, Case{999, "999", "999"}, Case{1000, "1,000", "1000"},
                         Case{-1234567, "-1,234,567", "-1234567"}}) {
        ud->SetThousands(true);
        ud->SetPosition(k.v);
        EXPECT_EQ(edit->Text(), k.with);
        // Reading the position goes through the edit's text, so the separators must be understood
        // on the way back.
        EXPECT_EQ(ud->Position(), k.v);
        // Switching the separators off rewrites the text at once, without setting the position
        // again.
        ud->SetThousands(false);
        EXPECT_EQ(edit->Text(), k.without);
    }
}

TEST_F(ComCtrlsTest, PageControlHoldsSheetsAndReportsOnlyTheUsersPageChanges)
{
    auto* pages = new TPageControl(form.get());
    pages->SetParent(form.get());
    pages->SetAlign(alClient);
    EXPECT_EQ(pages->ActivePage(), nullptr);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"Interface", "Text", "Fonts && colors"}) {
        auto* s = new TTabSheet(form.get());
        s->SetCaption(caption);
        s->SetPageControl(pages);
        sheets.push_back(s);
    }
    auto* box = new TCheckBox(form.get());
    box->SetParent(sheets[1]);
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    auto* tabs = static_cast<QTabWidget*>(pages->Widget());
    // Both Qt and the VCL read a doubled ampersand as one literal ampersand, so the caption is
    // handed on unchanged.
    EXPECT_EQ(tabs->tabText(2).toStdString(), "Fonts && colors");
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(sheets[2]->PageIndex(), 2);
    // The first sheet added becomes the active one without being chosen.
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    pages->SetActivePage(sheets[1]);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    // Neither adding sheets nor changing the page from code counts as a user's change, so OnChange
    // has stayed silent.
    EXPECT_EQ(changes, 0);
    tabs->setCurrentIndex(2); // as a click on the tab
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(changes, 1);
    // Deleting a sheet must take it out of the page control and the Qt tabs too. The later ones
    // move up, so sheets[1] gets index 0, and sheets[0] must not be used from here on.
    delete sheets[0];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(sheets[1]->PageIndex(), 0);
    EXPECT_THROW(pages->Pages(2), EListError);
    form->Show();
    vcltest::Pump();
    EXPECT_TRUE(sheets[1]->Widget()->isAncestorOf(box->Widget()));
    EXPECT_TRUE(tabs->isAncestorOf(box->Widget()));
}

namespace {

// Counts the paints of a widget and notes the bar's text as each one begins.
class PaintWatch : public QObject {
public:
    // Watches the bar's widget from outside. Qt drops the filter when this object is destroyed,
    // but the bar must live as long as it is being watched.
    explicit PaintWatch(TStatusBar* bar) : bar(bar) { bar->Widget()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            // Read before the widget handles the event, so this is the text that the coming paint
            // has to show.
            painted = bar->SimpleText();
        }
        // Returning false passes the event on; true would swallow it, and nothing would be
        // painted.
        return false;
    }
    TStatusBar* bar;
    int paints = 0;
    std::string painted;
};

} // namespace

TEST_F(ComCtrlsTest, StatusTextChangingOnEveryTurnIsPaintedTenTimesASecondAndItsLastValueAlways)
{
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetSimplePanel(true);
    form->Show();
    vcltest::Pump();
    // Made after the form's first paints have been handled, so those are not counted.
    PaintWatch watch(bar);
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    while (clock.elapsed() < 350) {
        bar->SetSimpleText("Requests processed = " + std::to_string(++n));
        // Gives a pending paint the chance to run after each change, so a bar that painted on
        // every change would show far too many paints.
        Application->ProcessMessages();
    }
    // Taken once after the loop, because the last turn can run past 350 ms and the limit has to
    // fit the real time.
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(bar->SimpleText(), "Requests processed = " + std::to_string(n)) << "the text itself is never late";
    ASSERT_GT(n, 20) << "the loop turned too seldom to show anything";
    // One paint for each full 100 ms, plus two for the start and the end: 350 ms allows 5, however
    // many changes were made.
    EXPECT_LE(watch.paints, elapsed / 100 + 2) << n << " changes";
    EXPECT_TRUE(vcltest::PumpUntil([&] { return watch.painted == bar->SimpleText(); }, 1000))
        << "the last change is painted: " << watch.painted;
    bar->SetSimpleText("Stopping...");
    // No events are handled between this call and the check, so the paint must happen inside
    // Repaint itself, without waiting for the next turn.
    bar->Repaint();
    EXPECT_EQ(watch.painted, "Stopping...") << "Repaint still paints at once";
}
