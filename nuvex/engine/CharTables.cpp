/*
 * Turns Morse patterns into text through tables indexed by a number that encodes the dots and
 * dashes. The built-in tables layer Russian or Swedish letters over a shared English base, and a
 * user table is filled from a text file. CodeToText looks a code up in the chosen table and, where
 * that has no character, falls back to CQ, a drawn pattern or "#". A user file is parsed line by
 * line into a separate table, which replaces the current one once at least one record was found.
 */
#include "nuvex/engine/CharTables.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace nuvex {

namespace {

struct Entry {
    std::string_view Pattern; // '.' and '-'
    const char* Text;
};

// The leading 1 marks where the signs begin, so patterns of different length stay apart: "." is 2,
// ".." is 4, and ".-" goes 1, 2, 5.
constexpr uint32_t CodeOf(std::string_view pattern)
{
    uint32_t code = 1;
    for (char c : pattern)
        code = code * 2 + (c == '-' ? 1u : 0u);
    return code;
}

template <std::size_t N> constexpr void Put(CharTable& t, const std::array<Entry, N>& entries)
{
    for (const Entry& e : entries)
        t[CodeOf(e.Pattern)] = e.Text;
}

// Letters and digits of the international code.
constexpr std::array<Entry, 36> LatinLetters{{
    {".-", "a"},    {"-...", "b"},  {"-.-.", "c"},  {"-..", "d"},   {".", "e"},     {"..-.", "f"},
    {"--.", "g"},   {"....", "h"},  {"..", "i"},    {".---", "j"},  {"-.-", "k"},   {".-..", "l"},
    {"--", "m"},    {"-.", "n"},    {"---", "o"},   {".--.", "p"},  {"--.-", "q"},  {".-.", "r"},
    {"...", "s"},   {"-", "t"},     {"..-", "u"},   {"...-", "v"},  {".--", "w"},   {"-..-", "x"},
    {"-.--", "y"},  {"--..", "z"},  {"-----", "0"}, {".----", "1"}, {"..---", "2"}, {"...--", "3"},
    {"....-", "4"}, {".....", "5"}, {"-....", "6"}, {"--...", "7"}, {"---..", "8"}, {"----.", "9"},
}};

constexpr std::array<Entry, 26> EnglishSigns{{
    {"..--", "\xFE"}, {".-.-", "\xFF"},  {"---.", "\xF7"}, {"----", "\xF8"}, {"..-..", "\xFD"}, {".-...", "AS"},
    {".-.-.", "AR"},  {"-...-", "="},    {"-..-.", "/"},   {"-.-.-", "KA"},  {"-.--.", "KN"},   {"......", "."},
    {"...-.-", "SK"}, {"..--..", "?"},   {"..--.-", "_"},  {".-..-.", "\""}, {".-.-.-", "."},   {".----.", "\""},
    {"-....-", "-"},  {"-.-.-.", ";"},   {"-.--.-", ")"},  {"--..--", ","},  {"---...", ":"},   {"----.-", "^"},
    {".......", "#"}, {"-...-.-", "BK"},
}};

// The Russian alphabet in Windows-1251.
constexpr std::array<Entry, 31> CyrillicLetters{{
    {".", "\xE5"},     {"-", "\xF2"},    {"..", "\xE8"},   {".-", "\xE0"},   {"-.", "\xED"},   {"--", "\xEC"},
    {"...", "\xF1"},   {"..-", "\xF3"},  {".-.", "\xF0"},  {".--", "\xE2"},  {"-..", "\xE4"},  {"-.-", "\xEA"},
    {"--.", "\xE3"},   {"---", "\xEE"},  {"....", "\xF5"}, {"...-", "\xE6"}, {"..-.", "\xF4"}, {"..--", "\xFE"},
    {".-..", "\xEB"},  {".-.-", "\xFF"}, {".--.", "\xEF"}, {".---", "\xE9"}, {"-...", "\xE1"}, {"-..-", "\xFC"},
    {"-.-.", "\xF6"},  {"-.--", "\xFB"}, {"--..", "\xE7"}, {"--.-", "\xF9"}, {"---.", "\xF7"}, {"----", "\xF8"},
    {"..-..", "\xFD"},
}};

// The Swedish letters in Windows-1252.
constexpr std::array<Entry, 3> SwedishLetters{{{".-.-", "\xE4"}, {"---.", "\xF6"}, {".--.-", "\xE5"}}};

constexpr CharTable English()
{
    CharTable t{};
    // "%" marks a code without a character and has to be laid down before the entries, which
    // overwrite it.
    for (auto& e : t)
        e = "%";
    t[0] = " ";
    Put(t, LatinLetters);
    Put(t, EnglishSigns);
    return t;
}

constexpr CharTable Russian()
{
    // Put replaces what is there, so the order matters: the Cyrillic letters take over the Latin
    // patterns, while the digits stay.
    CharTable t = English();
    Put(t, CyrillicLetters);
    return t;
}

constexpr CharTable Swedish()
{
    CharTable t = English();
    Put(t, SwedishLetters);
    return t;
}

constexpr uint32_t CqCode = 429; // -.-.--.- : CQ sent as one character

using UserTable = std::array<std::array<char, UserEntrySize>, CharTableSize>;

// Stops with b on the line end or at -1. If b is already the line end nothing is read, so the next
// line is not swallowed.
void SkipLine(CharsetStream& s, int& b)
{
    while (b != -1 && b != 10)
        b = s.Next();
}

} // namespace

const CharTable EngCharset = English();
const CharTable RussianCharset = Russian();
const CharTable SwedishCharset = Swedish();

int ParseCharsetLine(CharsetStream& stream, uint32_t& code, char (&text)[UserEntrySize])
{
    int b = stream.Next();
    while (b != -1 && b <= 32)
        b = stream.Next();
    if (b == -1)
        return CharsetEnd;
    if (b != '.' && b != '-') {
        SkipLine(stream, b);
        return b == -1 ? CharsetEnd : CharsetComment;
    }
    uint32_t c = 1;
    while (b == '.' || b == '-') {
        c = c * 2 + (b == '-' ? 1u : 0u);
        // Checked after every sign, so c can neither overflow nor reach the caller as an index
        // outside the table.
        if (c >= CharTableSize) {
            SkipLine(stream, b);
            return CharsetTooLong;
        }
        b = stream.Next();
    }
    while (b != -1 && b <= 32)
        b = stream.Next();
    if (b == -1)
        return CharsetEnd;
    int n = 0;
    while (b != -1 && b > 32) {
        // Longer text is cut to leave room for the terminator, but its bytes are still consumed.
        if (n < UserEntrySize - 1)
            text[n++] = static_cast<char>(b);
        b = stream.Next();
    }
    text[n] = '\0';
    SkipLine(stream, b);
    code = c;
    return CharsetRecord;
}

CharacterTables::CharacterTables()
{
    ResetUserCharset(UserEntries);
    // These pointers are set once. Loading changes the characters they point at, not their
    // addresses.
    for (int i = 0; i < CharTableSize; ++i)
        UserCharset[i] = UserEntries[i].data();
}

void CharacterTables::ResetUserCharset(UserTable& entries) const
{
    for (auto& e : entries)
        std::memcpy(e.data(), "%", 2);
    std::memcpy(entries[0].data(), " ", 2);
}

const CharTable& CharacterTables::Table(int32_t charset) const
{
    switch (charset) {
    case 1: return RussianCharset;
    case 2: return UserCharset;
    case 3: return SwedishCharset;
    default: return EngCharset;
    }
}

const char* CharacterTables::CodeToText(uint32_t code, int32_t charset)
{
    if (code < CharTableSize) {
        const char* entry = Table(charset)[code];
        // A user text that starts with "%" therefore counts as unassigned too.
        if (entry[0] != '%')
            return entry;
    }
    if (code == CqCode)
        return "CQ";
    // The result lives in a member buffer, so the next drawn pattern overwrites it. The longest
    // code has 31 signs and takes 67 bytes: 2 to open, 62 for the signs, then "%", the brace and
    // the terminator. Code 75 gives "{ . . - . - - }".
    char* out = CodeTextBuffer;
    *out++ = '{';
    *out++ = ' ';
    int top = 31;
    while (top > 0 && !(code & (1u << top)))
        --top;
    bool anyDash = false;
    for (int bit = top - 1; bit >= 0; --bit) {
        const bool dash = (code >> bit) & 1u;
        anyDash |= dash;
        *out++ = dash ? '-' : '.';
        *out++ = ' ';
    }
    // A pattern of dots alone, such as eight of them (code 256), is not drawn.
    if (!anyDash)
        return "#";
    if (code & 0x80000000u)
        *out++ = '%';
    *out++ = '}';
    *out = '\0';
    return CodeTextBuffer;
}

int CharacterTables::LoadUserCharsetBytes(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return UserCharsetNoRecord;
    UserTable loaded;
    ResetUserCharset(loaded);
    CharsetStream stream(data, size);
    bool any = false;
    uint32_t code = 0;
    char text[UserEntrySize] = {};
    for (int r; (r = ParseCharsetLine(stream, code, text)) != CharsetEnd;) {
        if (r != CharsetRecord)
            continue;
        // The parser has kept code below CharTableSize. When a pattern occurs twice, the later
        // line wins.
        std::memcpy(loaded[code].data(), text, UserEntrySize);
        any = true;
    }
    if (!any)
        return UserCharsetNoRecord; // keep the table the caller had
    UserEntries = loaded;
    return UserCharsetLoaded;
}

int CharacterTables::LoadUserCharset(const std::string& fileName)
{
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
        return UserCharsetUnreadable;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return UserCharsetUnreadable;
    // The one byte beyond the limit tells a file of exactly the allowed size from a larger one,
    // which is refused instead of cut.
    std::vector<unsigned char> bytes(UserCharsetMaxBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short file sets the end and fail flags in this read, so bad() is the test for a real read
    // error.
    if (in.bad())
        return UserCharsetUnreadable;
    const auto size = static_cast<std::size_t>(in.gcount());
    if (size > UserCharsetMaxBytes)
        return UserCharsetUnreadable;
    return LoadUserCharsetBytes(bytes.data(), size);
}

} // namespace nuvex
