/*
 * Folds, compares, trims and formats 8-bit text byte by byte, without asking the locale. Only the
 * ASCII letters change case, so the bytes of UTF-8 characters pass through intact. Both
 * comparisons fold through AsciiLower, and Trim copies what TrimmedView finds.
 */
#include "platform/win/Strings.h"

#include <charconv>

namespace win {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiUpper(c);
    return r;
}

int CompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned values put bytes above 127 after all ASCII; where char is signed they would be
        // negative and sort first.
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter string sorts first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string_view TrimmedView(std::string_view s, char blank)
{
    const std::size_t b = s.find_first_not_of(blank);
    // Empty or all-blank input ends here, which keeps npos out of the arithmetic below.
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blank) - b + 1);
}

std::string_view TrimmedView(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s)
{
    return std::string(TrimmedView(s));
}

void AppendDecimal(std::string& out, long long n)
{
    // A 64-bit number needs at most 20 characters with its sign, so the conversion always fits.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

} // namespace win
