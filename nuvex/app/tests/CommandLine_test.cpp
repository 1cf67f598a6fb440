/*
 * Runs the command-line parser over a table of argument lists and compares what it leaves in the
 * global parameters and the start-up capture variables. Those globals are both input and result,
 * so they are set anew before every row. A second test checks the two text helpers on their own.
 */
#include <gtest/gtest.h>

#include "nuvex/app/CommandLine.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"

using namespace nuvex;

namespace {

// One row: the arguments with the program's path first, the state before parsing, and the four
// values expected afterwards.
struct Case {
    const char* name;
    std::vector<std::string> args;
    // Set before parsing; with a capture already open, the C option is ignored.
    bool captureOpen;
    // Null stands for the name of 150 letters, which the check builds itself.
    const char* settingsFile;
    bool settingsGiven;
    const char* captureFile;
    bool captureRequested;
};

// The element after a bare option is its value unless it is a switch itself: after "/C",
// "/tmp/cap.txt" is taken as the file, while "/Fmy.ini" is read as the next option.
const Case cases[] = {
    {"no options", {"nuvex"}, false, "./NUVEX.INI", false, "", false},
    {"program path is never parsed", {"/usr/Fancy/nuvex"}, false, "./NUVEX.INI", false, "", false},
    {"F joined", {"nuvex", "/Fmy.ini"}, false, "my.ini", true, "", false},
    {"F with absolute path", {"nuvex", "/F/home/me/my.ini"}, false, "/home/me/my.ini", true, "", false},
    {"f lower case, next element", {"nuvex", "-f", "/home/me/a b.ini"}, false, "/home/me/a b.ini", true, "", false},
    {"quotes removed and blanks trimmed", {"nuvex", "/F  \"my file.ini\" "}, false, "my file.ini", true, "", false},
    {"later F wins", {"nuvex", "/Fone.ini", "/Ftwo.ini"}, false, "two.ini", true, "", false},
    {"C opens capture", {"nuvex", "/Ccap.txt"}, false, "./NUVEX.INI", false, "cap.txt", true},
    {"C while a capture is open", {"nuvex", "/Ccap.txt"}, true, "./NUVEX.INI", false, "", false},
    {"empty C", {"nuvex", "/C"}, false, "./NUVEX.INI", false, "", false},
    {"empty F with only blanks", {"nuvex", "/F   "}, false, "./NUVEX.INI", false, "", false},
    {"automation switch ignored", {"nuvex", "/Automation", "-Embedding"}, false, "./NUVEX.INI", false, "", false},
    {"plain argument ignored", {"nuvex", "file.ini"}, false, "./NUVEX.INI", false, "", false},
    {"both options", {"nuvex", "-Fa.ini", "-c", "b.txt"}, false, "a.ini", true, "b.txt", true},
    {"C followed by another switch", {"nuvex", "/C", "/Fmy.ini"}, false, "my.ini", true, "", false},
    {"C followed by an absolute path",
     {"nuvex", "/C", "/tmp/cap.txt"},
     false,
     "./NUVEX.INI",
     false,
     "/tmp/cap.txt",
     true},
    {"F followed by another switch", {"nuvex", "-f", "-Ccap.txt"}, false, "./NUVEX.INI", false, "cap.txt", true},
    {"long path is not cut", {"nuvex", "/F" + std::string(150, 'x')}, false, nullptr, true, "", false},
};

} // namespace

TEST(ParseCommandLine, Cases)
{
    for (const auto& c : cases) {
        // A row that expects this name shows that the parser left it alone.
        Params.SettingsFile = "./NUVEX.INI";
        Params.SettingsFileGiven = 0;
        Params.TextCaptureOpen = c.captureOpen;
        StartupCaptureFile.clear();
        StartupCaptureRequested = 0;
        ParseCommandLine(c.args);
        EXPECT_EQ(Params.SettingsFile, c.settingsFile ? c.settingsFile : std::string(150, 'x')) << c.name;
        EXPECT_EQ(Params.SettingsFileGiven != 0, c.settingsGiven) << c.name;
        EXPECT_EQ(StartupCaptureFile, c.captureFile) << c.name;
        EXPECT_EQ(StartupCaptureRequested != 0, c.captureRequested) << c.name;
    }
    // Put back for tests that run later in the same process.
    Params.TextCaptureOpen = 0;
}

TEST(ParseCommandLine, TextHelpers)
{
    std::string a = "  a b  ";
    EXPECT_EQ(TrimBlanks(a), "a b");
    std::string b = "\t x ";
    EXPECT_EQ(TrimBlanks(b), "\t x"); // only blanks count
    // Every quote goes, the inner one too, not just the outer pair.
    std::string c = "\"a\"b\"";
    EXPECT_EQ(RemoveQuotes(c), "ab");
    std::string d = "   ";
    EXPECT_EQ(TrimBlanks(d), "");
}
