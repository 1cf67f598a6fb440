// The registry's default folder for the settings file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "nuvex/app/CommandLine.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "platform/win/Registry.h"

namespace nuvex::testing {
namespace {

// These tests store a default folder in the registry, run ApplyDefaultDir, and compare the
// process's current folder and the receive memo with what they were before. A second suite starts
// the whole window with a /D option and tells from the transmit bin which folder's settings were
// read. The current folder, Params and the registry are shared by everything that runs in a test,
// so a test that goes through several situations has to restore them between its rows.
constexpr const char* KeyPath = "\\software\\qz7rtv\\nuvex";

class DefaultDirTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CreateWindow();
        // The name is relative, so the folder that is current decides which file it means.
        Params.SettingsFile = "./NUVEX.INI";
        Params.SettingsFileGiven = 0;
        // The starting text works as a marker: while it is still there, no message has been
        // written.
        RxForm->RxMemo->SetText("start\r\n");
    }

    // Being static, this can be called from lambdas that capture nothing. A failed ASSERT returns
    // from this helper only, and the calling test runs on.
    static void StoreDefaultDir(const std::string& dir)
    {
        win::HKEY key = 0;
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, KeyPath, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                  win::ERROR_SUCCESS);
        // REG_SZ data counts its terminating zero, hence size() + 1. An empty folder is stored as
        // one byte, so the value exists but holds no text.
        ASSERT_EQ(win::RegSetValueEx(key, "DefaultDir", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(dir.c_str()),
                                     static_cast<win::DWORD>(dir.size() + 1)),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }

    // This opens the key instead of creating it, because RegCreateKeyEx would produce the very key
    // whose absence is being checked.
    static bool KeyExists()
    {
        win::HKEY key = 0;
        const bool found =
            win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, KeyPath, 0, win::KEY_READ, &key) == win::ERROR_SUCCESS;
        if (found)
            win::RegCloseKey(key);
        return found;
    }
};

TEST_F(DefaultDirTest, PresentFolderBecomesTheWorkingFolder)
{
    const std::string home = Root + "/home";
    std::filesystem::create_directories(home);
    StoreDefaultDir(home);
    // The old folder is read before the call, since the expected message names it and the call
    // changes it.
    const std::string before = win::GetCurrentDir();
    ApplyDefaultDir();
    EXPECT_EQ(win::GetCurrentDir(), home);
    EXPECT_EQ(RxForm->RxMemo->Text(), "NUVEX.INI file was not found in a working directory\r\n" + before +
                                          "\r\nWorking directory was changed to default directory\r\n" + home + "\r\n");
    // The settings name stays relative and therefore now points into the new folder.
    EXPECT_EQ(Params.SettingsFile, "./NUVEX.INI");
}

TEST_F(DefaultDirTest, MissingKeyChangesNothingAndCreatesNoKey)
{
    const std::string before = win::GetCurrentDir();
    ApplyDefaultDir();
    EXPECT_EQ(win::GetCurrentDir(), before);
    EXPECT_EQ(RxForm->RxMemo->Text(), "start\r\n");
    EXPECT_FALSE(KeyExists());
}

TEST_F(DefaultDirTest, UnusableOrUnwantedFolderChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& root)> arrange;
    };
    // Each row leaves one reason to stay put. The last two store a folder that could be used, so
    // only the settings file can hold the change back.
    const Case cases[] = {
        {"folder that does not exist", [](const std::string& root) { StoreDefaultDir(root + "/gone"); }},
        {"a file, not a folder",
         [](const std::string& root) {
             WriteFile(root + "/plain", "x");
             StoreDefaultDir(root + "/plain");
         }},
        {"empty value", [](const std::string&) { StoreDefaultDir(""); }},
        {"settings file in the working folder",
         [](const std::string& root) {
             std::filesystem::create_directories(root + "/home");
             StoreDefaultDir(root + "/home");
             WriteFile("NUVEX.INI", "");
         }},
        {"settings file named on the command line",
         [](const std::string& root) {
             std::filesystem::create_directories(root + "/home");
             StoreDefaultDir(root + "/home");
             // The file is not created here: being named on the command line is enough, whether or
             // not it exists.
             Params.SettingsFile = "absent.ini";
             Params.SettingsFileGiven = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(Root);
        const std::string before = win::GetCurrentDir();
        ApplyDefaultDir();
        EXPECT_EQ(win::GetCurrentDir(), before);
        EXPECT_EQ(RxForm->RxMemo->Text(), "start\r\n");
        // SetUp does not run again between rows. A leftover settings file would let a later row
        // pass for the wrong reason; remove just returns false when there is none.
        std::filesystem::remove(Work() + "NUVEX.INI");
        Params.SettingsFile = "./NUVEX.INI";
        Params.SettingsFileGiven = 0;
    }
}

// The folder the automation server's registration names: a start by the bus works there, with
// that folder's settings; a folder that is gone leaves the start where it is, as without the
// option, and the status bar names it.
struct FolderCase {
    const char* Name;
    const char* Folder; // under the test's root
    const char* WorkingFolder;
    int TxBin; // of the settings file read: 800 Hz is bin 149, 1200 Hz bin 223
    bool Notice;
};

class WorkingFolderOption : public AppTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WorkingFolderOption, StartWorksInTheNamedFolderOrSaysItIsGone)
{
    const FolderCase& c = GetParam();
    std::filesystem::create_directories(Root + "/radio");
    WriteFile(Root + "/radio/NUVEX.INI", "[Nuvex]\r\nTxFreq=800\r\n");
    // Both folders get a settings file with a different frequency, so TxBin shows which one was
    // read.
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nTxFreq=1200\r\n");
    AddFakeInput(win::FakeTone(700.0, 3000.0));
    const std::string folder = Root + c.Folder;
    StartWindow({"nuvex", "/Automation", "/D" + folder});
    EXPECT_EQ(win::GetCurrentDir(), Root + c.WorkingFolder);
    EXPECT_EQ(Params.TxBin, c.TxBin);
    // Without a notice the panel must be empty, not merely free of this text.
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(),
              c.Notice ? "Folder not found: " + folder : std::string());
}

INSTANTIATE_TEST_SUITE_P(Folders, WorkingFolderOption,
                         ::testing::Values(FolderCase{"present", "/radio", "/radio", 149, false},
                                           FolderCase{"gone", "/gone", "/work", 223, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace nuvex::testing
