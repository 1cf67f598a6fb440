#include "platform/vcl/tests/support/Input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QFontDialog>
#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/KeyMap.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/tests/Pump.h"

void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                         Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text, bool autorep,
                       ushort count);

// Qt's entry for input from the window system (its platform plugins call it). Its header is not
// installed, so the functions used are declared here as Qt exports them.
class QWindowSystemInterface {
public:
    struct AsynchronousDelivery;
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               const QString& text, bool autorep, ushort count);
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
    static bool flushWindowSystemEvents(QEventLoop::ProcessEventsFlags flags);
};

namespace vcltest {

namespace {

Qt::KeyboardModifiers ModifiersOf(vcl::TShiftState shift)
{
    Qt::KeyboardModifiers mods;
    if (shift & vcl::ssShift)
        mods |= Qt::ShiftModifier;
    if (shift & vcl::ssCtrl)
        mods |= Qt::ControlModifier;
    if (shift & vcl::ssAlt)
        mods |= Qt::AltModifier;
    return mods;
}

void Type(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text, bool autoRepeat)
{
    QWindow* win = w->window()->windowHandle();
    qt_handleKeyEvent(win, QEvent::KeyPress, key, mods, text, autoRepeat, 1);
    qt_handleKeyEvent(win, QEvent::KeyRelease, key, mods, text, autoRepeat, 1);
}

} // namespace

void FocusControl(vcl::TWinControl* control)
{
    control->Widget()->window()->activateWindow();
    control->Widget()->setFocus(Qt::OtherFocusReason);
    PumpUntil([&] { return control->Widget()->hasFocus(); }, 500);
}

void TypeVirtualKey(vcl::TWinControl* focus, vcl::WORD key, vcl::TShiftState shift, bool autoRepeat)
{
    FocusControl(focus);
    const int qtKey = vcl::QtKeyFromVirtualKey(key);
    QString text;
    if (key >= 'A' && key <= 'Z' && !(shift & (vcl::ssCtrl | vcl::ssAlt)))
        text = QChar((shift & vcl::ssShift) ? key : key + ('a' - 'A'));
    else if (key >= '0' && key <= '9' && !(shift & (vcl::ssCtrl | vcl::ssAlt)))
        text = QChar(key);
    Type(focus->Widget(), qtKey, ModifiersOf(shift), text, autoRepeat);
}

void TypeText(vcl::TWinControl* focus, const std::string& text)
{
    FocusControl(focus);
    for (char c : text) {
        const QChar ch(c);
        const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
        Type(focus->Widget(), key, Qt::NoModifier, QString(ch), false);
    }
}

std::string ToolTipOf(const vcl::TControl* control)
{
    return vcl::FromQ(control->Widget()->toolTip());
}

std::string ShownText(const vcl::TControl* control)
{
    QWidget* w = control->Widget();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    return {};
}

bool CaptionShowsWholly(vcl::TControl* button)
{
    auto* b = qobject_cast<QAbstractButton*>(button->Widget());
    if (!b)
        return false;
    // The speed buttons' frame is a pixel on each side, the caption of a button that stays down
    // moves a pixel right, and the caption keeps a pixel of air from the frame on each side.
    auto* speed = dynamic_cast<vcl::TSpeedButton*>(button);
    const int frame = 2, air = 2, downShift = speed && speed->GroupIndex() != 0 ? 1 : 0;
    const int text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
    return text + frame + air + downShift <= b->width();
}

bool EditShowsWholly(vcl::TControl* edit, const std::string& text)
{
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    if (!line)
        return false;
    QStyleOptionFrame option;
    option.initFrom(line);
    option.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
    QRect room = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
    room = room.marginsRemoved(line->textMargins());
    constexpr int horizontalMargin = 2; // the line edit's own, on each side
    return line->fontMetrics().horizontalAdvance(vcl::ToQ(text)) <= room.width() - 2 * horizontalMargin;
}

double MeanBrightness(vcl::TControl* control)
{
    const QImage image = control->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    const double n = static_cast<double>(image.width()) * image.height();
    return n > 0 ? sum / n : 0;
}

void QueueKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift)
{
    QWindow* window = control.Widget()->window()->windowHandle();
    if (!window)
        return;
    const Qt::KeyboardModifiers mods = ModifiersOf(shift);
    const int qtKey = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; // Qt's letter keys are upper case
    const QString text = mods & Qt::ControlModifier ? QString(QChar(qtKey & 0x1F)) : QString(QChar(key));
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, type, qtKey, mods,
                                                                                             text, false, 1);
}

std::string HintShownOver(vcl::TControl* control, int x, int y, int limit)
{
    QToolTip::hideText();
    PumpUntil([] { return !QToolTip::isVisible(); }, 1000);
    QWidget* window = control->Widget()->window();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return {};
    // The pointer arrives from beside the point: a move to where it already is moves nothing. On a
    // desktop the window system's own pointer goes there too, so that its events agree.
    for (const QPoint at : {QPoint(x == 0 ? 1 : x - 1, y), QPoint(x, y)}) {
        const QPoint local = control->Widget()->mapTo(window, at);
        QCursor::setPos(window->mapToGlobal(local));
        qt_handleMouseEvent(handle, local, window->mapToGlobal(local), Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            Qt::NoModifier, 0);
    }
    // A desktop's own pointer events from these moves, and any left from earlier ones, come in
    // before the answer to a question about the pointer; then the control's own hint is awaited,
    // not one a late event brought back for the control the pointer left.
    (void)QCursor::pos();
    QWidget* w = control->Widget();
    PumpUntil([w] { return QToolTip::isVisible() && !w->toolTip().isEmpty() && QToolTip::text() == w->toolTip(); },
              limit);
    return QToolTip::isVisible() ? vcl::FromQ(QToolTip::text()) : std::string();
}

void TurnWheel(vcl::TControl* control, int x, int y, int delta, vcl::TShiftState shift)
{
    QWidget* window = control->Widget()->window();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    const QPoint local = control->Widget()->mapTo(window, QPoint(x, y));
    QWindowSystemInterface::handleWheelEvent(handle, local, window->mapToGlobal(local), QPoint(), QPoint(0, delta),
                                             ModifiersOf(shift), Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
}

void AnswerNextFontDialog(std::string scriptKeys, bool confirm, std::function<void(const FontDialogView&)> seen)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        auto* scripts = dialog->findChild<QComboBox*>("ScriptBox");
        if (seen) {
            const QFont f = dialog->currentFont();
            seen({f.family().toStdString(), QFontDatabase::styleString(f).toStdString(), f.pointSize(),
                  scripts ? scripts->currentText().toStdString() : std::string()});
        }
        if (scripts) {
            scripts->setFocus(Qt::OtherFocusReason);
            for (char c : scriptKeys)
                Type(scripts, Qt::Key_A + (QChar(c).toUpper().unicode() - 'A'), Qt::NoModifier, QString(QChar(c)),
                     false);
        }
        Type(dialog, confirm ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier, QString(), false);
    });
    poll->start(10);
}

std::function<void()> QueuedKeyPress(vcl::TWinControl& control, char key, vcl::TShiftState shift)
{
    // The window system's keyboard is made on first use, and belongs to the application only when
    // it is made on the application's thread.
    QInputDevice::primaryKeyboard();
    return [&control, key, shift] { QueueKeyPress(control, key, shift); };
}

} // namespace vcltest
