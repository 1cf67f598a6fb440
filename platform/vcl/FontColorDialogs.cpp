#include "platform/vcl/FontColorDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>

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

// The font as the dialog shows it: in points, and in the family it is drawn with, since a name
// the system lacks (the programs' default "MS Sans Serif") stands for another family.
QFont ShownFont(const TFont& font)
{
    QFont f = ToQFont(font);
    f.setPointSize(font.Size());
    f.setFamily(QFontInfo(f).family());
    return f;
}

// The scripts the code pages know, the font's own selected.
QComboBox* ScriptBox(const TFont& font)
{
    auto* box = new QComboBox;
    box->setObjectName("ScriptBox");
    for (const win::TFontScript& s : win::FontScripts()) {
        box->addItem(QString::fromUtf8(s.Name), s.Charset);
        if (s.CodePage == font.CodePage())
            box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

// The script box takes the place of Qt's writing-system filter of the family list, which would
// read as the script, and of its label.
QComboBox* PutScriptBox(QFontDialog& fonts, const TFont& font)
{
    QComboBox* box = ScriptBox(font);
    auto* grid = qobject_cast<QGridLayout*>(fonts.layout());
    auto* filter = fonts.findChild<QComboBox*>();
    const int at = grid && filter ? grid->indexOf(filter) : -1;
    if (at < 0) {
        fonts.layout()->addWidget(box);
        return box;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    filter->hide();
    grid->addWidget(box, row, column, rows, columns);
    for (auto* label : fonts.findChildren<QLabel*>())
        if (label->buddy() == filter) {
            label->setText("Sc&ript:");
            label->setBuddy(box);
        }
    return box;
}

// What the user chose, and only that: an untouched family keeps the font's own name, an
// untouched script its character set.
void TakeChoice(TFont& font, const QFont& shown, const QFont& chosen, int charset)
{
    if (chosen.family() != shown.family())
        font.SetName(FromQ(chosen.family()));
    if (chosen.pointSize() > 0)
        font.SetSize(chosen.pointSize());
    else if (chosen.pixelSize() > 0)
        font.SetHeight(-chosen.pixelSize());
    font.SetStyle(StylesOf(chosen));
    if (win::CodePageOfCharset(charset) != font.CodePage())
        font.SetCharset(static_cast<TFontCharset>(charset));
}

bool RealFontDialog(TFontDialogRequest& r)
{
    if (!QApplication::instance())
        return false;
    QFontDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("FontDialog");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    const QFont shown = ShownFont(r.Font);
    dialog.setCurrentFont(shown);
    QComboBox* scripts = PutScriptBox(dialog, r.Font);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TakeChoice(r.Font, shown, dialog.currentFont(), scripts->currentData().toInt());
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
