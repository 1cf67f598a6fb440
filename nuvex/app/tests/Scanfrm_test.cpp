// The multi-channel window: its switch, grid rows, scan image and saved geometry, and the scanner
// decoding several signals through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "bench/DecodeHarness.h"
#include "nuvex/app/Display.h"
#include "nuvex/app/Scanfrm.h"
#include "nuvex/app/Settings.h"
#include "nuvex/app/tests/AppTestRig.h"
#include "nuvex/engine/tests/support/CwGenerator.h"
#include "platform/vcl/Screenshot.h"

namespace nuvex::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Colours.

struct HslCase {
    // Hue is counted in full turns, so 0.0 and 1.0 are the same red. Saturation and lightness run
    // from 0 to 1; the cases also give values outside these ranges.
    double H, S, L;
    RgbBytes Rgb;
};

TEST(HslToRgb, KnownColoursAndHueWrap)
{
    // The bytes are channel values times 255, rounded to nearest. For {0.7, 0.3, 0.35} the spread
    // is 0.7 * 0.3 = 0.21 around lightness 0.35, so blue is 0.455 (116) and green 0.245 (62). Hue
    // 0.7 lies a fifth of the way into the blue-to-magenta sector, so red is 0.245 + 0.042 = 0.287
    // (73).
    const HslCase cases[] = {
        {0.7, 0.3, 0.35, {73, 62, 116}},                                    // the image's background
        {-0.2, 0.99, 0.65, {219, 77, 254}},                                 // the image's full level
        {0.3, 0.0, 0.5, {128, 128, 128}},                                   // grey
        {0.0, 0.5, 0.5, {191, 64, 64}},     {1.0, 0.5, 0.5, {191, 64, 64}}, // hue 1.0 is hue 0
        {1.7, 0.3, 0.35, {73, 62, 116}},                                    // above 1 wraps
        {-1.25, 0.6, 0.7, {178, 133, 224}},                                 // below 0 wraps (0.75)
        {0.7, 1.5, 0.5, {51, 0, 255}},                                      // saturation clamped to 1
        {0.7, 0.5, -1.0, {0, 0, 0}},                                        // lightness clamped to 0
        {0.7, 0.5, 7.0, {255, 255, 255}},                                   // and to 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(HslToRgb(c.H, c.S, c.L), c.Rgb) << c.H << " " << c.S << " " << c.L;
}

// A hue too large for its fraction to mean anything, or one that is no number, counts as hue 0.
// Wrapping by repeated addition or subtraction of 1 would loop forever here, because the
// neighbours of 1e300 are much further than 1 apart.
TEST(HslToRgb, HuesThatNoStepsOfOneBringIntoRangeStillGiveAColour)
{
    // Steps of 1 never change 1e300 or NaN; the conversion must still end.
    EXPECT_EQ(HslToRgb(1e300, 0.5, 0.5), HslToRgb(0.0, 0.5, 0.5));
    EXPECT_EQ(HslToRgb(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5), HslToRgb(0.0, 0.5, 0.5));
    // NaN fails every ordered comparison, so a clamp made of plain "below 0" and "above 1" tests
    // would let it through. The expected result is that of saturation 0, a grey.
    EXPECT_EQ(HslToRgb(0.7, std::numeric_limits<double>::quiet_NaN(), 0.5), HslToRgb(0.7, 0.0, 0.5));
}

TEST(ScanImageLevel, FiftyDecibelsMappedToTheUnitRange)
{
    struct Case {
        double Envelope, Level;
    };
    // 1e-11 is 220 dB down, far below the 50 dB span, so it takes the floor. Zero and negative
    // envelopes have no logarithm and must reach the same floor instead of giving infinity or NaN.
    for (const Case c : {Case{1.0, 1.0}, Case{3.0, 1.0}, Case{1e-11, 0.0001}, Case{0.0, 0.0001}, Case{-1.0, 0.0001}})
        EXPECT_NEAR(ScanImageLevel(c.Envelope), c.Level, 1e-12) << c.Envelope;
    // The envelope is about 0.0562, and 1 - 25/50 = 0.5.
    EXPECT_NEAR(ScanImageLevel(std::pow(10.0, -25.0 / 20.0)), 0.5, 0.001) << "25 dB down is half way";
}

// ---------------------------------------------------------------------------------------------
// The window in the running program.

class ScanWindowTest : public AppTest {
protected:
    // The menu click in SwitchOn toggles the decoder, so the switch must start at 0 for that click
    // to turn it on. Transmit bin 186 is the position that the row numbers in these tests are
    // worked out from.
    void SetUp() override
    {
        AppTest::SetUp();
        Params.MultiChannelOn = 0;
        Params.TxBin = 186;
    }
    void TearDown() override
    {
        // The parameters belong to the whole program and not to the fixture, so the switch is put
        // back here before the base class finishes.
        Params.MultiChannelOn = 0;
        AppTest::TearDown();
    }
    // Starts the program's window with the given settings text and turns the scanner on through
    // the menu handler. The file has to be written first because the start reads it. A failed
    // ASSERT_NE leaves only this helper, not the test that called it.
    void SwitchOn(const std::string& ini = "")
    {
        WriteFile(Work() + "NUVEX.INI", ini);
        StartWindow();
        RxForm->MultiChannelDecoder1Click(RxForm);
        ASSERT_NE(ScanForm, nullptr);
        Pump();
    }
    // Lets pending layout and paints happen.
    static void Pump()
    {
        // The condition never becomes true, so the messages are pumped for the whole time limit.
        PumpUntil([] { return false; }, 50);
    }
    // Reads one pixel of a 24-bit bitmap, whose rows store blue, green, red. Pixel x = 2 takes
    // bytes 6 to 8, with red in byte 8. Another pixel format would make the offsets wrong, and x
    // and y must lie inside the bitmap.
    static RgbBytes PixelAt(vcl::TBitmap* b, int x, int y)
    {
        const uint8_t* row = b->ScanLine(y);
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
};

// The window is made at the first switch-on and after that only shown and hidden. Its own close
// button has to act like the menu item, so the parameter, the menu tick and the visibility are
// checked together.
TEST_F(ScanWindowTest, SwitchShowsAndHidesOneWindowAndCloseSwitchesOff)
{
    SwitchOn();
    TScanForm* first = ScanForm;
    EXPECT_EQ(Params.MultiChannelOn, 1);
    EXPECT_TRUE(RxForm->MultiChannelDecoder1->Checked());
    EXPECT_TRUE(ScanForm->Visible());
    EXPECT_EQ(ScanFormCreated, 1);
    EXPECT_EQ(ScanForm->Caption(), "Multi-Channel Decoder");
    EXPECT_EQ(ScanForm->ScanGrid->RowCount(), ScanGridRowCount);
    EXPECT_EQ(ScanForm->ScanGrid->ColCount(), 1);
    EXPECT_EQ(ScanForm->ScanGrid->FixedRows(), 0);
    EXPECT_TRUE(ScanForm->ScanGrid->Options() & vcl::goEditing) << "the operator may edit the rows";
    EXPECT_EQ(ScanForm->ScanGrid->ScrollBars(), vcl::ssNone);

    // The window's own close refuses, and switches the decoder off instead.
    ScanForm->Close();
    Pump();
    // Comparing the pointer with the first one proves that the form was hidden, not destroyed and
    // made again. It is an ASSERT because the following lines use the form.
    ASSERT_EQ(ScanForm, first) << "the window is never closed";
    EXPECT_EQ(Params.MultiChannelOn, 0);
    EXPECT_FALSE(RxForm->MultiChannelDecoder1->Checked());
    EXPECT_FALSE(ScanForm->Visible());
    // With the decoder off a close request changes nothing.
    ScanForm->Close();
    EXPECT_EQ(Params.MultiChannelOn, 0);

    RxForm->MultiChannelDecoder1Click(RxForm);
    EXPECT_EQ(ScanForm, first) << "created once";
    EXPECT_TRUE(ScanForm->Visible());
    RxForm->MultiChannelDecoder1Click(RxForm);
    EXPECT_FALSE(ScanForm->Visible());
    EXPECT_EQ(Params.MultiChannelOn, 0);
}

TEST_F(ScanWindowTest, AMainWindowOnTopStaysOnTopAfterTheSwitch)
{
    SwitchOn("[Nuvex]\r\nOnTop=1\r\n");
    EXPECT_EQ(RxForm->FormStyle(), vcl::fsStayOnTop);
    // This second click switches the decoder off, so the style is checked after both directions of
    // the switch.
    RxForm->MultiChannelDecoder1Click(RxForm);
    EXPECT_EQ(RxForm->FormStyle(), vcl::fsStayOnTop);
    EXPECT_TRUE(RxForm->Visible());
}

// A symbol goes to row (bin - ScanStartBin) / 8. With the start at 40, bin 186 gives 146 / 8 = 18,
// and bins 40 to 47 share row 0. Bin 351 gives 311 / 8 = 38, the last row, and bin 352 would need
// row 39, so it is dropped. Bins 39 and 33 show why the sign is tested before dividing: -1 / 8 and
// -7 / 8 are both 0 in C++ and would put the text in row 0.
TEST_F(ScanWindowTest, ChannelTextGoesToTheRowOfItsBinAndCellsKeepTheirTail)
{
    SwitchOn();
    vcl::TStringGrid* grid = ScanForm->ScanGrid;
    Globals.ScanStartBin = 40;
    struct Case {
        int Bin;
        int Row; // -1: dropped
    };
    // 'e' is the element code 2.
    for (const Case c : {Case{186, 18}, Case{40, 0}, Case{47, 0}, Case{48, 1}, Case{39, -1}, Case{33, -1},
                         Case{40 + 311, 38}, Case{40 + 312, -1}, Case{-3000, -1}}) {
        SCOPED_TRACE(c.Bin);
        // Symbols are appended to what a cell holds, so the rows are emptied before each case.
        // Afterwards all rows are compared, which also catches text that landed in a wrong one.
        for (int r = 0; r < grid->RowCount(); ++r)
            grid->SetCells(0, r, "");
        MainHost.ScanEmitSymbol(0, c.Bin, 2);
        for (int r = 0; r < grid->RowCount(); ++r)
            EXPECT_EQ(grid->Cells(0, r), r == c.Row ? "e" : "") << "row " << r;
    }

    // A cell keeps its last 50 characters. 49 + 1 fits exactly; 49 + 2 makes 51, so one old
    // character leaves at the front and 48 of them stay before "XY". Text longer than a whole cell
    // replaces everything and is itself cut to its tail.
    const std::string old(49, 'a');
    grid->SetCells(0, 5, old + "b");
    ScanForm->AppendToRow(5, "");
    EXPECT_EQ(grid->Cells(0, 5), old + "b") << "50 characters stay whole";
    grid->SetCells(0, 5, old);
    ScanForm->AppendToRow(5, "XY");
    EXPECT_EQ(grid->Cells(0, 5), old.substr(1) + "XY");
    ScanForm->AppendToRow(5, std::string(60, 'z'));
    EXPECT_EQ(grid->Cells(0, 5), std::string(50, 'z'));
}

// The top row is the transmit row less half the visible rows, never below 0. With 19 rows visible
// and the transmit bin in row 18 that is 18 - 19 / 2 = 9.
TEST_F(ScanWindowTest, ResizeAndTxMarkerPutTheTxRowInTheMiddle)
{
    SwitchOn();
    // Room for 19 rows of 24 pixels plus 10 spare pixels, too few to show another row. The
    // assertion on VisibleRowCount guards this, since the expected top rows below depend on it.
    ScanForm->SetClientHeight(19 * 24 + 10);
    Pump();
    ASSERT_EQ(ScanForm->ScanGrid->VisibleRowCount(), 19);
    Params.TxBin = 186;
    Globals.ScanStartBin = 40;
    ScanForm->FormResize(nullptr);
    EXPECT_EQ(ScanForm->ScanGrid->TopRow(), 18 - 9);
    // Near the start of the window the top row stays 0.
    Params.TxBin = 60;
    // Bin 60 is in row (60 - 40) / 8 = 2, and 2 - 9 is negative, so the grid stays at its
    // beginning.
    ScanForm->FormResize(nullptr);
    EXPECT_EQ(ScanForm->ScanGrid->TopRow(), 0);

    // A resize of the window lays the grid out again.
    Params.TxBin = 186;
    ScanForm->SetClientHeight(9 * 24 + 10);
    Pump();
    EXPECT_EQ(ScanForm->ScanGrid->VisibleRowCount(), 9);
    // Nine visible rows put the marker's row 9 / 2 = 4 below the top: 18 - 4 = 14. FormResize is
    // not called by hand here; the change of size itself must lead to it.
    EXPECT_EQ(ScanForm->ScanGrid->TopRow(), 18 - 4);

    // Moving the transmit marker (Ctrl and a press on the spectrum) moves the window's rows.
    ScanForm->SetClientHeight(19 * 24 + 10);
    Pump();
    // Turns bin 400 into the pixel where the spectrum draws it, at the current zoom, so that the
    // press lands on that bin.
    const int x = SpectrumOriginX + (400 - FirstUsableBin) * Params.Zoom;
    RxForm->FFTBox->OnMouseDown(RxForm->FFTBox, vcl::mbLeft, vcl::ssLeft | vcl::ssCtrl, x, 10);
    RxForm->FFTBox->OnMouseUp(RxForm->FFTBox, vcl::mbLeft, vcl::ssCtrl, x, 10);
    ASSERT_EQ(Params.TxBin, 400);
    // The window start has reached its upper end here: transmit bin 446 also gives 248 in the
    // settings tests. Bin 400 is then in row 152 / 8 = 19, and the top row is 19 - 9 = 10.
    ASSERT_EQ(Globals.ScanStartBin, 248);
    EXPECT_EQ(ScanForm->ScanGrid->TopRow(), (400 - 248) / 8 - 9);
}

TEST_F(ScanWindowTest, SplitterKeepsTheImageAtLeastFifteenPixelsWide)
{
    SwitchOn();
    // The splitter's own minimum is lower than the limit wanted for the image. The OnCanResize
    // handler enforces the 15 pixels, so it must stay connected.
    EXPECT_EQ(ScanForm->ScanSplitter1->MinSize(), 10);
    for (int size : {14, 15, 200}) {
        // The handler takes the size and the answer by reference, so it gets a copy and the loop
        // value stays usable in the check.
        int n = size;
        bool accept = true;
        ScanForm->ScanSplitter1->OnCanResize(ScanForm->ScanSplitter1, n, accept);
        EXPECT_EQ(accept, size >= 15) << size;
    }
    ScanForm->ScanFftImage->SetWidth(20);
    Pump();
    // 20 - 6 = 14 is refused as a whole: the width stays 20 and is not moved part of the way to
    // 15. The next move, 20 - 5 = 15, is just allowed.
    EXPECT_FALSE(ScanForm->ScanSplitter1->MoveBy(-6)) << "14 pixels are refused";
    EXPECT_EQ(ScanForm->ScanFftImage->Width(), 20);
    EXPECT_TRUE(ScanForm->ScanSplitter1->MoveBy(-5));
    EXPECT_EQ(ScanForm->ScanFftImage->Width(), 15);
}

// A tiny image of three bands: every new column enters at the right and the old ones move left.
TEST_F(ScanWindowTest, ImageScrollsOneColumnPerDrawAndClearsOnResize)
{
    SwitchOn();
    vcl::TImage* image = ScanForm->ScanFftImage;
    // Without alignment the image keeps the bounds given here; an aligned control would be sized
    // by its parent. Nine pixels of height give three bands of three pixels, one band for each
    // bin.
    image->SetAlign(vcl::alNone);
    image->SetBounds(0, 0, 4, 9);
    ScanForm->ScanGrid->SetTopRow(0);
    Globals.ScanStartBin = 40;
    const RgbBytes bg{73, 62, 116}, hot{219, 77, 254};
    // Each draw takes five channels, a bin and a level for each. A channel marked FreeChannelBin
    // paints nothing, so only the first one can leave a mark.
    std::array<int32_t, 5> bins{41, FreeChannelBin, FreeChannelBin, FreeChannelBin, FreeChannelBin};
    std::array<double, 5> levels{1.0, 0.0, 0.0, 0.0, 0.0};
    ScanForm->DrawImage(FreqScan, bins, levels);
    vcl::TBitmap* b = image->Picture()->Bitmap();
    ASSERT_EQ(b->Width(), 4);
    ASSERT_EQ(b->Height(), 9);
    EXPECT_EQ(b->PixelFormat(), vcl::pf24bit);
    bins[0] = 42;
    // The first draw put bin 41 in column 3. This one moves it to column 2 and puts bin 42 in
    // column 3, which is the table below.
    ScanForm->DrawImage(FreqScan, bins, levels);
    // Band 0 is bin 40, band 1 bin 41, band 2 bin 42; columns 0..3 from old to new.
    const RgbBytes expected[3][4] = {{bg, bg, bg, bg}, {bg, bg, hot, bg}, {bg, bg, bg, hot}};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(b, x, y), expected[y / 3][x]) << x << "," << y;

    // Channels at or beyond the usable bins, or free, leave the background.
    bins = {32, 558, FreeChannelBin, 0, -5};
    // All five levels are at full strength, so a background pixel can only come from the bin being
    // rejected and not from a weak signal.
    levels.fill(1.0);
    ScanForm->DrawImage(FreqScan, bins, levels);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(PixelAt(b, 3, y), bg) << y;
    // The mark of bin 41 was drawn at column 3, and two later draws have moved it to column 1. A
    // draw without any visible channel still scrolls.
    EXPECT_EQ(PixelAt(b, 1, 3), hot) << "the older columns moved on";

    // A new size clears the image; only the newest column is drawn.
    image->SetBounds(0, 0, 5, 9);
    // Bin 42 is band 2, pixel rows 6 to 8, and the newest column of the wider image is x = 4. Any
    // other hot pixel would be left over from the old size.
    bins = {42, FreeChannelBin, FreeChannelBin, FreeChannelBin, FreeChannelBin};
    ScanForm->DrawImage(FreqScan, bins, levels);
    ASSERT_EQ(b->Width(), 5);
    EXPECT_EQ(FreqScan.ImageWidth, 5);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(b, x, y), x == 4 && y >= 6 ? hot : bg) << x << "," << y;
}

// The grid scrolled down shows later bins, and the image follows it.
TEST_F(ScanWindowTest, ImageBandsFollowTheGridsTopRow)
{
    SwitchOn();
    vcl::TImage* image = ScanForm->ScanFftImage;
    image->SetAlign(vcl::alNone);
    image->SetBounds(0, 0, 2, 6);
    Globals.ScanStartBin = 40;
    // Each grid row stands for eight bins, so top row 2 makes the image start at bin 40 + 2 * 8 =
    // 56. Six pixels of height leave room for bins 56 and 57 only.
    ScanForm->ScanGrid->SetTopRow(2);
    ASSERT_EQ(ScanForm->ScanGrid->TopRow(), 2);
    const std::array<int32_t, 5> bins{57, FreeChannelBin, FreeChannelBin, FreeChannelBin, FreeChannelBin};
    const std::array<double, 5> levels{1.0, 0.0, 0.0, 0.0, 0.0};
    ScanForm->DrawImage(FreqScan, bins, levels);
    vcl::TBitmap* b = image->Picture()->Bitmap();
    EXPECT_EQ(PixelAt(b, 1, 0), (RgbBytes{73, 62, 116})) << "band 0 is bin 56";
    EXPECT_EQ(PixelAt(b, 1, 3), (RgbBytes{219, 77, 254})) << "band 1 is bin 57";
}

TEST_F(ScanWindowTest, GeometryAndGridFontRoundTripThroughTheSettingsFile)
{
    SwitchOn("[ScanScreen]\r\nLeft=30\r\nTop=40\r\nHeight=500\r\nWidth=640\r\nWfWidth=120\r\n"
             "[ScanFont]\r\nName=\"Courier New\"\r\nCharset=0\r\nColor=255\r\nHeight=-16\r\nPitch=2\r\n"
             "Size=14\r\nStyle=3\r\nBkgColor=65535\r\n");
    EXPECT_EQ(ScanForm->Left(), 30);
    EXPECT_EQ(ScanForm->Top(), 40);
    EXPECT_EQ(ScanForm->Height(), 500);
    EXPECT_EQ(ScanForm->Width(), 640);
    EXPECT_EQ(ScanForm->ScanFftImage->Width(), 120);
    vcl::TFont* font = ScanForm->ScanGrid->Font();
    EXPECT_EQ(font->Name(), "Courier New");
    EXPECT_EQ(font->Charset(), 0);
    EXPECT_EQ(font->Color(), 255);
    EXPECT_EQ(font->Size(), 14) << "the size is set after the height and decides";
    EXPECT_EQ(font->Style(), 3u);
    EXPECT_EQ(ScanForm->ScanGrid->Color(), 65535);

    // The arguments are left, top, width, height, so the file must get Width=520 and Height=430.
    ScanForm->SetBounds(50, 60, 520, 430);
    ScanForm->ScanFftImage->SetWidth(77);
    font->SetName("Arial");
    font->SetSize(11);
    font->SetStyle(0);
    ScanForm->ScanGrid->SetColor(vcl::clWhite);
    SaveSettings(*RxForm);
    struct Key {
        const char* Section;
        const char* Name;
        int32_t Value;
    };
    // A font size of 11 points is 11 * 96 / 72 = 14.67 pixels, stored as Height=-15. Pitch and
    // Color were not touched after loading and must come back as they were read. The default of
    // -999 matches no expected value, so a key that was not written fails the check.
    for (const Key k : {Key{"ScanScreen", "Left", 50}, Key{"ScanScreen", "Top", 60}, Key{"ScanScreen", "Height", 430},
                        Key{"ScanScreen", "Width", 520}, Key{"ScanScreen", "WfWidth", 77}, Key{"ScanFont", "Size", 11},
                        Key{"ScanFont", "Style", 0}, Key{"ScanFont", "Pitch", 2}, Key{"ScanFont", "Height", -15},
                        Key{"ScanFont", "Color", 255}, Key{"ScanFont", "BkgColor", 0xFFFFFF}})
        EXPECT_EQ(ReadIntSetting(k.Section, k.Name, -999), k.Value) << k.Section << "." << k.Name;
    EXPECT_NE(ReadFile(Work() + "NUVEX.INI").find("Name=\"Arial\""), std::string::npos);
}

TEST_F(ScanWindowTest, SavedSizesAreBounded)
{
    struct Case {
        const char* Ini;
        int ImageWidth, Height, Width;
    };
    // A saved image width counts only above 10; then it is brought into 15 to 2000, so 12 becomes
    // 15. Unusable window sizes are ignored, not clamped, and the form keeps its own 480 by 610.
    const Case cases[] = {
        {"WfWidth=12\r\n", 15, 480, 610},                  // the splitter's minimum
        {"WfWidth=10\r\n", 90, 480, 610},                  // not above 10: the form's own
        {"WfWidth=100000000\r\n", 2000, 480, 610},         // never a huge bitmap
        {"Height=99999999\r\nWidth=-7\r\n", 90, 480, 610}, // kept
        {"Height=20\r\nWidth=abc\r\n", 90, 480, 610},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        SwitchOn(std::string("[ScanScreen]\r\n") + c.Ini);
        EXPECT_EQ(ScanForm->ScanFftImage->Width(), c.ImageWidth);
        EXPECT_EQ(ScanForm->Height(), c.Height);
        EXPECT_EQ(ScanForm->Width(), c.Width);
        // Each case needs a fresh program: the forms go first, which also clears ScanForm, then
        // the state is reset. The switch returns to 0 because SwitchOn toggles it.
        vcl::Application->DestroyForms();
        EXPECT_EQ(ScanForm, nullptr);
        ResetProgramState();
        Params.MultiChannelOn = 0;
    }
}

// The scanner's form is never created here, so there is no geometry or font to save. Its sections
// must pass through a save with their text unchanged, including a width that is not a number.
TEST_F(ScanWindowTest, SectionsOfAWindowNeverOpenedAreKeptAsFound)
{
    const std::string ini = "[ScanScreen]\r\nLeft=1234\r\nWfWidth=abc\r\n[ScanFont]\r\nName=Odd\r\n";
    WriteFile(Work() + "NUVEX.INI", ini);
    StartWindow();
    SaveSettings(*RxForm);
    const std::string saved = ReadFile(Work() + "NUVEX.INI");
    EXPECT_NE(saved.find("[ScanScreen]\r\nLeft=1234\r\nWfWidth=abc\r\n[ScanFont]\r\nName=Odd\r\n"), std::string::npos)
        << saved;
}

// ---------------------------------------------------------------------------------------------
// Three signals through the real program.

struct Signal {
    const char* Text;
    const char* Call; // a word that must come out whole
    // A bin is 11025 / 2048 = 5.38 Hz wide, so bins 112, 186 and 260 are tones of about 603, 1001
    // and 1400 Hz.
    int32_t Bin;
    double Wpm;
};
constexpr Signal Signals[] = {
    {"CQ CQ DE QZ7RT QZ7RT K", "QZ7RT", 112, 18.0},
    {"TEST DE N3ABC N3ABC K", "N3ABC", 186, 22.0}, // also the main channel's tone
    {"VVV DE W9XYZ W9XYZ K", "W9XYZ", 260, 26.0},
};

// Generates each signal on the centre of its bin and adds them sample by sample. The sum grows to
// the longest signal, with shorter ones followed by zeros. Three amplitudes of 6000 add up to at
// most 18000, which fits the 16-bit cast.
std::vector<int16_t> ThreeSignals()
{
    std::vector<double> sum;
    for (const auto& s : Signals) {
        CwSignal cw;
        cw.ToneHz = s.Bin * 11025.0 / 2048.0;
        cw.Wpm = s.Wpm;
        cw.Amplitude = 6000.0;
        cw.LeadSeconds = 1.0;
        cw.TailSeconds = 1.5;
        const std::vector<int16_t> audio = GenerateCw(s.Text, cw);
        sum.resize(std::max(sum.size(), audio.size()));
        for (std::size_t i = 0; i < audio.size(); ++i)
            sum[i] += audio[i];
    }
    std::vector<int16_t> mix(sum.size());
    std::transform(sum.begin(), sum.end(), mix.begin(), [](double v) { return static_cast<int16_t>(v); });
    return mix;
}

// The grid row for a window that starts at bin 40, the start that goes with transmit bin 186. The
// three signals fall in rows 9, 18 and 27. Bins below 40 must not be passed, as the division
// rounds towards zero.
int RowOf(int32_t bin)
{
    return (bin - 40) / 8;
}

class ScanDecodeTest : public ScanWindowTest {};

TEST_F(ScanDecodeTest, ThreeSignalsEachInItsOwnRowWhileTheMainChannelDecodes)
{
    SwitchOn(); // no input device yet: the window is up before the first sample
    const std::vector<int16_t> mix = ThreeSignals();
    const std::string mainBefore = RxForm->RxMemo->Text();
    // At a sound card's own rate: the 16 buffers the program keeps queued (3 s of audio) carry it
    // over the stalls of a busy machine without losing frames.
    auto mic = AddFakeInput(win::FakeSamples(mix, 1), 1.0);
    RxForm->SelectInputDevice(0);
    ASSERT_TRUE(mic->IsOpen());
    // The picture while all three are sending, the grid centred on the transmit marker's row.
    ASSERT_TRUE(PumpUntil([&] { return mic->FramesDelivered() >= mix.size() * 3 / 5; }, std::chrono::seconds(120)));
    ScanForm->SetBounds(RxForm->Left() + RxForm->Width(), RxForm->Top(), 610, 480);
    ScanForm->FormResize(nullptr);
    EXPECT_TRUE(vcl::GrabToPng({RxForm, ScanForm}, NUVEX_APP_BINARY_DIR "/nuvex-multi-channel.png"));

    // Four more blocks are about 0.74 s of audio after the end of the mix.
    const uint64_t enough = mix.size() + 4 * FftLength; // and silence after, so the last words end
    ASSERT_TRUE(PumpUntil([&] { return mic->FramesDelivered() >= enough; }, std::chrono::seconds(120)));
    // Delivered frames may still wait in the queue, so the text is complete only when no buffer is
    // pending.
    PumpUntil([] { return Block.PendingBuffers.load() == 0; }, std::chrono::seconds(10));
    EXPECT_EQ(mic->FramesLost(), 0u);

    // Decodes the same samples without the windows or the sound input. The cells can be compared
    // with it exactly only because no frame was lost.
    const bench::DecodeResult harness = bench::DecodeAudio(mix, {.Scan = true});
    vcl::TStringGrid* grid = ScanForm->ScanGrid;
    for (const auto& s : Signals) {
        const std::string row = bench::NormaliseText(grid->Cells(0, RowOf(s.Bin)));
        std::printf("row %d (bin %d, %.0f WPM): [%s]; harness: [%s]\n", RowOf(s.Bin), s.Bin, s.Wpm, row.c_str(),
                    harness.ScanRows.count(RowOf(s.Bin)) ? harness.ScanRows.at(RowOf(s.Bin)).c_str() : "");
        EXPECT_NE(row.find(std::string(s.Call) + " " + s.Call), std::string::npos) << row;
        // The engine alone decodes the same; the cell keeps the last 50 characters of it.
        const std::string alone = harness.ScanRows.count(RowOf(s.Bin)) ? harness.ScanRows.at(RowOf(s.Bin)) : "";
        // The min keeps the start of the substring from going below zero, where the unsigned
        // subtraction would wrap: 70 characters start at 20, and 30 characters start at 0.
        EXPECT_EQ(grid->Cells(0, RowOf(s.Bin)), alone.substr(alone.size() - std::min<std::size_t>(alone.size(), 50)));
        for (const auto& other : Signals) {
            // Both loops hold references into the same array, so equal addresses mean the same
            // signal.
            if (&other != &s) {
                EXPECT_EQ(row.find(other.Call), std::string::npos) << "row of " << s.Call << ": " << row;
            }
        }
    }
    // Only text added since the input was opened counts for the main channel.
    const std::string main = bench::NormaliseText(RxForm->RxMemo->Text().substr(mainBefore.size()));
    std::printf("main channel: [%s]\n", main.c_str());
    EXPECT_NE(main.find("N3ABC N3ABC"), std::string::npos) << main;
}

// Blocks with the scanner on and both windows drawing: the scanner follows the signals on every
// block. The UI-thread time per block is recorded for comparison, not checked: a busy machine
// stretches it; the engine's speed is measured by the benchmarks (bench/EngineBench.cpp).
TEST_F(ScanDecodeTest, BlockTimeWithTheScannerOn)
{
    SwitchOn();
    Params.DisplayHold = 0;
    const std::vector<int16_t> mix = ThreeSignals();
    std::array<int16_t, FftLength> block{};
    constexpr int Blocks = 60;
    std::size_t next = 0;
    int busy = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < Blocks; ++b) {
        // Fills one block and goes on where the last one ended. Sixty blocks need 122880 samples,
        // about 11 s, and the index wraps to the start of the mix when it runs out.
        for (auto& s : block)
            s = mix[next++ % mix.size()];
        ASSERT_TRUE(Block.ProcessInputBlock(block, false));
        // No messages are pumped in this loop, so the timer handler is called directly to include
        // its work in the measured time.
        RxForm->Timer1Timer(RxForm);
        busy += static_cast<int>(
            std::count_if(FreqScan.ChannelBin.begin(), FreqScan.ChannelBin.end(), [](int32_t bin) { return bin > 0; }));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("UI-thread time per block with the scanner on: %.3f ms, %.1f busy scan channels (block = 185.8 ms "
                "of audio)\n",
                ms / Blocks, static_cast<double>(busy) / Blocks);
    RecordProperty("ms_per_block_scanning", std::to_string(ms / Blocks));
    // busy is a sum over all blocks, so this asks for an average of at least one followed signal
    // per block.
    EXPECT_GE(busy, Blocks) << "the scanner followed signals";
}

} // namespace
} // namespace nuvex::testing
