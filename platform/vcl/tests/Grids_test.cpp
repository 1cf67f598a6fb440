/*
 * Checks the string grid from both sides: through its own cell, row and selection calls, and
 * through the Qt table that draws it. Cells hold bytes in the font's character set while the table
 * holds Unicode, so text is compared in both forms. Mouse events go to the table's viewport to act
 * as the operator, because selection by the program and by the operator differ in look and in what
 * they ask of handlers.
 */
#include <gtest/gtest.h>

#include <QTableWidget>
#include <string>

#include "platform/vcl/Grids.h"
#include "platform/vcl/QtGraphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/vcl/tests/support/Input.h"

using namespace vcl;

namespace {

class GridsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcltest::EnsureApplication();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        grid = new TStringGrid(form.get());
        grid->SetParent(form.get());
    }
    // The cast relies on the grid's widget being a QTableWidget. Mind the order of indexes: the
    // table takes row then column, the grid column then row.
    QTableWidget* Table() const { return static_cast<QTableWidget*>(grid->Widget()); }
    std::unique_ptr<TForm> form;
    // Owned by the form, which frees it.
    TStringGrid* grid = nullptr;
};

} // namespace

TEST_F(GridsTest, CellsKeepTheirBytesAndSurviveResizing)
{
    grid->SetColCount(2);
    grid->SetRowCount(3);
    grid->Font()->SetCharset(RUSSIAN_CHARSET);
    grid->SetCells(1, 2, "cq de \xC0\xC1");
    grid->SetCells(0, 0, "A");
    EXPECT_EQ(grid->Cells(1, 2), "cq de \xC0\xC1");
    // Bytes C0 C1 are two Cyrillic letters in the Russian set, D0 90 D0 91 in UTF-8. The table
    // shows the decoded letters while Cells returns the bytes unchanged.
    EXPECT_EQ(Table()->item(2, 1)->text(), QString::fromUtf8("cq de \xD0\x90\xD0\x91"));
    grid->SetCells(5, 5, "outside"); // ignored
    EXPECT_EQ(grid->Cells(5, 5), "");
    EXPECT_EQ(grid->Cells(-1, 0), "");
    grid->SetRowCount(39);
    grid->SetColCount(1);
    EXPECT_EQ(grid->Cells(0, 0), "A");
    EXPECT_EQ(grid->Cells(1, 2), "") << "the dropped column is gone";
    // Growing back to two columns must bring an empty column, not the old text.
    grid->SetColCount(2);
    EXPECT_EQ(grid->Cells(1, 2), "");
    EXPECT_EQ(Table()->rowCount(), 39);
}

TEST_F(GridsTest, UserEditsReachTheCells)
{
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetOptions(grid->Options() | goEditing);
    // Changing the table's item stands in for typing. The text is converted back to the font's
    // set: C3 A9 in UTF-8 becomes the single byte E9.
    Table()->item(1, 1)->setText(QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(grid->Cells(1, 1), "\xE9t\xE9");
}

TEST_F(GridsTest, TopRowAndVisibleRows)
{
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetColCount(1);
    grid->SetRowCount(39);
    grid->SetDefaultRowHeight(23);
    grid->SetColWidths(0, 300);
    grid->SetScrollBars(ssNone);
    // A row takes 24 pixels, 23 of height and 1 of grid line, so exactly ten fit. With 39 rows the
    // last full view starts at 39 - 10 = 29.
    grid->SetBounds(0, 0, 320, 24 * 10 + 2 * Table()->frameWidth());
    form->Show();
    vcltest::Pump();
    EXPECT_EQ(grid->VisibleRowCount(), 10);
    grid->SetTopRow(9);
    EXPECT_EQ(grid->TopRow(), 9);
    grid->SetTopRow(100);
    EXPECT_EQ(grid->TopRow(), 29) << "no further than the last rows filling the view";
    grid->SetTopRow(0);
    EXPECT_EQ(grid->TopRow(), 0);
}

TEST_F(GridsTest, SelectCellCanRefuseAndFixedCellsAreNotSelected)
{
    grid->SetColCount(3);
    grid->SetRowCount(4);
    form->Show();
    vcltest::Pump();
    bool allow = true;
    int asked = 0;
    grid->OnSelectCell = [&](TObject*, int, int, bool& can) {
        ++asked;
        can = allow;
    };
    // Takes column then row, and turns them round for the table; the click lands on the middle of
    // the cell in viewport coordinates.
    auto press = [&](int col, int row) {
        const QRect r = Table()->visualItemRect(Table()->item(row, col));
        vcltest::Mouse(Table()->viewport(), QEvent::MouseButtonPress, r.center());
        vcltest::Mouse(Table()->viewport(), QEvent::MouseButtonRelease, r.center());
    };
    press(2, 3);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 3);
    allow = false;
    press(1, 1);
    EXPECT_EQ(grid->Col(), 2) << "refused";
    EXPECT_EQ(grid->Row(), 3);
    allow = true;
    // Cleared so that only the press on the corner cell, which is fixed by default, is counted.
    asked = 0;
    press(0, 0);
    EXPECT_EQ(asked, 0) << "a fixed cell is never offered";
    EXPECT_EQ(grid->Row(), 3);
    grid->SetRow(2);
    EXPECT_EQ(grid->Selection().Top, 2);
}

TEST_F(GridsTest, CellsReadInTheFontsNewCharacterSet)
{
    grid->SetCells(1, 1, "\xC0\xE0");
    EXPECT_EQ(Table()->item(1, 1)->text(), QString::fromUtf8("\xC3\x80\xC3\xA0")) << "Windows-1252";
    // Changing the set decodes the same bytes again: C0 E0 go from accented Latin letters to
    // Cyrillic ones, and the stored bytes do not change.
    grid->Font()->SetCharset(RUSSIAN_CHARSET);
    EXPECT_EQ(Table()->item(1, 1)->text(), QString::fromUtf8("\xD0\x90\xD0\xB0")) << "Windows-1251";
    EXPECT_EQ(grid->Cells(1, 1), "\xC0\xE0");
}

// The cell the program selects shows as any other, however tall the grid, while the operator works
// elsewhere; the cell the operator clicks shows as selected.
TEST_F(GridsTest, OnlyTheOperatorsChoiceOfACellShowsSelected)
{
    auto* elsewhere = new TEdit(form.get());
    elsewhere->SetParent(form.get());
    elsewhere->SetBounds(0, 250, 100, 22);
    grid->SetFixedRows(0);
    grid->SetFixedCols(0);
    grid->SetColCount(1);
    grid->SetRowCount(4);
    grid->SetDefaultRowHeight(23);
    grid->SetColWidths(0, 300);
    grid->SetScrollBars(ssNone);
    grid->SetCells(0, 0, "Sample text");
    form->Show();
    vcltest::FocusControl(elsewhere);
    grid->SetSelection({0, 3, 0, 3});
    EXPECT_EQ(grid->Row(), 3);
    // Samples the middle pixel after pending painting is done. The rows sampled have no text, so
    // the pixel is pure background.
    auto colourOfRow = [&](int row) {
        vcltest::Pump();
        const QRect cell = Table()->visualItemRect(Table()->item(row, 0));
        return QColor(Table()->viewport()->grab().toImage().pixel(cell.center()));
    };
    // The first height, 96, fits the four rows exactly; the second, 144, leaves empty space under
    // them.
    for (const int height : {24 * 4, 24 * 6}) {
        grid->SetBounds(0, 0, 320, height + 2 * Table()->frameWidth());
        EXPECT_EQ(colourOfRow(3), ToQColor(clWindow)) << "grid " << height << " high";
    }
    const QRect cell = Table()->visualItemRect(Table()->item(2, 0));
    vcltest::Mouse(Table()->viewport(), QEvent::MouseButtonPress, cell.center());
    vcltest::Mouse(Table()->viewport(), QEvent::MouseButtonRelease, cell.center());
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_NE(colourOfRow(2), ToQColor(clWindow)) << "the operator's cell shows";
}
