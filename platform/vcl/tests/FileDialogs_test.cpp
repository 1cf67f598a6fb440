#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace {

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize(); // the first call creates the application; later ones do nothing
        dir = Temp.Path();
        existing = (dir / "old.txt").string();
        std::ofstream(existing) << "kept";
        SetMessageBoxSink([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        SetFileDialogSink({});
        SetMessageBoxSink({});
    }
    // The user picks this name (nullopt: the user cancels).
    void UserPicks(std::optional<std::string> name)
    {
        SetFileDialogSink([this, name](TFileDialogRequest& r) {
            asked = r;
            if (name)
                r.FileName = *name;
            return name.has_value();
        });
    }
    nvtest::TTempDir Temp{"filedialogs_test"};
    fs::path dir;
    std::string existing;
    std::optional<TFileDialogRequest> asked;
    std::vector<TMessageBoxRequest> boxes;
    int answer = IDYES;
};

} // namespace

TEST_F(FileDialogsTest, SinkSeesTheDialogAsConfigured)
{
    TSaveDialog d(nullptr);
    d.Title = "Save buffer to file";
    d.Filter = "Text files|*.txt|All files|*.*";
    d.InitialDir = ".";
    d.Options = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofNoReadOnlyReturn;
    d.FileName = "previous.txt";
    UserPicks((dir / "new.txt").string());
    ASSERT_TRUE(d.Execute());
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Kind, fdSave);
    EXPECT_EQ(asked->Title, "Save buffer to file");
    EXPECT_EQ(asked->Filter, "Text files|*.txt|All files|*.*");
    EXPECT_EQ(asked->InitialDir, ".");
    EXPECT_EQ(asked->FileName, "previous.txt");
    EXPECT_EQ(asked->Options, d.Options);
    EXPECT_EQ(d.FileName, (dir / "new.txt").string());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDialogsTest, DefaultExtensionIsAddedOnlyToNamesWithoutOne)
{
    struct Case {
        std::string picked;
        std::string result;
    } cases[] = {
        {"capture", "capture.txt"},
        {"capture.log", "capture.log"},
        {"folder.d/capture", "folder.d/capture.txt"},
        {"capture.", "capture."},
    };
    // Only the last part of the path is searched for a dot: the one in "folder.d" does not count,
    // while the trailing one in "capture." does and keeps the name as picked.
    for (const auto& c : cases) {
        TOpenDialog d(nullptr);
        d.DefaultExt = "txt";
        UserPicks((dir / c.picked).string());
        ASSERT_TRUE(d.Execute()) << c.picked;
        EXPECT_EQ(d.FileName, (dir / c.result).string());
    }
}

TEST_F(FileDialogsTest, CancelLeavesFileNameAlone)
{
    TOpenDialog d(nullptr);
    d.FileName = "kept.wav";
    UserPicks(std::nullopt);
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.FileName, "kept.wav");
}

TEST_F(FileDialogsTest, OverwritePromptAsksOnlyWhenAskedForAndTheFileExists)
{
    struct Case {
        bool save;
        TOpenOptions options;
        bool fileExists;
        int answer;
        bool boxShown;
        bool confirmed;
    } cases[] = {
        {true, ofOverwritePrompt, true, IDYES, true, true},
        {true, ofOverwritePrompt, true, IDNO, true, false},
        {true, ofOverwritePrompt, false, IDNO, false, true},
        {true, ofHideReadOnly | ofNoChangeDir | ofNoReadOnlyReturn, true, IDNO, false, true}, // capture appends
        {false, ofOverwritePrompt, true, IDNO, false, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TOpenDialog> d =
            c.save ? std::make_unique<TSaveDialog>(nullptr) : std::make_unique<TOpenDialog>(nullptr);
        d->Options = c.options;
        d->Title = "Open wave capture file";
        boxes.clear();
        answer = c.answer;
        const std::string picked = c.fileExists ? existing : (dir / "fresh.txt").string();
        UserPicks(picked);
        EXPECT_EQ(d->Execute(), c.confirmed);
        ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(boxes[0].Text, picked + " already exists.\nDo you want to replace it?");
            EXPECT_EQ(boxes[0].Caption, "Open wave capture file");
            EXPECT_EQ(boxes[0].Flags & 0xF, MB_YESNO);
        }
        EXPECT_EQ(d->FileName, c.confirmed ? picked : "");
    }
    std::ifstream in(existing);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "kept") << "the dialog never touches the file";
}

TEST_F(FileDialogsTest, ReadOnlyFileIsRefusedWhenAskedFor)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    fs::permissions(existing, fs::perms::owner_read);
    TSaveDialog d(nullptr);
    d.Options = ofNoReadOnlyReturn;
    UserPicks(existing);
    EXPECT_FALSE(d.Execute());
    ASSERT_EQ(boxes.size(), 1u);
    // Without the option the same read-only file is accepted.
    d.Options = 0;
    EXPECT_TRUE(d.Execute());
}

TEST_F(FileDialogsTest, RealDialogShowsTheFilterAndReturnsThePick)
{
    TSaveDialog d(nullptr);
    d.Title = "Open text capture file";
    d.Filter = "Text files|*.txt|All files|*.*";
    // Counts from 1, so 2 selects "All files".
    d.FilterIndex = 2;
    d.InitialDir = dir.string();
    d.DefaultExt = "txt";
    QStringList filters;
    QString selectedFilter, title;
    // The user: look at the dialog, type a name, press Save.
    QTimer poll;
    // Execute blocks in a modal loop, so the user's part must come from a timer started
    // beforehand. It fires until the dialog is up and then stops itself, so the dialog is worked
    // only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fd)
            return;
        poll.stop();
        filters = fd->nameFilters();
        selectedFilter = fd->selectedNameFilter();
        title = fd->windowTitle();
        fd->selectFile(QString::fromStdString((dir / "log").string()));
        // accept is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(fd, "accept");
    });
    poll.start(10);
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(title.toStdString(), "Open text capture file");
    // "*.*" becomes a plain "*", which in Qt also matches names without a dot.
    EXPECT_EQ(filters, (QStringList{"Text files (*.txt)", "All files (*)"}));
    EXPECT_EQ(selectedFilter.toStdString(), "All files (*)");
    // The default extension is added even though "All files" is the selected filter.
    EXPECT_EQ(d.FileName, (dir / "log.txt").string());
    EXPECT_EQ(d.FilterIndex, 2);
}
