#pragma once
// 8-bit code pages to and from UTF-8. Every byte has a character: bytes a page leaves undefined
// map to the control characters U+0080..U+009F of the same value, so all 256 bytes round-trip.
#include <span>
#include <string>
#include <string_view>

namespace win {

constexpr unsigned CP_1251 = 1251; // Cyrillic
constexpr unsigned CP_1252 = 1252; // Western

// A script a font's 8-bit texts can be in: the font character set that names it, and its code page.
struct TFontScript {
    int Charset;
    const char* Name;
    unsigned CodePage;
};
// The scripts this layer converts: Western (0) and Cyrillic (204).
std::span<const TFontScript> FontScripts();

// The code page of a font character set: Cyrillic (204) is 1251, every other is 1252.
unsigned CodePageOfCharset(int charset);

std::string ToUtf8(std::string_view bytes, unsigned codePage = CP_1252);
// Characters the page cannot hold become '?'.
std::string FromUtf8(std::string_view utf8, unsigned codePage = CP_1252);

} // namespace win
