/*
 * These tests convert text between the 1251 and 1252 code pages and UTF-8 in both directions. They
 * pin down that bytes without a character survive the round trip, and that what cannot be
 * converted back turns into question marks.
 */
#include <gtest/gtest.h>

#include "platform/win/CodePage.h"

using namespace win;

TEST(CodePage, AllBytesRoundTrip)
{
    // The string holds the zero byte too, so the conversions must go by length and not stop at a
    // terminator.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (unsigned cp : {CP_1251, CP_1252}) {
        const std::string utf8 = ToUtf8(all, cp);
        EXPECT_EQ(FromUtf8(utf8, cp), all) << cp;
    }
}

TEST(CodePage, KnownCharacters)
{
    struct Case {
        unsigned cp;
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {CP_1252, "\x80", "\u20AC"},           // euro sign
        {CP_1252, "\xE9", "\u00E9"},           // e acute
        {CP_1252, "\x81", "\u0081"},           // undefined byte keeps its value
        {CP_1251, "\xC0\xFF", "\u0410\u044F"}, // Cyrillic A, ya
        {CP_1251, "\xA8", "\u0401"},           // Cyrillic Yo
        {CP_1251, "\x98", "\u0098"},           // undefined in 1251
        {CP_1252, "abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.bytes, c.cp), c.utf8) << c.bytes;
        EXPECT_EQ(FromUtf8(c.utf8, c.cp), c.bytes) << c.bytes;
    }
}

TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks)
{
    EXPECT_EQ(FromUtf8("\u4E2D", CP_1252), "?");
    EXPECT_EQ(FromUtf8("\u0410", CP_1252), "?");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b",
                       CP_1252),
              "a?b");
    // A sequence cut off after two of its three bytes gives one question mark for each byte.
    EXPECT_EQ(FromUtf8("\xE2\x82", CP_1252), "??");
}

TEST(CodePage, CharsetSelectsPage)
{
    EXPECT_EQ(CodePageOfCharset(204), CP_1251);
    EXPECT_EQ(CodePageOfCharset(0), CP_1252);
    EXPECT_EQ(CodePageOfCharset(1), CP_1252);
}
