/*
 * Backs the font object's setters, its streamed property table and its height in pixels, and
 * reduces colours to plain RGB values. The setters go through Update, which fires OnChange only
 * when a value really differs, while Assign copies the fields directly and notifies once at the
 * end. Size is the stored measure; Height is computed from it and SetHeight converts back.
 */
#include "platform/vcl/Graphics.h"

#include <iterator>

#include "platform/vcl/TypInfo.h"
#include "platform/win/CodePage.h"

namespace vcl {

const TClassInfo& TFont::StaticClassInfo()
{
    static const TClassInfo info =
        TClassInfoBuilder<TFont>("TFont", &TPersistent::StaticClassInfo())
            .Integer("Charset", &TFont::Charset, &TFont::SetCharset, 0, 255)
            .Integer("Color", &TFont::Color, &TFont::SetColor)
            .String("Name", &TFont::Name, &TFont::SetName)
            .Integer("Size", &TFont::Size, &TFont::SetSize)
            .Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TFont::Style, &TFont::SetStyle)
            .Build();
    return info;
}

void TFont::SetName(const std::string& v)
{
    Update(FName, v);
}

void TFont::SetSize(int v)
{
    Update(FSize, v);
}

void TFont::SetStyle(TFontStyles v)
{
    Update(FStyle, v);
}

void TFont::SetColor(TColor v)
{
    Update(FColor, v);
}

void TFont::SetCharset(TFontCharset v)
{
    Update(FCharset, v);
}

int TFont::Height() const
{
    // Adding 36, half of 72, rounds to the nearest pixel: size 8 gives (768 + 36) / 72 = 11,
    // returned as -11.
    return -((FSize * 96 + 36) / 72);
}

void TFont::SetHeight(int v)
{
    const int pixels = v < 0 ? -v : v;
    // The sign is dropped, so 11 and -11 both give (792 + 48) / 96 = 8, the size that Height shows
    // as -11.
    SetSize((pixels * 72 + 48) / 96);
}

unsigned TFont::CodePage() const
{
    return win::CodePageOfCharset(FCharset);
}

TColor ColorToRGB(TColor color)
{
    // Only a high byte of exactly 0x80 marks a system colour; clNone, for one, is just masked to
    // 0xFFFFFF.
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) != 0x80000000u)
        return color & 0xFFFFFF;
    // The classic scheme's values, so that drawings look the same on every desktop.
    static const TColor scheme[] = {0xC8D0D4, 0x984E00, 0xA56E3A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000,
                                    0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A,
                                    0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF,
                                    0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF};
    const unsigned index = static_cast<std::uint32_t>(color) & 0xFFu;
    // clBtnFace has index 15 and gives 0xC8D0D4; an index past the table gives black.
    return index < std::size(scheme) ? scheme[index] : 0;
}

void TFont::Assign(TPersistent* Source)
{
    if (auto* f = dynamic_cast<TFont*>(Source)) {
        FName = f->FName;
        FSize = f->FSize;
        FStyle = f->FStyle;
        FColor = f->FColor;
        FCharset = f->FCharset;
        Changed();
        return;
    }
    // A null source or one that is not a font ends up here, because the cast yields null for both.
    TPersistent::Assign(Source);
}

void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

} // namespace vcl
