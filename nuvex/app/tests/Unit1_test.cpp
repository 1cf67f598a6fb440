// The main window's start-up, close and about box, on the offscreen platform.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "nuvex/app/Display.h"
#include "nuvex/app/SoundIn.h"
#include "nuvex/app/Unit3.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "platform/vcl/Screenshot.h"
#include "platform/vcl/tests/support/Input.h"

namespace nuvex::testing {
namespace {

// Runs the main window through start-up, settings, layout, capture options, live display and
// closing, and reads the results from its controls and from the program's global state. The
// settings file, command line and fake input must be in place before or with StartWindow, because
// the start-up takes them up. A test that starts the window more than once destroys the forms and
// then resets the global state in between, so no case sees the values of the one before. PumpUntil
// lets timers and input run; with a condition that stays false it is a plain timed wait.
class MainWindowTest : public AppTest {};

// Timer2 carries the start-up, and its handler is called by hand here so that the test decides
// when a tick comes. A tick while MainFormPending is set must leave StartupPending at 1; the first
// tick after the count drops does the work, stops Timer2 and leaves Timer1 running.
TEST_F(MainWindowTest, StartupWaitsUntilTheWindowExists)
{
    CreateWindow();
    RxForm->Show();
    RxForm->FormActivate(RxForm);
    ASSERT_TRUE(RxForm->Timer2->Enabled());
    RxForm->Timer2Timer(RxForm); // main function not yet past the window's creation
    EXPECT_EQ(StartupPending, 1);
    --MainFormPending;
    RxForm->Timer2Timer(RxForm);
    EXPECT_EQ(StartupPending, 0);
    EXPECT_FALSE(RxForm->Timer2->Enabled());
    EXPECT_TRUE(RxForm->Timer1->Enabled());
}

TEST_F(MainWindowTest, ASecondActivationStartsNothing)
{
    StartWindow();
    // The emptied name serves as a marker: a second run of the start-up would fill it in again.
    Params.SettingsFile.clear();
    RxForm->FormActivate(RxForm);
    EXPECT_FALSE(RxForm->Timer2->Enabled());
    // The tick is forced although Timer2 is off, so the start-up itself must also refuse to run
    // again.
    RxForm->Timer2Timer(RxForm);
    EXPECT_TRUE(Params.SettingsFile.empty()) << "the start-up ran twice";
}

TEST_F(MainWindowTest, StartupAppliesTheSettingsFile)
{
    struct Case {
        const char* ini;
        vcl::TFormStyle style;
        const char* onTopPanel;
        const char* burstCaption;
        const char* burstPanel;
        const char* burstItem; // checked in the burst filter menu; none for a speed without an item
    };
    // The captions fit 35000 divided by the threshold, with the fraction dropped: 175 gives 200,
    // 350 gives 100 and 180 gives 194 (194.4). The third case also shows that section and key
    // names ignore case and that a non-zero OnTop, here 7, counts as on.
    const Case cases[] = {
        {"", vcl::fsNormal, "", "Burst Filter (200 LPM)", "BF: 200", "N200CPM1"},
        {"[Nuvex]\r\nOnTop=1\r\nCwFilterTreshold=175\r\n", vcl::fsStayOnTop, "On Top", "Burst Filter (200 LPM)",
         "BF: 200", "N200CPM1"},
        {"[nuvex]\r\nontop=7\r\nCwFilterTreshold=350\r\n", vcl::fsStayOnTop, "On Top", "Burst Filter (100 LPM)",
         "BF: 100", "N100CPM1"},
        // An integrator length of 0 would divide by zero: the default is kept.
        {"[Nuvex]\r\nCwFilterTreshold=0\r\n", vcl::fsNormal, "", "Burst Filter (200 LPM)", "BF: 200", "N200CPM1"},
        {"[Nuvex]\r\nCwFilterTreshold=180\r\n", vcl::fsNormal, "", "Burst Filter (194 LPM)", "BF: 194", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteFile(Work() + "NUVEX.INI", c.ini);
        StartWindow();
        EXPECT_EQ(RxForm->FormStyle(), c.style);
        EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(8)->Text(), c.onTopPanel);
        EXPECT_EQ(RxForm->CwFilterMenu->Caption(), c.burstCaption);
        EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(1)->Text(), c.burstPanel);
        for (int i = 0; i < RxForm->CwFilterMenu->Count(); ++i) {
            vcl::TMenuItem* item = RxForm->CwFilterMenu->Items(i);
            // A null burstItem makes the expected value false before the names are compared, so at
            // 194 LPM no menu item may be checked.
            EXPECT_EQ(item->Checked(), c.burstItem && item->Name() == c.burstItem) << item->Name();
        }
        EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(0)->Text(), "MF: 140 Hz");
        // The window goes before the globals are reset; the next case then starts with a fresh
        // form and default parameters.
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

// The oscilloscope takes what the window grows or shrinks by; the window does not become smaller
// than its tool bar and fixed parts, whatever size the settings ask for.
TEST_F(MainWindowTest, LayoutGrowsAndShrinksAndKeepsEveryControl)
{
    struct Case {
        const char* ini;
        int width, height; // asked for after the start
    };
    const Case cases[] = {
        {"", 579, 370},
        {"", 900, 700},
        {"", 200, 150},
        {"[Window]\r\nWidth=100\r\nHeight=100\r\nRxHeight=300\r\n", 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        WriteFile(Work() + "NUVEX.INI", c.ini);
        StartWindow();
        // Read after the start, because the last case sets its own RxHeight; the resize must leave
        // both heights as they are.
        const int fft = RxForm->FFTBox->Height(), memo = RxForm->RxMemo->Height();
        RxForm->SetBounds(RxForm->Left(), RxForm->Top(), c.width, c.height);
        PumpUntil([] { return false; }, 100);
        // Only a lower bound: a request for 200 may end up wider because of the window's minimum,
        // while one for 900 must reach at least 579.
        EXPECT_GE(RxForm->Width(), std::min(c.width, 579));
        EXPECT_EQ(RxForm->FFTBox->Height(), fft);
        EXPECT_EQ(RxForm->RxMemo->Height(), memo);
        EXPECT_EQ(RxForm->FFTBox->Width(), RxForm->ClientWidth());
        EXPECT_GE(RxForm->PaintBox1->Height(), 30);
        EXPECT_LE(RxForm->RxMemo->Top() + RxForm->RxMemo->Height(), RxForm->StatusBar1->Top());
        EXPECT_EQ(RxForm->StatusBar1->Top() + RxForm->StatusBar1->Height(), RxForm->ClientHeight());
        for (std::size_t i = 0; i < RxForm->ToolPanel->ControlCount(); ++i) {
            vcl::TControl* tool = RxForm->ToolPanel->Controls(i);
            EXPECT_LE(tool->Left() + tool->Width(), RxForm->ToolPanel->Width()) << tool->Name();
        }
        // Below 370 the window may stay taller than asked, so the exact sum holds only for the
        // larger requests. There the oscilloscope gets what is left of the height after the frame,
        // the tool bar, the spectrum, the scale, the receive text and the status bar.
        if (c.height >= 370) {
            EXPECT_EQ(RxForm->PaintBox1->Height(),
                      c.height - (RxForm->Height() - RxForm->ClientHeight()) - RxForm->ToolPanel->Height() - fft -
                          RxForm->ScalePanel->Height() - memo - RxForm->StatusBar1->Height());
        }
        vcl::Application->DestroyForms();
        ResetProgramState();
    }
}

// Channel 0 must survive loading as 0, and the start must not report a failed initialisation.
// Other message boxes would not fail this test.
TEST_F(MainWindowTest, ExchangeChannelZeroIsNotInitialised)
{
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nExCanal=0\r\n");
    StartWindow();
    EXPECT_EQ(Params.ExCanal, 0);
    for (const auto& b : Boxes)
        EXPECT_NE(b.Text, "PELMOREX.DLL initialization error!");
}

TEST_F(MainWindowTest, CaptureOptionOpensTheCaptureAtStart)
{
    // The file name is an argument of its own and contains a space; the close test passes it
    // joined to the option, as "/Ccap.txt". Both forms must open the capture.
    StartWindow({"nuvex", "/C", "cap ture.txt"});
    EXPECT_EQ(Params.TextCaptureOpen, 1);
    EXPECT_TRUE(std::filesystem::exists(Work() + "cap ture.txt"));
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(6)->Text(), "CapT");
    EXPECT_FALSE(RxForm->OpenCaptureFile1->Enabled());
    // The start-up empties the pending name once it has used it.
    EXPECT_TRUE(StartupCaptureFile.empty());
}

TEST_F(MainWindowTest, NoCaptureOptionOpensNothing)
{
    StartWindow({"nuvex", "-f", "other.ini"});
    EXPECT_EQ(Params.TextCaptureOpen, 0);
    EXPECT_EQ(Params.SettingsFile, "other.ini");
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(6)->Text(), "");
}

// Closing and destroying both stop the input, so the stops must bear being run twice. An OpenCount
// of 1 shows that the second pass did not open the device again, and the empty Boxes that it
// reported no error.
TEST_F(MainWindowTest, CloseThenDestroyClosesTheInputOnce)
{
    auto mic = AddFakeInput(win::FakeTone(700.0, 8000.0));
    StartWindow({"nuvex", "/Ccap.txt"});
    ASSERT_TRUE(mic->IsOpen());
    ASSERT_NE(WaveInHandle, nullptr);
    RxForm->Close(); // the window's close box
    EXPECT_EQ(ShuttingDown.load(), 1);
    EXPECT_FALSE(mic->IsOpen());
    EXPECT_EQ(WaveInHandle, nullptr);
    EXPECT_EQ(Params.TextCaptureOpen, 0);
    EXPECT_FALSE(RxForm->Timer1->Enabled());
    vcl::Application->DestroyForms(); // the destroy sequence repeats the stops
    EXPECT_EQ(mic->OpenCount(), 1);
    EXPECT_FALSE(mic->IsOpen());
    EXPECT_EQ(FreeBuffers.load(), 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(MainWindowTest, AboutIsNotOpenedTwice)
{
    StartWindow();
    // Set by hand to stand for an open about box; the click must then return without creating
    // About.
    AboutOpen = 1;
    RxForm->About1Click(RxForm);
    EXPECT_EQ(About, nullptr);
    AboutOpen = 0;
    // Built directly on the stack and never shown, so its properties can be read without a modal
    // loop.
    TAbout box(nullptr);
    EXPECT_EQ(box.Caption(), "About Nuvex");
    EXPECT_EQ(box.BorderStyle(), vcl::bsDialog);
    EXPECT_EQ(box.Color(), vcl::clSilver);
    EXPECT_EQ(box.ClientWidth(), 342);
    EXPECT_EQ(box.ClientHeight(), 208);
    EXPECT_EQ(box.txt1->Caption(), "QZ7RT Nuvex  V2.26");
}

// A keyed 700 Hz tone with a weaker steady carrier at 1200 Hz and a little noise.
int16_t BandSample(uint64_t frame, unsigned)
{
    const double t = static_cast<double>(frame) / 11025.0;
    // Two stretches of 1500 frames on, then one off: about 272 ms of tone and 136 ms of pause at
    // 11025 Hz.
    const bool keyed = (frame / 1500) % 3 != 2;
    // The noise is computed from the frame number, so a given frame has the same value in every
    // run. It lies between -400 and 400; with both tones at their peaks the sum stays within 7900,
    // well inside 16 bits.
    uint32_t noise = static_cast<uint32_t>(frame * 2654435761u);
    noise ^= noise >> 13;
    const double v = (keyed ? 6000.0 : 0.0) * std::sin(2 * M_PI * 700.0 * t) +
                     1500.0 * std::sin(2 * M_PI * 1200.0 * t) + static_cast<double>(noise % 801) - 400.0;
    return static_cast<int16_t>(v);
}

TEST_F(MainWindowTest, ScreenshotWithLiveDisplays)
{
    AddFakeInput(win::FakeGenerator(BandSample));
    StartWindow();
    // The displays are held for a while after the start; the click must wait until the hold has
    // run down and some spectrum has been drawn.
    PumpUntil([] { return Params.DisplayHold.load() == 0; }, std::chrono::seconds(5));
    PumpUntil([] { return false; }, std::chrono::milliseconds(600));
    // The operator clicks the keyed signal: bin 130 is 700 Hz.
    const int x = SpectrumOriginX + (130 - 32) * Params.Zoom;
    // Bin 32 lies at the origin, so bin 130 is 98 bins to the right, times the zoom. A bin is
    // 11025 / 2048 = 5.38 Hz wide, which puts bin 130 at 699.8 Hz, shown as 700.
    RxForm->FFTBox->OnMouseDown(RxForm->FFTBox, vcl::mbLeft, vcl::ssLeft, x, 10);
    RxForm->FFTBox->OnMouseUp(RxForm->FFTBox, vcl::mbLeft, 0, x, 10);
    EXPECT_EQ(Params.RxBin, 130);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(2)->Text(), "700 Hz");
    PumpUntil([] { return false; }, std::chrono::milliseconds(2000));
    EXPECT_TRUE(vcl::GrabToPng(RxForm, NUVEX_APP_BINARY_DIR "/nuvex-main-window.png"));
}

// Every button of the tool bar shows its whole caption, up or down, at the window's first size.
TEST_F(MainWindowTest, ToolButtonsShowTheirWholeCaptions)
{
    StartWindow();
    for (std::size_t i = 0; i < RxForm->ToolPanel->ControlCount(); ++i) {
        // The cast yields null for controls of the panel that are not speed buttons, and those are
        // skipped.
        if (auto* b = dynamic_cast<vcl::TSpeedButton*>(RxForm->ToolPanel->Controls(i))) {
            EXPECT_TRUE(vcltest::CaptionShowsWholly(b)) << b->Caption() << " in " << b->Width() << " px";
        }
    }
    EXPECT_EQ(RxForm->Width(), 579);
    EXPECT_LE(RxForm->Constraints()->MinWidth(), 571) << "the window may still be as narrow as before";
    EXPECT_TRUE(vcl::GrabToPng(RxForm->ToolPanel, NUVEX_APP_BINARY_DIR "/nuvex-tool-bar.png"));
}

// At the window's first size, with the input running and its panels filled, every notice of the
// last panel reads whole; with no input at all the missing-input notice does too.
TEST_F(MainWindowTest, NoticesReadWholeAtTheFirstWindowSize)
{
    const std::string missing = "No sound input: trying again every 3 s";
    StartWindow();
    ASSERT_EQ(RxForm->Width(), 579);
    vcl::TStatusBar* bar = RxForm->StatusBar1;
    ASSERT_EQ(bar->Panels()->Items(NoticePanel)->Text(), missing);
    // Text is what was set and ShownText what the panel shows; they agree only if nothing is cut
    // off.
    EXPECT_EQ(bar->ShownText(NoticePanel), missing);
    vcl::Application->DestroyForms();
    ResetProgramState();

    AddFakeInput(win::FakeGenerator(BandSample));
    StartWindow();
    // The old pointer belonged to the destroyed window, so it must be fetched again before the
    // wait below uses it.
    bar = RxForm->StatusBar1;
    ASSERT_TRUE(PumpUntil([&] { return !bar->Panels()->Items(9)->Text().empty(); }, std::chrono::seconds(5)));
    for (const char* notice : {"No sound input: trying again every 3 s", "Decoding stopped: the decoder was busy",
                               "No automation: in use", "File cut short: decoded to its end"}) {
        bar->Panels()->Items(NoticePanel)->SetText(notice);
        EXPECT_EQ(bar->ShownText(NoticePanel), notice);
        // The panels before the notice must read whole too: a notice may not gain its room at
        // their cost.
        for (int i = 0; i < NoticePanel; ++i)
            EXPECT_EQ(bar->ShownText(i), bar->Panels()->Items(i)->Text()) << "panel " << i << " with " << notice;
    }
    EXPECT_TRUE(vcl::GrabToPng(bar, NUVEX_APP_BINARY_DIR "/nuvex-status-notice.png"));
}

// A window started with "Always on top" saved shows the tool buttons' hints as any other does.
TEST_F(MainWindowTest, HintsShowInAWindowStartedOnTop)
{
    WriteFile(Work() + "NUVEX.INI", "[Nuvex]\r\nOnTop=1\r\n");
    StartWindow();
    // Without this the hint checks could pass on an ordinary window and prove nothing about one on
    // top.
    ASSERT_EQ(RxForm->FormStyle(), vcl::fsStayOnTop);
    EXPECT_EQ(vcltest::HintShownOver(RxForm->ReplayButton, 10, 10), "Replay last 10 seconds");
    EXPECT_EQ(vcltest::HintShownOver(RxForm->GoToMaxButton, 10, 10), RxForm->GoToMaxButton->Hint());
}

// UI-thread time of one live block with the display on (spectrum drawn after the block).
TEST_F(MainWindowTest, BlockTimeWithDisplay)
{
    // No fake input is added, so the blocks fed below are the ones being timed.
    StartWindow();
    Params.DisplayHold = 0;
    std::array<int16_t, FftLength> block{};
    // Runs on across blocks, so the tones continue without a jump at block edges.
    uint64_t frame = 0;
    constexpr int Blocks = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < Blocks; ++b) {
        for (auto& s : block)
            s = BandSample(frame++, 0);
        ASSERT_TRUE(Block.ProcessInputBlock(block, false));
        RxForm->Timer1Timer(RxForm);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("UI-thread time per block with display: %.3f ms (block = 185.8 ms of audio)\n", ms / Blocks);
    RecordProperty("ms_per_block", std::to_string(ms / Blocks));
    // A block of 2048 samples lasts 185.8 ms, so a higher average would mean the window falls
    // behind live input. The time also includes making the samples.
    EXPECT_LT(ms / Blocks, 185.0);
}

} // namespace
} // namespace nuvex::testing
