/*
 * Renders controls into pixmaps and saves them as one PNG file. A single control is saved just as
 * grabbed, while several are painted next to each other on a white sheet.
 */
#include "platform/vcl/Screenshot.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vcl {

bool GrabToPng(TControl* control, const std::string& fileName)
{
    return GrabToPng({control}, fileName);
}

bool GrabToPng(std::initializer_list<TControl*> controls, const std::string& fileName)
{
    // A form's widget is its window, with the menu bar; pending layout and paints first.
    QCoreApplication::processEvents();
    std::vector<QPixmap> shots;
    int width = 0, height = 0;
    for (TControl* control : controls) {
        // One missing control or widget fails the whole call before anything is written.
        if (!control || !control->Widget())
            return false;
        shots.push_back(control->Widget()->grab());
        // Widths add up and the tallest sets the height: 100x50 and 80x70 make a sheet of 180x70,
        // white below the shorter one.
        width += shots.back().width();
        height = std::max(height, shots.back().height());
    }
    if (shots.empty())
        return false;
    if (shots.size() == 1)
        return shots[0].save(QString::fromStdString(fileName), "PNG");
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const QPixmap& shot : shots) {
        painter.drawPixmap(x, 0, shot);
        x += shot.width();
    }
    // The painter must finish with the sheet before it is saved.
    painter.end();
    return sheet.save(QString::fromStdString(fileName), "PNG");
}

} // namespace vcl
