#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/vcl/Cursors.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/tests/VclTestSupport.h"

using namespace vcl;

namespace {

class ExtCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    // Renders the control's widget into an image and reads one pixel in the widget's own
    // coordinates, which match the image's as long as the device pixel ratio is one. Alpha is
    // dropped so that the result compares directly with colour constants.
    static TColor Screen(TControl* c, int x, int y)
    {
        const QImage img = c->Widget()->grab().toImage();
        const QRgb p = img.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    std::unique_ptr<TForm> form;
};

} // namespace

TEST_F(ExtCtrlsTest, PaintBoxShowsWhatItsCanvasGotOutsideOnPaint)
{
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 100, 50);
    form->Show();
    vcltest::Pump();
    TBitmap off;
    off.SetSize(100, 50);
    off.Canvas()->Brush()->SetColor(clNavy);
    off.Canvas()->FillRect(Rect(0, 0, 100, 50));
    off.Canvas()->Pen()->SetColor(clYellow);
    off.Canvas()->MoveTo(0, 10);
    off.Canvas()->LineTo(100, 10);
    // No OnPaint is set, so the picture seen later can only come from what the box itself keeps of
    // this copy.
    box->Canvas()->CopyRect(Rect(0, 0, 100, 50), off.Canvas(), Rect(0, 0, 100, 50));
    box->Repaint();
    EXPECT_EQ(Screen(box, 50, 10), clYellow);
    EXPECT_EQ(Screen(box, 50, 30), clNavy);
    // Kept after the box is painted again for any reason.
    box->Invalidate();
    vcltest::Pump();
    EXPECT_EQ(Screen(box, 50, 10), clYellow);
}

TEST_F(ExtCtrlsTest, PaintBoxOnPaintDrawsBeforeTheBoxIsShownAndResizeKeepsTheDrawing)
{
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 60, 40);
    int paints = 0;
    // Fills only the top left 10 by 10 pixels, which leaves the rest of the box to show how it is
    // filled without the handler.
    box->OnPaint = [&](TObject* s) {
        EXPECT_EQ(s, box);
        ++paints;
        box->Canvas()->Brush()->SetColor(clGreen);
        box->Canvas()->FillRect(Rect(0, 0, 10, 10));
    };
    form->Show();
    vcltest::Pump();
    box->Repaint();
    EXPECT_GT(paints, 0);
    EXPECT_EQ(Screen(box, 5, 5), clGreen);
    box->SetBounds(0, 0, 120, 80);
    // With the handler gone, green at 5,5 proves that the drawing survived the resize. Pixel
    // 110,70 lies outside the old 60 by 40 and was never drawn on.
    box->OnPaint = nullptr;
    box->Repaint();
    EXPECT_EQ(Screen(box, 5, 5), clGreen);
    EXPECT_EQ(box->Canvas()->Pixels(110, 70), ColorToRGB(clBtnFace)) << "new area in the box's colour";
}

TEST_F(ExtCtrlsTest, PanelChildrenAlignInsideItsBevels)
{
    struct Case {
        TBevelCut outer, inner;
        int border, inset;
    };
    // A bevel other than bvNone takes one pixel and the border width comes on top: raised, lowered
    // and a border of 2 give 1 + 1 + 2 = 4 on each side. The image loses twice that, so it is 20 -
    // 8 = 12 high in the last row.
    for (const Case k : {Case{bvNone, bvNone, 0, 0}, Case{bvRaised, bvNone, 0, 1}, Case{bvNone, bvLowered, 0, 1},
                         Case{bvRaised, bvLowered, 2, 4}}) {
        // Starts each row with a new form; assigning the pointer destroys the form of the row
        // before.
        SetUp();
        auto* panel = new TPanel(form.get());
        panel->SetParent(form.get());
        panel->SetBevelOuter(k.outer);
        panel->SetBevelInner(k.inner);
        panel->SetBorderWidth(k.border);
        panel->SetHeight(20);
        panel->SetAlign(alTop);
        auto* image = new TImage(form.get());
        image->SetParent(panel);
        image->SetAlign(alClient);
        form->Show();
        vcltest::Pump();
        EXPECT_EQ(panel->Width(), form->ClientWidth());
        const QPoint at = image->Widget()->mapTo(panel->Widget(), QPoint(0, 0));
        EXPECT_EQ(at.x(), k.inset) << k.outer << k.inner << k.border;
        EXPECT_EQ(at.y(), k.inset);
        EXPECT_EQ(image->Width(), panel->Width() - 2 * k.inset);
        EXPECT_EQ(image->Height(), 20 - 2 * k.inset);
        form->SetBounds(0, 0, 300, 300);
        vcltest::Pump();
        EXPECT_EQ(image->Width(), panel->Width() - 2 * k.inset) << "follows the panel's size";
    }
}

TEST_F(ExtCtrlsTest, ImageCanvasSizesAnEmptyPictureAndRepaintsAfterDrawing)
{
    auto* image = new TImage(form.get());
    image->SetParent(form.get());
    image->SetBounds(10, 10, 90, 60);
    form->Show();
    vcltest::Pump();
    // Asking an empty image for its canvas creates a bitmap of the control's size, so the bounds
    // have to be set first.
    TCanvas* c = image->Canvas();
    EXPECT_EQ(image->Picture()->Width(), 90);
    EXPECT_EQ(image->Picture()->Height(), 60);
    c->Brush()->SetColor(clMaroon);
    c->FillRect(Rect(0, 0, 90, 60));
    vcltest::Pump();
    EXPECT_EQ(Screen(image, 45, 30), clMaroon);
    // Direct pixel work shows after Modified.
    TBitmap* b = image->Picture()->Bitmap();
    // A pixel takes four bytes with blue first, so 0xFF in byte 0 and zeros in bytes 1 and 2 make
    // pure blue. The fourth byte is left as it was.
    std::uint8_t* row = b->ScanLine(5);
    for (int x = 0; x < 90; ++x)
        row[4 * x] = 0xFF, row[4 * x + 1] = 0, row[4 * x + 2] = 0;
    b->Modified();
    vcltest::Pump();
    EXPECT_EQ(Screen(image, 45, 5), clBlue);
}

TEST_F(ExtCtrlsTest, LabeledEditKeepsItsLabelAboveWhereverItGoes)
{
    auto* box = new TPanel(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 300, 200);
    auto* e = new TLabeledEdit(form.get());
    e->EditLabel()->SetCaption("Port:");
    e->SetParent(box);
    e->SetBounds(20, 60, 100, 21);
    TLabel* l = e->EditLabel();
    form->Show(); // hidden widgets hear of their moves when shown
    // The label is a sibling of the edit, not its child, so its bounds are in the panel's
    // coordinates and compare directly with the edit's. It ends three pixels above the edit, here
    // at 57.
    EXPECT_EQ(l->Parent(), box);
    EXPECT_EQ(l->Left(), 20);
    EXPECT_EQ(l->Top() + l->Height() + 3, 60);
    // The same gap now runs sideways: the label's right edge is at 17 for an edit at 20.
    e->SetLabelPosition(lpLeft);
    EXPECT_EQ(l->Left() + l->Width() + 3, 20);
    e->SetLabelPosition(lpAbove);
    e->SetTop(100);
    EXPECT_EQ(l->Top() + l->Height() + 3, 100);
    e->Hide();
    EXPECT_FALSE(l->Visible());
    e->Show();
    EXPECT_TRUE(l->Visible());
    e->SetText("5723");
    EXPECT_EQ(e->Text(), "5723");
    EXPECT_EQ(l->Caption(), "Port:");
}

TEST_F(ExtCtrlsTest, SplitterResizesTheControlBeforeItAndHonoursTheRefusal)
{
    auto* image = new TImage(form.get());
    image->SetParent(form.get());
    image->SetWidth(90);
    image->SetAlign(alLeft);
    auto* split = new TSplitter(form.get());
    split->SetParent(form.get());
    split->SetLeft(95);
    split->SetAlign(alLeft);
    split->SetMinSize(10);
    auto* grid = new TPanel(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    split->OnCanResize = [](TObject*, int& size, bool& accept) { accept = size >= 15; };
    form->Show();
    vcltest::Pump();
    EXPECT_EQ(split->Left(), 90);
    // Dragged by the mouse: the image follows the pointer from the press.
    vcltest::Mouse(split->Widget(), QEvent::MouseButtonPress, QPoint(1, 10));
    vcltest::Mouse(split->Widget(), QEvent::MouseMove, QPoint(31, 10));
    vcltest::Mouse(split->Widget(), QEvent::MouseButtonRelease, QPoint(31, 10));
    EXPECT_EQ(image->Width(), 120);
    EXPECT_EQ(split->Left(), 120);
    EXPECT_EQ(grid->Left(), 123);
    struct Case {
        int delta;
        bool moved;
        int width;
    };
    for (const Case k :
         {Case{-110, false, 120}, Case{-103, true, 17}, Case{-3, false, 17}, Case{5, true, 22}, Case{0, false, 22}}) {
        EXPECT_EQ(split->MoveBy(k.delta), k.moved) << k.delta;
        EXPECT_EQ(image->Width(), k.width) << k.delta;
    }
}

TEST_F(ExtCtrlsTest, AutomaticDragTurnsLeftButtonMovesIntoDragOver)
{
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 100, 100);
    std::vector<std::string> log;
    box->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int y) {
        log.push_back((b == mbLeft ? "down left " : "down right ") + std::to_string(y));
    };
    box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int y) { log.push_back("up " + std::to_string(y)); };
    box->OnDragOver = [&](TObject*, TObject* source, int, int y, TDragState state, bool&) {
        EXPECT_EQ(source, box);
        log.push_back((state == dsDragEnter ? "enter " : "over ") + std::to_string(y));
    };
    box->SetDragMode(dmAutomatic);
    form->Show();
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonPress, QPoint(5, 10));
    vcltest::Mouse(box->Widget(), QEvent::MouseMove, QPoint(5, 20));
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonRelease, QPoint(5, 20));
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonPress, QPoint(5, 30), Qt::RightButton);
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonRelease, QPoint(5, 30), Qt::RightButton);
    box->SetDragMode(dmManual);
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonPress, QPoint(5, 40));
    vcltest::Mouse(box->Widget(), QEvent::MouseButtonRelease, QPoint(5, 40));
    EXPECT_EQ(log,
              (std::vector<std::string>{"enter 10", "over 20", "down right 30", "up 30", "down left 40", "up 40"}));
}

TEST_F(ExtCtrlsTest, CursorOfAControl)
{
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    EXPECT_EQ(ControlCursor(box), crDefault);
    SetControlCursor(box, crSizeWE);
    EXPECT_EQ(ControlCursor(box), crSizeWE);
    EXPECT_EQ(box->Widget()->cursor().shape(), Qt::SizeHorCursor);
    // The default cursor is unset, not replaced by an arrow, so the widget takes its parent's
    // cursor again.
    SetControlCursor(box, crDefault);
    EXPECT_FALSE(box->Widget()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(ExtCtrlsTest, DrawingAfterTheFormTookItsWidgetsDownIsHarmless)
{
    auto* box = new TPaintBox(form.get());
    box->SetParent(form.get());
    auto* image = new TImage(form.get());
    image->SetParent(form.get());
    form->Show();
    box->Canvas()->LineTo(10, 10); // leaves the painter open on the box's image
    image->Canvas()->LineTo(10, 10);
    // Qt deletes child widgets with their parent, but the box and image objects live on and their
    // canvases can still be called.
    delete form->Widget(); // as the form's destruction does before its controls go
    box->Canvas()->MoveTo(0, 0);
    box->Canvas()->LineTo(20, 20);
    box->Canvas()->FillRect(Rect(0, 0, 5, 5));
    image->Canvas()->FillRect(Rect(0, 0, 5, 5));
    // The fill above covered 1,1, so -1 shows that the canvas has no pixels left to draw on or to
    // read.
    EXPECT_EQ(box->Canvas()->Pixels(1, 1), -1);
}
