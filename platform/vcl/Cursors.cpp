/*
 * Sets the mouse pointer of a control's widget and keeps the requested number in a property of
 * that widget, so that ControlCursor returns the same TCursor without translating back from Qt's
 * shape.
 */
#include "platform/vcl/Cursors.h"

#include <QWidget>

namespace vcl {

namespace {

Qt::CursorShape ShapeOf(TCursor c)
{
    switch (c) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    // crArrow and numbers without a case end here.
    default: return Qt::ArrowCursor;
    }
}

const char* const CursorProperty = "vclCursor";

} // namespace

void SetControlCursor(TControl* control, TCursor cursor)
{
    QWidget* w = control ? control->Widget() : nullptr;
    if (!w)
        return;
    w->setProperty(CursorProperty, static_cast<int>(cursor));
    // Unsetting lets the widget take its parent's pointer again, whereas crArrow forces the arrow.
    if (cursor == crDefault)
        w->unsetCursor();
    else
        w->setCursor(ShapeOf(cursor));
}

TCursor ControlCursor(const TControl* control)
{
    QWidget* w = control ? control->Widget() : nullptr;
    // A property never set converts to 0, which is crDefault.
    return w ? static_cast<TCursor>(w->property(CursorProperty).toInt()) : crDefault;
}

} // namespace vcl
