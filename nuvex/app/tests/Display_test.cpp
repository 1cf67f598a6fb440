// The level scales, the pointer on the spectrum and the oscilloscope, and the wheel.
#include <gtest/gtest.h>

#include "nuvex/app/Display.h"
#include "nuvex/app/tests/AppTestRig.h"

namespace nuvex::testing {
namespace {

// The first test checks the conversion between signal levels and pixel rows; the others call the
// window's mouse, wheel and timer handlers directly and read the results from globals. Expected
// coordinates hold only for the width of 571 that the fixture sets and for the zoom and centre in
// force. DrawSpectrum works out SpectrumOriginX, and pointer positions are turned into bins
// relative to that origin, so a draw has to come before the first press. Params carries the
// tuning, the thresholds and the display hold between the handlers.
TEST(LevelScale, RowsAndLevels)
{
    struct Case {
        double level;
        int height;
        int log;
        int row;
    };
    // On the logarithmic scale a box 101 rows high covers 2.5 decades at 40 rows each, so 0.1
    // lands on row 40. The linear scale puts 0.5 on row 50. Levels outside the scale stick to the
    // top or bottom row.
    const Case rows[] = {
        {0.0, 101, 1, 100}, {1e-11, 101, 1, 100}, {1.0, 101, 1, 0}, {5.0, 101, 1, 0},
        {0.1, 101, 1, 40},  {0.0, 101, 0, 100},   {1.0, 101, 0, 0}, {2.0, 101, 0, 0},
        {0.5, 101, 0, 50},  {-1.0, 101, 0, 100},  {0.5, 1, 0, 0},   {0.5, 0, 1, 0}, // boxes too small to scale
    };
    for (const auto& c : rows)
        EXPECT_EQ(LevelToRow(c.level, c.height, c.log), c.row) << c.level << " " << c.height << " " << c.log;
    EXPECT_DOUBLE_EQ(RowToLevel(100, 101, 0), 0.0);
    EXPECT_DOUBLE_EQ(RowToLevel(0, 101, 0), 1.0);
    EXPECT_DOUBLE_EQ(RowToLevel(200, 101, 0), 0.0);
    // The bottom row of the logarithmic scale is 10^-2.5, about 0.00316, and not zero. A level of
    // 0 turned into a row and back therefore does not return as 0.
    EXPECT_NEAR(RowToLevel(100, 101, 1), 0.00316, 1e-5);
    EXPECT_DOUBLE_EQ(RowToLevel(5, 1, 1), 0.0);
}

class PointerTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartWindow();
        RxForm->SetWidth(571);
        // The new width is worked off in the message loop before anything is measured.
        for (int i = 0; i < 5; ++i)
            vcl::Application->ProcessMessages();
        // A hold other than zero stops the oscilloscope's ticks, so it is cleared before the tests
        // start.
        Params.DisplayHold = 0;
        RxForm->DrawSpectrum();
    }
    void Press(vcl::TMouseButton b, vcl::TShiftState s, int x, int y = 10, bool scale = false)
    {
        RxForm->FFTBoxMouseDown(b, s, x, y, scale);
    }
};

TEST_F(PointerTest, SpectrumPointsAtTheNearestBin)
{
    EXPECT_EQ(SpectrumOriginX, 22); // bin 32 at x 22 for width 571, zoom 1, centre 295
    struct Case {
        int x;
        int32_t bin;
    };
    // At zoom 1 the bin is x - 22 + 32, so x 176 gives 186. Positions beyond either end are held
    // at bins 32 and 558.
    for (const Case c : {Case{22, 32}, Case{0, 32}, Case{548, 558}, Case{570, 558}, Case{176, 186}}) {
        Press(vcl::mbLeft, vcl::ssLeft, c.x);
        EXPECT_EQ(Params.RxBin, c.bin) << c.x;
        EXPECT_EQ(Params.AfcBaseBin, c.bin);
        // NcoStep counts sixteenths of a bin: bin 186 is 2976.
        EXPECT_EQ(Params.NcoStep, 16 * c.bin);
    }
    Press(vcl::mbLeft, vcl::ssLeft, 175, 10, true); // the scale strip sits one pixel to the right
    EXPECT_EQ(Params.RxBin, 186);
}

TEST_F(PointerTest, TransmitMarkerAndScanWindow)
{
    Press(vcl::mbRight, vcl::ssRight, 548);
    EXPECT_EQ(Params.TxBin, 558);
    EXPECT_EQ(Globals.ScanStartBin, 248);
    // Ctrl with the left button moves the transmit marker just as the right button does, and the
    // scan window's start follows it.
    Press(vcl::mbLeft, vcl::ssLeft | vcl::ssCtrl, 176);
    EXPECT_EQ(Params.TxBin, 186);
    EXPECT_EQ(Globals.ScanStartBin, 40);
}

TEST_F(PointerTest, SquelchAndThresholds)
{
    Params.SquelchEnabled = 1;
    // The linear scale is chosen because its bottom row is exactly 0.0; the logarithmic one would
    // give about 0.00316.
    Params.LogarithmicSpectrum = 0;
    const int h = RxForm->FFTBox->Height();
    Press(vcl::mbLeft, vcl::ssLeft | vcl::ssShift, 100, h - 1);
    EXPECT_DOUBLE_EQ(Params.SquelchThreshold, 0.0);
    Params.LogarithmicOsc = 0;
    const int oh = RxForm->PaintBox1->Height();
    Inputs.AutoThresholdOn = 0;
    RxForm->PaintBox1MouseDown(0, true);
    EXPECT_DOUBLE_EQ(Params.Threshold, 1.0);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(3)->Text(), "1.000");
    // The same click now sets the lower limit of the automatic threshold instead of the fixed
    // threshold, and the panel shows a word in place of the number.
    Inputs.AutoThresholdOn = 1;
    Params.EnableManualLimit = 1;
    RxForm->PaintBox1MouseDown(oh - 1, false);
    EXPECT_DOUBLE_EQ(Params.MinAutoThreshold, 0.0);
    EXPECT_EQ(RxForm->StatusBar1->Panels()->Items(3)->Text(), "Auto");
}

TEST_F(PointerTest, PanningKeepsTheCentreInside)
{
    Press(vcl::mbLeft, vcl::ssLeft | vcl::ssAlt, 300);
    // Dragging 20 pixels to the left at zoom 1 moves the centre 20 bins up, from 295 to 315. The
    // anchor follows the pointer, so each move counts from the one before.
    RxForm->FFTBoxMouseMove(vcl::ssLeft | vcl::ssAlt, 280, 10, false);
    EXPECT_EQ(Params.SpectrumCentreBin, 315);
    EXPECT_EQ(PanStartX, 280);
    // A move that would take the centre out of range is dropped whole, not cut to the limit, yet
    // the anchor still follows the pointer.
    RxForm->FFTBoxMouseMove(vcl::ssLeft | vcl::ssAlt, -1000, 10, false);
    EXPECT_EQ(Params.SpectrumCentreBin, 315);
    EXPECT_EQ(PanStartX, -1000);
    RxForm->FFTBoxMouseUp(0, false);
    // -1 is the anchor's value when no drag is going on.
    EXPECT_EQ(PanStartX, -1);
}

TEST_F(PointerTest, WheelTunesInMixerSteps)
{
    bool handled = false;
    Params.WheelSpeed = 2;
    RxForm->FormMouseWheel(120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Params.NcoStep, 2976 + 60);
    // Adding 8 before dividing by 16 rounds to the nearest bin: 3036 becomes 190.
    EXPECT_EQ(Params.RxBin, (2976 + 60 + 8) / 16);
    EXPECT_EQ(Block.AfcHold, 2);
    Params.WheelSpeed = 10;
    // There are enough notches to run into the limit. 544 is bin 34 and 8896 is bin 556, two bins
    // inside the range a click can reach.
    for (int i = 0; i < 50; ++i)
        RxForm->FormMouseWheel(-120, handled);
    EXPECT_EQ(Params.NcoStep, 544);
    for (int i = 0; i < 100; ++i)
        RxForm->FormMouseWheel(120, handled);
    EXPECT_EQ(Params.NcoStep, 8896);
}

TEST_F(PointerTest, OscilloscopeCatchesUp)
{
    OscDisplayIndex = 0;
    Params.EnvelopeHistoryIndex = 100;
    // A backlog of 100 is skipped in one tick, while the 40 below is worked off gradually.
    RxForm->Timer1Timer(RxForm);
    EXPECT_EQ(OscDisplayIndex, 100);
    Params.EnvelopeHistoryIndex = 140; // 40 waiting: one extra per tick
    RxForm->Timer1Timer(RxForm);
    EXPECT_EQ(OscDisplayIndex, 102);
    Params.DisplayHold = 3;
    RxForm->Timer1Timer(RxForm);
    EXPECT_EQ(OscDisplayIndex, 102);
}

TEST_F(PointerTest, OneToOneShowsTheWholeBandWhateverThePan)
{
    struct Case {
        int32_t zoom, centre, origin;
    };
    // Width 571: at 1:1 bin 32 is at x 22 for any centre; zoomed, the centre sits in the middle.
    const Case cases[] = {{1, 295, 22}, {1, 450, 22}, {1, 60, 22}, {2, 450, 2 * (142 - 450 + 32)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        RxForm->SetZoom(c.zoom);
        // The centre is set after SetZoom so that the row's value is the one drawn.
        Params.SpectrumCentreBin = c.centre;
        RxForm->DrawSpectrum();
        EXPECT_EQ(SpectrumOriginX, c.origin);
    }
}

TEST_F(PointerTest, NothingIsDrawnWhileMinimised)
{
    ASSERT_EQ(vcl::Application->MainForm(), RxForm);
    ASSERT_TRUE(RxForm->Timer1->Enabled());
    vcl::Application->Minimize();
    // The timer stops through the message loop, not within Minimize itself, so the test has to
    // wait for it.
    EXPECT_TRUE(PumpUntil([] { return !RxForm->Timer1->Enabled(); })) << "the display timer rests";
    RxForm->SetWindowState(vcl::wsNormal);
    EXPECT_TRUE(PumpUntil([] { return RxForm->Timer1->Enabled(); }));

    OscDisplayIndex = 0;
    Params.EnvelopeHistoryIndex = 100;
    RxForm->SetWindowState(vcl::wsMinimized);
    // The handlers are called by hand here, without the timer. They must themselves refuse to work
    // while the window is minimised.
    RxForm->Timer1Timer(RxForm);
    EXPECT_EQ(OscDisplayIndex, 0);
    // Drawn with this centre and zoom 2, the origin would leave 22, so an unchanged value proves
    // that no drawing took place.
    Params.SpectrumCentreBin = 450;
    RxForm->SetZoom(2);
    RxForm->DrawSpectrum();
    EXPECT_EQ(SpectrumOriginX, 22) << "the spectrum was drawn";
    RxForm->SetWindowState(vcl::wsNormal);
    RxForm->Timer1Timer(RxForm);
    EXPECT_EQ(OscDisplayIndex, 100) << "back in view, the oscilloscope catches up";
    RxForm->DrawSpectrum();
    EXPECT_NE(SpectrumOriginX, 22);
}

} // namespace
} // namespace nuvex::testing
