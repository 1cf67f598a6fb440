#include "platform/vcl/Controls.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/vcl/EventHandOver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {

TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

namespace {

TMouseButton ButtonFromQt(Qt::MouseButton b)
{
    // Other buttons, such as the extra side buttons, are reported as mbLeft.
    return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// Handles: a number per windowed control, looked up under a lock so that other threads can post.
std::mutex handleMutex;
std::unordered_map<HWND, TWinControl*> handles;
// Numbers count up and are not handed back when a control goes, so a late message for an old
// handle finds nothing instead of a newer control.
HWND nextHandle = 0x100;

class PostedMessage : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    PostedMessage(HWND h, const TMessage& m, bool outside) : QEvent(Kind()), handle(h), message(m), outside(outside) {}
    HWND handle;
    TMessage message;
    bool outside; // from another program
};

// Lives on the UI thread and hands posted messages to their controls.
class MessageRouter : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != PostedMessage::Kind())
            return QObject::event(e);
        auto* pm = static_cast<PostedMessage*>(e);
        if (pm->outside && Application && Application->InputHeld()) {
            Application->AfterInputHold(
                [h = pm->handle, m = pm->message] { PostOutsideMessage(h, m.Msg, m.WParam, m.LParam); });
            return true;
        }
        if (TWinControl* c = FindControl(pm->handle)) {
            TMessage m = pm->message;
            c->WindowProc(m);
        }
        return true;
    }
};

// Created by the first windowed control on the UI thread and kept for the process's life.
MessageRouter*& Router()
{
    static MessageRouter* router = nullptr;
    return router;
}

} // namespace

namespace {

// The hint of the control the pointer rests on, shown after a pause as the class library does;
// the window system's own tooltip wake-up does not come on every desktop.
class HintPause : public QObject {
public:
    static constexpr int PauseMs = 500;
    static HintPause& Instance()
    {
        static auto* pause = new HintPause;
        return *pause;
    }
    void Rest(QWidget* w, const QPoint& global)
    {
        if (w->toolTip().isEmpty()) {
            Cancel();
            return;
        }
        if (w != widget || !QToolTip::isVisible())
            timer.start(PauseMs, this);
        widget = w;
        at = global;
    }
    void Cancel()
    {
        timer.stop();
        widget = nullptr;
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        timer.stop();
        if (widget && widget->isVisible() && widget->window()->isActiveWindow())
            QToolTip::showText(at, widget->toolTip(), widget, widget->rect());
    }

private:
    QBasicTimer timer;
    QPointer<QWidget> widget;
    QPoint at;
};

} // namespace

// Maps the widget's mouse events to the control's events.
class ControlEventFilter : public QObject {
public:
    explicit ControlEventFilter(TControl* c) : control(c) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
                HintPause::Instance().Rest(control->Widget(), static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return Mouse(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Leave:
            HintPause::Instance().Cancel();
            return e->type() == QEvent::Leave ? false : Mouse(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonRelease: return Mouse(static_cast<QMouseEvent*>(e));
        case QEvent::Resize:
            if (auto* w = dynamic_cast<TWinControl*>(control))
                w->Realign();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool Mouse(QMouseEvent* me)
    {
        const int x = static_cast<int>(me->position().x());
        const int y = static_cast<int>(me->position().y());
        TShiftState shift = ShiftFromQt(me->modifiers(), me->buttons() | me->button());
        switch (me->type()) {
        case QEvent::MouseButtonPress:
            if (control->OnMouseDown)
                control->OnMouseDown(control, ButtonFromQt(me->button()), shift, x, y);
            break;
        case QEvent::MouseButtonDblClick:
            if (control->OnDblClick)
                control->OnDblClick(control);
            if (control->OnMouseDown)
                control->OnMouseDown(control, ButtonFromQt(me->button()), shift | ssDouble, x, y);
            break;
        case QEvent::MouseButtonRelease:
            if (control->OnMouseUp)
                control->OnMouseUp(control, ButtonFromQt(me->button()), ShiftFromQt(me->modifiers(), me->buttons()), x,
                                   y);
            if (me->button() == Qt::LeftButton && control->Widget()->rect().contains(me->position().toPoint()))
                control->Click();
            break;
        case QEvent::MouseMove:
            if (control->OnMouseMove)
                control->OnMouseMove(control, shift, x, y);
            break;
        default: break;
        }
        return false;
    }
    TControl* control;
};

struct TControl::Impl {
    // Becomes null by itself when Qt deletes the widget along with its parent widget, hence the
    // checks of Widget() all through this class.
    QPointer<QWidget> widget;
    std::unique_ptr<ControlEventFilter> filter;
};

TControl::TControl(TComponent* owner) : TComponent(owner), F(std::make_unique<Impl>()) {}

TControl::~TControl()
{
    // Leaving the parent first takes this control out of the parent's list, which would otherwise
    // keep a dangling pointer. The filter comes off before the widget is deleted, so the last
    // events do not reach a half-destroyed control.
    SetParent(nullptr);
    if (F->widget) {
        F->widget->removeEventFilter(F->filter.get());
        delete F->widget.data();
    }
}

QWidget* TControl::Widget() const
{
    return F->widget.data();
}

// The widget must not be null. The control deletes it in its destructor unless Qt has done so
// earlier.
void TControl::SetWidget(QWidget* widget)
{
    F->widget = widget;
    F->filter = std::make_unique<ControlEventFilter>(this);
    widget->installEventFilter(F->filter.get());
    // Without tracking Qt reports moves only while a button is down, and OnMouseMove would miss
    // the rest.
    widget->setMouseTracking(true);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

int TControl::Left() const
{
    return Widget() ? Widget()->x() : 0;
}
int TControl::Top() const
{
    return Widget() ? Widget()->y() : 0;
}
int TControl::Width() const
{
    return Widget() ? Widget()->width() : 0;
}
int TControl::Height() const
{
    return Widget() ? Widget()->height() : 0;
}
void TControl::SetLeft(int v)
{
    SetBounds(v, Top(), Width(), Height());
}
void TControl::SetTop(int v)
{
    SetBounds(Left(), v, Width(), Height());
}
void TControl::SetWidth(int v)
{
    SetBounds(Left(), Top(), v, Height());
}
void TControl::SetHeight(int v)
{
    SetBounds(Left(), Top(), Width(), v);
}
int TControl::ClientWidth() const
{
    return Width();
}
int TControl::ClientHeight() const
{
    return Height();
}
void TControl::SetClientWidth(int v)
{
    SetWidth(v);
}
void TControl::SetClientHeight(int v)
{
    SetHeight(v);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!Widget())
        return;
    QWidget* w = Widget();
    // A window's position is that of its frame, as x() and y() read it back; a window placed by
    // its client area would read back shifted by the frame on every save.
    if (w->isWindow()) {
        w->move(left, top);
        w->resize(std::max(0, width), std::max(0, height));
    } else {
        w->setGeometry(left, top, std::max(0, width), std::max(0, height));
    }
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

void TControl::SetVisible(bool v)
{
    FVisible = v;
    if (Widget())
        Widget()->setVisible(v);
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

bool TControl::Enabled() const
{
    return Widget() ? Widget()->isEnabled() : false;
}
void TControl::SetEnabled(bool v)
{
    if (Widget())
        Widget()->setEnabled(v);
}

void TControl::SetHint(const std::string& hint)
{
    FHint = hint;
    if (Widget())
        Widget()->setToolTip(ToQ(hint));
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent)
        return;
    if (FParent)
        FParent->RemoveControl(this);
    // Set before the widget moves, so that code reacting to the widget's parent change already
    // sees the new parent.
    FParent = parent;
    if (Widget()) {
        // Qt's setParent hides the widget and moves it to the origin, so geometry and visibility
        // are put back. Without a parent it stays hidden, as showing it would open a separate
        // window.
        const QRect g = Widget()->geometry();
        Widget()->setParent(parent ? parent->ContainerWidget() : nullptr);
        Widget()->setGeometry(g);
        if (parent)
            Widget()->setVisible(FVisible);
    }
    if (FParent)
        FParent->InsertControl(this);
}

void TControl::SetAlign(TAlign a)
{
    FAlign = a;
    if (FParent)
        FParent->Realign();
}

void TControl::Invalidate()
{
    if (Widget())
        Widget()->update();
}

void TControl::Repaint()
{
    if (Widget())
        Widget()->repaint();
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{
    // The router exists before the handle enters the table, so a thread that finds the handle
    // under the lock also sees the router.
    if (!Router())
        Router() = new MessageRouter;
    WindowProc = [this](TMessage& m) { WndProc(m); };
    std::lock_guard lock(handleMutex);
    FHandle = nextHandle++;
    handles.emplace(FHandle, this);
}

TWinControl::~TWinControl()
{
    {
        std::lock_guard lock(handleMutex);
        handles.erase(FHandle);
    }
    // Hidden first, so that taking the children out moves no focus and fires no events.
    if (Widget())
        Widget()->hide();
    // SetParent calls RemoveControl, which shortens FControls and so ends the loop. The children
    // are detached here, not deleted.
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* c)
{
    FControls.push_back(c);
    if (c->Align() != alNone)
        Realign();
}

void TWinControl::RemoveControl(TControl* c)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
}

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return Widget() && Widget()->hasFocus();
}

QWidget* TWinControl::ContainerWidget() const
{
    return Widget();
}

// Each aligned child takes a strip off the rectangle that is left, in list order within one edge.
// In a 200 x 100 box, an alTop child 20 high and an alLeft child 50 wide leave the client x 50, y
// 20, 150 x 80.
void TWinControl::Realign()
{
    QWidget* box = ContainerWidget();
    if (!box)
        return;
    QRect r(0, 0, box->width(), box->height());
    // Sets the widget directly: SetBounds would call Realign again for an aligned child.
    auto place = [](TControl* c, const QRect& g) {
        if (c->Widget())
            c->Widget()->setGeometry(g.x(), g.y(), std::max(0, g.width()), std::max(0, g.height()));
    };
    // Edges first in the order top, bottom, left, right, then the client fills what is left.
    for (TAlign a : {alTop, alBottom, alLeft, alRight}) {
        for (TControl* c : FControls) {
            if (c->Align() != a || !c->Visible())
                continue;
            const int h = c->Height(), w = c->Width();
            if (a == alTop) {
                place(c, QRect(r.x(), r.y(), r.width(), h));
                r.setTop(r.top() + h);
            } else if (a == alBottom) {
                // QRect's bottom() is the last row inside, hence the + 1. In a box 100 high it is
                // 99, so a child of 20 starts at 80 and the new bottom is 79. The right edge works
                // the same way.
                place(c, QRect(r.x(), r.bottom() + 1 - h, r.width(), h));
                r.setBottom(r.bottom() - h);
            } else if (a == alLeft) {
                place(c, QRect(r.x(), r.y(), w, r.height()));
                r.setLeft(r.left() + w);
            } else {
                place(c, QRect(r.right() + 1 - w, r.y(), w, r.height()));
                r.setRight(r.right() - w);
            }
        }
    }
    for (TControl* c : FControls)
        if (c->Align() == alClient && c->Visible())
            place(c, r);
}

void TWinControl::WndProc(TMessage& Message)
{
    Dispatch(Message);
}
void TWinControl::Dispatch(TMessage& Message)
{
    DefaultHandler(Message);
}
void TWinControl::DefaultHandler(TMessage& Message)
{
    Message.Result = 0;
}

// The lock is released on return, so callers run WindowProc without it and a handler may post or
// look up handles itself; handleMutex is not recursive.
TWinControl* FindControl(HWND handle)
{
    std::lock_guard lock(handleMutex);
    const auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second;
}

namespace {
bool Post(HWND handle, const TMessage& m, bool outside)
{
    std::lock_guard lock(handleMutex);
    if (!QCoreApplication::instance() || !handles.count(handle) || !Router())
        return false;
    auto* event = new PostedMessage(handle, m, outside);
    HandOverEvent(event);
    QCoreApplication::postEvent(Router(), event);
    return true;
}
} // namespace

bool PostMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return Post(handle, TMessage{msg, wParam, lParam, 0}, false);
}

bool PostOutsideMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return Post(handle, TMessage{msg, wParam, lParam, 0}, true);
}

win::LRESULT SendMessage(HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    TWinControl* c = FindControl(handle);
    if (!c)
        return 0;
    TMessage m{msg, wParam, lParam, 0};
    c->WindowProc(m);
    return m.Result;
}

} // namespace vcl
