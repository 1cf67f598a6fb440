// The server's settings: defaults, the settings file, and the dialog with its model list and test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/omnirig/OmniRigX.h"
#include "platform/omnirig/RigDialog.h"
#include "platform/omnirig/tests/support/Rigctld.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "tests/support/TestSupport.h"

namespace omnirig {
namespace {

// Gives each test a configuration directory of its own, so that settings are loaded from and saved
// to a temporary place.
class RigSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        Dir = Temp.Path();
        // This has to come before the settings path is asked for and before a test creates a
        // server, because the path is built from this variable. The last argument replaces a value
        // that is already set.
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        File = DefaultRigSettingsFile();
    }
    // With a null name Qt matches a child of type W whatever it is called; the dialog's button box
    // is found that way.
    template <class W> W* Find(QWidget* dialog, const char* name) { return dialog->findChild<W*>(name); }
    nvtest::TTempDir Temp{"omnirig"};
    std::string Dir;
    std::string File;
};

TEST_F(RigSettingsTest, DefaultsAndBadValues)
{
    EXPECT_EQ(File, Dir + "/OmniRig/OmniRig.ini");
    // Without a settings file rig 1 is the network rig on the local daemon's address, while rig 2
    // has no model at all.
    EXPECT_EQ(LoadRigConfig(File, 1), (RigConfig{2, "127.0.0.1:4532", 0}));
    EXPECT_EQ(LoadRigConfig(File, 2), RigConfig{});
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next load.
    std::ofstream(File) << "[RIG1]\nModel=x1\nSpeed=-9600\nDevice=/dev/ttyUSB0\n[RIG2]\nModel=1035\nSpeed=38400\n";
    // Bad values fall back key by key: the model x1 gives the default 2 and the speed -9600 gives
    // 0, but the good device of the same section is kept.
    EXPECT_EQ(LoadRigConfig(File, 1), (RigConfig{2, "/dev/ttyUSB0", 0}));
    EXPECT_EQ(LoadRigConfig(File, 2), (RigConfig{1035, "", 38400}));
    SaveRigConfig(File, 2, {1, "dummy", 4800});
    EXPECT_EQ(LoadRigConfig(File, 2), (RigConfig{1, "dummy", 4800}));
    // As a text editor saves it: a UTF-8 mark in front.
    std::ofstream(File) << "\xEF\xBB\xBF[RIG1]\r\nModel=1035\r\nSpeed=38400\r\n";
    // Model 1035 instead of the default 2 shows that the section was found behind the mark and
    // that the carriage returns did not spoil the numbers. The missing device still gets its
    // default.
    EXPECT_EQ(LoadRigConfig(File, 1), (RigConfig{1035, "127.0.0.1:4532", 38400}));
}

TEST_F(RigSettingsTest, TheDialogTestsARigAndStoresBothRigs)
{
    TOmniRigX server;
    int changed = 0;
    server.OnRigsChanged = [&] { ++changed; };
    server.SetDialogVisible(true);
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "RigDialog")
            dialog = w;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(server.DialogVisible());

    auto* model1 = Find<QComboBox>(dialog, "ModelBox1");
    auto* device1 = Find<QLineEdit>(dialog, "DeviceEdit1");
    auto* speed2 = Find<QComboBox>(dialog, "SpeedBox2");
    // Stops the test here when a widget is missing, since the lines below use these pointers.
    ASSERT_TRUE(model1 && device1 && speed2);
    // The item's data holds the model number; its index is only the place in the list.
    EXPECT_EQ(model1->currentData().toInt(), 2);
    EXPECT_EQ(device1->text(), "127.0.0.1:4532");
    EXPECT_GT(model1->count(), 100);

    // The default network rig with no daemon behind it: Hamlib's text.
    omnirigtest::Rigctld daemon;
    // The test button works with what the fields hold now; nothing has been stored yet.
    device1->setText(QString::fromStdString(daemon.Address()));
    Find<QPushButton>(dialog, "TestButton1")->click();
    // The label is read straight after the click, so the whole rig test has to finish within the
    // click's handler.
    EXPECT_EQ(Find<QLabel>(dialog, "TestResult1")->text(), "Frequency: 145000000 Hz");
    daemon.Stop();
    Find<QPushButton>(dialog, "TestButton1")->click();
    EXPECT_EQ(Find<QLabel>(dialog, "TestResult1")->text(), "IO error");
    Find<QPushButton>(dialog, "TestButton2")->click();
    // Rig 2 still has its default without a model, which is reported with a text of the server's
    // own, not one of Hamlib's.
    EXPECT_EQ(Find<QLabel>(dialog, "TestResult2")->text(), "No rig model is set up for this rig");

    model1->setCurrentIndex(model1->findData(1));
    device1->clear();
    speed2->setCurrentIndex(speed2->findData(19200));
    Find<QDialogButtonBox>(dialog, nullptr)->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(server.DialogVisible());
    // One OK stores both rigs and notifies once, not once per rig.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(server.Config(1), (RigConfig{1, "", 0}));
    EXPECT_EQ(LoadRigConfig(File, 1), (RigConfig{1, "", 0}));
    // The speed is kept even though rig 2 has no model.
    EXPECT_EQ(LoadRigConfig(File, 2), (RigConfig{0, "", 19200}));
    EXPECT_EQ(server.Rig1()->Freq(), 145000000) << "rig 1 is the in-process dummy now";

    // Shown again, the dialog shows what is stored.
    model1->setCurrentIndex(0);
    // The choice changed in the hidden dialog must be replaced by the stored one. The widget
    // pointers from the first showing are used again, so hiding must not destroy the dialog.
    server.SetDialogVisible(true);
    EXPECT_EQ(model1->currentData().toInt(), 1);
}

} // namespace
} // namespace omnirig
