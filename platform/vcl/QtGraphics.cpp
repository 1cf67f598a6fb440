/*
 * Carries a control's font and colours over to its Qt widget. Text and background use different
 * palette roles, and each setter edits a copy of the current palette, so neither undoes the other.
 */
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtGraphics.h"

#include <QPalette>

namespace vcl {

QFont ToQFont(const TFont& font)
{
    QFont f(ToQ(font.Name()));
    // A negative Height is the character height in pixels: -13 gives a 13-pixel font.
    f.setPixelSize(-font.Height());
    const TFontStyles s = font.Style();
    f.setBold(s & (1u << fsBold));
    f.setItalic(s & (1u << fsItalic));
    f.setUnderline(s & (1u << fsUnderline));
    f.setStrikeOut(s & (1u << fsStrikeOut));
    return f;
}

void BindFont(TFont& font, QWidget* widget)
{
    // The handler keeps the bare widget pointer, so the widget must outlive any change of the
    // font.
    font.OnChange = [widget](TObject* sender) {
        const auto* f = static_cast<TFont*>(sender);
        widget->setFont(ToQFont(*f));
        QPalette pal = widget->palette();
        const QColor c = ToQColor(f->Color());
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
        widget->setPalette(pal);
    };
}

void SetWidgetColor(QWidget* widget, TColor color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::Base, ToQColor(color));
    pal.setColor(QPalette::Button, ToQColor(color));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

} // namespace vcl
