/*
 * Draws on real forms, saves them with GrabToPng, then loads the PNG back through QImage and
 * checks its size and a few sampled pixels. Both tests take the same path: create the application,
 * build and show the forms, run the event loop until the layout has settled, paint through each
 * box's Canvas, grab. The order matters, because a layout that comes after the painting clears it.
 * The first test covers one form with a menu and status bar, the second two forms in one picture,
 * and both include calls that must return false.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMenuBar>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screenshot.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace vcl;

TEST(Screenshot, FormWithMenuPanelsAndDrawingGoesToPng)
{
    vcltest::EnsureApplication();
    TForm form(nullptr);
    form.SetCaption("Controls");
    form.SetBounds(0, 0, 320, 200);
    auto* menu = new TMainMenu(&form);
    auto* file = new TMenuItem(&form);
    file->SetCaption("&File");
    menu->Items()->Add(file);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    box->SetAlign(alClient);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    bar->Panels()->Add()->SetText("FIR 140");
    form.Show();
    // Drawn once the form is on the screen with its menu bar, and the box fills the room above the
    // status bar: a later layout would clear the drawing.
    ASSERT_TRUE(vcltest::PumpUntil([&] {
        const QWindow* window = form.Widget()->windowHandle();
        const QWidget* menuBar = form.Widget()->findChild<QMenuBar*>();
        return window && window->isExposed() && menuBar && menuBar->height() > 0 && box->Height() > 0 &&
               box->Top() + box->Height() == bar->Top();
    }));
    box->Canvas()->Brush()->SetColor(clBlack);
    box->Canvas()->FillRect(Rect(0, 0, box->Width(), box->Height()));
    box->Canvas()->Pen()->SetColor(clLime);
    box->Canvas()->MoveTo(0, box->Height() / 2);
    box->Canvas()->LineTo(box->Width(), box->Height() / 2);

    const nvtest::TTempDir dir("vclshot");
    const std::string file1 = dir.File("form.png");
    ASSERT_TRUE(GrabToPng(&form, file1));
    QImage shot(QString::fromStdString(file1));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), form.Width());
    EXPECT_EQ(shot.height(), form.Height());
    // The drawing is in the picture, below the menu bar.
    const QPoint mid = box->Widget()->mapTo(form.Widget(), QPoint(10, box->Height() / 2));
    // The mask drops the alpha byte, leaving red, green and blue, so clLime reads 0x00FF00. The
    // sampled point lies on the row of the line drawn at half the box's height, and mapTo shifts
    // it by the box's place in the form.
    EXPECT_EQ(shot.pixel(mid) & 0xFFFFFF, 0x00FF00u);
    // A null form and a path in a folder that does not exist are both reported by the return
    // value, not by an exception.
    EXPECT_FALSE(GrabToPng(nullptr, file1));
    EXPECT_FALSE(GrabToPng(&form, dir.File("no/such/folder/x.png")));
}

TEST(Screenshot, FormsSideBySideGoToOnePng)
{
    vcltest::EnsureApplication();
    TForm left(nullptr), right(nullptr);
    left.SetBounds(0, 0, 200, 150);
    right.SetBounds(0, 0, 120, 180);
    std::vector<TPaintBox*> boxes;
    for (TForm* f : {&left, &right}) {
        boxes.push_back(new TPaintBox(f));
        boxes.back()->SetParent(f);
        boxes.back()->SetAlign(alClient);
        f->Show();
    }
    // Lets the alClient boxes take their final size, since FillRect below uses the Width and
    // Height they have at that moment.
    vcltest::Pump();
    for (TPaintBox* box : boxes) {
        box->Canvas()->Brush()->SetColor(box == boxes[0] ? clRed : clBlue);
        box->Canvas()->FillRect(Rect(0, 0, box->Width(), box->Height()));
    }
    const nvtest::TTempDir dir("vclshot");
    const std::string file = dir.File("two.png");
    ASSERT_TRUE(GrabToPng({&left, &right}, file));
    QImage shot(QString::fromStdString(file));
    ASSERT_FALSE(shot.isNull());
    // Widths add up and the taller form sets the height: with the bounds above, 200x150 and
    // 120x180 give 320x180. The blue sample is then at x = 200 + 60, y = 90, and the white one on
    // row 179, under the 150 rows of the left form.
    EXPECT_EQ(shot.width(), left.Width() + right.Width());
    EXPECT_EQ(shot.height(), std::max(left.Height(), right.Height()));
    EXPECT_EQ(shot.pixel(left.Width() / 2, left.Height() / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(left.Width() + right.Width() / 2, right.Height() / 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shot.pixel(left.Width() / 2, shot.height() - 1) & 0xFFFFFF, 0xFFFFFFu) << "below the lower form";
    // One null among the forms fails the whole call, even though the other form could be drawn.
    EXPECT_FALSE(GrabToPng({&left, nullptr}, file));
}
