// The main window's menus, buttons and keys on the offscreen platform.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuvex/app/Display.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/EngineState.h"
#include "nuvex/engine/MainChannel.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Shell.h"
#include "platform/vcl/tests/support/Input.h"
#include "platform/win/VirtualKeys.h"

namespace nuvex::testing {
namespace {

// Starts the window without sound devices, then clears the display hold and the recorded boxes,
// which the tests compare with exact values.
class CommandsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartWindow();
        Params.DisplayHold = 0;
        Boxes.clear(); // "No sound input device": this window runs without one
    }
    // Finds a menu item by its component name; the result is null if there is no such item.
    vcl::TMenuItem* Item(const char* name) { return dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent(name)); }
    // Calls the form's key handler directly, without a real key event. The handler changes the key
    // in place, so the returned value tells whether it was swallowed, which is 0, or left for
    // others.
    win::WORD Press(win::WORD key, vcl::TShiftState shift)
    {
        RxForm->FormKeyDown(key, shift);
        return key;
    }
};

TEST_F(CommandsTest, MenuItemsSelectTheirFilters)
{
    struct Case {
        const char* item;
        int32_t hold;
        std::function<void()> check;
    };
    // The width set is not always the number in the item's name: FIR3000Menu gives 3500 and
    // IIR250Menu gives 251. The number after the name is the display hold which the click must
    // leave.
    const Case cases[] = {
        {"FIR3000Menu", 1, [] { EXPECT_EQ(Globals.FilterWidth, 3500); }},
        {"FIR20Menu", 1, [] { EXPECT_EQ(Globals.FilterWidth, 20); }},
        {"IIR250Menu", 1, [] { EXPECT_EQ(Globals.FilterWidth, 251); }},
        {"N50CPM1", 1, [] { EXPECT_EQ(RxForm->CwFilterMenu->Caption(), "Burst Filter (50 LPM)"); }},
        {"Zoom10", 0,
         [] {
             EXPECT_EQ(Params.Zoom, 10);
             EXPECT_EQ(ScaleRedrawRequest, 1);
         }},
        {"MainFilterMenu", 22, [] {}},
        {"File1", 22, [] {}},
        {"ClearBuffer1", 0, [] { EXPECT_EQ(RxForm->RxMemo->GetCharCount(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Params.DisplayHold = 0;
        Item(c.item)->Click();
        EXPECT_EQ(Params.DisplayHold.load(), c.hold);
        c.check();
    }
    // The filters exclude one another, so the later 250 unchecks the 20. The burst filter chosen
    // after them has its own mark and leaves the 250 checked.
    EXPECT_TRUE(Item("IIR250Menu")->Checked());
    EXPECT_FALSE(Item("FIR20Menu")->Checked());
    EXPECT_TRUE(Item("N50CPM1")->Checked());
}

// 7 is not among the zoom factors. Setting 5 first shows that the fallback goes to 1 and does not
// keep the last good factor.
TEST_F(CommandsTest, SetZoomFallsBackToOne)
{
    RxForm->SetZoom(5);
    RxForm->SetZoom(7);
    EXPECT_EQ(Params.Zoom, 1);
    EXPECT_TRUE(Item("Zoom1")->Checked());
    EXPECT_FALSE(Item("Zoom5")->Checked());
}

TEST_F(CommandsTest, KeysAndTheirEffects)
{
    struct Case {
        const char* name;
        win::WORD key;
        vcl::TShiftState shift;
        win::WORD left; // the key after the handler (0: swallowed)
        std::function<void()> check;
    };
    // All rows run in one window, so toggles start from the start-up state and each is used once.
    // The digit is not always the factor: Alt+3 gives zoom 3, but Alt+7 gives 20. Function keys
    // are counted from F1, so F4 is F1 plus 3.
    const Case cases[] = {
        {"Alt+3", '3', vcl::ssAlt, 0, [] { EXPECT_EQ(Params.Zoom, 3); }},
        {"Alt+7", '7', vcl::ssAlt, 0, [] { EXPECT_EQ(Params.Zoom, 20); }},
        {"Alt+F toggles AFC", 'F', vcl::ssAlt, 0,
         [] {
             EXPECT_FALSE(RxForm->AfcButton->Down());
             EXPECT_EQ(Inputs.AfcOn, 0);
         }},
        {"Alt+R", 'R', vcl::ssAlt, 0,
         [] {
             EXPECT_EQ(Inputs.AutoThresholdOn, 0);
             EXPECT_NE(RxForm->StatusBar1->Panels()->Items(3)->Text(), "Auto");
         }},
        {"Alt+A", 'A', vcl::ssAlt, 0, [] { EXPECT_EQ(Inputs.AutoGoToMaxOn, 1); }},
        {"Alt+Z", 'Z', vcl::ssAlt, 0, [] { EXPECT_EQ(Params.LogarithmicSpectrum, 0); }},
        {"Ctrl+Z", 'Z', vcl::ssCtrl, 0, [] { EXPECT_EQ(Params.LogarithmicOsc, 0); }},
        {"Alt+D", 'D', vcl::ssAlt, 0, [] { EXPECT_EQ(RxForm->RxMemo->GetCharCount(), 0); }},
        {"Alt+F4 stays open", win::VK_F1 + 3, vcl::ssAlt, 0, [] { EXPECT_EQ(ShuttingDown.load(), 0); }},
        {"Alt+F5", win::VK_F1 + 4, vcl::ssAlt, win::VK_F1 + 4, [] {}},
        {"F10", win::VK_F1 + 9, 0, 0, [] {}},
        {"Ctrl+F10", win::VK_F1 + 9, vcl::ssCtrl, 0, [] {}},
        {"Shift+F10 does nothing", win::VK_F1 + 9, vcl::ssShift, win::VK_F1 + 9, [] {}},
        {"Esc ends the hold", win::VK_ESCAPE, 0, win::VK_ESCAPE, [] { EXPECT_EQ(Params.DisplayHold.load(), 0); }},
        {"Alt+Q is not in the table", 'Q', vcl::ssAlt, 'Q', [] {}},
        {"Ctrl+Q is not in the table", 'Q', vcl::ssCtrl, 'Q', [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hold other than 0 is needed for the Esc row, which must end it and still leave the key
        // for others.
        Params.DisplayHold = 7;
        EXPECT_EQ(Press(c.key, c.shift), c.left);
        c.check();
    }
    EXPECT_TRUE(Boxes.empty());
}

// The same key opens and closes. Opening asks for a file without an overwrite prompt; closing
// reports itself in a box and is the only step here that raises one.
TEST_F(CommandsTest, AltLOpensAndClosesTheCapture)
{
    vcl::SetFileDialogSink([this](vcl::TFileDialogRequest& r) {
        EXPECT_EQ(r.Title, "Open text capture file");
        EXPECT_FALSE(r.Options & vcl::ofOverwritePrompt);
        r.FileName = Work() + "cap.txt";
        return true;
    });
    Press('L', vcl::ssAlt);
    EXPECT_EQ(Params.TextCaptureOpen, 1);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(6)->Text(), "CapT");
    Press('L', vcl::ssAlt);
    EXPECT_EQ(Params.TextCaptureOpen, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Capture file was closed");
    // The base class resets only the message box sink, so this one, which refers to the test
    // object, is removed here.
    vcl::SetFileDialogSink({});
}

// Typed on the keyboard, a key of the key table acts once and goes no further: no menu opens by
// its accelerator, no control sees it.
TEST_F(CommandsTest, TypedTableKeysActOnceAndAreSwallowed)
{
    int dialogs = 0;
    // Answers both captures' dialogs, telling them apart by title, and counts them so that a key
    // acting twice is noticed.
    vcl::SetFileDialogSink([&](vcl::TFileDialogRequest& r) {
        ++dialogs;
        r.FileName = Work() + (r.Title == "Open text capture file" ? "cap.txt" : "cap.wav");
        return true;
    });
    struct Case {
        const char* name;
        win::WORD key;
        vcl::TShiftState shift;
        int32_t hold; // what the command leaves; a menu that opened would leave 22
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Alt+L opens the text capture", 'L', vcl::ssAlt, 22, [] { EXPECT_EQ(Params.TextCaptureOpen, 1); }},
        {"Alt+V opens the wave capture", 'V', vcl::ssAlt, 0, [] { EXPECT_EQ(Params.WaveCaptureOpen, 1); }},
        {"Alt+F toggles AFC, no File menu", 'F', vcl::ssAlt, 0, [] { EXPECT_FALSE(RxForm->AfcButton->Down()); }},
        {"Alt+R toggles AutoThr, no Filters menu", 'R', vcl::ssAlt, 0,
         [] { EXPECT_FALSE(RxForm->AutoTresholdButton->Down()); }},
        {"Enter goes to the strongest signal", win::VK_RETURN, 0, 0, [] { EXPECT_EQ(Params.RxBin, 300); }},
    };
    // Makes bin 300 the strongest signal, the one the Enter row expects to be tuned to.
    Block.SpectrumPeak[300] = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = 0;
        Boxes.clear();
        Params.DisplayHold = 0;
        // Sent to a control as real typing, so the key passes all the places where a menu
        // accelerator or the control could also take it.
        vcltest::TypeVirtualKey(RxForm->NullButton, c.key, c.shift);
        // The condition never comes true, so the loop turns for the full time and an unwanted menu
        // or second dialog has its chance to appear.
        PumpUntil([] { return false; }, 100);
        c.check();
        EXPECT_LE(dialogs, 1);
        EXPECT_EQ(Params.DisplayHold.load(), c.hold) << "a menu opened";
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;
    }
    vcl::SetFileDialogSink({});
}

// Typed into the edits beside the up-downs: the value is taken as typed and clamped on Enter or
// when the focus leaves; Up and Down step it.
TEST_F(CommandsTest, UpDownEditsTakeTypingAndClampOnCommit)
{
    struct Case {
        const char* name;
        vcl::TEdit* edit;
        const char* typed;
        win::WORD commit; // 0: the focus moves to another control
        const char* shown;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"lower speed 150", RxForm->LowSpeedEdit, "150", win::VK_RETURN, "150",
         [] { EXPECT_EQ(Params.LowerSpeed, 150); }},
        {"higher speed 2500", RxForm->HighSpeedEdit, "2500", win::VK_RETURN, "2500",
         [] { EXPECT_EQ(Params.HigherSpeed, 2500); }},
        {"lower speed 2 is clamped", RxForm->LowSpeedEdit, "2", 0, "5", [] { EXPECT_EQ(Params.LowerSpeed, 5); }},
        {"AFC limit 9999 is clamped", RxForm->AfcLimitEdit, "9999", win::VK_RETURN, "3000",
         [] { EXPECT_EQ(Inputs.AfcGlobalDeviationHz, 3000); }},
        {"AFC deviation 45", RxForm->AfcEdit, "45", 0, "45", [] { EXPECT_EQ(Inputs.AfcLocalDeviationHz, 45); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting everything makes the typed text replace the old value instead of being added
        // to it.
        vcltest::TypeVirtualKey(c.edit, 'A', vcl::ssCtrl); // select all
        vcltest::TypeText(c.edit, c.typed);
        // Before the commit even a value out of range stays visible: the 2 is shown as 2 and
        // becomes 5 only when the focus leaves.
        EXPECT_EQ(c.edit->Text(), c.typed) << "taken as typed";
        if (c.commit)
            vcltest::TypeVirtualKey(c.edit, c.commit);
        else
            vcltest::FocusControl(RxForm->NullButton);
        EXPECT_EQ(c.edit->Text(), c.shown);
        c.check();
        // Asked for "3000", the upper limit in these edits, so the field must be wide enough
        // whatever it shows now.
        EXPECT_TRUE(vcltest::EditShowsWholly(c.edit, "3000"));
    }
    // Continues from the last values committed above: 5 goes up by one to 6, and the deviation of
    // 45 goes down by five to 40.
    vcltest::TypeVirtualKey(RxForm->LowSpeedEdit, win::VK_UP);
    EXPECT_EQ(Params.LowerSpeed, 6);
    vcltest::TypeVirtualKey(RxForm->AfcEdit, win::VK_DOWN);
    EXPECT_EQ(Inputs.AfcLocalDeviationHz, 40);
}

// Clicking the lock with Ctrl held sets the limits around the decoded speed: 120 gives 95 to 145,
// which is 25 to each side. Near the ends the range is cut and no longer even: 10 gives 5 to 40,
// and 2990 gives 2980 to 3000.
TEST_F(CommandsTest, SpeedLockPresetsAroundTheDecodedSpeed)
{
    struct Case {
        int32_t lpm; // the decoded speed
        int32_t lower, higher;
    };
    const Case cases[] = {{120, 95, 145}, {10, 5, 40}, {2990, 2980, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpm);
        // Gives every row the same limits to start from, so the expected ones cannot be left over
        // from the row before.
        ApplySpeedLimits(MainChannel, 100, 150);
        Params.SpeedLocked = 0;
        // The speed is not stored as such but follows from the lengths of dot and pause in
        // samples: at 120 this is 66150 / 120, cut to 551.
        Params.DotLen = Params.ShortPauseLen = static_cast<int32_t>(6 * 11025 / c.lpm);
        // The two handlers are called in the order of a real click. Only the first receives the
        // shift state, so Ctrl has to be given there.
        RxForm->SpeedLockButtonMouseDown(vcl::ssCtrl | vcl::ssLeft);
        RxForm->SpeedLockButtonClick();
        EXPECT_EQ(Params.SpeedLocked, 1);
        EXPECT_TRUE(RxForm->SpeedLockButton->Down());
        EXPECT_EQ(Params.LowerSpeed, c.lower);
        EXPECT_EQ(Params.HigherSpeed, c.higher);
    }
    // Plain clicks toggle and come back.
    RxForm->SpeedLockButton->Click();
    EXPECT_EQ(Params.SpeedLocked, 0);
    RxForm->SpeedLockButton->Click();
    EXPECT_EQ(Params.SpeedLocked, 1);
}

// Text set by the program takes effect at once, without Enter or a change of focus. The limit
// holds on this path too: 99999 reaches the engine as 3000.
TEST_F(CommandsTest, EngineInputsFollowTheControls)
{
    RxForm->AfcButton->Click();
    EXPECT_EQ(Inputs.AfcOn, 0);
    RxForm->AutoTresholdButton->Click();
    EXPECT_EQ(Inputs.AutoThresholdOn, 0);
    RxForm->AfcEdit->SetText("45");
    EXPECT_EQ(Inputs.AfcLocalDeviationHz, 45);
    RxForm->AfcLimitEdit->SetText("99999");
    EXPECT_EQ(Inputs.AfcGlobalDeviationHz, 3000);
    RxForm->LowSpeedEdit->SetText("60");
    EXPECT_EQ(Params.LowerSpeed, 60);
}

TEST_F(CommandsTest, SoundOutputFollowsTheMenuAndCtrlF)
{
    auto speaker = std::make_shared<win::FakeWaveOut>(1.0);
    // Must be registered before the first click, since choosing an output opens the device.
    win::RegisterFakeWaveOut(0, speaker);
    struct Case {
        const char* item;
        int32_t code;
        bool open;
    };
    const Case cases[] = {
        {"SoundWithoutFiltering1", 9998, true},
        {"N140Hz1", 140, true},
        {"SoundOff1", 0, false},
    };
    // Each choice must show in five places: the hold, the stored code, the menu's caption, the
    // check mark and the device. Sound off comes last and closes the device again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Params.DisplayHold = 7;
        Item(c.item)->Click();
        EXPECT_EQ(Params.DisplayHold.load(), 1);
        EXPECT_EQ(Params.SoundFilter, c.code);
        EXPECT_EQ(RxForm->SoundOutputFilter1->Caption(), FindSoundOutputCode(c.code).Caption);
        EXPECT_TRUE(Item(c.item)->Checked());
        EXPECT_EQ(Sound.IsOpen(), c.open);
    }
    // Ctrl+F switches between unfiltered sound, code 9998, and the filter last chosen. The loop
    // ended with sound off, so a filter is picked first.
    Item("N140Hz1")->Click();
    Press('F', vcl::ssCtrl);
    EXPECT_EQ(Params.SoundFilter, 9998);
    Press('F', vcl::ssCtrl);
    EXPECT_EQ(Params.SoundFilter, 140);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(CommandsTest, SoundOutputMenuHasItsHeadingsSeparatorsAndIndentedWidths)
{
    // Enabled items; "=" marks a disabled heading.
    const std::vector<std::string> expected = {
        "Sound Off",
        "-",
        "Sound Without Filtering",
        "-",
        "=Sound From FIR Filters:",
        "    10 Hz",
        "    20 Hz",
        "    30 Hz",
        "    70 Hz",
        "  140 Hz",
        "  280 Hz",
        "  600 Hz",
        "1000 Hz",
        "2000 Hz",
        "3000 Hz",
        "-",
        "=Sound From IIR filters:",
        "  100 Hz",
        "  250 Hz",
        "1000 Hz",
    };
    std::vector<std::string> shown;
    vcl::TMenuItem* menu = RxForm->SoundOutputFilter1;
    // Separators come out as "-" and are checked for the radio property like the rest. The leading
    // blanks in the captions belong to the expected text.
    for (int i = 0; i < menu->Count(); ++i) {
        vcl::TMenuItem* item = menu->Items(i);
        shown.push_back((item->Enabled() ? "" : "=") + item->Caption());
        EXPECT_TRUE(item->RadioItem()) << item->Caption();
    }
    EXPECT_EQ(shown, expected);
    // 1000 Hz is in the menu twice, once under each filter kind. The second has code 1001, so the
    // two can be told apart, and only the item clicked may be checked.
    win::RegisterFakeWaveOut(0, std::make_shared<win::FakeWaveOut>(1.0));
    Item("N1000Hz2")->Click();
    EXPECT_EQ(Params.SoundFilter, 1001);
    EXPECT_TRUE(Item("N1000Hz2")->Checked());
    EXPECT_FALSE(Item("N1000Hz1")->Checked());
}

TEST_F(CommandsTest, HelpContentsOpensThePageBesideTheProgram)
{
    std::vector<vcl::TShellRequest> opened;
    // Takes the place of the system's launcher: the request is recorded and no program is opened.
    vcl::SetShellLauncher([&](const vcl::TShellRequest& r) {
        opened.push_back(r);
        return true;
    });
    Item("Contens1")->Click();
    // Removed before the first assertion, because a failed one leaves the test at once and the
    // launcher refers to a local list.
    vcl::SetShellLauncher({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Verb, "open");
    EXPECT_EQ(opened[0].File, win::ProgramFolder() + "nuvex.html");
    const std::string page = ReadFile(opened[0].File);
    // Looks for each topic as the end of a second-level heading, so a mention in running text does
    // not count.
    for (const char* topic :
         {"The window", "Menus", "Keys", "Picking words for the log", "The setup dialog", "The multi-channel decoder",
          "Rig tuning", "Working with loggers", "Sound", "Settings and files", "The command line"})
        EXPECT_NE(page.find(std::string(">") + topic + "</h2>"), std::string::npos) << topic;
}

// The text goes to the editor by way of a file, which gets a line break at its end that the memo's
// text does not have.
TEST_F(CommandsTest, CtrlNOpensTheBufferInTheTextEditor)
{
    std::vector<vcl::TShellRequest> opened;
    vcl::SetShellLauncher([&](const vcl::TShellRequest& r) {
        opened.push_back(r);
        return true;
    });
    RxForm->RxMemo->SetText("line one\r\nline two");
    Press('N', vcl::ssCtrl);
    vcl::SetShellLauncher({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Verb, "open");
    EXPECT_EQ(ReadFile(opened[0].File), "line one\r\nline two\r\n");
    EXPECT_EQ(Params.DisplayHold.load(), 22);
}

} // namespace
} // namespace nuvex::testing
