#pragma once
// The string grid: a table of 8-bit texts. Fixed rows and columns (at the top and left) are
// drawn as headers and cannot be selected or edited.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"

namespace vcl {

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goEditing = 1u << 5,
    goRowSelect = 1u << 6,
};
using TGridOptions = unsigned;

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

class TStringGrid : public TStdControl {
public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;
    std::string ClassName() const override { return "TStringGrid"; }

    int ColCount() const { return FColCount; }
    void SetColCount(int n);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int n);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int n);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int n);

    // Empty outside the grid; setting outside the grid does nothing.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);

    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int h);
    int ColWidths(int col) const;
    void SetColWidths(int col, int w);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int h);

    // The first scrollable row shown at the top.
    int TopRow() const;
    void SetTopRow(int row);
    // Scrollable rows wholly shown.
    int VisibleRowCount() const;

    int Row() const { return FRow; }
    int Col() const { return FCol; }
    void SetRow(int row);
    void SetCol(int col);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& r);

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions o);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle s);

    // Asked before a cell becomes the current one by the user; CanSelect false keeps the old.
    TSelectCellEvent OnSelectCell;

private:
    friend class GridWidget;
    bool CanSelect(int col, int row);
    void Rebuild();
    void ShowCell(int col, int row);
    void Select(int col, int row);
    std::size_t Index(int col, int row) const { return static_cast<std::size_t>(row) * FColCount + col; }
    bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < FColCount && row < FRowCount; }
    struct Impl;
    std::unique_ptr<Impl> P;
    std::vector<std::string> FCells;
    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    int FRow = 1;
    int FCol = 1;
    TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TScrollStyle FScrollBars = ssBoth;
};

} // namespace vcl
