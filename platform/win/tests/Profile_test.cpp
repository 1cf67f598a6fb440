/*
 * Checks the reading and updating of INI settings, first on plain strings and then through files
 * in a fresh temporary folder. The update table compares the whole text before and after, so bytes
 * outside the edited line count too. The file tests look at what is left on disk after each
 * refused or failed write, because the old content has to survive it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/win/Profile.h"
#include "tests/support/TestSupport.h"

using namespace win;

namespace {

// One lookup in a literal text. A null expected value means that the key must be reported as not
// found, which keeps it apart from a key whose value is empty.
struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected; // nullptr: the default comes back
};

// Section and key names match in any case, and the first match counts. The search does not go on
// to a second section of the same name, so a key that stands only there is not found. Spaces
// around a value are trimmed before one outer pair of quotes is removed, so spaces inside the
// quotes survive, and a value in two pairs keeps the inner one. A key before the first header
// belongs to no section.
const ReadCase readCases[] = {
    {"plain", "[Nuvex]\r\nOnTop=1\r\n", "Nuvex", "OnTop", "1"},
    {"section case", "[NUVEX]\r\nOnTop=1\r\n", "nuvex", "OnTop", "1"},
    {"key case", "[Nuvex]\r\nONTOP=1\r\n", "Nuvex", "ontop", "1"},
    {"trimmed", "[Nuvex]\r\n  OnTop  =   7  \r\n", "Nuvex", "OnTop", "7"},
    {"double quotes", "[a]\r\nk=\"  x y \"\r\n", "a", "k", "  x y "},
    {"single quotes", "[a]\r\nk='v'\r\n", "a", "k", "v"},
    {"one pair only", "[a]\r\nk=\"\"v\"\"\r\n", "a", "k", "\"v\""},
    {"unbalanced quote kept", "[a]\r\nk=\"v\r\n", "a", "k", "\"v"},
    {"first key wins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
    {"first section wins", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n", "a", "k", "1"},
    {"key only in second copy of section", "[a]\r\nx=1\r\n[a]\r\nk=2\r\n", "a", "k", nullptr},
    {"other section", "[b]\r\nk=1\r\n", "a", "k", nullptr},
    {"bare LF", "[a]\nk=v\n", "a", "k", "v"},
    {"empty value", "[a]\r\nk=\r\n", "a", "k", ""},
    {"equals in value", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
    {"line without equals ignored", "[a]\r\njunk\r\nk=v", "a", "k", "v"},
    {"padded section header", "[ a ]\r\nk=v\r\n", "a", "k", "v"},
    {"8-bit bytes", "[a]\r\nk=\xC0\xFF\r\n", "a", "k", "\xC0\xFF"},
    // As text editors save them.
    {"UTF-8 mark read as nothing", "\xEF\xBB\xBF[Nuvex]\r\nTxFreq=1500\r\n", "Nuvex", "TxFreq", "1500"},
    {"UTF-8 mark before a key", "\xEF\xBB\xBFk=1\r\n[a]\r\nk=2\r\n", "a", "k", "2"},
    {"CR line ends", "[a]\rk=v\rz=2\r", "a", "z", "2"},
    {"CR line ends, first key", "[b]\rk=1\r[a]\rk=v\r", "a", "k", "v"},
    {"mixed line ends", "[a]\rx=1\r\ny=2\nk=v", "a", "k", "v"},
};

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = Temp.Path();
        file = dir + "/NUVEX.INI";
    }
    // Gives the folder its rights back even if a test ended early, since nothing can be removed
    // from a folder without write permission. It runs before Temp is destroyed.
    void TearDown() override { chmod(dir.c_str(), 0700); }
    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is closed
    // and complete when the statement ends.
    void Put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Get() const
    {
        std::string s;
        ReadWholeFile(file, s);
        return s;
    }
    nvtest::TTempDir Temp{"profile-test"};
    std::string dir, file;
};

} // namespace

TEST(ProfileLookup, Cases)
{
    for (const auto& c : readCases) {
        bool found = false;
        const std::string v = ProfileLookup(c.text, c.section, c.key, &found);
        // The flag alone decides whether the key was there; the returned text is compared only for
        // a key that should be found.
        EXPECT_EQ(found, c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(v, c.expected) << c.name;
        }
    }
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A replaced line takes the key as the caller spells it, while the section header keeps its own
// spelling: K=3 takes the place of k=1 and the later k=2 stays. A new key goes after the last line
// of its section that is not blank, so the empty line before the next header stays where it was.
// Added lines end as the file's own lines do, with CR LF for an empty file, and a last line
// without an end gets one first.
const WriteCase writeCases[] = {
    {"new file", "", "Nuvex", "OnTop", "1", "[Nuvex]\r\nOnTop=1\r\n"},
    {"replace keeps other lines byte for byte", "; note\r\n[Nuvex]\r\n x = 1 \r\nOnTop=0\r\nodd line\n", "nuvex",
     "OnTop", "1", "; note\r\n[Nuvex]\r\n x = 1 \r\nOnTop=1\r\nodd line\n"},
    {"append key after last line of section", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "k", "v",
     "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
    {"append section", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
    {"append section to file without final newline", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
    {"append key to section at end without newline", "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
    {"first duplicate replaced", "[a]\r\nk=1\r\nk=2\r\n", "a", "K", "3", "[a]\r\nK=3\r\nk=2\r\n"},
    {"quoted value written as given", "[a]\r\n", "a", "k", "\"q\"", "[a]\r\nk=\"q\"\r\n"},
    {"UTF-8 mark kept in front", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "2", "\xEF\xBB\xBF[a]\r\nk=2\r\n"},
    {"UTF-8 mark, key appended in its section", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "A", "n", "5",
     "\xEF\xBB\xBF[a]\r\nk=1\r\nn=5\r\n"},
    {"UTF-8 mark, only the mark", "\xEF\xBB\xBF", "a", "k", "1", "\xEF\xBB\xBF[a]\r\nk=1\r\n"},
    {"CR line ends: replaced in place", "[a]\rk=1\rz=2\r", "a", "k", "3", "[a]\rk=3\rz=2\r"},
    {"CR line ends: appended lines end as the file's do", "[a]\rk=1\r[b]\rz=2\r", "a", "n", "5",
     "[a]\rk=1\rn=5\r[b]\rz=2\r"},
    {"CR line ends: appended section", "[a]\rk=1", "b", "n", "5", "[a]\rk=1\r[b]\rn=5\r"},
    {"LF line ends: appended key", "[a]\nk=1\n", "a", "n", "5", "[a]\nk=1\nn=5\n"},
};

TEST(ProfileUpdate, Cases)
{
    for (const auto& c : writeCases)
        EXPECT_EQ(ProfileUpdate(c.before, c.section, c.key, c.value), c.after) << c.name;
}

TEST_F(ProfileFile, WriteThenReadThroughFile)
{
    Put("[Nuvex]\r\nA=1\r\n");
    WritePrivateProfileString("Nuvex", "B", "two words", file);
    EXPECT_EQ(Get(), "[Nuvex]\r\nA=1\r\nB=two words\r\n");
    EXPECT_EQ(GetPrivateProfileString("NUVEX", "b", "x", file), "two words");
    EXPECT_EQ(GetPrivateProfileString("Nuvex", "missing", "dflt", file), "dflt");
    // A file that does not exist reads as the default and raises nothing.
    EXPECT_EQ(GetPrivateProfileString("Nuvex", "A", "dflt", dir + "/absent.ini"), "dflt");
}

TEST_F(ProfileFile, AUtf16FileReadsAsDefaultsAndIsNeverWritten)
{
    // "[Nuvex]\r\nTxFreq=1500\r\n" as a text editor saves it in UTF-16, with and without its mark.
    std::string units;
    // The braces make a string of two characters, the letter and a zero byte. With parentheses the
    // letter would be taken as a count.
    for (char c : std::string("[Nuvex]\r\nTxFreq=1500\r\n"))
        units += std::string{c, '\0'};
    // The third text starts with the mark of the other byte order and lacks its last byte, so its
    // length is odd: 44 bytes less one, plus two for the mark.
    for (const std::string& text : {"\xFF\xFE" + units, units, "\xFE\xFF" + units.substr(0, units.size() - 1)}) {
        Put(text);
        EXPECT_TRUE(IsUtf16File(file));
        // Reading quietly gives the default although the file holds 1500, while both calls that
        // prepare or make a change raise an error.
        EXPECT_EQ(GetPrivateProfileString("Nuvex", "TxFreq", "1001", file), "1001");
        EXPECT_THROW(WritePrivateProfileString("Nuvex", "TxFreq", "700", file), EProfileError);
        EXPECT_THROW(ReadFileForUpdate(file), EProfileError);
        EXPECT_EQ(Get(), text) << "left as it was";
    }
    // Near misses: no bytes at all, plain text, a UTF-8 mark, and a single byte that is only half
    // a UTF-16 mark.
    for (const char* text : {"", "[a]\r\n", "\xEF\xBB\xBF[a]\r\n", "\xFF"}) {
        Put(text);
        EXPECT_FALSE(IsUtf16File(file)) << text;
    }
    EXPECT_FALSE(IsUtf16File(dir + "/absent.ini"));
}

TEST_F(ProfileFile, RefusedValuesLeaveFileWhole)
{
    Put("[a]\r\nk=1\r\n");
    // A line end inside the value would split it into two lines of the file. The string with the
    // zero byte needs its length given, or it would end at x.
    for (const std::string& bad : {std::string("x\ry"), std::string("x\ny"), std::string("x\0y", 3)})
        EXPECT_THROW(WritePrivateProfileString("a", "k", bad, file), EProfileError);
    EXPECT_THROW(WritePrivateProfileString("a", "", "v", file), EProfileError);
    // The bracket would close the section header too early.
    EXPECT_THROW(WritePrivateProfileString("a]", "k", "v", file), EProfileError);
    EXPECT_EQ(Get(), "[a]\r\nk=1\r\n");
}

TEST_F(ProfileFile, FailedWriteRaisesAndKeepsOldFile)
{
    // For root the write would succeed in spite of the folder's mode, and the expected error would
    // not come.
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    Put("[a]\r\nk=1\r\n");
    // The folder can still be entered and read but takes no new entries. The file itself stays
    // writable, so the error expected here depends on the write needing a new entry in the folder
    // and not changing the file in place.
    chmod(dir.c_str(), 0500);
    EXPECT_THROW(WritePrivateProfileString("a", "k", "2", file), EProfileError);
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(Get(), "[a]\r\nk=1\r\n");
}

TEST_F(ProfileFile, FailedWriteIntoMissingFolderRaises)
{
    EXPECT_THROW(WritePrivateProfileString("a", "k", "2", dir + "/no/such/file.ini"), EProfileError);
}

TEST_F(ProfileFile, FailedRenameKeepsOldFileAndLeavesNoTemp)
{
    // A folder in the file's place: the temporary file is written but cannot replace it.
    const std::string target = dir + "/taken";
    std::filesystem::create_directory(target);
    std::ofstream(target + "/inner") << "x";
    EXPECT_THROW(WritePrivateProfileString("a", "k", "2", target), EProfileError);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    // This test puts nothing but the target into the folder, so a second entry would be a
    // temporary file left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// An update never replaces what it could not read, and a link stays a link.
TEST_F(ProfileFile, UpdateKeepsAnUnreadableFileAndFollowsLinks)
{
    // Opening a pipe that has no writer normally waits for one, so a call that fails to recognise
    // it would hang here instead of raising an error.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_THROW(WritePrivateProfileString("a", "k", "2", file), EProfileError);
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
    EXPECT_THROW(ReadFileForUpdate(file), EProfileError);
    std::filesystem::remove(file);
    EXPECT_EQ(ReadFileForUpdate(file), "") << "a missing file is an empty one";

    const std::string target = dir + "/real.ini";
    std::ofstream(target, std::ios::binary) << "[a]\r\nk=1\r\n";
    // The chain leads from chain.ini to NUVEX.INI and on to real.ini. The write has to follow both
    // links, because renaming a new file over the name it was given would replace a link with a
    // plain file and leave real.ini unchanged.
    std::filesystem::create_symlink("real.ini", file);
    const std::string chain = dir + "/chain.ini";
    std::filesystem::create_symlink(file, chain);
    WritePrivateProfileString("a", "k", "2", chain);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(std::filesystem::is_symlink(chain));
    std::string s;
    ReadWholeFile(target, s);
    EXPECT_EQ(s, "[a]\r\nk=2\r\n");
}
