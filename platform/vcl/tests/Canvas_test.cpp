/*
 * Draws on small bitmaps through the canvas and reads single pixels back, to pin down which pixels
 * lines, rectangles, fills, text and copies cover. The fixture supplies a white 12 by 8 bitmap and
 * its canvas, and some table tests run SetUp again to get a white picture for the next case. Other
 * checks cover raw scan line bytes, system colours, and font sizes and code pages. The last test
 * times a whole redraw from bitmap to paint box.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/tests/VclTestSupport.h"

using namespace vcl;

namespace {

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        bmp.SetSize(12, 8);
        // Fetched once, yet tests go on using it after bmp.SetSize, so a resize must keep the same
        // canvas object.
        c = bmp.Canvas();
        // A repeated SetUp resets the size, the brush colour and the pixels, but not the brush
        // style or the pen's colour, mode, width and position. A case that depends on those must
        // set them itself.
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 12, 8));
    }
    // The rows of the bitmap as text: '#' where the colour is, '.' elsewhere.
    std::vector<std::string> Rows(TColor color)
    {
        std::vector<std::string> rows;
        for (int y = 0; y < bmp.Height(); ++y) {
            std::string r;
            for (int x = 0; x < bmp.Width(); ++x)
                r += c->Pixels(x, y) == color ? '#' : '.';
            rows.push_back(r);
        }
        return rows;
    }
    TBitmap bmp;
    TCanvas* c = nullptr;
};

} // namespace

// A trace drawn in one call gives the same pixels as the same points drawn line by line, in every
// pen mode, also where it leaves the bitmap.
TEST_F(CanvasTest, PolylineDrawsAsItsLinesDo)
{
    // The point {15, 3} lies beyond the last column, 11, so the line to it and the line from it
    // both cross the right edge.
    const std::vector<TPoint> trace = {{0, 7}, {3, 1}, {4, 1}, {6, 6}, {11, 0}, {15, 3}, {9, 7}};
    for (TPenMode mode : {pmCopy, pmXor, pmNotXor}) {
        SCOPED_TRACE(mode);
        TBitmap lines;
        lines.SetSize(12, 8);
        for (TBitmap* b : {&bmp, &lines}) {
            b->Canvas()->Brush()->SetColor(clWhite);
            // In later passes bmp still has the pen mode of the pass before while it is filled, so
            // the comparison also needs FillRect to ignore the pen mode.
            b->Canvas()->FillRect(Rect(0, 0, 12, 8));
            b->Canvas()->Pen()->SetColor(clRed);
            // The inverting modes show up joints: a corner pixel painted by both of its lines
            // would flip back to the background.
            b->Canvas()->Pen()->SetMode(mode);
        }
        c->Polyline(trace.data(), static_cast<int>(trace.size()));
        lines.Canvas()->MoveTo(trace[0].X, trace[0].Y);
        for (std::size_t i = 1; i < trace.size(); ++i)
            lines.Canvas()->LineTo(trace[i].X, trace[i].Y);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(c->Pixels(x, y), lines.Canvas()->Pixels(x, y)) << x << "," << y;
        // Polyline leaves the pen at its last point, {9, 7}, as the chain of LineTo calls does.
        EXPECT_EQ(c->PenPos().X, 9);
    }
}

TEST_F(CanvasTest, LineToCoversTheStartButNotTheEndPixel)
{
    struct Case {
        TPoint from, to;
        std::vector<TPoint> on, off;
    };
    // The left-out pixel depends on the direction, not on the side: drawn from right to left, {9,
    // 6} to {4, 6} paints columns 9 down to 5 and leaves 4 white.
    const Case cases[] = {
        {{2, 5}, {10, 5}, {{2, 5}, {6, 5}, {9, 5}}, {{10, 5}, {1, 5}}},
        {{3, 0}, {3, 7}, {{3, 0}, {3, 6}}, {{3, 7}}},
        {{0, 0}, {5, 5}, {{0, 0}, {2, 2}, {4, 4}}, {{5, 5}}},
        {{9, 6}, {4, 6}, {{9, 6}, {5, 6}}, {{4, 6}}},
    };
    for (const Case& k : cases) {
        SetUp();
        c->Pen()->SetColor(clBlack);
        c->MoveTo(k.from.X, k.from.Y);
        c->LineTo(k.to.X, k.to.Y);
        for (TPoint p : k.on)
            EXPECT_EQ(c->Pixels(p.X, p.Y), clBlack) << p.X << "," << p.Y;
        for (TPoint p : k.off)
            EXPECT_EQ(c->Pixels(p.X, p.Y), clWhite) << p.X << "," << p.Y;
        // The pen still moves onto the unpainted end pixel, so a following LineTo starts there and
        // closes the gap.
        EXPECT_EQ(c->PenPos().X, k.to.X);
        EXPECT_EQ(c->PenPos().Y, k.to.Y);
    }
}

TEST_F(CanvasTest, RectangleOutlinesWithPenAndFillsWithBrushInsideItsEdges)
{
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clRed);
    // Right and bottom are exclusive: the outline runs over columns 1 to 5 and rows 1 to 4, which
    // leaves columns 2 to 4 of rows 2 and 3 for the brush.
    c->Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Rows(clBlack), (std::vector<std::string>{
                                 "............",
                                 ".#####......",
                                 ".#...#......",
                                 ".#...#......",
                                 ".#####......",
                                 "............",
                                 "............",
                                 "............",
                             }));
    EXPECT_EQ(Rows(clRed)[2], "..###.......");
}

TEST_F(CanvasTest, FillRectFillsLeftTopToJustBeforeRightBottom)
{
    c->Brush()->SetColor(clGreen);
    c->FillRect(Rect(2, 1, 5, 3));
    EXPECT_EQ(Rows(clGreen)[0], "............");
    EXPECT_EQ(Rows(clGreen)[1], "..###.......");
    EXPECT_EQ(Rows(clGreen)[2], "..###.......");
    EXPECT_EQ(Rows(clGreen)[3], "............");
    c->Brush()->SetStyle(bsClear);
    // Setting a colour after bsClear must not make the brush solid again, or the fill below would
    // turn the corner blue.
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(0, 0, 12, 8));
    EXPECT_EQ(c->Pixels(0, 0), clWhite) << "a clear brush paints nothing";
}

TEST_F(CanvasTest, XorPenInvertsAndASecondLineRestores)
{
    c->Brush()->SetColor(static_cast<TColor>(0x123456));
    c->FillRect(Rect(0, 0, 12, 8));
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetColor(clWhite);
    c->MoveTo(0, 3);
    // The end pixel is not painted, so the line has to aim at 12 to cover the last column, 11.
    c->LineTo(12, 3);
    // Each byte is inverted: 0x12, 0x34, 0x56 become 0xED, 0xCB, 0xA9.
    EXPECT_EQ(c->Pixels(4, 3), static_cast<TColor>(0x123456 ^ 0xFFFFFF));
    EXPECT_EQ(c->Pixels(4, 2), static_cast<TColor>(0x123456));
    // The first line left the pen at its end, so it has to go back to the start to cover the same
    // pixels.
    c->MoveTo(0, 3);
    c->LineTo(12, 3);
    EXPECT_EQ(c->Pixels(4, 3), static_cast<TColor>(0x123456));
    // Back to copying: the pen paints its own colour again.
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetColor(clRed);
    c->MoveTo(0, 4);
    c->LineTo(12, 4);
    EXPECT_EQ(c->Pixels(4, 4), clRed);
}

TEST_F(CanvasTest, WidePenAndPenWidthGoingBackToOne)
{
    bmp.SetSize(20, 20);
    c->FillRect(Rect(0, 0, 20, 20));
    c->Pen()->SetColor(clBlack);
    // Three pixels wide and centred on x = 10, the line covers columns 9 to 11. Row 12 is read
    // because it is far from both ends, where the shape of the line's cap could matter.
    c->Pen()->SetWidth(3);
    c->MoveTo(10, 19);
    c->LineTo(10, 5);
    EXPECT_EQ(c->Pixels(9, 12), clBlack);
    EXPECT_EQ(c->Pixels(11, 12), clBlack);
    c->Pen()->SetWidth(1);
    c->MoveTo(3, 0);
    c->LineTo(3, 19);
    EXPECT_EQ(c->Pixels(3, 10), clBlack);
    EXPECT_EQ(c->Pixels(2, 10), clWhite);
    EXPECT_EQ(c->Pixels(4, 10), clWhite);
}

TEST_F(CanvasTest, TextOutPaintsOnTheBrushUnlessClearAndMovesThePen)
{
    bmp.SetSize(80, 30);
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 80, 30));
    c->Font()->SetColor(clBlack);
    c->Font()->SetHeight(-10);
    c->Brush()->SetColor(clYellow);
    c->TextOut(2, 2, "W");
    const int w = c->TextWidth("W");
    EXPECT_GT(w, 0);
    EXPECT_GT(c->TextWidth("WW"), w);
    EXPECT_EQ(c->TextWidth(""), 0);
    // The pen ends just right of the text, so a further text could be set directly after it.
    EXPECT_EQ(c->PenPos().X, 2 + w);
    EXPECT_EQ(c->Pixels(2, 2), clYellow) << "the text's background is the brush";
    int ink = 0;
    // Counts the pixels in the text's cell that differ from the brush colour; their exact number
    // depends on the font, so only more than none is asked for.
    for (int y = 2; y < 2 + c->TextHeight("W"); ++y)
        for (int x = 2; x < 2 + w; ++x)
            ink += c->Pixels(x, y) != clYellow;
    EXPECT_GT(ink, 0) << "the glyph is drawn";

    c->Brush()->SetStyle(bsClear);
    c->TextOut(40, 2, "W");
    // With a clear brush the corner of the text's cell keeps the white that was there, where the
    // first text turned it yellow.
    EXPECT_EQ(c->Pixels(40, 2), clWhite);
}

TEST_F(CanvasTest, PixelsOutsideTheImage)
{
    // Valid positions are 0 to 11 across and 0 to 7 down. Reading outside them gives -1, which is
    // none of the plain colours.
    EXPECT_EQ(c->Pixels(-1, 0), -1);
    EXPECT_EQ(c->Pixels(12, 0), -1);
    EXPECT_EQ(c->Pixels(0, 8), -1);
    c->SetPixels(-5, 100, clRed); // ignored
    c->SetPixels(11, 7, clRed);
    EXPECT_EQ(c->Pixels(11, 7), clRed);
    TCanvas lone; // a canvas without an image draws nothing and answers -1
    lone.MoveTo(0, 0);
    lone.LineTo(5, 5);
    lone.FillRect(Rect(0, 0, 3, 3));
    EXPECT_EQ(lone.Pixels(0, 0), -1);
}

TEST_F(CanvasTest, CopyRectAndDrawCopyExactlyAndStretch)
{
    TBitmap src;
    src.SetSize(4, 2);
    src.Canvas()->SetPixels(0, 0, clRed);
    src.Canvas()->SetPixels(3, 1, clBlue);
    // Unscaled, the 4 by 2 picture lands on columns 5 to 8 and rows 3 to 4, so its pixel (3, 1)
    // goes to (8, 4) and column 9 stays untouched.
    c->Draw(5, 3, &src);
    EXPECT_EQ(c->Pixels(5, 3), clRed);
    EXPECT_EQ(c->Pixels(8, 4), clBlue);
    EXPECT_EQ(c->Pixels(9, 4), clWhite);

    // Each source pixel becomes a block of 2 by 2: (0, 0) fills columns and rows 0 to 1, and (3,
    // 1) fills columns 6 to 7 of rows 2 to 3.
    c->CopyRect(Rect(0, 0, 8, 4), src.Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(c->Pixels(1, 1), clRed) << "doubled in both directions";
    EXPECT_EQ(c->Pixels(7, 3), clBlue);

    // Within one canvas: the source is read before it is overwritten.
    c->CopyRect(Rect(1, 0, 9, 4), c, Rect(0, 0, 8, 4));
    EXPECT_EQ(c->Pixels(2, 1), clRed);
    // This pixel shows the overlap is handled: a plain copy from left to right would have carried
    // the white of column 0 along the row instead of the blue at (7, 3).
    EXPECT_EQ(c->Pixels(8, 3), clBlue);
}

TEST_F(CanvasTest, BitmapResizeKeepsThePictureAndWhitensNewArea)
{
    c->SetPixels(1, 1, clRed);
    bmp.SetSize(20, 10);
    EXPECT_EQ(bmp.Width(), 20);
    EXPECT_EQ(bmp.Height(), 10);
    EXPECT_EQ(c->Pixels(1, 1), clRed);
    EXPECT_EQ(c->Pixels(19, 9), clWhite);
    bmp.SetSize(0, 0);
    EXPECT_TRUE(bmp.Empty());
    c->LineTo(5, 5); // nothing to draw on: no effect, no crash
    EXPECT_EQ(c->Pixels(0, 0), -1);
}

TEST_F(CanvasTest, ScanLineBytesAreBlueGreenRed)
{
    struct Case {
        TPixelFormat format;
        int bytesPerPixel;
    };
    for (const Case k : {Case{pf24bit, 3}, Case{pf32bit, 4}, Case{pfDevice, 4}}) {
        TBitmap b;
        // The format is chosen before the bitmap has a size, so the rows are laid out for it from
        // the start.
        b.SetPixelFormat(k.format);
        b.SetSize(3, 2);
        b.Canvas()->SetPixels(1, 1, RGB(10, 20, 30));
        const std::uint8_t* row = b.ScanLine(1);
        ASSERT_NE(row, nullptr);
        // Skipping bytesPerPixel bytes reaches the pixel at x = 1. RGB(10, 20, 30) keeps red in
        // its lowest byte, whereas the row has blue first, hence 30, 20, 10.
        EXPECT_EQ(row[k.bytesPerPixel + 0], 30) << k.format;
        EXPECT_EQ(row[k.bytesPerPixel + 1], 20) << k.format;
        EXPECT_EQ(row[k.bytesPerPixel + 2], 10) << k.format;
        // Written bytes come back through the canvas.
        std::uint8_t* row0 = b.ScanLine(0);
        row0[0] = 0x33, row0[1] = 0x22, row0[2] = 0x11;
        // Tells the bitmap that its bytes were changed directly, before the canvas is asked for
        // the pixel.
        b.Modified();
        EXPECT_EQ(b.Canvas()->Pixels(0, 0), RGB(0x11, 0x22, 0x33)) << k.format;
        // Two rows mean indexes 0 and 1; others give a null pointer rather than an exception.
        EXPECT_EQ(b.ScanLine(2), nullptr);
        EXPECT_EQ(b.ScanLine(-1), nullptr);
    }
}

TEST(Graphics, SystemColoursResolveToPlainColours)
{
    struct Case {
        TColor in, out;
    };
    // Colours are written as 0xBBGGRR, so RGB(1, 2, 3) is 0x030201 and clBtnFace has red 0xD4. The
    // system colours are expected to have these fixed values whatever the desktop's theme.
    for (const Case k : {Case{clRed, 0x0000FF}, Case{clWindow, 0xFFFFFF}, Case{clWindowText, 0x000000},
                         Case{clBtnFace, 0xC8D0D4}, Case{clBtnShadow, 0x808080}, Case{RGB(1, 2, 3), 0x030201}})
        EXPECT_EQ(ColorToRGB(k.in), k.out) << std::hex << k.in;
}

TEST(Graphics, FontHeightIsPixelsAtNinetySixDpi)
{
    struct Case {
        int height, size, heightBack;
    };
    // The height is kept as a whole point size, height * 72 / 96 rounded. So -10 gives 7.5,
    // rounded to 8, which reads back as 8 * 96 / 72 = 10.67, or -11. A positive height comes back
    // negative.
    for (const Case k : {Case{-11, 8, -11}, Case{-10, 8, -11}, Case{-13, 10, -13}, Case{-27, 20, -27},
                         Case{-12, 9, -12}, Case{16, 12, -16}}) {
        TFont f;
        f.SetHeight(k.height);
        EXPECT_EQ(f.Size(), k.size) << k.height;
        EXPECT_EQ(f.Height(), k.heightBack) << k.height;
    }
    TFont f;
    f.SetCharset(RUSSIAN_CHARSET);
    EXPECT_EQ(f.CodePage(), 1251u);
    f.SetCharset(DEFAULT_CHARSET);
    EXPECT_EQ(f.CodePage(), 1252u);
}

// The spectrum's redraw: fill, one polyline of 590 points, copy to the screen box, repaint.
TEST(CanvasSpeed, SpectrumFrameDrawsAndReachesTheScreenQuickly)
{
    vcltest::EnsureApplication();
    TForm form(nullptr);
    form.SetBounds(0, 0, 600, 200);
    // Made without an owner and declared after the form, so it is destroyed first and the form
    // never tries to delete an object on the stack.
    TPaintBox box(nullptr);
    box.SetParent(&form);
    box.SetBounds(0, 0, 590, 150);
    form.Show();
    vcltest::Pump();
    TBitmap spectrum;
    constexpr int frames = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        // Set again in each frame although the size stays the same, so the cost of that call is
        // part of the measured time.
        spectrum.SetSize(box.Width(), box.Height());
        TCanvas* c = spectrum.Canvas();
        c->Brush()->SetColor(clBlack);
        c->Pen()->SetColor(clBlack);
        c->FillRect(Rect(0, 0, 590, 150));
        c->Pen()->SetColor(clLime);
        c->MoveTo(0, 149);
        for (int x = 1; x < 590; ++x)
            c->LineTo(x, 75 + static_cast<int>(70 * std::sin((x + f) * 0.05)));
        box.Canvas()->CopyRect(Rect(0, 0, 589, 149), c, Rect(0, 0, 589, 149));
        box.Repaint();
    }
    // The mean over 50 frames, so one slow frame weighs little against the limit.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    std::printf("spectrum frame (590x150, 590 LineTo, copy, repaint): %.3f ms\n", ms);
    EXPECT_LT(ms, 40.0);
    // The curve does not reach this corner, so black here shows that the bitmap's background was
    // copied to the box.
    EXPECT_EQ(box.Canvas()->Pixels(0, 0), clBlack);
}
