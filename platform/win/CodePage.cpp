/*
 * Converts text between UTF-8 and two single-byte code pages through tables that iconv fills once,
 * when the first conversion asks for a page. ToUtf8 looks up each byte and encodes the character
 * found; FromUtf8 decodes a character and looks it up in the reverse map.
 */
#include "platform/win/CodePage.h"

#include <array>
#include <cstdint>
#include <iconv.h>
#include <unordered_map>

namespace win {
namespace {

struct Page {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;
};

char32_t DecodeByte(iconv_t cd, unsigned char b)
{
    char in = static_cast<char>(b);
    char out[4];
    char* ip = &in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    // One descriptor serves all 256 bytes, so each starts from the initial conversion state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 0)
        return b; // undefined in this page
    auto u = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(out[i])); };
    // The bytes are big-endian: 0xC0 in CP1251 comes out as 00 00 04 10, which is U+0410.
    return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}

Page BuildPage(const char* name)
{
    Page p;
    iconv_t cd = iconv_open("UTF-32BE", name);
    // Without a converter each byte stands for the character of the same number, so the table is
    // still complete.
    for (unsigned b = 0; b < 256; ++b)
        p.toUnicode[b] = cd == reinterpret_cast<iconv_t>(-1) ? b : DecodeByte(cd, static_cast<unsigned char>(b));
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    // emplace keeps an existing entry, so the lowest byte would win if two shared a character.
    for (unsigned b = 0; b < 256; ++b)
        p.fromUnicode.emplace(p.toUnicode[b], static_cast<unsigned char>(b));
    return p;
}

const Page& PageFor(unsigned codePage)
{
    static const Page cp1251 = BuildPage("CP1251");
    static const Page cp1252 = BuildPage("CP1252");
    // Any page other than 1251 is treated as 1252.
    return codePage == CP_1251 ? cp1251 : cp1252;
}

// Appends one character; U+0410 takes the two-byte branch and becomes D0 90.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; malformed input yields U+FFFD and advances one byte.
char32_t NextUtf8(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length; 0 marks a byte that cannot start a
    // sequence.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t c = len == 1 ? b0 : (b0 & (0x7F >> len));
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is skipped, so C3 41 yields U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return c;
}

} // namespace

std::span<const TFontScript> FontScripts()
{
    static constexpr TFontScript scripts[] = {{0, "Western", CP_1252}, {204, "Cyrillic", CP_1251}};
    return scripts;
}

unsigned CodePageOfCharset(int charset)
{
    for (const TFontScript& s : FontScripts())
        if (s.Charset == charset)
            return s.CodePage;
    return CP_1252;
}

std::string ToUtf8(std::string_view bytes, unsigned codePage)
{
    const Page& p = PageFor(codePage);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes)
        AppendUtf8(out, p.toUnicode[static_cast<unsigned char>(ch)]);
    return out;
}

std::string FromUtf8(std::string_view utf8, unsigned codePage)
{
    const Page& p = PageFor(codePage);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextUtf8(utf8, i);
        const auto it = p.fromUnicode.find(c);
        // U+FFFD is in neither page, so malformed input also becomes '?'.
        out += it == p.fromUnicode.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

} // namespace win
