/*
 * Checks what ShellExecute hands to the launcher and what it returns, without starting any
 * program. The fixture installs a launcher that stores the request and answers with launchOk, so a
 * test can look at the request or make the launch fail. Launcher and working folder are shared by
 * the whole process, and TearDown puts both back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Shell.h"
#include "tests/support/TestSupport.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize(); // the first call creates the application; later ones do nothing
        dir = Temp.Path();
        std::ofstream(dir / "~~tmpbuf.txt") << "x";
        oldCwd = fs::current_path();
        // The lambda holds this, so it must not outlive the fixture; TearDown replaces it with an
        // empty launcher.
        SetShellLauncher([this](const TShellRequest& r) {
            recorded = r;
            return launchOk;
        });
    }
    void TearDown() override
    {
        SetShellLauncher({});
        // The tests may have moved into the temporary folder, so the process leaves it before Temp
        // is destroyed.
        fs::current_path(oldCwd);
    }
    nvtest::TTempDir Temp{"shell_test"};
    fs::path dir, oldCwd;
    std::optional<TShellRequest> recorded;
    bool launchOk = true;
};

} // namespace

TEST_F(ShellTest, AddressesAndFilesReachTheLauncherAsUrls)
{
    fs::current_path(dir);
    // The path is absolute and brings its own leading slash, so the URL starts with three. The
    // tildes are expected unescaped.
    const std::string fileUrl = "file://" + (dir / "~~tmpbuf.txt").string();
    struct Case {
        const char* verb;
        std::string file;
        std::string directory;
        std::string target;
    } cases[] = {
        {"open", "http://127.0.0.1:5723", "", "http://127.0.0.1:5723"},
        {"", "mailto:op@example.org", "./", "mailto:op@example.org"},
        {"OPEN", "~~tmpbuf.txt", "", fileUrl},           // working folder
        {"open", "~~tmpbuf.txt", dir.string(), fileUrl}, // given folder
        {"open", (dir / "~~tmpbuf.txt").string(), "/nonexistent", fileUrl},
    };
    for (const auto& c : cases) {
        // Without the reset, a request recorded by the previous case could pass for this one.
        recorded.reset();
        EXPECT_EQ(ShellExecute(0, c.verb, c.file, "", c.directory, SW_SHOWNORMAL), SE_OK) << c.file;
        ASSERT_TRUE(recorded) << c.file;
        // Target is the resolved form, while File and Verb stay as the caller gave them: "OPEN"
        // matches as a verb yet is recorded in capitals. In the last case the path is absolute, so
        // the nonexistent folder does no harm.
        EXPECT_EQ(recorded->Target, c.target);
        EXPECT_EQ(recorded->File, c.file);
        EXPECT_EQ(recorded->Verb, c.verb);
    }
}

TEST_F(ShellTest, RefusedRequestsNeverReachTheLauncher)
{
    struct Case {
        const char* verb;
        std::string file;
        int result;
    } cases[] = {
        {"print", "http://127.0.0.1/", SE_ERR_NOASSOC},
        {"open", (dir / "missing.txt").string(), SE_ERR_FNF},
        {"open", "", SE_ERR_FNF},
    };
    for (const auto& c : cases) {
        recorded.reset();
        // A web address has no "print" action, which gives SE_ERR_NOASSOC; a missing file and an
        // empty name both give SE_ERR_FNF.
        EXPECT_EQ(ShellExecute(0, c.verb, c.file, "", "", SW_SHOWNORMAL), c.result) << c.verb << " " << c.file;
        EXPECT_FALSE(recorded);
    }
}

TEST_F(ShellTest, LauncherFailureIsReportedAsAnError)
{
    launchOk = false;
    // ShellExecute reports success with values above 32, so any result up to 32 counts as an error
    // here.
    EXPECT_LE(ShellExecute(0, "open", "http://127.0.0.1:1/", "", "", SW_SHOWNORMAL), 32);
}
