#pragma once
// Colours and fonts as persistent objects (their published properties stream and store).
#include <cstdint>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

// 0x00BBGGRR, or a system colour (high byte 0x80 and the colour's index).
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clOlive = 0x008080;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = static_cast<TColor>(0x80000000u);
constexpr TColor clBackground = static_cast<TColor>(0x80000001u);
constexpr TColor clMenu = static_cast<TColor>(0x80000004u);
constexpr TColor clMenuText = static_cast<TColor>(0x80000007u);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0x8000000Eu);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010u);
constexpr TColor clGrayText = static_cast<TColor>(0x80000011u);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012u);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014u);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
constexpr TColor clWindow = static_cast<TColor>(0x80000005u);

// The plain 0x00BBGGRR value of a colour; system colours resolve to the classic Windows scheme.
TColor ColorToRGB(TColor color);
inline constexpr TColor RGB(int r, int g, int b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline constexpr int GetRValue(TColor c)
{
    return c & 0xFF;
}
inline constexpr int GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
inline constexpr int GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// Bit (1 << TFontStyle) per style.
using TFontStyles = unsigned;
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset RUSSIAN_CHARSET = 204;

class TFont : public TPersistent {
public:
    TFont() = default;
    std::string ClassName() const override { return "TFont"; }
    VCL_CLASS_INFO()

    const std::string& Name() const { return FName; }
    void SetName(const std::string& v);
    int Size() const { return FSize; }
    void SetSize(int v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset v);
    // Character height in pixels at 96 dots per inch, negative as the class library gives it;
    // it is another view of Size.
    int Height() const;
    void SetHeight(int v);
    // The code page this font's 8-bit texts are in.
    unsigned CodePage() const;

    void Assign(TPersistent* Source) override;

    // Fired after every change, so that a control can update its widget.
    TNotifyEvent OnChange;

private:
    template <class T> void Update(T& field, const T& value)
    {
        if (field != value) {
            field = value;
            Changed();
        }
    }
    void Changed();
    std::string FName = "MS Sans Serif";
    int FSize = 8;
    TFontStyles FStyle = 0;
    TColor FColor = clWindowText;
    TFontCharset FCharset = DEFAULT_CHARSET;
};

} // namespace vcl
