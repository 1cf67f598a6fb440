#include "platform/vcl/Screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

namespace vcl {

bool GrabToPng(TControl* control, const std::string& fileName)
{
    if (!control || !control->Widget())
        return false;
    QWidget* w = control->Widget();
    // A form's widget is its window, with the menu bar; pending layout and paints first.
    QCoreApplication::processEvents();
    return w->grab().save(QString::fromStdString(fileName), "PNG");
}

} // namespace vcl
