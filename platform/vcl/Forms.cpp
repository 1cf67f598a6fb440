#include "platform/vcl/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventHandOver.h"
#include "platform/vcl/KeyMap.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtGraphics.h"
#include "platform/win/System.h"

namespace vcl {

TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

int TScreen::MonitorCount() const
{
    return static_cast<int>(QGuiApplication::screens().size());
}

TRect TScreen::MonitorWorkareaRect(int index) const
{
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return {};
    const QRect r = screens[index]->availableGeometry();
    return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// The top-level window of a form: a menu bar host above the client area.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* f) : form(f)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        menuHost = new QWidget(this);
        menuHost->setLayout(new QVBoxLayout);
        menuHost->layout()->setContentsMargins(0, 0, 0, 0);
        menuHost->hide();
        client = new QWidget(this);
        layout->addWidget(menuHost);
        // The stretch factor gives the client area the height that the menu host leaves over.
        layout->addWidget(client, 1);
    }
    TForm* form; // none once the form is being destroyed
    QWidget* menuHost;
    QWidget* client;
    // Non-null only while ShowModal runs its loop. The loop lives on ShowModal's stack, and
    // QPointer clears itself if the loop goes away first.
    QPointer<QEventLoop> modalLoop;

protected:
    // Aligned controls follow the client area, which the layout resizes after the window.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (form && watched == client && e->type() == QEvent::Resize)
            form->Realign();
        return QWidget::eventFilter(watched, e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (form && form->SystemCloseEnabled())
            form->Close();
    }
    void changeEvent(QEvent* e) override
    {
        if (!form)
            return QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange)
            form->Activated(isActiveWindow());
        if (e->type() == QEvent::WindowStateChange && Application->MainForm() == form) {
            const bool minimized = windowState() & Qt::WindowMinimized;
            const bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
            if (minimized && Application->OnMinimize)
                Application->OnMinimize(Application);
            if (!minimized && was && Application->OnRestore)
                Application->OnRestore(Application);
        }
        QWidget::changeEvent(e);
    }
    void showEvent(QShowEvent* e) override
    {
        // A dialog frame keeps the size the program gave it, so that no window manager offers to
        // size or maximise it.
        if (form && form->BorderStyle() == bsDialog)
            setFixedSize(size());
        if (form && form->OnShow)
            form->OnShow(form);
        QWidget::showEvent(e);
    }
    void hideEvent(QHideEvent* e) override
    {
        if (form && form->BorderStyle() == bsDialog) {
            setMinimumSize(form->Constraints()->MinWidth(), form->Constraints()->MinHeight());
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        if (modalLoop)
            modalLoop->quit();
        if (form && form->OnHide)
            form->OnHide(form);
        QWidget::hideEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (form && form->OnResize)
            form->OnResize(form);
    }
};

struct TForm::Impl {
    FormWidget* widget = nullptr;
};

void TSizeConstraints::SetMinWidth(int v)
{
    FMinWidth = std::max(0, v);
    if (OnChange)
        OnChange();
}

void TSizeConstraints::SetMinHeight(int v)
{
    FMinHeight = std::max(0, v);
    if (OnChange)
        OnChange();
}

TForm::TForm(TComponent* owner) : TWinControl(owner), P(std::make_unique<Impl>())
{
    // A form smaller than its constraints grows to them at once, as the operator cannot make it.
    FConstraints.OnChange = [this] {
        P->widget->setMinimumSize(FConstraints.MinWidth(), FConstraints.MinHeight());
        if (P->widget->width() < FConstraints.MinWidth() || P->widget->height() < FConstraints.MinHeight())
            P->widget->resize(std::max(P->widget->width(), FConstraints.MinWidth()),
                              std::max(P->widget->height(), FConstraints.MinHeight()));
    };
    P->widget = new FormWidget(this);
    SetWidget(P->widget);
    // The form's own geometry is set by the program; the client resizes with it.
    P->widget->client->installEventFilter(P->widget);
    TControl::SetVisible(false);
}

TForm::~TForm()
{
    // Has an effect only if nobody called DoDestroy earlier. By now the derived class's part of
    // the object is already gone.
    DoDestroy();
    // The window outlives this destructor by the base classes' ones; it must not call back.
    if (Widget())
        P->widget->form = nullptr;
}

QWidget* TForm::ContainerWidget() const
{
    return P->widget->client;
}
QWidget* TForm::MenuBarHost() const
{
    return P->widget->menuHost;
}

const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TForm>("TForm", &TComponent::StaticClassInfo())
                                       .String("Caption", &TForm::Caption, &TForm::SetCaption)
                                       .Object<TMainMenu>("Menu", &TForm::Menu, &TForm::SetMenu)
                                       .Enumeration("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"},
                                                    &TForm::WindowState, &TForm::SetWindowState)
                                       .Integer("Left", &TForm::Left, &TForm::SetLeft)
                                       .Integer("Top", &TForm::Top, &TForm::SetTop)
                                       .Integer("Width", &TForm::Width, &TForm::SetWidth)
                                       .Integer("Height", &TForm::Height, &TForm::SetHeight)
                                       .Integer("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
                                       .Integer("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
                                       .Build();
    return info;
}

void TForm::SetMenu(TMainMenu* menu)
{
    if (FMenu == menu)
        return;
    // The old menu is detached before the new one is attached, and FMenu is already updated when
    // Attach(this) runs, so Menu() gives the new menu from inside it.
    if (FMenu)
        FMenu->Attach(nullptr);
    FMenu = menu;
    if (FMenu)
        FMenu->Attach(this);
}

void TForm::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    // A menu that is being removed is just forgotten; keeping the pointer would make a later
    // SetMenu call Attach on a dead object.
    if (Operation == opRemove && AComponent == FMenu)
        FMenu = nullptr;
}

void TForm::DoDestroy()
{
    if (FDestroying)
        return;
    // Set before the handler runs, so a nested call or the later one from the destructor returns
    // at once. It also silences Activated.
    FDestroying = true;
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::SetCaption(const std::string& caption)
{
    FCaption = caption;
    P->widget->setWindowTitle(ToQ(caption));
}

// From the window's size, so that the size set is the size read also before the window is shown
// and laid out: the client area is the window less the menu bar.
int TForm::MenuBarHeight() const
{
    return P->widget->menuHost->isHidden() ? 0 : P->widget->menuHost->sizeHint().height();
}

int TForm::ClientWidth() const
{
    return P->widget->width();
}
int TForm::ClientHeight() const
{
    return P->widget->height() - MenuBarHeight();
}

void TForm::SetClientWidth(int v)
{
    // The layout has no margins, so the window and its client area are equally wide.
    P->widget->resize(v, P->widget->height());
}

void TForm::SetClientHeight(int v)
{
    P->widget->resize(P->widget->width(), v + MenuBarHeight());
}

void TForm::SetColor(TColor c)
{
    FColor = c;
    QWidget* client = P->widget->client;
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    client->setPalette(pal);
    client->setAutoFillBackground(true);
}

void TForm::SetFormStyle(TFormStyle style)
{
    FFormStyle = style;
    QWidget* w = P->widget;
    const bool shown = w->isVisible();
    const bool active = w->isActiveWindow();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
    if (!shown)
        return;
    w->show(); // changing window flags hides a window
    // The window comes back with the keyboard focus it had, but Qt's widgets no longer count it
    // as the active window, and so show it no hints, until another window has been active.
    if (active) {
        w->activateWindow();
        if (QGuiApplication::focusWindow() == w->windowHandle())
            QApplication::setActiveWindow(w);
    }
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    FBorderStyle = style;
    const bool dialog = style == bsDialog;
    // A dialog frame has the title bar's system menu and close box, and no minimise or maximise box.
    Qt::WindowFlags flags = P->widget->windowFlags() & ~(Qt::WindowType_Mask | Qt::CustomizeWindowHint |
                                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    flags |= dialog ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint
                    : Qt::Window;
    P->widget->setWindowFlags(flags);
}

TWindowState TForm::WindowState() const
{
    const auto s = P->widget->windowState();
    // Qt can report a window as both minimized and maximized; minimized wins here.
    return (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    P->widget->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                              : state == wsMaximized ? Qt::WindowMaximized
                                                     : Qt::WindowNoState);
}

bool TForm::Active() const
{
    return P->widget->isActiveWindow();
}

void TForm::SetVisible(bool v)
{
    TControl::SetVisible(v);
    if (v) {
        P->widget->raise();
        P->widget->activateWindow();
    }
}

void TForm::BringToFront()
{
    P->widget->raise();
    P->widget->activateWindow();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (P->widget->modalLoop) {
        // Closing a modal form without a result counts as cancelling; a result set earlier is
        // kept.
        if (FModalResult == mrNone)
            FModalResult = mrCancel;
        P->widget->modalLoop->quit();
    }
    if (!CloseQuery())
        return;
    const bool isMain = Application->MainForm() == this;
    // This is the default that OnClose may change. For the main form only caNone makes a
    // difference: any other action terminates the application, and the form itself is freed by
    // DestroyForms after the loop.
    TCloseAction action = isMain ? caFree : caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    if (isMain) {
        Application->Terminate();
        return;
    }
    if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Hide();
    // Freed later, not here, because Close may be running inside the window's own closeEvent.
    if (action == caFree)
        Release();
}

TModalResult TForm::ShowModal()
{
    FModalResult = mrNone;
    // Must precede Show: Qt does not apply a changed modality to a window that is already visible.
    P->widget->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    P->widget->modalLoop = &loop;
    // A result set in OnShow, before the loop exists, is noticed here and exec is never entered.
    // The conditions are tested again after each exec because a hide may have been undone
    // meanwhile, as when SetFormStyle hides and reshows the window.
    while (FModalResult == mrNone && P->widget->isVisible() && !Application->Terminated())
        loop.exec();
    P->widget->modalLoop = nullptr;
    Hide();
    P->widget->setWindowModality(Qt::NonModal);
    // A form that was hidden, or cut short by Terminate, has no result and reports mrCancel;
    // FModalResult itself stays mrNone.
    return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TForm::SetModalResult(TModalResult r)
{
    FModalResult = r;
    if (r != mrNone && P->widget->modalLoop)
        P->widget->modalLoop->quit();
}

void TForm::Release()
{
    // The queued call carries the handle, not the pointer, and looks the form up again, so a form
    // deleted in the meantime is not touched through a stale pointer.
    const HWND h = Handle();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [h] {
            if (auto* f = dynamic_cast<TForm*>(FindControl(h))) {
                // Fires OnDestroy while the derived form is still whole; delete would run the
                // derived destructor first.
                f->DoDestroy();
                delete f;
            }
        },
        Qt::QueuedConnection);
}

void TForm::Activated(bool active)
{
    if (FDestroying)
        return;
    if (active && OnActivate)
        OnActivate(this);
    if (!active && OnDeactivate)
        OnDeactivate(this);
}

bool TForm::KeyDownPreview(WORD& key, TShiftState shift)
{
    if (!FKeyPreview || !OnKeyDown)
        return false;
    OnKeyDown(this, key, shift);
    // A handler swallows a key by setting it to 0. Changing it to another key has no effect, since
    // the caller looks only at this result.
    return key == 0;
}

namespace {
// Whether the form has had the wheel event now being delivered. Qt hands one wheel event up the
// parent chain from the widget under the pointer, to the application's filters at every step; it
// builds that event afresh for every notch, at the same address, so only the start of a delivery
// (through notify) tells one notch from the next.
bool wheelSeenByForm = false;

// Opens a wheel delivery; the one it interrupts (a handler processing messages) resumes after it.
class WheelDelivery {
public:
    explicit WheelDelivery(const QEvent* e) : active(e->type() == QEvent::Wheel)
    {
        if (active)
            outer = std::exchange(wheelSeenByForm, false);
    }
    ~WheelDelivery()
    {
        if (active)
            wheelSeenByForm = outer;
    }
    WheelDelivery(const WheelDelivery&) = delete;
    WheelDelivery& operator=(const WheelDelivery&) = delete;

private:
    bool active;
    bool outer = false;
};
} // namespace

// Application-wide filter: the form's key preview and mouse wheel come before the focused control.
class FormInputFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::Wheel)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        auto* fw = w ? dynamic_cast<FormWidget*>(w->window()) : nullptr;
        if (!fw || !fw->form)
            return false;
        if (e->type() == QEvent::KeyPress) {
            // Each key event visits every widget up the parent chain; the form sees it once, at the
            // focused widget (or at the window itself when nothing inside has the focus).
            QWidget* focus = QApplication::focusWidget();
            if (w != focus && !(w == fw && (!focus || focus == fw)))
                return false;
            auto* ke = static_cast<QKeyEvent*>(e);
            WORD key = VirtualKeyFromQt(ke->key(), ke->modifiers() & Qt::KeypadModifier);
            if (key == 0)
                return false;
            return fw->form->KeyDownPreview(key, ShiftFromQt(ke->modifiers()));
        }
        auto* we = static_cast<QWheelEvent*>(e);
        // A wheel event travels up from the widget under the pointer; the form sees it once.
        if (!fw->form->OnMouseWheel || wheelSeenByForm)
            return false;
        wheelSeenByForm = true;
        bool handled = false;
        const QPoint g = we->globalPosition().toPoint();
        fw->form->OnMouseWheel(fw->form, ShiftFromQt(we->modifiers(), we->buttons()), we->angleDelta().y(), g.x(),
                               g.y(), handled);
        return handled;
    }
};

// A dialog or box comes up above the program's stay-on-top windows, which the window manager
// would otherwise keep over it: it becomes transient for the active window when that one stays on
// top, else for a shown one that does (the setup dialog while the operator is in the main window).
class DialogsAboveStayOnTop : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w->windowType() != Qt::Dialog || w->windowFlags() & Qt::WindowStaysOnTopHint ||
            !w->windowHandle())
            return false;
        if (QWidget* owner = StayOnTopOwner(w))
            w->windowHandle()->setTransientParent(owner->windowHandle());
        return false;
    }

private:
    static QWidget* StayOnTopOwner(const QWidget* dialog)
    {
        auto staysOnTop = [dialog](const QWidget* w) {
            return w && w != dialog && w->isVisible() && w->windowHandle() &&
                   w->windowFlags() & Qt::WindowStaysOnTopHint;
        };
        if (QWidget* active = QApplication::activeWindow(); staysOnTop(active))
            return active;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (staysOnTop(w))
                return w;
        return nullptr;
    }
};

// The message loop shows an exception that a handler lets escape, as the class library's loop
// does, and goes on; no exception travels further through Qt.
class LoopApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        TakeOverEvent(e);
        const WheelDelivery delivery(e);
        try {
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            Application->ShowException(ex);
        } catch (...) {
            Application->ShowException(std::runtime_error(""));
        }
        return false;
    }
};

struct TApplication::Impl {
    int argc = 0;
    std::vector<std::string> argStore;
    std::vector<char*> argv;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<FormInputFilter> inputFilter;
    std::unique_ptr<DialogsAboveStayOnTop> dialogsAbove;
    std::unique_ptr<QSocketNotifier> signalNotifier;
};

TApplication::TApplication() : TComponent(nullptr), P(std::make_unique<Impl>()) {}
TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (QApplication::instance())
        return;
    P->argStore = win::CommandLineArgs();
    if (P->argStore.empty())
        P->argStore.push_back("program");
    for (auto& s : P->argStore)
        P->argv.push_back(s.data());
    P->argv.push_back(nullptr);
    P->argc = static_cast<int>(P->argStore.size());
    P->app = std::make_unique<LoopApplication>(P->argc, P->argv.data());
    P->inputFilter = std::make_unique<FormInputFilter>();
    P->app->installEventFilter(P->inputFilter.get());
    P->dialogsAbove = std::make_unique<DialogsAboveStayOnTop>();
    P->app->installEventFilter(P->dialogsAbove.get());
    P->app->setQuitOnLastWindowClosed(false);
    WatchTerminateSignals();
}

void TApplication::SetTitle(const std::string& title)
{
    FTitle = title;
    if (QApplication::instance())
        QApplication::setApplicationName(ToQ(title));
}

void TApplication::AddForm(TForm* form)
{
    // The main form is set before OnCreate fires, so that handler can already use MainForm().
    if (!FMainForm)
        FMainForm = form;
    form->DoCreate();
}

void TApplication::Run()
{
    if (FMainForm && !FTerminated && ShowMainForm)
        FMainForm->Show();
    // Quitting has no effect on a loop that has not started, so a Terminate during form creation
    // is caught by this flag.
    if (!FTerminated && QApplication::instance())
        QApplication::exec();
    DestroyForms();
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Every loop ends, nested ones too; quit() would first ask the windows, and ours refuse the
    // window system's close.
    if (QApplication::instance())
        QApplication::exit(0);
}

void TApplication::Minimize()
{
    if (FMainForm)
        FMainForm->SetWindowState(wsMinimized);
}

void TApplication::Restore()
{
    if (!FMainForm)
        return;
    FMainForm->SetWindowState(wsNormal);
    FMainForm->Show();
}

void TApplication::ProcessMessages()
{
    if (QApplication::instance())
        QApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessMessagesHoldingInput()
{
    if (QApplication::instance()) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        // The input held back stays queued, but the event loop forgets it was woken for it: wake it
        // again, or the input waits for the next event from the window system.
        if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
            dispatcher->wakeUp();
    }
}

void TApplication::ProcessMessagesAsAllowed()
{
    if (FInputHolds > 0)
        ProcessMessagesHoldingInput();
    else
        ProcessMessages();
}

void TApplication::AfterInputHold(std::function<void()> f)
{
    FAfterInputHold.push_back(std::move(f));
    if (FInputHolds == 0)
        EndInputHold();
}

// What waited runs from the event loop, once the work that held the input has returned.
void TApplication::EndInputHold()
{
    for (auto& f : std::exchange(FAfterInputHold, {}))
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(f));
}

void TApplication::ShowException(const std::exception& e)
{
    std::string text = e.what();
    // "File not found" gets a full stop, while a text ending in '.', ')' or '!' stays as it is.
    // The cast keeps the bytes of non-ASCII characters, such as 0xD0, from comparing as negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    MessageBox(0, text, FTitle, MB_OK | MB_ICONSTOP);
}

void TApplication::DestroyForms()
{
    // Frees the newest component first, and not just forms. The count is read anew each time
    // because a deleted component leaves the list.
    while (ComponentCount() > 0) {
        TComponent* c = Components(ComponentCount() - 1);
        if (auto* f = dynamic_cast<TForm*>(c))
            f->DoDestroy();
        delete c;
    }
    FMainForm = nullptr;
}

namespace {
int signalPipe[2] = {-1, -1};
// The same news for a thread of its own, which hears it while the main thread is busy.
int signalThreadPipe[2] = {-1, -1};
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto r = ::write(signalPipe[1], &c, 1);
    r = ::write(signalThreadPipe[1], &c, 1);
}
} // namespace

void TApplication::WatchTerminateSignalsOnAThread()
{
    if (::pipe2(signalThreadPipe, O_CLOEXEC) != 0)
        return;
    // The application lives as long as the process, and so does this thread.
    std::thread([this] {
        char c;
        while (::read(signalThreadPipe[0], &c, 1) > 0 || errno == EINTR) {
            std::function<void()> handler;
            {
                std::lock_guard lock(FSignalThreadLock);
                handler = FOnTerminateSignalThread;
            }
            if (handler)
                handler();
        }
    }).detach();
}

void TApplication::SetOnTerminateSignalThread(std::function<void()> handler)
{
    std::lock_guard lock(FSignalThreadLock);
    FOnTerminateSignalThread = std::move(handler);
}

void TApplication::WatchTerminateSignals()
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    WatchTerminateSignalsOnAThread();
    P->signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(P->signalNotifier.get(), &QSocketNotifier::activated, [this] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {}
        if (OnTerminateSignal) {
            OnTerminateSignal();
            return;
        }
        if (FMainForm)
            FMainForm->Close();
        Terminate();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace vcl
