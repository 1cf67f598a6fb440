/*
 * Checks the tick count, folder, command-line, version and text helpers of the win namespace
 * against literal values. The tests are independent of one another, but two touch state shared by
 * the whole process. One points XDG_CONFIG_HOME at a temporary folder and puts the old value back;
 * the other installs a command line that later ParamCount and ParamStr calls read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "tests/support/TestSupport.h"

using namespace win;

TEST(System, TickCountAdvancesInMilliseconds)
{
    const DWORD a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const DWORD elapsed = GetTickCount() - a; // unsigned difference survives the wrap
    EXPECT_GE(elapsed, 45u);
    EXPECT_LT(elapsed, 1000u);
}

TEST(System, ConfigFolderFollowsXdgConfigHome)
{
    const nvtest::TTempDir temp("cfg-test");
    const std::string& base = temp.Path();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the text getenv points to; after this the pointer only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    // The call has to create the folder too, since nothing else here makes it before the next
    // check.
    EXPECT_EQ(ConfigFolder("Velmora"), base + "/Velmora/");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/Velmora"));
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(System, ProgramFolderHoldsTheExecutable)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "platform_win_tests"));
}

TEST(System, CommandLineKeepsArgvElements)
{
    const char* argv[] = {"prog", "/F/home/me/my.ini", "two words", ""};
    SetCommandLine(4, const_cast<char**>(argv));
    // The program name is not counted: 4 elements give 3 parameters.
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(1), "/F/home/me/my.ini");
    EXPECT_EQ(ParamStr(2), "two words");
    // Index 3 is a real but empty argument, while 4 and -1 are out of range; the text is the same,
    // so ParamCount has to tell them apart.
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
}

TEST(System, VersionIsNtFamily)
{
    OSVERSIONINFO info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
}

TEST(Strings, AsciiCaseOnly)
{
    EXPECT_TRUE(SameText("edPort.Text", "EDPORT.TEXT"));
    EXPECT_FALSE(SameText("\xC0", "\xE0")); // 8-bit letters are not folded
    // By raw bytes 'a' (0x61) would sort after 'B' (0x42), so this fails unless case is folded
    // first.
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareText("ab", "A"), 0);
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}

TEST(Strings, TrimmedViewOfOneCharacter)
{
    EXPECT_EQ(TrimmedView("  a b  ", ' '), "a b");
    EXPECT_EQ(TrimmedView("\t x \t", ' '), "\t x \t"); // only that character counts
    EXPECT_EQ(TrimmedView("xxaxx", 'x'), "a");
    EXPECT_EQ(TrimmedView("   ", ' '), "");
    EXPECT_EQ(TrimmedView("", ' '), "");
}
