#pragma once
// What the control tests share: the application, event pumping, and real mouse and key input.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/vcl/tests/Pump.h"

// Qt's own input entry points (what QTest drives): keys go through the shortcut map and the
// focus widget exactly as typed keys do.
void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text, bool autorep,
                       ushort count);

namespace vcltest {

inline void EnsureApplication()
{
    vcl::Application->Initialize();
}

inline void Pump()
{
    PumpUntil([] { return false; }, 30);
}

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

// A press and release in the middle of the widget.
inline void ClickWidget(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint c = w->rect().center();
    Mouse(w, QEvent::MouseButtonPress, c, button);
    Mouse(w, QEvent::MouseButtonRelease, c, button);
}

// Types a key into the window the widget is in, with the focus on the widget.
inline void TypeKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    w->setFocus(Qt::OtherFocusReason);
    QWindow* win = w->window()->windowHandle();
    qt_handleKeyEvent(win, QEvent::KeyPress, key, mods, text, false, 1);
    qt_handleKeyEvent(win, QEvent::KeyRelease, key, mods, text, false, 1);
}

// Shows the form's window and waits until it is active.
inline bool ShowActive(vcl::TForm& form)
{
    form.Show();
    form.Widget()->activateWindow();
    return PumpUntil([&] { return form.Widget()->isActiveWindow(); });
}

} // namespace vcltest
