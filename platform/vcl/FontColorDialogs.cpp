#include "platform/vcl/FontColorDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>

#include "platform/vcl/DialogSink.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtGraphics.h"

namespace vcl {
namespace {

TDialogSinkSlot<TFontDialogSink> fontSink;
TDialogSinkSlot<TColorDialogSink> colorSink;

TFontStyles StylesOf(const QFont& f)
{
    return (f.bold() ? 1u << fsBold : 0u) | (f.italic() ? 1u << fsItalic : 0u) |
           (f.underline() ? 1u << fsUnderline : 0u) | (f.strikeOut() ? 1u << fsStrikeOut : 0u);
}

bool RealFontDialog(TFontDialogRequest& r)
{
    if (!QApplication::instance())
        return false;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(r.Font), QApplication::activeWindow());
    if (!ok)
        return false;
    r.Font.SetName(FromQ(chosen.family()));
    if (chosen.pointSize() > 0)
        r.Font.SetSize(chosen.pointSize());
    else if (chosen.pixelSize() > 0)
        r.Font.SetHeight(-chosen.pixelSize());
    r.Font.SetStyle(StylesOf(chosen));
    return true;
}

bool RealColorDialog(TColorDialogRequest& r)
{
    if (!QApplication::instance())
        return false;
    const QColor c = QColorDialog::getColor(ToQColor(r.Color), QApplication::activeWindow());
    if (!c.isValid())
        return false;
    r.Color = FromQColor(c);
    return true;
}

} // namespace

TFontDialogSink SetFontDialogSink(TFontDialogSink sink)
{
    return fontSink.Set(std::move(sink));
}
TColorDialogSink SetColorDialogSink(TColorDialogSink sink)
{
    return colorSink.Set(std::move(sink));
}

bool TFontDialog::Execute()
{
    TFont work;
    work.Assign(&FFont);
    TFontDialogRequest r{work, Options};
    const TFontDialogSink sink = fontSink.Get();
    if (!(sink ? sink(r) : RealFontDialog(r)))
        return false;
    FFont.Assign(&work);
    return true;
}

bool TColorDialog::Execute()
{
    TColorDialogRequest r{Color, Options};
    const TColorDialogSink sink = colorSink.Get();
    if (!(sink ? sink(r) : RealColorDialog(r)))
        return false;
    Color = r.Color;
    return true;
}

} // namespace vcl
