// Character tables, CodeToText fallbacks and the user table file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "nuvex/engine/CharTables.h"
#include "tests/support/TestSupport.h"

namespace nuvex {
namespace {

// These numbers are unscoped so that they mix freely with the plain 9 and -1 in the cases below,
// which name no table and for which code 15 still reads "o".
enum Charset { English = 0, Russian = 1, User = 2, Swedish = 3 };

// Copies the returned text into a string, so comparisons go by content rather than by pointer and
// a later load cannot change a result already taken.
std::string Text(CharacterTables& t, uint32_t code, int32_t charset)
{
    return t.CodeToText(code, charset);
}

int Load(CharacterTables& t, const std::string& bytes)
{
    return t.LoadUserCharsetBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(CodeToText, BuiltInEntries)
{
    struct Case {
        uint32_t Code;
        int32_t Charset;
        std::string Text;
    };
    // A code holds one bit per element below a leading 1, with a dash as 1: code 5 is binary 101,
    // so its elements are dot and dash, the letter a. Code 0 has no leading 1 and reads as a
    // space, even in the user table that nothing has loaded yet.
    const Case cases[] = {
        {0, English, " "},     {0, Russian, " "},     {0, Swedish, " "},     {0, User, " "},
        {5, English, "a"},     {5, Russian, "\xE0"},  {5, Swedish, "a"},     {3, Russian, "\xF2"},
        {63, English, "0"},    {63, Russian, "0"},    {47, English, "1"},    {42, English, "AR"},
        {21, English, "\xFF"}, {21, Swedish, "\xE4"}, {30, Swedish, "\xF6"}, {45, Swedish, "\xE5"},
        {19, Swedish, "\xFE"}, {94, English, "\""},   {82, Russian, "\""},   {76, English, "?"},
        {197, English, "BK"},  {128, English, "#"},   {64, English, "."},    {85, English, "."},
        {115, English, ","},   {50, English, "/"},    {49, English, "="},    {97, English, "-"},
        {26, Russian, "\xF6"}, {36, Russian, "\xFD"}, {15, 9, "o"},          {15, -1, "o"},
    };
    CharacterTables t;
    for (const Case& c : cases)
        EXPECT_EQ(Text(t, c.Code, c.Charset), c.Text) << c.Code << " in " << c.Charset;
}

// The three built-in tables, every one of their 256 entries, rebuilt here from the Morse alphabets
// so that a wrong or missing entry anywhere is caught.
uint32_t Code(std::string_view pattern)
{
    // The leading 1 keeps the length: ".-" goes 1, 2, 5 and "..-" goes 1, 2, 4, 9, while without
    // it both would end at 1. Whatever is not '-' counts as a dot, so a typing slip in a pattern
    // goes unreported.
    uint32_t code = 1;
    for (char c : pattern)
        code = code * 2 + (c == '-' ? 1 : 0);
    return code;
}

std::array<std::string, CharTableSize> ExpectedEnglish()
{
    std::array<std::string, CharTableSize> t;
    // An entry that nothing below fills keeps "%", the table's mark for a code without a
    // character.
    t.fill("%");
    const char* letters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                             ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                             "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    // The character comes from the position, so the patterns must stay in alphabetical order, and
    // the digits below in order from 0 to 9.
    for (int i = 0; i < 26; ++i)
        t[Code(letters[i])] = std::string(1, static_cast<char>('a' + i));
    const char* digits[] = {"-----", ".----", "..---", "...--", "....-", ".....", "-....", "--...", "---..", "----."};
    for (int i = 0; i < 10; ++i)
        t[Code(digits[i])] = std::string(1, static_cast<char>('0' + i));
    // The longest patterns have seven elements and still fit the 256 entries: "-...-.-" is binary
    // 11000101, or 197.
    const std::pair<const char*, const char*> others[] = {
        {"..--", "\xFE"}, {".-.-", "\xFF"}, {"---.", "\xF7"}, {"----", "\xF8"}, {"..-..", "\xFD"}, {".-...", "AS"},
        {".-.-.", "AR"},  {"-...-", "="},   {"-..-.", "/"},   {"-.-.-", "KA"},  {"-.--.", "KN"},   {"......", "."},
        {"...-.-", "SK"}, {"..--..", "?"},  {"..--.-", "_"},  {".-..-.", "\""}, {".-.-.-", "."},   {".----.", "\""},
        {"-....-", "-"},  {"-.-.-.", ";"},  {"-.--.-", ")"},  {"--..--", ","},  {"---...", ":"},   {"----.-", "^"},
        {".......", "#"}, {"-...-.-", "BK"}};
    for (const auto& [pattern, text] : others)
        t[Code(pattern)] = text;
    t[0] = " ";
    return t;
}

std::array<std::string, CharTableSize> ExpectedRussian()
{
    // The list below covers all 30 patterns of one to four elements, so no English letter shows
    // through; digits and the longer signs stay as they are in English.
    auto t = ExpectedEnglish();
    const std::pair<const char*, const char*> letters[] = {
        {".", "\xE5"},    {"-", "\xF2"},    {"..", "\xE8"},   {".-", "\xE0"},   {"-.", "\xED"},   {"--", "\xEC"},
        {"...", "\xF1"},  {"..-", "\xF3"},  {".-.", "\xF0"},  {".--", "\xE2"},  {"-..", "\xE4"},  {"-.-", "\xEA"},
        {"--.", "\xE3"},  {"---", "\xEE"},  {"....", "\xF5"}, {"...-", "\xE6"}, {"..-.", "\xF4"}, {"..--", "\xFE"},
        {".-..", "\xEB"}, {".-.-", "\xFF"}, {".--.", "\xEF"}, {".---", "\xE9"}, {"-...", "\xE1"}, {"-..-", "\xFC"},
        {"-.-.", "\xF6"}, {"-.--", "\xFB"}, {"--..", "\xE7"}, {"--.-", "\xF9"}, {"---.", "\xF7"}, {"----", "\xF8"},
        {"..-..", "\xFD"}};
    for (const auto& [pattern, text] : letters)
        t[Code(pattern)] = text;
    return t;
}

std::array<std::string, CharTableSize> ExpectedSwedish()
{
    // Codes 21 and 30 replace English entries, while 45 fills one that is "%" in English.
    auto t = ExpectedEnglish();
    t[Code(".-.-")] = "\xE4";
    t[Code("---.")] = "\xF6";
    t[Code(".--.-")] = "\xE5";
    return t;
}

TEST(CharTables, EveryEntryOfTheBuiltInTables)
{
    struct Case {
        const char* Name;
        const CharTable& Table;
        std::array<std::string, CharTableSize> Expected;
    };
    const Case cases[] = {{"English", EngCharset, ExpectedEnglish()},
                          {"Russian", RussianCharset, ExpectedRussian()},
                          {"Swedish", SwedishCharset, ExpectedSwedish()}};
    for (const Case& c : cases)
        for (int code = 0; code < CharTableSize; ++code)
            EXPECT_EQ(std::string(c.Table[code]), c.Expected[code]) << c.Name << " code " << code;
}

TEST(CodeToText, Fallbacks)
{
    struct Case {
        uint32_t Code;
        std::string Text;
    };
    // A code that misses the table is spelled out in braces, unless it has no dash, which gives
    // "#". Code 170 is binary 10101010; after the leading 1 come 0101010, hence ". - . - . - .".
    // With the full 31 elements the text closes with "%}" instead of " }".
    const Case cases[] = {
        {1, "#"},                   // no element
        {45, "{ . - - . - }"},      // .--.- outside English
        {170, "{ . - . - . - . }"}, // in no table
        {256, "#"},                 // eight dots
        {429, "CQ"},                // -.-.--.- beyond the table
        {(1u << 8) | 1u, "{ . . . . . . . - }"},
        {0xFFFFFFFFu, "{ " +
                          [] {
                              std::string s;
                              for (int i = 0; i < 31; ++i)
                                  s += "- ";
                              return s;
                          }() +
                          "%}"},
        {0x80000000u, "#"}, // 31 dots: no dash at all
    };
    CharacterTables t;
    // A code that neither table has must read the same under both charsets. Swedish is tested
    // apart because its table does have 45.
    for (const Case& c : cases) {
        EXPECT_EQ(Text(t, c.Code, English), c.Text) << c.Code;
        EXPECT_EQ(Text(t, c.Code, Russian), c.Text) << c.Code;
    }
    EXPECT_EQ(Text(t, 45, Swedish), "\xE5");
}

TEST(UserCharset, BeforeAnyLoadReadsLikeAResetTable)
{
    // Letters missing from the user table are spelled out, not borrowed from English, where 5
    // would read "a".
    CharacterTables t;
    EXPECT_EQ(Text(t, 0, User), " ");
    EXPECT_EQ(Text(t, 5, User), "{ . - }");
}

TEST(UserCharset, RecordsCommentsAndLimits)
{
    CharacterTables t;
    // Each line tries one rule: comment, run of blanks, blank line, text cut to 15 bytes at the O,
    // pattern of eight elements, text on the next line, bytes above 127, repeated pattern where
    // the later one wins, text starting with %, and a last line without a line end.
    const std::string file = "# comment line .- X\n"
                             "..--..    ?\n"
                             "\n\t  \r\n"
                             ".- ABCDEFGHIJKLMNOPQ trailing words\r\n"
                             "........ eight\n"
                             "-.-\n  KAY rest\n"
                             "--- \xCE\xC9 cyrillic\n"
                             "- first\n- second\n"
                             ".-. %percent\n"
                             ".-- last";
    ASSERT_EQ(Load(t, file), UserCharsetLoaded);
    EXPECT_EQ(Text(t, 76, User), "?");
    EXPECT_EQ(Text(t, 5, User), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(Text(t, 13, User), "KAY"); // a pattern alone takes the first word of the next line
    EXPECT_EQ(Text(t, 15, User), "\xCE\xC9");
    EXPECT_EQ(Text(t, 3, User), "second");
    EXPECT_EQ(Text(t, 10, User), "{ . - . }") << "a text starting with % is no character";
    EXPECT_EQ(Text(t, 11, User), "last") << "the end of the file completes the text";
    EXPECT_EQ(Text(t, 6, User), "{ - . }") << "letters the file does not name fall back";
    EXPECT_EQ(Text(t, 0, User), " ");
}

TEST(UserCharset, FilesWithoutRecordsKeepThePreviousTable)
{
    CharacterTables t;
    ASSERT_EQ(Load(t, ".- first\n"), UserCharsetLoaded);
    // The third file fails twice over: eight elements are too many, and the ".-" after it reaches
    // the end of the file without a text. The same object serves all four files, so a load that
    // cleared the table would show at once.
    for (const std::string& bad :
         {std::string(), std::string("# only a comment\n"), std::string("........ x\n.-"), std::string("\n\n   \n")}) {
        EXPECT_EQ(Load(t, bad), UserCharsetNoRecord);
        EXPECT_EQ(Text(t, 5, User), "first");
    }
}

TEST(ParseCharsetLine, ResultCodes)
{
    struct Case {
        std::string Bytes;
        int Result;
    };
    // One call handles one line: "#x\n.- a" reports the comment and leaves the record for the next
    // call. A comment cut off by the end of the bytes gives CharsetEnd, and so does a pattern
    // whose text never comes, but the end of the bytes does complete a text already begun, as in
    // ".- A".
    for (Case c : {Case{"", CharsetEnd}, Case{"   \n", CharsetEnd}, Case{"#x\n.- a", CharsetComment},
                   Case{"#x", CharsetEnd}, Case{".........\n", CharsetTooLong}, Case{".-", CharsetEnd},
                   Case{".-   \n", CharsetEnd}, Case{".- A", CharsetRecord}}) {
        CharsetStream s(reinterpret_cast<const unsigned char*>(c.Bytes.data()), c.Bytes.size());
        uint32_t code = 0;
        char text[UserEntrySize] = {};
        EXPECT_EQ(ParseCharsetLine(s, code, text), c.Result) << c.Bytes;
    }
}

// GoogleTest builds a new fixture for each test, so files written by one test do not meet those of
// another.
class UserCharsetFile : public ::testing::Test {
protected:
    void SetUp() override { Dir = Temp.Path(); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    nvtest::TTempDir Temp{"nuvex-charset"};
    std::string Dir;
};

TEST_F(UserCharsetFile, ReadsARegularFile)
{
    CharacterTables t;
    EXPECT_EQ(t.LoadUserCharset(Write("my.nvx", "-.-. \xF6\n")), UserCharsetLoaded);
    EXPECT_EQ(Text(t, 26, User), "\xF6");
}

TEST_F(UserCharsetFile, RefusesWhatIsNotAReadableRegularFileOfSaneSize)
{
    CharacterTables t;
    ASSERT_EQ(t.LoadUserCharset(Write("ok.nvx", ".- kept\n")), UserCharsetLoaded);
    // One byte over the limit, and all of it a comment: had the file been read, the result would
    // be UserCharsetNoRecord, so the expected UserCharsetUnreadable shows that the size alone
    // refused it. /dev/zero stands for a path that opens but would never end.
    std::string big(UserCharsetMaxBytes + 1, '#');
    for (const std::string& path :
         {Dir + "/missing.nvx", Dir, std::string(), std::string("/dev/zero"), Write("big.nvx", big)})
        EXPECT_EQ(t.LoadUserCharset(path), UserCharsetUnreadable) << path;
    // An empty file is readable and merely holds no record; neither kind of failure may disturb
    // the table loaded at the start.
    EXPECT_EQ(t.LoadUserCharset(Write("empty.nvx", "")), UserCharsetNoRecord);
    EXPECT_EQ(Text(t, 5, User), "kept");
}

} // namespace
} // namespace nuvex
