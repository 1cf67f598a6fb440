#include "platform/vcl/QtControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/vcl/Forms.h"
#include "platform/vcl/KeyMap.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {

bool NativeClickGuard::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        releasing = false;
    } else if (e->type() == QEvent::MouseButtonRelease) {
        // Exactly the releases on which the control raises its generic click.
        auto* me = static_cast<QMouseEvent*>(e);
        releasing =
            me->button() == Qt::LeftButton && static_cast<QWidget*>(o)->rect().contains(me->position().toPoint());
    }
    return false;
}

namespace {

// False unless the control sits on a form through parents that all still live: while a form or
// a container is taken down or out, the focus moves among its controls, which is no user's doing
// (a control being destroyed has lost its handle, one being removed its parent).
bool Alive(TObject* sender)
{
    TControl* top = nullptr;
    for (auto* c = dynamic_cast<TControl*>(sender); c; c = c->Parent()) {
        if (auto* w = dynamic_cast<TWinControl*>(c); w && FindControl(w->Handle()) != w)
            return false;
        top = c;
    }
    return top && top != sender && dynamic_cast<TForm*>(top);
}

} // namespace

bool KeyEvents::eventFilter(QObject* o, QEvent* e)
{
    const auto t = e->type();
    if (t == QEvent::FocusIn || t == QEvent::FocusOut) {
        // Only focus moving between controls of a window on screen counts: not the window losing
        // the activation, nor a window being taken down with its controls.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            !static_cast<QWidget*>(o)->window()->isVisible() || !Alive(H.sender))
            return false;
        TNotifyEvent* ev = t == QEvent::FocusIn ? H.onEnter : H.onExit;
        if (ev && *ev)
            (*ev)(H.sender);
        return false;
    }
    if ((t != QEvent::KeyPress && t != QEvent::KeyRelease) || replaying)
        return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    WORD key = VirtualKeyFromQt(ke->key(), ke->modifiers() & Qt::KeypadModifier);
    const TShiftState shift = ShiftFromQt(ke->modifiers());
    TKeyEvent* keyEvent = t == QEvent::KeyPress ? H.onKeyDown : H.onKeyUp;
    if (key != 0 && keyEvent && *keyEvent) {
        (*keyEvent)(H.sender, key, shift);
        if (key == 0)
            return true;
    }
    if (t != QEvent::KeyPress || !H.onKeyPress || !*H.onKeyPress || ke->text().isEmpty())
        return false;
    const std::string bytes = FromQ(ke->text(), H.codePage());
    if (bytes.size() != 1)
        return false;
    char c = bytes[0];
    (*H.onKeyPress)(H.sender, c);
    if (c == bytes[0])
        return false;
    if (c != 0) {
        // The handler gave another character: the widget gets that one instead.
        QKeyEvent replaced(QEvent::KeyPress, 0, ke->modifiers(), ToQ(std::string(1, c), H.codePage()));
        replaying = true;
        QCoreApplication::sendEvent(o, &replaced);
        replaying = false;
    }
    return true;
}

void DrawEdge(QPainter& p, const QRect& r, bool raised)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QColor light(255, 255, 255), dark(128, 128, 128);
    const QColor& tl = raised ? light : dark;
    const QColor& br = raised ? dark : light;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
}

const char* const FormProperty = "vclForm";
const char* const ControlProperty = "vclControl";

void TagWidget(QWidget* w, TControl* control)
{
    w->setProperty(dynamic_cast<TForm*>(control) ? FormProperty : ControlProperty,
                   QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(control)));
}

namespace {

bool IsAltMnemonic(const QKeyEvent* ke)
{
    const auto m = ke->modifiers();
    const int k = ke->key();
    return (m & Qt::AltModifier) && !(m & Qt::ControlModifier) &&
           ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9));
}

TForm* FormOfWidget(QWidget* w)
{
    QWidget* window = w ? w->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto* f = reinterpret_cast<TForm*>(window->property(FormProperty).value<quintptr>()))
        return f;
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* c = reinterpret_cast<TControl*>(p->property(ControlProperty).value<quintptr>()))
            return ParentForm(c);
    for (std::size_t i = 0; Application && i < Application->ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TForm*>(Application->Components(i)); f && f->Widget() == window)
            return f;
    return nullptr;
}

// The form behind a window, when it previews keys.
TForm* PreviewingForm(QWidget* w)
{
    TForm* f = FormOfWidget(w);
    return f && f->KeyPreview() && f->OnKeyDown ? f : nullptr;
}

bool MatchesMnemonic(const QString& text, int key)
{
    const QKeySequence m = QKeySequence::mnemonic(text);
    return !m.isEmpty() && m[0].key() == static_cast<Qt::Key>(key);
}

// Opens the menu or clicks the button whose accelerator is the key; false when none has it.
bool TriggerMnemonic(QWidget* window, int key)
{
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            if (a->isVisible() && a->isEnabled() && MatchesMnemonic(a->text(), key)) {
                if (a->menu())
                    bar->setActiveAction(a);
                else
                    a->trigger();
                return true;
            }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (!b->property("vclNoAccel").toBool() && b->isVisibleTo(window) && b->isEnabled() &&
            MatchesMnemonic(b->text(), key)) {
            b->animateClick();
            return true;
        }
    return false;
}

// Application-wide: keeps Qt from taking Alt+letter as a shortcut in previewing forms, so the
// key arrives as a key press.
class MnemonicOverride : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride || !IsAltMnemonic(static_cast<QKeyEvent*>(e)) ||
            !PreviewingForm(qobject_cast<QWidget*>(o)))
            return false;
        e->accept();
        return true;
    }
};

// On the focused widget, so it runs after the form's preview and before the widget.
class MnemonicKeys : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        if (!IsAltMnemonic(ke) || !PreviewingForm(w))
            return false;
        return TriggerMnemonic(w->window(), ke->key());
    }
};

} // namespace

void InstallMnemonicRouter()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    auto* overrides = new MnemonicOverride;
    auto* keys = new MnemonicKeys;
    qApp->installEventFilter(overrides);
    QObject::connect(qApp, &QApplication::focusChanged, keys, [keys](QWidget* old, QWidget* now) {
        if (old)
            old->removeEventFilter(keys);
        if (now)
            now->installEventFilter(keys);
    });
    if (QWidget* f = QApplication::focusWidget())
        f->installEventFilter(keys);
}

TForm* ParentForm(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* f = dynamic_cast<TForm*>(c))
            return f;
    return nullptr;
}

std::string StripAccel(const std::string& caption)
{
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

} // namespace vcl
