// The setup dialog: filled from the parameters, taken over by Apply, saved, and read back after a
// restart; each page drawn into the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "nuvex/app/Display.h"
#include "nuvex/app/Rig.h"
#include "nuvex/app/Scanfrm.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/MainChannel.h"
#include "platform/vcl/FontColorDialogs.h"
#include "platform/omnirig/tests/support/FakeRig.h"
#include "platform/vcl/Screenshot.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/tests/support/Input.h"
#include "platform/vcl/tests/support/WindowStack.h"
#include "platform/win/WaveOut.h"

namespace nuvex::testing {
namespace {

// Holds what the tests share: a fake microphone and speaker standing in for device 0, and sinks
// that answer the colour and font dialogs without showing them. A test sets PickedColour or
// PickedFontSize, presses a button of the dialog, runs an Apply, OK, Save or Cancel handler, and
// then compares Params, the main window or the settings file.
class SetupTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Both fakes are registered before Open starts the main window, so device 0 is there with
        // a name when the dialog fills its lists.
        Mic = AddFakeInput(win::FakeTone(700.0, 8000.0), 4.0);
        Speaker = std::make_shared<win::FakeWaveOut>();
        win::RegisterFakeWaveOut(0, Speaker);
        // A negative PickedColour answers like a cancelled dialog: false is returned and the
        // request keeps its colour.
        vcl::SetColorDialogSink([this](vcl::TColorDialogRequest& r) {
            if (PickedColour < 0)
                return false;
            r.Color = PickedColour;
            return true;
        });
        // Size 0 means cancelled. Otherwise just the name and size are overwritten, and the rest
        // of the requested font stays as the caller filled it.
        vcl::SetFontDialogSink([this](vcl::TFontDialogRequest& r) {
            if (PickedFontSize == 0)
                return false;
            r.Font.SetName("DejaVu Sans Mono");
            r.Font.SetSize(PickedFontSize);
            return true;
        });
    }
    void TearDown() override
    {
        // The sinks captured this fixture, so they are emptied before it is destroyed. An empty
        // sink also brings the real dialogs back.
        vcl::SetColorDialogSink({});
        vcl::SetFontDialogSink({});
        AppTest::TearDown();
    }
    // The main window up and the dialog opened from the menu, as the operator does it.
    void Open(const std::string& ini = "")
    {
        // The settings have to be on disk before StartWindow, because they are read at start. With
        // an empty argument no file is written here.
        if (!ini.empty())
            WriteFile(Work() + "NUVEX.INI", ini);
        StartWindow();
        Item("Setup11")->Click();
        ASSERT_NE(SetupForm, nullptr);
    }
    // Finds the item by its component name. A wrong name or another type gives a null pointer, and
    // the callers use the result directly.
    vcl::TMenuItem* Item(const char* name) { return dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent(name)); }
    // Usable only after Open. It follows the global pointer at each call, so after a restart it
    // gives the newly created form.
    TSetupForm& S() { return *SetupForm; }
    vcl::TButton* Button(const char* name) { return dynamic_cast<vcl::TButton*>(SetupForm->FindComponent(name)); }

    std::shared_ptr<win::FakeWaveIn> Mic;
    std::shared_ptr<win::FakeWaveOut> Speaker;
    vcl::TColor PickedColour = -1;
    int PickedFontSize = 0;
};

TEST_F(SetupTest, MenuOpensTheDialogFilledFromTheParameters)
{
    Open();
    EXPECT_TRUE(S().Visible());
    EXPECT_EQ(S().FormStyle(), vcl::fsStayOnTop);
    // A lower bound, not an exact value: the hold may already have lost up to 49 of its 1650
    // counts when it is read.
    EXPECT_GT(Params.DisplayHold.load(), 1600) << "1650, counted down by the live buffers since";
    // "DEFAULT" and the devices 0 to 10; device 0 carries its name.
    ASSERT_EQ(S().InCardNumBox->Items()->Count(), 12);
    ASSERT_EQ(S().OutCardNumBox->Items()->Count(), 12);
    EXPECT_EQ(S().InCardNumBox->Items()->Strings(0), "DEFAULT");
    EXPECT_EQ(S().InCardNumBox->Items()->Strings(1), "0  Fake input 0");
    // The list index is the device number plus one, since "DEFAULT" takes index 0: index 10 is
    // device 9 and index 11 is device 10. A device without a name still shows its number and the
    // two spaces.
    EXPECT_EQ(S().InCardNumBox->Items()->Strings(10), "9  ");
    EXPECT_EQ(S().InCardNumBox->Items()->Strings(11), "10  ");
    EXPECT_EQ(S().OutCardNumBox->Items()->Strings(1), "0  Fake output 0");
    EXPECT_EQ(S().InCardNumBox->ItemIndex(), 0);
    EXPECT_EQ(S().InSamplingRateEdit->Text(), "11025.00");
    EXPECT_TRUE(S().EngCharsetButton->Checked());
    EXPECT_TRUE(S().UseUtcBox->Checked());
    EXPECT_TRUE(S().LogOscBox->Checked());
    EXPECT_TRUE(S().UseWheelBox->Checked());
    EXPECT_EQ(S().WheelSpeedUpDown->Position(), 2);
    EXPECT_EQ(S().RigNumberBox->ItemIndex(), 0);
    EXPECT_EQ(S().TuneRigByBox->ItemIndex(), 0);
    EXPECT_EQ(S().CharsetChanged, 0);
    EXPECT_EQ(S().SampleGrid->Cells(0, 2), "cq cq cq de qz7rt");
    EXPECT_EQ(S().SampleGrid->Selection().Top, 3) << "no sample row shows as selected";
}

TEST_F(SetupTest, ApplyTakesOverEveryPage)
{
    Open();
    // The boxes and values are moved away from what the dialog shows after a plain start, so a
    // field that Apply forgets keeps its old value and fails below.
    S().AfcAtMouseBox->SetChecked(true);
    S().EnableSquelchBox->SetChecked(true);
    S().EnableManualLimitBox->SetChecked(true);
    S().RussianCharsetButton->SetChecked(true);
    S().UseUtcBox->SetChecked(false);
    S().CatchOneBox->SetChecked(true);
    S().ContestModeBox->SetChecked(true);
    S().CopyToClippboardBox->SetChecked(true);
    S().LogOscBox->SetChecked(false);
    S().LogSpecBox->SetChecked(false);
    S().UseWheelBox->SetChecked(false);
    S().WheelSpeedUpDown->SetPosition(-7);
    S().ReUseThresholdLimitBox->SetChecked(true);
    S().ReUseSpeedLimitBox->SetChecked(true);
    S().SetupApplyClick(&S());
    // Apply sets the hold to 3000 because the dialog stays up. OK closes the dialog and brings the
    // hold to 0, which TimeMarksOnTopAndCancel checks.
    EXPECT_EQ(Params.DisplayHold.load(), 3000);
    // The values are copied out of Params here, so the table must be built after Apply. Each entry
    // is written to be nonzero when the setting was taken over: options switched off are negated,
    // and Charset and WheelSpeed are compared with the expected number.
    const std::pair<const char*, int32_t> fields[] = {
        {"AfcAtClick", Params.AfcAtClick},
        {"SquelchEnabled", Params.SquelchEnabled},
        {"EnableManualLimit", Params.EnableManualLimit},
        {"Charset", Params.Charset == 1},
        {"UseUTC", !Params.UseUTC},
        {"CatchWordByOneClick", Params.CatchWordByOneClick},
        {"ContestMode", Params.ContestMode},
        {"CopyTransferredData", Params.CopyTransferredData},
        {"LogarithmicOsc", !Params.LogarithmicOsc},
        {"LogarithmicSpectrum", !Params.LogarithmicSpectrum},
        {"UseWheel", !Params.UseWheel},
        {"WheelSpeed", Params.WheelSpeed == -7},
        {"ReUseThresholdLimit", Params.ReUseThresholdLimit},
        {"ReUseSpeedLimits", Params.ReUseSpeedLimits},
    };
    for (const auto& [name, taken] : fields)
        EXPECT_TRUE(taken) << name;
    EXPECT_TRUE(S().Visible()) << "Apply leaves the dialog open";
}

TEST_F(SetupTest, DevicesReopenOnlyOnAChange)
{
    Open();
    // The count is meaningful only once the input opened at start is up. Read earlier, that first
    // opening would be counted as one caused by Apply.
    PumpUntil([&] { return Mic->IsOpen(); }, std::chrono::seconds(5));
    const int opens = Mic->OpenCount();
    S().SetupApplyClick(&S());
    EXPECT_EQ(Mic->OpenCount(), opens) << "nothing changed, nothing reopened";
    // Index 2 picks the right channel, which exists only in a stereo format, hence the two
    // channels expected in the last format.
    S().InputCardChannelBox->SetItemIndex(2);
    S().SetupApplyClick(&S());
    EXPECT_EQ(Mic->OpenCount(), opens + 1);
    EXPECT_EQ(Params.InputCardChannel, 2);
    EXPECT_EQ(Mic->LastFormat().nChannels, 2) << "the right channel of a stereo input";
    // Index 1 is device 0, because "DEFAULT" comes first.
    S().InCardNumBox->SetItemIndex(1);
    S().SetupApplyClick(&S());
    EXPECT_EQ(Params.SoundCardNumber, 0);
}

// Device 10 is one the selection cannot open: it opens the default device, and the dialog then
// shows "DEFAULT".
TEST_F(SetupTest, DeviceTenOpensTheDefaultDevice)
{
    Open();
    PumpUntil([&] { return Mic->IsOpen(); }, std::chrono::seconds(5));
    // Moving to device 0 first makes the later result visible: the start value is already the
    // default, -1, so a fall back to it could not be told from no change at all.
    S().InCardNumBox->SetItemIndex(1);
    S().OutCardNumBox->SetItemIndex(1);
    S().SetupApplyClick(&S());
    ASSERT_EQ(Params.SoundCardNumber, 0);
    const int opens = Mic->OpenCount();
    // Index 11 is the entry for device 10, the last in the list.
    S().InCardNumBox->SetItemIndex(11);
    S().OutCardNumBox->SetItemIndex(11);
    ASSERT_EQ(S().InCardNumBox->Text(), "10  ");
    S().SetupApplyClick(&S());
    EXPECT_EQ(Params.SoundCardNumber, -1);
    EXPECT_EQ(Params.OutSoundCardNumber, -1);
    EXPECT_EQ(Mic->OpenCount(), opens + 1) << "the default device is device 0 here";
    EXPECT_TRUE(Mic->IsOpen());
    // The lists are filled from Params when the dialog opens, so it is closed and opened again to
    // see -1 shown as index 0.
    S().SetupCancelClick(&S());
    Item("Setup11")->Click();
    EXPECT_EQ(S().InCardNumBox->ItemIndex(), 0);
    EXPECT_EQ(S().InCardNumBox->Text(), "DEFAULT");
    EXPECT_EQ(S().OutCardNumBox->ItemIndex(), 0);
}

TEST_F(SetupTest, SamplingRateOnlyWhenFiniteAndInRange)
{
    struct Case {
        const char* Text;
        double Rate;
        bool Redraw;
    };
    // A decimal comma is accepted, so "11025,3" gives 11025.3. The refused texts are out of range
    // (5000 and 300000), empty, not a number, not finite, or too large for a double (1e400). The
    // last case is valid but equal to the current rate, so no redraw is requested.
    const Case cases[] = {{"11025,3", 11025.3, true}, {"5000", 11025.0, false},   {"", 11025.0, false},
                          {"abc", 11025.0, false},    {"nan", 11025.0, false},    {"inf", 11025.0, false},
                          {"1e400", 11025.0, false},  {"300000", 11025.0, false}, {"11025.00", 11025.0, false}};
    Open();
    for (const Case& c : cases) {
        // Both values are reset for each case. Otherwise the 11025.3 and the redraw request of the
        // first case would carry over into the next ones.
        Params.SamplingFreq = 11025.0;
        ScaleRedrawRequest = 0;
        S().InSamplingRateEdit->SetText(c.Text);
        S().SetupApplyClick(&S());
        EXPECT_DOUBLE_EQ(Params.SamplingFreq, c.Rate) << c.Text;
        EXPECT_EQ(ScaleRedrawRequest != 0, c.Redraw) << c.Text;
    }
}

// A charset that cannot be read gives one message and English, and the rest of Apply still runs.
TEST_F(SetupTest, UnreadableUserCharsetFallsBackAndApplyGoesOn)
{
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {{"missing", "missing.nvx"}, {"empty name", ""}, {"line break", "a.nvx\n[Nuvex]"}};
    Open();
    // A readable table really exists under the name with the line break, so that case fails
    // because of the name and not because the file is missing. Stored in the settings file, such a
    // name would break its line and begin the next one with "[Nuvex]".
    WriteFile(Work() + "a.nvx\n[Nuvex]", ".- X\n");
    for (const Case& c : cases) {
        Boxes.clear();
        // Each case starts from English, with the form refilled, so nothing typed in the case
        // before is left in the controls.
        Params.Charset = 0;
        S().LoadToForm();
        S().UserCharsetButton->SetChecked(true);
        S().UserCharsetEdit->SetText(c.File);
        S().OnTopBox->SetChecked(!Params.OnTop);
        // The expected value is worked out before Apply changes Params.OnTop. If it was 0, the box
        // is checked and 1 is expected; the next case then starts from 1 and expects 0.
        const int32_t onTop = !Params.OnTop;
        S().SetupApplyClick(&S());
        // An assertion that ends the test, because the next lines read Boxes[0].
        ASSERT_EQ(Boxes.size(), 1u) << c.Name;
        EXPECT_EQ(Boxes[0].Text, "Error with user charset file!");
        EXPECT_EQ(Boxes[0].Caption, "Error");
        EXPECT_EQ(Params.Charset, 0) << c.Name;
        EXPECT_TRUE(S().EngCharsetButton->Checked()) << c.Name;
        EXPECT_EQ(Params.OnTop, onTop) << c.Name << ": the steps after the charset ran";
    }
    EXPECT_EQ(Params.UserCharsetFile, "") << "a name with a line break is never taken";
}

// The user table of the settings file could not be read at start: the file keeps that choice until
// the operator picks another table.
TEST_F(SetupTest, AUserTableMissingAtStartStaysChosenUntilAnotherIsPicked)
{
    // Charset 2 is the user table. The others used in these tests are 0 for English, 1 for Russian
    // and 3 for Swedish.
    Open("[Nuvex]\r\nCharset=2\r\nUserCharsetFile=\"missing.nvx\"\r\n");
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(), "User charset file not loaded: English in use");
    EXPECT_TRUE(S().EngCharsetButton->Checked()) << "English is what decodes";
    S().SetupSaveClick(&S());
    // The line ends on both sides make this match the whole line, so part of a longer key or value
    // cannot satisfy it.
    EXPECT_NE(ReadFile(Work() + "NUVEX.INI").find("\r\nCharset=2\r\n"), std::string::npos);
    S().RussianCharsetButton->SetChecked(true);
    S().SetupSaveClick(&S());
    EXPECT_NE(ReadFile(Work() + "NUVEX.INI").find("\r\nCharset=1\r\n"), std::string::npos);
    // Choosing English after Russian is a real choice and is saved as 0. In the first save English
    // was merely the fallback, so the file kept 2.
    S().EngCharsetButton->SetChecked(true);
    S().SetupSaveClick(&S());
    EXPECT_NE(ReadFile(Work() + "NUVEX.INI").find("\r\nCharset=0\r\n"), std::string::npos);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(SetupTest, UserCharsetIsReadAgainWhenChosen)
{
    WriteFile(Work() + "my.nvx", ".- X\n");
    Open();
    S().UserCharsetButton->SetChecked(true);
    S().UserCharsetEdit->SetText(Work() + "my.nvx");
    S().SetupApplyClick(&S());
    EXPECT_EQ(Params.Charset, 2);
    // The table file has a single entry, ".-" to X. Code 5 finds it in table 2, the user table.
    EXPECT_STREQ(Tables.CodeToText(5, 2), "X");
    // The file gets new contents under the same name, so comparing names would show no change.
    // Picking it again with the button has to be enough for the next Apply to read it.
    WriteFile(Work() + "my.nvx", ".- Y\n");
    vcl::SetFileDialogSink([&](vcl::TFileDialogRequest& r) {
        EXPECT_EQ(r.Title, "Open user charset file");
        r.FileName = Work() + "my.nvx";
        return true;
    });
    S().UserCharsButton->Click();
    // The sink refers to locals of this test, so it is removed as soon as the button has used it.
    vcl::SetFileDialogSink({});
    S().SetupApplyClick(&S());
    EXPECT_STREQ(Tables.CodeToText(5, 2), "Y") << "Select reads the table again";
}

TEST_F(SetupTest, TimeMarksOnTopAndCancel)
{
    Open();
    // The last mark is set to now, so the elapsed time is close to zero. Switching time marks on
    // must move it back by at least 61000 ms. The subtraction is unsigned and stays right even
    // when the tick count itself is smaller than that.
    LastTimeMarkTick = win::GetTickCount();
    S().PutTimeBox->SetChecked(true);
    S().SetupApplyClick(&S());
    EXPECT_GE(win::GetTickCount() - LastTimeMarkTick, 61000u) << "the next word space gets a mark";

    S().OnTopBox->SetChecked(true);
    S().SetupApplyClick(&S());
    EXPECT_EQ(RxForm->FormStyle(), vcl::fsStayOnTop);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(8)->Text(), "On Top");
    S().OnTopBox->SetChecked(false);
    // OK takes the values over as Apply does, then hides the dialog and ends the display hold. The
    // panel goes back to a single space, not to an empty text.
    S().SetupOKClick(&S());
    EXPECT_EQ(RxForm->FormStyle(), vcl::fsNormal);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(8)->Text(), " ");
    EXPECT_FALSE(S().Visible());
    EXPECT_EQ(Params.DisplayHold.load(), 0);

    // Cancel takes nothing over, and the next opening shows the parameters as they are.
    Item("Setup11")->Click();
    S().UseWheelBox->SetChecked(false);
    PickedColour = vcl::clRed;
    // The picked colour goes into the dialog's working colours. Params gets it only through Apply,
    // so Cancel leaves FFTBackground at 16777215 (0xFFFFFF, white).
    Button("SpecBackButton")->Click();
    S().SetupCancelClick(&S());
    EXPECT_EQ(Params.UseWheel, 1);
    EXPECT_EQ(Params.FFTBackground, 16777215);
    Item("Setup11")->Click();
    EXPECT_TRUE(S().UseWheelBox->Checked());
    // Opening again refills the working colours from Params. Entry 0 is the spectrum background,
    // which was red before Cancel.
    EXPECT_EQ(S().WorkingColours[0], 16777215);
}

TEST_F(SetupTest, ColoursAndFontsAreTakenOverAndSelectionStaysVisible)
{
    Open();
    PickedColour = vcl::clNavy;
    // Each click asks the sink for a colour and gets navy. The receive window's background is
    // picked later in yellow, so the two groups can be told apart.
    for (const char* button : {"OscBackButton", "OscColorButton", "OscMarkButton", "SpecBackButton", "FastSpecButton",
                               "SlowSpecButton", "RxMarkColorButton", "TxMarkColorButton"})
        Button(button)->Click();
    PickedFontSize = 14;
    S().RxFontButton->Click();
    PickedColour = vcl::clYellow;
    S().RxBackButton->Click();
    // Picking marks the colours as changed before Apply has run.
    EXPECT_EQ(S().ColoursChanged, 1);
    S().SetupApplyClick(&S());
    for (int32_t c : {Params.FFTBackground, Params.CurrSpectrumColor, Params.PeakSpectrumColor, Params.RxMarkColor,
                      Params.TxMarkColor, Params.OscBackground, Params.SignalColor, Params.ThresholdColor})
        EXPECT_EQ(c, vcl::clNavy);
    EXPECT_EQ(RxForm->RxMemo->Font()->Size(), 14);
    EXPECT_EQ(RxForm->RxMemo->Color(), vcl::clYellow);
    // Selected text must stand out from the newly chosen background and font colour. The exact
    // highlight colours are left open; equal ones would make a selection invisible.
    EXPECT_NE(RxForm->RxMemo->HighlightBackgnd(), RxForm->RxMemo->Color());
    EXPECT_NE(RxForm->RxMemo->HighlightColor(), RxForm->RxMemo->Font()->Color());
}

TEST_F(SetupTest, GridFontAndBackgroundGoToTheMultiChannelWindow)
{
    Open();
    PickedFontSize = 12;
    S().Button1->Click();
    PickedColour = vcl::clAqua;
    S().Button2->Click();
    // The selection still sits on row 3, so no sample row is drawn in selection colours over the
    // new font and background.
    EXPECT_EQ(S().SampleGrid->Selection().Top, 3);
    S().SetupApplyClick(&S());
    EXPECT_EQ(ScanForm->ScanGrid->Font()->Size(), 12);
    EXPECT_EQ(ScanForm->ScanGrid->Color(), vcl::clAqua);
}

TEST_F(SetupTest, PreviewsDrawFromTheWorkingColours)
{
    Open();
    PickedColour = vcl::clRed;
    // The previews are redrawn by the pick itself; no Apply is run in this test.
    Button("OscBackButton")->Click();
    vcl::TBitmap* osc = S().OscSampleImage->Picture()->Bitmap();
    EXPECT_EQ(osc->Canvas()->Pixels(0, 0), vcl::clRed);
    EXPECT_EQ(osc->Canvas()->Pixels(S().OscSampleImage->Width() / 2, S().OscSampleImage->Height() / 2), vcl::clRed)
        << "the threshold line, red from the defaults";
    PickedColour = vcl::clBlue;
    Button("TxMarkColorButton")->Click();
    vcl::TBitmap* spec = S().SpectrSampleImage->Picture()->Bitmap();
    const int h = S().SpectrSampleImage->Height();
    // The two marks are probed at different places: the TX mark at x = 90 near the bottom, the RX
    // mark at x = 103 at half height. No RX colour was picked, so its red is the default.
    EXPECT_EQ(spec->Canvas()->Pixels(90, h - 3), vcl::clBlue);
    EXPECT_EQ(spec->Canvas()->Pixels(103, h / 2), vcl::clRed) << "the RX mark";
}

// Save writes the file, and a new start reads back every saved value.
TEST_F(SetupTest, SaveAndRestartGiveTheValuesBack)
{
    Open();
    S().SetLeft(123);
    S().SetTop(45);
    S().SwedishCharsetButton->SetChecked(true);
    S().PutTimeBox->SetChecked(true);
    S().ContestModeBox->SetChecked(true);
    S().LogSpecBox->SetChecked(false);
    S().WheelSpeedUpDown->SetPosition(-3);
    S().InSamplingRateEdit->SetText("11030,5");
    S().ReUseSpeedLimitBox->SetChecked(true);
    PickedFontSize = 16;
    S().RxFontButton->Click();
    PickedColour = vcl::clPurple;
    Button("OscColorButton")->Click();
    // The limits are set in the spin controls of the main window and also applied to the channel,
    // so both hold 60 and 200 when Save runs.
    RxForm->LowSpeedUpDown->SetPosition(60);
    RxForm->HighSpeedUpDown->SetPosition(200);
    ApplySpeedLimits(MainChannel, 60, 200);
    // The position is read back from the form instead of assuming 123 and 45, so the test compares
    // with what the form really holds at the time of saving.
    const int left = S().Left(), top = S().Top();
    S().SetupSaveClick(&S());
    EXPECT_TRUE(Boxes.empty());
    const std::string saved = ReadFile(Work() + "NUVEX.INI");
    const std::string screen =
        "[SetupScreen]\r\nLeft=" + std::to_string(left) + "\r\nTop=" + std::to_string(top) + "\r\n";
    EXPECT_NE(saved.find(screen), std::string::npos) << saved;

    // Stands for a restart: the forms are destroyed and the program state is reset, so the values
    // checked below can come only from the settings file.
    vcl::Application->DestroyForms();
    ResetProgramState();
    StartWindow();
    EXPECT_EQ(Params.Charset, 3);
    EXPECT_EQ(Params.PutTimeMarks, 1);
    EXPECT_EQ(Params.ContestMode, 1);
    EXPECT_EQ(Params.LogarithmicSpectrum, 0);
    EXPECT_EQ(Params.WheelSpeed, -3);
    EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11030.5);
    EXPECT_EQ(Params.ReUseSpeedLimits, 1);
    EXPECT_EQ(Params.SignalColor, vcl::clPurple);
    EXPECT_EQ(Params.LowerSpeed, 60);
    EXPECT_EQ(Params.HigherSpeed, 200);
    EXPECT_EQ(RxForm->RxMemo->Font()->Size(), 16);
    // The dialog belongs to the new start, so it is opened again before its position can be
    // compared with the saved one.
    Item("Setup11")->Click();
    EXPECT_EQ(S().Left(), left);
    EXPECT_EQ(S().Top(), top);
}

// Saving never damages what is there.
TEST_F(SetupTest, SaveKeepsWhatItCannotOwn)
{
    Open();
    const std::string path = Work() + "NUVEX.INI";
    const std::string target = Work() + "real.ini";
    WriteFile(target, "[Other]\r\nKeep=1\r\n");
    // The path must be free, or creating the link fails. Removing a file that is not there is no
    // error.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    S().SetupSaveClick(&S());
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << "a link stays a link";
    // A search from the end limited to position 0 tests for a prefix: the foreign section must
    // still open the file unchanged, with "[Nuvex]" somewhere after it.
    EXPECT_EQ(ReadFile(target).rfind("[Other]\r\nKeep=1\r\n", 0), 0u);
    EXPECT_NE(ReadFile(target).find("[Nuvex]"), std::string::npos);

    // Something in the file's place that cannot be read is reported, not replaced.
    std::filesystem::remove(path);
    // The link was removed first, because mkfifo fails on an existing name. A plain blocking open
    // of a FIFO for reading waits for a writer, so a Save that did that would hang here and not
    // report anything.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Emptied so that the single box counted below comes from this Save.
    Boxes.clear();
    S().SetupSaveClick(&S());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Unable to write to ./NUVEX.INI");
    // The type is checked to show that Save put no regular file in its place.
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
}

// The dialog stays on top while it is open: whatever window opens while it is up comes up above it
// with the keyboard focus, from "Go" on the Tuning page, from its own buttons, from its Apply, and
// from the main window while the operator works there.
TEST_F(SetupTest, WindowsOpenedWhileTheDialogIsUpComeAboveItFocused)
{
    auto rig = std::make_shared<omnirigtest::FakeRigState>();
    // The fake rig refuses to open and is installed before the main window starts. The rigs object
    // has to live until the end of the test.
    rig->OpenError = "IO error";
    omnirigtest::FakeRigs rigs(rig);
    Open();
    S().ShowOmniSetupButton1->Click();
    EXPECT_TRUE(PumpUntil([] { return vcltest::ActiveWindowTitle() == "Rig Settings"; }, 5000))
        << vcltest::ActiveWindowTitle();
    EXPECT_TRUE(vcltest::WindowAbove("Rig Settings", SetupForm));
    // The rig window is not modal, so it is hidden here by hand; otherwise it would still be up
    // during the cases below.
    OmniWork.RigServer()->SetDialogVisible(false);

    // Real dialogs and boxes, each looked at from inside its own loop and closed.
    vcl::SetColorDialogSink({});
    vcl::SetFontDialogSink({});
    vcl::SetMessageBoxSink({});
    struct Case {
        const char* Name;
        std::function<void()> Open;
    };
    const Case cases[] = {
        {"font", [this] { S().RxFontButton->Click(); }},
        {"colour", [this] { S().RxBackButton->Click(); }},
        {"charset file", [this] { S().UserCharsButton->Click(); }},
        {"box of Apply",
         [this] {
             // A missing table makes Apply show its error box, which is the window examined in
             // this case.
             S().UserCharsetButton->SetChecked(true);
             S().UserCharsetEdit->SetText(Work() + "missing.nvx");
             S().SetupApply->Click();
         }},
        {"file dialog of the main window",
         [this] {
             // The focus goes to the main window first, so the file dialog is opened from there
             // while the setup dialog is still up.
             vcltest::FocusControl(RxForm->NullButton);
             Item("SaveBuffer1")->Click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string modal, active;
        bool above = false;
        // The call that opens a dialog returns only when the dialog is closed, so the checking has
        // to run from a timer inside the dialog's own loop.
        vcl::TTimer look(nullptr);
        look.SetInterval(50);
        look.OnTimer = [&](vcl::TObject*) {
            // The first ticks may come before the dialog is up; the timer then simply tries again
            // 50 ms later.
            if (vcltest::ModalWindowTitle().empty())
                return;
            // Stopped before pumping, because PumpUntil handles timer events too and would enter
            // this handler a second time.
            look.SetEnabled(false);
            // The window manager may take a moment to hand the new window the focus.
            PumpUntil([] { return vcltest::ActiveWindowTitle() == vcltest::ModalWindowTitle(); }, 3000);
            modal = vcltest::ModalWindowTitle();
            active = vcltest::ActiveWindowTitle();
            above = vcltest::WindowAbove(modal, SetupForm);
            // Closing comes last: the titles and the stacking order can be read only while the
            // window exists. It also lets c.Open() return.
            vcltest::CloseModalWindow();
        };
        look.SetEnabled(true);
        c.Open();
        ASSERT_FALSE(modal.empty()) << "no dialog came up";
        EXPECT_EQ(active, modal);
        EXPECT_TRUE(above) << modal;
        // The focus goes back to the setup dialog, so the next case starts from there whatever
        // window had it before.
        vcltest::FocusControl(S().SetupOK);
    }
}

// Every control of every page lies wholly inside its page, and none covers another (a label's box
// is wider than its text, which keeps clear of the others).
TEST_F(SetupTest, ControlsOfEachPageFitItAndDoNotOverlap)
{
    Open();
    for (int page = 0; page < S().PageControl1->PageCount(); ++page) {
        S().PageControl1->SetActivePageIndex(page);
        // The condition is never true, so this just handles events for 20 ms and lets the newly
        // shown page settle before it is measured.
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
        vcl::TTabSheet* sheet = S().PageControl1->Pages(page);
        SCOPED_TRACE(sheet->Caption());
        std::vector<vcl::TControl*> controls;
        for (std::size_t i = 0; i < sheet->ControlCount(); ++i)
            if (!dynamic_cast<vcl::TLabel*>(sheet->Controls(i)))
                controls.push_back(sheet->Controls(i));
        for (std::size_t i = 0; i < controls.size(); ++i) {
            vcl::TControl* a = controls[i];
            // Touching the border is allowed: a control at 10 with width 20 fits a page 30 wide,
            // since 10 + 20 <= 30.
            EXPECT_TRUE(a->Left() >= 0 && a->Top() >= 0 && a->Left() + a->Width() <= sheet->ClientWidth() &&
                        a->Top() + a->Height() <= sheet->ClientHeight())
                << a->Name() << " at " << a->Left() << "," << a->Top() << " " << a->Width() << "x" << a->Height()
                << " in " << sheet->ClientWidth() << "x" << sheet->ClientHeight();
            // Starting at i + 1 checks each pair once and never a control against itself.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                vcl::TControl* b = controls[j];
                // Two boxes are apart when one ends at or before the start of the other in at
                // least one direction. Shared edges count as apart: one from 0 to 10 and another
                // starting at 10 do not overlap.
                const bool apart = a->Left() + a->Width() <= b->Left() || b->Left() + b->Width() <= a->Left() ||
                                   a->Top() + a->Height() <= b->Top() || b->Top() + b->Height() <= a->Top();
                EXPECT_TRUE(apart) << a->Name() << " and " << b->Name();
            }
        }
    }
}

TEST_F(SetupTest, ScreenshotOfEachPage)
{
    Open();
    for (int page = 0; page < S().PageControl1->PageCount(); ++page) {
        S().PageControl1->SetActivePageIndex(page);
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
        // Numbered from 1, while the page index starts at 0. The directory macro is a string
        // literal joined to the text after it, so the name starts with a slash.
        const std::string name = NUVEX_APP_BINARY_DIR "/nuvex-setup-page" + std::to_string(page + 1) + ".png";
        // Checks that the picture could be made; its contents are not compared with anything.
        EXPECT_TRUE(vcl::GrabToPng(&S(), name)) << name;
    }
}

} // namespace
} // namespace nuvex::testing
