#include "platform/vcl/tests/support/UserInput.h"

#include <QEvent>
#include <QString>
#include <QWidget>
#include <QWindow>

// Qt's entry for input from the window system (its platform plugins call it). Its header is not
// installed, so the one function used is declared here as Qt exports it.
class QWindowSystemInterface {
public:
    struct AsynchronousDelivery;
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               const QString& text, bool autorep, ushort count);
};

namespace vcltest {

void QueueKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift)
{
    QWindow* window = control.Widget()->window()->windowHandle();
    if (!window)
        return;
    Qt::KeyboardModifiers mods;
    if (shift & vcl::ssShift)
        mods |= Qt::ShiftModifier;
    if (shift & vcl::ssCtrl)
        mods |= Qt::ControlModifier;
    if (shift & vcl::ssAlt)
        mods |= Qt::AltModifier;
    const int qtKey = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; // Qt's letter keys are upper case
    const QString text = mods & Qt::ControlModifier ? QString(QChar(qtKey & 0x1F)) : QString(QChar(key));
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, type, qtKey, mods,
                                                                                             text, false, 1);
}

} // namespace vcltest
