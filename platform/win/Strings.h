#pragma once
// Locale-independent helpers for 8-bit strings.
#include <string>
#include <string_view>

namespace win {

char AsciiLower(char c);
char AsciiUpper(char c);
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
// ASCII case-insensitive comparison; bytes above 127 compare as they are.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
// The value of a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);
// s without the character blank at either end.
std::string_view TrimmedView(std::string_view s, char blank);
// Removes spaces and control characters (bytes up to 32) at both ends.
std::string Trim(std::string_view s);
// The same, as a view into s.
std::string_view TrimmedView(std::string_view s);
// Appends n in decimal, whatever the locale, without a temporary string.
void AppendDecimal(std::string& out, long long n);

} // namespace win
