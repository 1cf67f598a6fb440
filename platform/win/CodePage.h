#pragma once
// 8-bit code pages to and from UTF-8. Every byte has a character: bytes a page leaves undefined
// map to the control characters U+0080..U+009F of the same value, so all 256 bytes round-trip.
#include <string>
#include <string_view>

namespace win {

constexpr unsigned CP_1251 = 1251; // Cyrillic
constexpr unsigned CP_1252 = 1252; // Western

// The code page of a font character set: Cyrillic (204) is 1251, every other is 1252.
unsigned CodePageOfCharset(int charset);

std::string ToUtf8(std::string_view bytes, unsigned codePage = CP_1252);
// Characters the page cannot hold become '?'.
std::string FromUtf8(std::string_view utf8, unsigned codePage = CP_1252);

} // namespace win
