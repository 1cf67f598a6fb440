/*
 * Exercises the ini file class on real files in a temporary directory, then the registry adapter
 * that offers the same calls over registry keys. File tests write exact bytes, load them, and
 * compare values or the saved text. The adapter test writes through the adapter and looks at the
 * stored types through a separate TRegistry, so the two must share one store.
 */
#include "platform/vcl/IniFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/vcl/Registry.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace vcl {
namespace {

class IniFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pointing the configuration directory at the test's own one keeps whatever is stored
        // under it out of the user's settings.
        dir = Temp.Path();
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    std::string Write(const std::string& text)
    {
        const std::string name = dir + "/t.ini";
        // Binary mode keeps line ends as given, and the temporary stream closes at the end of this
        // statement, so the file is complete before its name is returned.
        std::ofstream(name, std::ios::binary) << text;
        return name;
    }
    nvtest::TTempDir Temp{"inifiles-test"};
    std::string dir;
};

TEST_F(IniFilesTest, TypedReadsParseTheStoredText)
{
    TMemIniFile ini(Write("[S]\nhex=0x1F\ndollar=$10\nneg= -3 \nbad=12a\nf=2.5\nfc=2,5\nb=0\n"));
    struct Case {
        const char* key;
        int value;
    };
    // "12a" gives the default 99 and not 12: the whole text must be a number.
    for (const Case& c : {Case{"hex", 31}, Case{"dollar", 16}, Case{"neg", -3}, Case{"bad", 99}, Case{"none", 99}})
        EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.value) << c.key;
    EXPECT_EQ(ini.ReadFloat("S", "f", 0), 2.5);
    // A comma is accepted as the decimal separator, so "2,5" reads as 2.5.
    EXPECT_EQ(ini.ReadFloat("S", "fc", 0), 2.5);
    EXPECT_EQ(ini.ReadFloat("S", "bad", 7), 7);
    EXPECT_FALSE(ini.ReadBool("S", "b", true));
    TMemoryStream s;
    // For "12a", the pair "12" gives one byte and the lone "a" gives none.
    EXPECT_EQ(ini.ReadBinaryStream("S", "bad", s), 1); // decoding stops at the first non-digit pair
}

TEST_F(IniFilesTest, SectionsKeysAndErasing)
{
    const std::string name = Write("[A]\nx=1\n[B\\one]\n[B\\two]\ny=2\n[a]\nz=3\n");
    TMemIniFile ini(name);
    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list.Text(), "A\r\nB\\one\r\nB\\two\r\n");
    // With a parent name, the list holds the sections below it without the "B\" prefix. It
    // replaces the earlier contents.
    ini.ReadSections("b", list);
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\n");
    ini.ReadSection("a", list);
    EXPECT_EQ(list.Text(), "x\r\nz\r\n"); // a repeated section name continues the first
    // A section without keys does not count as existing, though it is still listed above and still
    // written below.
    EXPECT_FALSE(ini.SectionExists("B\\one"));
    EXPECT_TRUE(ini.SectionExists("b\\TWO"));
    ini.DeleteKey("A", "X");
    ini.EraseSection("b\\two");
    ini.WriteString("New", "k", "v");
    ini.UpdateFile();
    // Key x is deleted, and z appears under [A] because [a] was merged into it.
    EXPECT_EQ(nvtest::ReadFile(name), "[A]\r\nz=3\r\n\r\n[B\\one]\r\n\r\n[New]\r\nk=v\r\n\r\n");
}

TEST_F(IniFilesTest, ATextEditorsMarkAndLineEndsAreRead)
{
    for (const char* text : {"\xEF\xBB\xBF[S]\r\nk=v\r\n", "[S]\rk=v\r", "\xEF\xBB\xBF[S]\nk=v"}) {
        TMemIniFile ini(Write(text));
        EXPECT_EQ(ini.ReadString("S", "k", "none"), "v") << text;
        EXPECT_EQ(ini.Text(), "[S]\r\nk=v\r\n\r\n") << text;
    }
}

TEST_F(IniFilesTest, OversizedFilesAreRefused)
{
    const std::string name = dir + "/big.ini";
    // The stream creates the file, then resizing extends it to 16,777,217 bytes, one over 16 MiB,
    // without writing them.
    std::filesystem::resize_file((std::ofstream(name), name), (16 << 20) + 1);
    EXPECT_THROW(TMemIniFile ini(name), EIniFileException);
}

TEST_F(IniFilesTest, RegistryAdapterSectionsAreSubKeys)
{
    TRegistryIniFile reg("Software\\Test");
    reg.WriteString("Sec", "Name", "text");
    reg.WriteInteger("Sec", "Count", 12);
    reg.WriteString("Sec", "AsText", "5");
    reg.WriteInteger("Sec", "AsText", 6); // a string value stays a string
    TMemoryStream bytes;
    bytes.WriteBuffer("\x01\x02", 2);
    // Rewound because writing left the position at the end, where nothing remains to be read.
    bytes.SetPosition(0);
    reg.WriteBinaryStream("Sec", "Blob", bytes);

    TRegistry r;
    ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Test\\sec"));
    EXPECT_EQ(r.GetDataType("Count"), rdInteger);
    EXPECT_EQ(r.GetDataType("AsText"), rdString);
    EXPECT_EQ(r.GetDataType("Blob"), rdBinary);
    // TRegistry refuses a type mismatch, while the adapter converts: its ReadString below gives
    // "12" for the integer Count.
    EXPECT_THROW(r.ReadInteger("Name"), ERegistryException);
    r.CloseKey();

    EXPECT_EQ(reg.ReadString("SEC", "count", ""), "12");
    EXPECT_EQ(reg.ReadInteger("Sec", "AsText", 0), 6);
    EXPECT_EQ(reg.ReadString("Sec", "Missing", "d"), "d");
    TMemoryStream back;
    EXPECT_EQ(reg.ReadBinaryStream("Sec", "Blob", back), 2);
    TStringList list;
    reg.ReadSections(list);
    EXPECT_EQ(list.Text(), "Sec\r\n");
    EXPECT_TRUE(reg.ValueExists("Sec", "Name"));
    reg.EraseSection("Sec");
    EXPECT_FALSE(reg.SectionExists("Sec"));
    EXPECT_FALSE(r.KeyExists("\\Software\\Test\\Sec"));
}

} // namespace
} // namespace vcl
