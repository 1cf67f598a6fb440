#pragma once
// For the layer's own files only: colours and fonts as Qt takes them, and the widget side of a
// control's font.
#include <QColor>
#include <QFont>
#include <QWidget>

#include "platform/vcl/Graphics.h"

namespace vcl {

inline QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

inline TColor FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

QFont ToQFont(const TFont& font);

// Gives the widget the font each time it changes, and its colour as the text colour. Until the
// first change the widget keeps the font it inherits from its parent, as controls whose font
// follows their parent's do.
void BindFont(TFont& font, QWidget* widget);

// Sets the widget's background colour (filled behind its content).
void SetWidgetColor(QWidget* widget, TColor color);

} // namespace vcl
