#include "velmora/components/QuotedStrIniFile.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace velmora {
namespace {

using nvtest::ReadFile;
using nvtest::TTempDir;
using nvtest::WriteFile;

TEST(QuotedStrIniFile, WritesEveryValueTypeByteExactAndReadsItBack)
{
    TTempDir dir;
    const std::string file = dir.File("Velmora.ini");
    {
        TQuotedStrIniFile ini(file);
        ini.WriteString("Velmora", "edBindAddr.Text", "0.0.0.0");
        ini.WriteString("Velmora", "Quote", "say \"hi\"");
        ini.WriteString("Velmora", "Blanks", "  padded  ");
        ini.WriteString("Velmora", "Empty", "");
        ini.WriteInteger("Velmora", "cbAllowDirList.Checked", 1);
        ini.WriteInteger("Velmora", "Negative", -42);
        ini.WriteBool("Velmora", "Flag", false);
        ini.WriteFloat("Velmora", "Ratio", 0.1);
        vcl::TMemoryStream bytes;
        const unsigned char raw[] = {0x0A, 0xFF, 0x00, 0xC3};
        bytes.WriteBuffer(raw, sizeof raw);
        bytes.SetPosition(0);
        ini.WriteBinaryStream("Velmora", "Font", bytes);
        vcl::TMemoryStream none;
        ini.WriteBinaryStream("Velmora", "NoBytes", none);
        ini.WriteString("Other", "Key", "v");
        ini.Commit();
    }
    EXPECT_EQ(ReadFile(file), "[Velmora]\r\n"
                              "edBindAddr.Text=\"0.0.0.0\"\r\n"
                              "Quote=\"say \"\"hi\"\"\"\r\n"
                              "Blanks=\"  padded  \"\r\n"
                              "Empty=\"\"\r\n"
                              "cbAllowDirList.Checked=\"1\"\r\n"
                              "Negative=\"-42\"\r\n"
                              "Flag=\"0\"\r\n"
                              "Ratio=\"0.1\"\r\n"
                              "Font=0AFF00C3\r\n"
                              "NoBytes=\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "Key=\"v\"\r\n"
                              "\r\n");

    TQuotedStrIniFile ini(file);
    EXPECT_EQ(ini.ReadString("velmora", "EDBINDADDR.TEXT", "x"), "0.0.0.0");
    EXPECT_EQ(ini.ReadString("Velmora", "Quote", ""), "say \"hi\"");
    EXPECT_EQ(ini.ReadString("Velmora", "Blanks", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("Velmora", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadInteger("Velmora", "cbAllowDirList.Checked", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Velmora", "Negative", 0), -42);
    EXPECT_FALSE(ini.ReadBool("Velmora", "Flag", true));
    EXPECT_EQ(ini.ReadFloat("Velmora", "Ratio", 0), 0.1);
    EXPECT_EQ(ini.ReadString("Velmora", "Font", ""), "0AFF00C3");
    vcl::TMemoryStream back;
    EXPECT_EQ(ini.ReadBinaryStream("Velmora", "Font", back), 4);
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(back.Bytes(), (std::vector<std::uint8_t>{0x0A, 0xFF, 0x00, 0xC3}));
    EXPECT_EQ(ini.ReadBinaryStream("Velmora", "NoBytes", back), 0);
    EXPECT_EQ(ini.ReadBinaryStream("Velmora", "Missing", back), 0);
    EXPECT_EQ(ini.GetValueType("Velmora", "Font"), 4);
    EXPECT_EQ(ini.GetValueType("Velmora", "NoBytes"), 1);
    EXPECT_EQ(ini.GetValueType("Velmora", "Empty"), 1);
    EXPECT_EQ(ini.GetValueType("Velmora", "Quote"), 1);
}

// Dates and times go through the string write and read, so they are stored quoted like any string.
TEST(QuotedStrIniFile, DatesAndTimesRoundTripQuoted)
{
    TTempDir dir;
    const std::string file = dir.File("Dates.ini");
    const vcl::TDateTime newYear = 45292;                                        // 1 January 2024
    const vcl::TDateTime afternoon = 45292 + (13 * 3600 + 5 * 60 + 9) / 86400.0; // 13:05:09 that day
    const vcl::TDateTime quarter = 0.25;                                         // 06:00, on day 0
    const vcl::TDateTime beforeDayZero = -1.25;                                  // 29 December 1899, 06:00
    const vcl::TDateTime withMs = 2 + 45296.25 / 86400;                          // 1 January 1900, 12:34:56.250
    {
        TQuotedStrIniFile ini(file);
        ini.WriteDate("D", "Date", afternoon);
        ini.WriteDateTime("D", "DateTime", afternoon);
        ini.WriteTime("D", "Time", afternoon);
        ini.WriteDateTime("D", "Midnight", newYear);
        ini.WriteTime("D", "Quarter", quarter);
        ini.WriteDateTime("D", "Before", beforeDayZero);
        ini.WriteDateTime("D", "Ms", withMs);
        ini.Commit();
    }
    EXPECT_EQ(ReadFile(file), "[D]\r\n"
                              "Date=\"2024-01-01\"\r\n"
                              "DateTime=\"2024-01-01 13:05:09\"\r\n"
                              "Time=\"13:05:09\"\r\n"
                              "Midnight=\"2024-01-01 00:00:00\"\r\n"
                              "Quarter=\"06:00:00\"\r\n"
                              "Before=\"1899-12-29 06:00:00\"\r\n"
                              "Ms=\"1900-01-01 12:34:56.250\"\r\n"
                              "\r\n");

    WriteFile(file, ReadFile(file) + "[Typed]\r\nBadDate=\"2024-02-30\"\r\nBadTime=24:00:00\r\n"
                                     "Plain=2024-01-01\r\nText=\"soon\"\r\n");
    TQuotedStrIniFile ini(file);
    const double ms = 1.0 / 86400000;
    EXPECT_EQ(ini.ReadDate("D", "Date", -7), newYear);
    EXPECT_NEAR(ini.ReadDateTime("D", "DateTime", -7), afternoon, ms);
    EXPECT_NEAR(ini.ReadTime("D", "Time", -7), afternoon - newYear, ms);
    EXPECT_EQ(ini.ReadDateTime("D", "Midnight", -7), newYear);
    EXPECT_EQ(ini.ReadTime("D", "Quarter", -7), quarter);
    EXPECT_EQ(ini.ReadDateTime("D", "Before", -7), beforeDayZero);
    EXPECT_NEAR(ini.ReadDateTime("D", "Ms", -7), withMs, ms / 2);
    EXPECT_EQ(ini.ReadDateTime("D", "Date", -7), newYear) << "a date alone is a date-time at midnight";
    EXPECT_EQ(ini.ReadDateTime("D", "Quarter", -7), quarter) << "a time alone is one on day 0";
    EXPECT_EQ(ini.ReadDate("Typed", "Plain", -7), newYear) << "typed without quotes";
    for (const char* bad : {"BadDate", "BadTime", "Text", "Missing"}) {
        EXPECT_EQ(ini.ReadDate("Typed", bad, -7), -7) << bad;
        EXPECT_EQ(ini.ReadDateTime("Typed", bad, -7), -7) << bad;
        EXPECT_EQ(ini.ReadTime("Typed", bad, -7), -7) << bad;
    }
    EXPECT_EQ(ini.ReadTime("D", "Date", -7), -7) << "a date is no time";
    EXPECT_EQ(ini.ReadDate("D", "DateTime", -7), -7) << "nor a date-time a date";
}

TEST(QuotedStrIniFile, UnquotesStoredTextAsTyped)
{
    struct Case {
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"}, // typed by hand without quotes
        {"5723", "5723"},
        {"\"\"", ""},
        {"\"a\"\"b\"", "a\"b"},
        {"\"\"\"\"", "\""},
        {"\"ab\" trailing", "ab"}, // text after the closing mark is ignored
        {"\"\"x", "\"\"x"},        // empty quotes and more text: kept as typed
        {"\"\"x\"", ""},
        {"\"unfinished", "\"unfinished"},
        {"\"", ""},
        {"\"a\"\"", "a\""}, // begins and ends with a quote but never closes
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteIniValue(c.stored), c.read) << c.stored;
    for (const char* v : {"", "\"", "\"\"", "a\"b\"", " x ", "=;[]", "\"\"x"})
        EXPECT_EQ(UnquoteIniValue(QuoteIniValue(v)), v) << v;
}

TEST(QuotedStrIniFile, LoadingStripsBlanksOutsideTheQuotes)
{
    TTempDir dir;
    const std::string file = dir.File("x.ini");
    WriteFile(file, "orphan=before any section\n ; comment\n[ S ]\n  k1 =  \" a \"  \r\nnoequals\n\tk2=7\n");
    TQuotedStrIniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "k1", ""), " a ");
    EXPECT_EQ(ini.ReadInteger("S", "k2", 0), 7);
    EXPECT_FALSE(ini.ValueExists("S", "orphan"));
    EXPECT_EQ(ini.ReadString("S", "missing", "de\"fault"), "de\"fault");
    EXPECT_THROW(ini.GetValueType("S", "missing"), vcl::Exception);
    try {
        ini.GetValueType("S", "missing");
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "Key not found");
    }
    // A line without '=' stays as it was when the file is written again.
    ini.WriteString("S", "k3", "new");
    ini.Commit();
    EXPECT_EQ(ReadFile(file), "[S]\r\nk1=\" a \"\r\nnoequals\r\nk2=7\r\nk3=\"new\"\r\n\r\n");
}

TEST(QuotedStrIniFile, WritesOnlyOnCommitAndOnlyAfterAWrite)
{
    TTempDir dir;
    const std::string file = dir.File("x.ini");
    WriteFile(file, "[S]\nk=1\n");
    const auto stamp = std::filesystem::last_write_time(file);
    {
        TQuotedStrIniFile ini(file);
        ini.ReadString("S", "k", "");
        ini.EraseSection("S"); // an erase alone does not count as a write
        ini.Commit();
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
    {
        TQuotedStrIniFile ini(file);
        ini.WriteString("S", "k", "2");
    } // destroyed without a commit
    EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
}

TEST(QuotedStrIniFile, RefusesValuesThatCannotReadBackAndKeepsTheFile)
{
    TTempDir dir;
    const std::string file = dir.File("x.ini");
    TQuotedStrIniFile ini(file);
    ini.WriteString("S", "ok", "1");
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_THROW(ini.WriteString("S", "k", bad), vcl::EIniFileException);
        EXPECT_THROW(ini.WriteString("S", bad, "v"), vcl::EIniFileException);
    }
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), vcl::EIniFileException);
    EXPECT_FALSE(ini.ValueExists("S", "k"));

    // A file that cannot be written is reported and leaves what was there.
    TQuotedStrIniFile blocked(dir.File("dir.ini"));
    blocked.WriteString("S", "k", "v");
    std::filesystem::create_directory(dir.File("dir.ini"));
    EXPECT_THROW(blocked.Commit(), vcl::EFCreateError);
    EXPECT_TRUE(blocked.Modified());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("dir.ini")));
}

} // namespace
} // namespace velmora
