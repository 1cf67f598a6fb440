/*
 * Tests the folder browse dialog both with its user replaced by a sink and with the real Qt dialog
 * on screen. The fixture builds a temporary folder holding one subfolder and one file. UserPicks
 * installs a sink that records the request and then answers it. The second test installs no sink
 * and lets a timer operate the dialog while Execute blocks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "platform/lmd/BrowseDlg.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"

using namespace lmd;
namespace fs = std::filesystem;

namespace {

class BrowseDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcl::Application->Initialize(); // the first call creates the application; later ones do nothing
        dir = Temp.Path();
        fs::create_directory(dir / "site");
        std::ofstream(dir / "index.php") << "<?php";
        dlg.Caption = "Please select a root folder for this web server:";
        dlg.Options = doReturnFileSysDirs | doAllowEdit | doShowPath | doNewGUI;
    }
    // The installed sink captures the fixture, so it has to be gone before the fixture is
    // destroyed.
    void TearDown() override { SetBrowseSink({}); }
    // An empty optional plays the cancelling user: the folder stays as it was and the sink returns
    // false.
    void UserPicks(std::optional<std::string> folder)
    {
        SetBrowseSink([this, folder](TBrowseRequest& r) {
            // Copied before the answer is written, so asked keeps the folder the dialog started
            // in.
            asked = r;
            if (folder)
                r.SelectedFolder = *folder;
            return folder.has_value();
        });
    }
    nvtest::TTempDir Temp{"browsedlg_test"};
    fs::path dir;
    TLMDBrowseDlg dlg{nullptr};
    std::optional<TBrowseRequest> asked;
};

} // namespace

TEST_F(BrowseDlgTest, ChoiceReplacesTheStartFolderOnlyWhenItIsAFolder)
{
    const std::string start = dir.string();
    struct Case {
        std::optional<std::string> picked;
        TLMDBrowseDlgOptions options;
        bool confirmed;
        std::string result;
    } cases[] = {
        {(dir / "site").string(), doReturnFileSysDirs, true, (dir / "site").string()},
        {(dir / "site").string() + "//", doReturnFileSysDirs, true, (dir / "site").string()},
        {"/", doReturnFileSysDirs, true, "/"},
        {std::nullopt, doReturnFileSysDirs, false, start},                 // cancelled
        {(dir / "missing").string(), doReturnFileSysDirs, false, start},   // no such folder
        {(dir / "index.php").string(), doReturnFileSysDirs, false, start}, // a file
        {(dir / "missing").string(), doAllowEdit, true, (dir / "missing").string()},
    };
    for (const auto& c : cases) {
        // Set again for each case, since a confirmed Execute overwrites it.
        dlg.SelectedFolder = start;
        dlg.Options = c.options;
        UserPicks(c.picked);
        EXPECT_EQ(dlg.Execute(), c.confirmed) << c.picked.value_or("(cancel)");
        EXPECT_EQ(dlg.SelectedFolder, c.result);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->SelectedFolder, start) << "the dialog starts in the selected folder";
        EXPECT_EQ(asked->Caption, "Please select a root folder for this web server:");
    }
}

TEST_F(BrowseDlgTest, RealDialogPicksFoldersOnly)
{
    dlg.SelectedFolder = dir.string();
    // Starts as a mode other than the expected one, so the later check fails if the timer never
    // saw the dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString title;
    QTimer poll;
    // Execute does not return until the dialog closes, so the answer has to come from a timer
    // fired by the dialog's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up yet; the next tick looks again.
        if (!fd)
            return;
        poll.stop();
        mode = fd->fileMode();
        title = fd->windowTitle();
        fd->selectFile(QString::fromStdString((dir / "site").string()));
        // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    poll.start(10);
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(mode, QFileDialog::Directory);
    EXPECT_EQ(title.toStdString(), dlg.Caption);
    EXPECT_EQ(dlg.SelectedFolder, (dir / "site").string());
}
