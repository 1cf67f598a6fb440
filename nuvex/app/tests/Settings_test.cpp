// The settings file against a byte fixture of a complete file, and what bad values load as.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "nuvex/app/Settings.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Profile.h"

namespace nuvex::testing {
namespace {

// Loads settings through the same function as the program, but with the steps under the test's
// control. The file is written to the work folder and read as ./NUVEX.INI, so the work folder has
// to be the current one.
class SettingsTest : public AppTest {
protected:
    // The window as the start-up has it just before the settings are loaded.
    void LoadFrom(const std::string& ini)
    {
        WriteFile(Work() + "NUVEX.INI", ini);
        // The window must exist before LoadSettings, which writes into its buttons, up-downs,
        // fonts and bounds. Each call makes a new window, so a test that loads several files
        // destroys the forms and resets the state in between.
        CreateWindow();
        Params.SettingsFile = "./NUVEX.INI";
        LoadSettings(*RxForm);
    }
};

const std::string Fixture = NUVEX_APP_TEST_DATA "/NUVEX.INI";

// Loading is checked field by field against the fixture, then everything is saved under another
// name and compared as bytes. The second half also covers key order, number formats and line ends,
// which the single checks cannot see.
TEST_F(SettingsTest, CompleteFileLoadsAndSavesByteForByte)
{
    LoadFrom(ReadFile(Fixture));
    auto& f = *RxForm;
    EXPECT_FALSE(f.AutoTresholdButton->Down());
    EXPECT_TRUE(f.AutoGoToMaxButton->Down());
    EXPECT_FALSE(f.AfcButton->Down());
    EXPECT_TRUE(f.SpeedLockButton->Down());
    EXPECT_EQ(Params.OnTop, 1);
    EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11024.5);
    EXPECT_EQ(f.AfcUpDown->Position(), 35);
    EXPECT_EQ(f.AfcLimitUpDown->Position(), 450);
    EXPECT_EQ(Params.RxBin, 200);
    EXPECT_EQ(Params.AfcBaseBin, 200);
    // The oscillator step is 16 for each bin: 200 * 16 = 3200. It has to follow RxBin whenever
    // that is loaded.
    EXPECT_EQ(Params.NcoStep, 3200);
    EXPECT_EQ(Params.TxBin, 186);
    EXPECT_EQ(Globals.ScanStartBin, 40);
    EXPECT_EQ(Params.SpectrumCentreBin, 279);
    EXPECT_EQ(Params.Zoom, 4);
    EXPECT_NEAR(Params.Threshold, 0.0028, 1e-12);
    EXPECT_NEAR(Params.MinAutoThreshold, 0.0015, 1e-12);
    EXPECT_NEAR(Params.SquelchThreshold, 0.0075, 1e-12);
    EXPECT_EQ(Globals.CwFilterTreshold, 350);
    EXPECT_EQ(Globals.FilterWidth, 280);
    EXPECT_EQ(Params.SoundFilter, 9998);
    EXPECT_EQ(Params.Charset, 3);
    // The space in front belongs to the file name and must survive both the load and the save.
    EXPECT_EQ(Params.UserCharsetFile, " my table.txt");
    EXPECT_EQ(Params.ExportIniFile, "log/export.ini");
    EXPECT_EQ(Params.ExportIniSection, "Contest QSO");
    EXPECT_EQ(Params.UseUTC, 0);
    EXPECT_EQ(Params.ExCanal, 3);
    EXPECT_EQ(Params.SoundCardNumber, 2);
    EXPECT_EQ(Params.InputCardChannel, 2);
    EXPECT_EQ(Params.OutputCardChannel, 1);
    EXPECT_EQ(Params.OutSoundCardNumber, 4);
    EXPECT_EQ(Params.TuneRig, 2);
    EXPECT_EQ(Params.RigNumber, 2);
    EXPECT_EQ(Params.WheelSpeed, -7);
    EXPECT_EQ(Params.LowerSpeed, 80);
    EXPECT_EQ(Params.HigherSpeed, 160);
    EXPECT_EQ(Params.EnableManualLimit, 1);
    EXPECT_EQ(f.Left(), 40);
    EXPECT_EQ(f.Width(), 640);
    EXPECT_EQ(f.FFTBox->Height(), 120);
    EXPECT_EQ(Params.FFTBackground, 0);
    EXPECT_EQ(Params.ThresholdColor, 8388608);
    EXPECT_EQ(f.RxMemo->Font()->Name(), "Courier New");
    EXPECT_EQ(f.RxMemo->Font()->Size(), 12);
    EXPECT_EQ(f.RxMemo->Font()->Style(), 3u);
    EXPECT_EQ(f.RxMemo->Color(), 16777184);
    // The panel shows the manual threshold with three decimals, 0.0028 as 0.003, because the
    // automatic threshold is off in this file. With it on, the panel reads "Auto".
    EXPECT_EQ(f.StatusBar1->Panels()->Items(3)->Text(), "0.003");

    // The timing estimates are the decoder's, not the file's.
    Params.DotLen = Params.ShortPauseLen = 827;
    // Saving to a second name leaves the fixture as it is, so the two files can be compared.
    Params.SettingsFile = "./saved.ini";
    Params.DisplayHold = 22;
    SaveSettings(f);
    // The hold of 22 set just before the save must be gone when SaveSettings returns.
    EXPECT_EQ(Params.DisplayHold.load(), 0);
    EXPECT_EQ(ReadFile(Work() + "saved.ini"), ReadFile(Fixture));
}

// Saved by a text editor: the marks and line ends of its kind are read, and a Save writes the keys
// where they stand, in the one section.
TEST_F(SettingsTest, AFileSavedByATextEditorIsReadAndSavedInPlace)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF[Nuvex]\r\nTxFreq=1500\r\n"},
        {"CR line ends", "[Nuvex]\rTxFreq=1500\r"},
        {"UTF-8 mark and LF line ends", "\xEF\xBB\xBF[Nuvex]\nTxFreq=1500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadFrom(c.text);
        // 1500 * 2048 / 11025 = 278.6, which rounds to bin 279. The save writes the frequency of
        // the bin and not the number that was read: 279 * 11025 / 2048 = 1501.9, hence 1502 below.
        EXPECT_EQ(Params.TxBin, 279) << "1500 Hz";
        EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(), "");
        SaveSettings(*RxForm);
        const std::string saved = ReadFile(Work() + "NUVEX.INI");
        // Equal first and last positions rule out a second [Nuvex] section. One would be added if
        // the byte order mark or the bare line ends kept the existing header from being
        // recognised.
        EXPECT_EQ(saved.find("[Nuvex]"), saved.rfind("[Nuvex]")) << "one main section";
        // The mark is kept when the file had one and is not added when it had none.
        EXPECT_EQ(saved.compare(0, 3, "\xEF\xBB\xBF") == 0, c.text.compare(0, 3, "\xEF\xBB\xBF") == 0);
        EXPECT_NE(saved.find("TxFreq=1502"), std::string::npos) << "bin 279 in Hz, where the key stood";
        EXPECT_EQ(saved.find("TxFreq="), saved.rfind("TxFreq="));
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

TEST_F(SettingsTest, AUtf16FileIsReportedAndLeftUnwritten)
{
    std::string text = "\xFF\xFE";
    // Writes every character as two bytes, low byte first, to go with the FF FE mark. The braces
    // build a string of exactly two characters, so the zero byte is included.
    for (char c : std::string("[Nuvex]\r\nTxFreq=1500\r\n"))
        text += std::string{c, '\0'};
    LoadFrom(text);
    EXPECT_EQ(Params.TxBin, 186) << "the defaults";
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(),
              "NUVEX.INI is UTF-16 text: not read, and Save leaves it alone");
    // Writing single-byte keys into two-byte text would ruin the file, so the save must fail and
    // leave each byte as it was.
    EXPECT_THROW(SaveSettings(*RxForm), vcl::EIniFileException);
    EXPECT_EQ(ReadFile(Work() + "NUVEX.INI"), text);
}

// A user table that cannot be read at start: English stands in, the status bar says so, and a
// Save keeps the operator's choice of the user table. Nothing in the file's place waits or is read whole.
TEST_F(SettingsTest, AUserTableThatCannotBeLoadedFallsBackToEnglishAndIsKeptForSave)
{
    const std::string fifo = Work() + "pipe.nvx", folder = Work() + "folder.nvx", big = Work() + "big.nvx";
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. A load
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    WriteFile(big, ".- X\n");
    // The file starts with a valid table line and is then stretched to 100 MB, so its size is the
    // only reason to refuse it.
    std::filesystem::resize_file(big, 100u << 20);
    WriteFile(Work() + "good.nvx", ".- X\n");
    const struct {
        const char* name;
        std::string file;
        bool loads;
    } cases[] = {
        {"missing", "missing.nvx", false},
        {"empty name", "", false},
        {"folder", folder, false},
        {"FIFO", fifo, false},
        {"100 MB", big, false},
        {"readable", "good.nvx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadFrom("[Nuvex]\r\nCharset=2\r\nUserCharsetFile=\"" + c.file + "\"\r\n");
        EXPECT_EQ(Params.Charset, c.loads ? 2 : 0);
        // Code 5 is dot dash: a leading 1 bit, then 0 for a dot and 1 for a dash, binary 101. The
        // English table has "a" there and the user table "X", which shows the table really in use.
        EXPECT_STREQ(Tables.CodeToText(5, Params.Charset), c.loads ? "X" : "a");
        EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(NoticePanel)->Text(),
                  c.loads ? "" : "User charset file not loaded: English in use");
        SaveSettings(*RxForm);
        const std::string saved = ReadFile(Work() + "NUVEX.INI");
        // Params.Charset is 0 after a failed load, yet the file must still say 2. The table in use
        // and the operator's choice are therefore separate, and saving the first would lose the
        // second.
        EXPECT_NE(saved.find("\r\nCharset=2\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("UserCharsetFile=\"" + c.file + "\"\r\n"), std::string::npos);
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults)
{
    // An empty file is written, so no key is found and each setting takes its default.
    LoadFrom("");
    EXPECT_TRUE(RxForm->AutoTresholdButton->Down());
    EXPECT_TRUE(RxForm->AfcButton->Down());
    EXPECT_EQ(RxForm->AfcUpDown->Position(), 50);
    EXPECT_EQ(RxForm->AfcLimitUpDown->Position(), 300);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(3)->Text(), "Auto");
    EXPECT_EQ(Params.RxBin, 186);
    EXPECT_EQ(Params.SpectrumCentreBin, 295);
    EXPECT_EQ(Params.SoundCardNumber, -1);
    EXPECT_EQ(RxForm->RxMemo->Font()->Size(), 10);
    EXPECT_EQ(RxForm->RxMemo->Font()->Charset(), 204);
}

TEST_F(SettingsTest, BadValuesLoadAsTheirDefaultsOrTheNearestAllowed)
{
    struct Case {
        const char* ini;
        // The check runs after the case has been loaded, and reads the program's global state and
        // the window made for that case.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"[Nuvex]\r\nTxFreq=100\r\n",
         [] {
             // 100 Hz is bin 18.6, below the usable bins. The default is taken, not the nearest
             // usable bin, and the scan window start must belong to that same default.
             EXPECT_EQ(Params.TxBin, 186);
             EXPECT_EQ(Globals.ScanStartBin, 40);
         }},
        {"[Nuvex]\r\nTxFreq=2400\r\n",
         [] {
             // 2400 * 2048 / 11025 = 445.8, bin 446, is accepted. The scan window cannot follow it
             // as far and starts at 248.
             EXPECT_EQ(Params.TxBin, 446);
             EXPECT_EQ(Globals.ScanStartBin, 248);
         }},
        {"[Nuvex]\r\nFFTCenterFreq=-100\r\n", [] { EXPECT_EQ(Params.SpectrumCentreBin, 295); }},
        {"[Nuvex]\r\nSoundCardNumber=-1\r\n", [] { EXPECT_EQ(Params.SoundCardNumber, -1); }},
        {"[Nuvex]\r\nSoundCardNumber=12\r\nOutSoundCardNumber=12\r\n",
         [] {
             // The two card numbers have different limits: 12 is accepted for input, while for
             // output it falls back to -1.
             EXPECT_EQ(Params.SoundCardNumber, 12);
             EXPECT_EQ(Params.OutSoundCardNumber, -1);
         }},
        {"[Nuvex]\r\nInputCardChannel=3\r\nOutputCardChannel=-1\r\n",
         [] {
             EXPECT_EQ(Params.InputCardChannel, 0);
             EXPECT_EQ(Params.OutputCardChannel, 0);
         }},
        {"[Nuvex]\r\nZoom=7\r\n",
         [] {
             // The menu tick has to agree with the zoom in use, so a refused value also moves the
             // tick to the default item.
             EXPECT_EQ(Params.Zoom, 1);
             EXPECT_TRUE(dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent("Zoom1"))->Checked());
         }},
        {"[Nuvex]\r\nCharset=2\r\nUserCharsetFile=\r\n", [] { EXPECT_EQ(Params.Charset, 0); }},
        {"[Nuvex]\r\nCharset=2\r\nUserCharsetFile=absent.txt\r\n", [] { EXPECT_EQ(Params.Charset, 0); }},
        {"[Nuvex]\r\nCharset=9\r\n", [] { EXPECT_EQ(Params.Charset, 0); }},
        {"[Nuvex]\r\nSamplingFreq=11025,5\r\n", [] { EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11025.5); }},
        {"[Nuvex]\r\nSamplingFreq= 11025.0 Hz\r\n", [] { EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11025.0); }},
        {"[Nuvex]\r\nSamplingFreq=0\r\n", [] { EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11025.0); }},
        {"[Nuvex]\r\nSamplingFreq=abc\r\n", [] { EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11025.0); }},
        {"[Nuvex]\r\nSamplingFreq=1e999\r\n", [] { EXPECT_DOUBLE_EQ(Params.SamplingFreq, 11025.0); }},
        {"[Nuvex]\r\nRxBin=5000\r\n",
         [] {
             // The step is worked out from the bin after it was checked: 186 * 16 = 2976. Taking
             // it from the raw 5000 would tune the receiver away from the bin shown.
             EXPECT_EQ(Params.RxBin, 186);
             EXPECT_EQ(Params.NcoStep, 2976);
         }},
        {"[Nuvex]\r\nRxBin=250xyz\r\n", [] { EXPECT_EQ(Params.RxBin, 250); }},
        {"[Nuvex]\r\nCwFilterTreshold=-3\r\n", [] { EXPECT_EQ(Globals.CwFilterTreshold, 175); }},
        {"[Nuvex]\r\nThreshold=-5\r\n", [] { EXPECT_DOUBLE_EQ(Params.Threshold, 0.1); }},
        {"[Nuvex]\r\nWheelSpeed=11\r\n", [] { EXPECT_EQ(Params.WheelSpeed, 2); }},
        // Up-down values outside the range are taken to its nearer end.
        {"[Nuvex]\r\nLowerSpeed=0\r\nHigherSpeed=99999\r\n",
         [] {
             EXPECT_EQ(Params.LowerSpeed, 5);
             EXPECT_EQ(Params.HigherSpeed, 3000);
         }},
        {"[Nuvex]\r\nAFC=\r\nAFC_Limit=99999999999\r\n",
         [] {
             EXPECT_TRUE(RxForm->AfcButton->Down());
             EXPECT_EQ(RxForm->AfcLimitUpDown->Position(), 3000);
         }},
        {"[Nuvex]\r\nAFC_Limit=4000\r\nAFC_Deviation=0\r\n",
         [] {
             EXPECT_EQ(RxForm->AfcLimitUpDown->Position(), 3000);
             EXPECT_EQ(RxForm->AfcUpDown->Position(), 5);
         }},
        {"[Nuvex]\r\nAFC_Limit=abc\r\nAFC_Deviation=\r\n",
         [] {
             // Text without a number, or an empty value, gives the default of 300 or 50. Only real
             // numbers are taken to the nearer end, as the 0 above that became 5.
             EXPECT_EQ(RxForm->AfcLimitUpDown->Position(), 300);
             EXPECT_EQ(RxForm->AfcUpDown->Position(), 50);
         }},
        {"[Nuvex]\r\nZoom=5\r\n",
         [] {
             EXPECT_EQ(Params.Zoom, 5);
             auto* item = dynamic_cast<vcl::TMenuItem*>(RxForm->FindComponent("Zoom5"));
             EXPECT_TRUE(item->Checked());
         }},
        {"[Window]\r\nHeight=-1\r\nWidth=3\r\nFFTHeight=90000\r\n",
         [] {
             // Window sizes out of range are replaced by the form's own size, not by the nearest
             // allowed one.
             EXPECT_EQ(RxForm->Height(), 370);
             EXPECT_EQ(RxForm->Width(), 579);
             EXPECT_EQ(RxForm->FFTBox->Height(), 104);
         }},
        {"[RxFont]\r\nHeight=-16\r\nSize=10\r\n", [] { EXPECT_EQ(RxForm->RxMemo->Font()->Size(), 10); }},
        {"[RxFont]\r\nCharset=300\r\nStyle=99\r\n",
         [] {
             EXPECT_EQ(RxForm->RxMemo->Font()->Charset(), 204);
             EXPECT_EQ(RxForm->RxMemo->Font()->Style(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        LoadFrom(c.ini);
        c.check();
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

TEST_F(SettingsTest, LoadedPositionKeepsTheTitleBarOnAScreen)
{
    // A window is made only to learn the work area of the first screen, which the expected
    // positions depend on. It is removed again before the cases start.
    CreateWindow();
    const vcl::TRect screen = vcl::Screen->MonitorWorkareaRect(0);
    vcl::Application->DestroyForms();
    ResetProgramState();
    struct Case {
        const char* ini;
        int left, top;
    };
    // At least 200 pixels of the width and 30 of the height stay on the screen. Left=-300 leaves
    // 579 - 300 = 279 pixels in view and is kept; -3000 is moved to 200 - 579 = -379. The top is
    // never above 0, or the title bar could not be reached.
    const Case cases[] = {
        {"[Window]\r\nLeft=100\r\nTop=50\r\n", 100, 50},
        {"[Window]\r\nLeft=-300\r\nTop=0\r\n", -300, 0},
        {"[Window]\r\nLeft=-3000\r\nTop=-2000\r\n", 200 - 579, 0},
        {"[Window]\r\nLeft=5000\r\nTop=4000\r\n", screen.Right - 200, screen.Bottom - 30},
        {"[Window]\r\nTop=-40\r\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        LoadFrom(c.ini);
        EXPECT_EQ(RxForm->Left(), c.left);
        EXPECT_EQ(RxForm->Top(), c.top);
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

TEST_F(SettingsTest, FailedSaveLeavesTheOldFileWhole)
{
    const std::string old = "[Nuvex]\r\nOnTop=0\r\n[SetupScreen]\r\nLeft=5\r\n";
    LoadFrom(old);
    // A value with a line break cannot be stored as one line of the file, so the save fails. The
    // old content must then still be there in full, without any of the other new values.
    Params.ExportIniFile = "bad\r\nname";
    // EXPECT_THROW would check only the type. The catch also compares the message, which has to
    // name the file.
    try {
        SaveSettings(*RxForm);
        ADD_FAILURE() << "no error";
    } catch (const vcl::EIniFileException& e) {
        EXPECT_STREQ(e.what(), "Unable to write to ./NUVEX.INI");
    }
    EXPECT_EQ(ReadFile(Work() + "NUVEX.INI"), old);

    Params.ExportIniFile = "loginput.ini";
    // The export name is valid again, so this failure can only come from the missing folder.
    Params.SettingsFile = Work() + "missing/NUVEX.INI";
    EXPECT_THROW(SaveSettings(*RxForm), vcl::EIniFileException);

    // A save in a run without the setup dialog keeps its section.
    Params.SettingsFile = "./NUVEX.INI";
    SaveSettings(*RxForm);
    // The default of "-1" would show up if the save had dropped the section or its key.
    EXPECT_EQ(win::GetPrivateProfileString("SetupScreen", "Left", "-1", "./NUVEX.INI"), "5");
}

} // namespace
} // namespace nuvex::testing
