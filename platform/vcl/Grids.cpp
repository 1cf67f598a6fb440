/*
 * Keeps a grid of 8-bit texts in FCells, row after row, and mirrors it into a Qt table widget.
 * Changes of shape, options, default sizes or font run through Rebuild, which lays out the store
 * again and refreshes the widget's items from it. The operator's edits and moves come back through
 * the widget's signals, so code that writes to the widget blocks signals first to keep its own
 * changes from echoing. Moves by mouse or keyboard are put to CanSelect, whereas moves by the
 * program go through Select and ShowCell without asking.
 */
#include "platform/vcl/Grids.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtGraphics.h"

namespace vcl {

// The grid's lines are one pixel, inside the row and column sizes Qt keeps.
constexpr int GridLine = 1;

// The Qt side of the grid. It holds a plain back pointer to its TStringGrid, writes the grid's
// private fields as a friend, and overrides the mouse and cursor handling so that a refused cell
// never becomes current.
class GridWidget : public QTableWidget {
public:
    explicit GridWidget(TStringGrid* g) : grid(g)
    {
        horizontalHeader()->hide();
        verticalHeader()->hide();
        horizontalHeader()->setMinimumSectionSize(0);
        verticalHeader()->setMinimumSectionSize(0);
        // Scrolling by whole items makes the scroll bar's value a row number, which TopRow and
        // SetTopRow rely on.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(this, &QTableWidget::currentCellChanged, [this](int row, int col) {
            // Qt reports -1 when no cell is current; skipping that keeps FRow and FCol at the last
            // real cell.
            if (row >= 0 && col >= 0) {
                grid->FRow = row;
                grid->FCol = col;
            }
        });
        connect(this, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) {
            if (!grid->Inside(item->column(), item->row()))
                return;
            grid->FCells[grid->Index(item->column(), item->row())] = FromQ(item->text(), grid->CodePage());
        });
    }
    TStringGrid* grid;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        const QModelIndex i = indexAt(e->position().toPoint());
        // A refused press is not passed to Qt at all, so the current cell and the selection stay
        // as they are. A press outside the cells has no valid index and goes through.
        if (i.isValid() && !grid->CanSelect(i.column(), i.row()))
            return;
        QTableWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QTableWidget::mouseReleaseEvent(e);
        // Click runs after Qt has handled the release, so a handler already sees the cell that the
        // press made current.
        if (e->button() == Qt::LeftButton)
            grid->Click();
    }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override
    {
        const QModelIndex target = QTableWidget::moveCursor(action, mods);
        // A refused target leaves the cursor where it is; no further cell is tried. The current
        // cell itself is not asked about again.
        if (target.isValid() && target != currentIndex() && !grid->CanSelect(target.column(), target.row()))
            return currentIndex();
        return target;
    }
};

// Holds the Qt parts out of the header. The sizes here are the program's own, without the grid
// line that is added when they are passed to the widget.
struct TStringGrid::Impl {
    GridWidget* widget = nullptr;
    std::vector<int> colWidths;
    std::vector<int> rowHeights;
};

TStringGrid::TStringGrid(TComponent* owner) : TStdControl(owner), P(std::make_unique<Impl>())
{
    P->widget = new GridWidget(this);
    InitWidget(P->widget);
    // The cells' bytes read differently in another character set.
    Font()->OnChange = [this, bound = Font()->OnChange](TObject* sender) {
        // This is the handler that was set before this one replaced it; without the call its owner
        // would no longer hear of font changes.
        bound(sender);
        Rebuild();
    };
    SetColor(clWindow);
    SetBounds(0, 0, 320, 120);
    // Creates the items for the default 5 by 5 grid. SetCells uses a cell's item without a null
    // check, so they must exist before any text is set.
    Rebuild();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::Rebuild()
{
    GridWidget* w = P->widget;
    // Setting texts, flags and backgrounds would otherwise fire itemChanged for each cell and
    // write back into FCells in the middle of the rebuild.
    const QSignalBlocker quiet(w);
    std::vector<std::string> cells(static_cast<std::size_t>(FColCount) * FRowCount);
    const int oldCols = w->columnCount();
    // FColCount and FRowCount are already the new counts, so the old shape is taken from the
    // widget, which must not be resized before this copy. Going from 5 to 6 columns, the text at
    // column 2, row 1 moves from index 1 * 5 + 2 = 7 to 1 * 6 + 2 = 8. Texts outside the new shape
    // are dropped.
    for (int r = 0; r < std::min(w->rowCount(), FRowCount); ++r)
        for (int c = 0; c < std::min(oldCols, FColCount); ++c)
            cells[Index(c, r)] = FCells[static_cast<std::size_t>(r) * oldCols + c];
    FCells = std::move(cells);
    // Columns and rows that remain keep their own sizes; only added ones take the default.
    P->colWidths.resize(static_cast<std::size_t>(FColCount), FDefaultColWidth);
    P->rowHeights.resize(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
    w->setColumnCount(FColCount);
    w->setRowCount(FRowCount);
    const QColor fixed = ToQColor(clBtnFace);
    for (int r = 0; r < FRowCount; ++r) {
        w->setRowHeight(r, P->rowHeights[static_cast<std::size_t>(r)] + GridLine);
        for (int c = 0; c < FColCount; ++c) {
            QTableWidgetItem* item = w->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                // The table takes ownership of the item and deletes it when its row or column is
                // removed.
                w->setItem(r, c, item);
            }
            item->setText(ToQ(FCells[Index(c, r)], CodePage()));
            const bool isFixed = r < FFixedRows || c < FFixedCols;
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (!isFixed)
                flags |= Qt::ItemIsSelectable | ((FOptions & goEditing) ? Qt::ItemIsEditable : Qt::NoItemFlags);
            item->setFlags(flags);
            // An empty brush restores the normal background of a cell that used to be fixed.
            item->setBackground(isFixed ? QBrush(fixed) : QBrush());
        }
    }
    for (int c = 0; c < FColCount; ++c)
        w->setColumnWidth(c, P->colWidths[static_cast<std::size_t>(c)] + GridLine);
    // Qt has one switch for both directions, so either option turns on all the lines.
    w->setShowGrid(FOptions & (goVertLine | goHorzLine));
    w->setEditTriggers((FOptions & goEditing) ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    w->setSelectionBehavior((FOptions & goRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // The current cell may lie outside a grid that has shrunk; it is pulled back to the nearest
    // remaining row and column before it is shown.
    FRow = std::clamp(FRow, 0, std::max(0, FRowCount - 1));
    FCol = std::clamp(FCol, 0, std::max(0, FColCount - 1));
    ShowCell(FCol, FRow);
}

void TStringGrid::SetColCount(int n)
{
    // At least one column remains, which keeps the upper bound FColCount - 1 in SetFixedCols from
    // falling below zero.
    FColCount = std::max(1, n);
    Rebuild();
}
void TStringGrid::SetRowCount(int n)
{
    FRowCount = std::max(1, n);
    Rebuild();
}
void TStringGrid::SetFixedCols(int n)
{
    FFixedCols = std::clamp(n, 0, FColCount - 1);
    Rebuild();
}
void TStringGrid::SetFixedRows(int n)
{
    FFixedRows = std::clamp(n, 0, FRowCount - 1);
    Rebuild();
}

std::string TStringGrid::Cells(int col, int row) const
{
    return Inside(col, row) ? FCells[Index(col, row)] : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& text)
{
    if (!Inside(col, row))
        return;
    FCells[Index(col, row)] = text;
    // An echoed itemChanged would replace the stored bytes with the result of converting them to
    // Qt text and back, which need not be the same bytes.
    const QSignalBlocker quiet(P->widget);
    P->widget->item(row, col)->setText(ToQ(text, CodePage()));
}

void TStringGrid::SetDefaultColWidth(int w)
{
    FDefaultColWidth = std::max(0, w);
    // A new default also overwrites widths that were set for single columns.
    std::fill(P->colWidths.begin(), P->colWidths.end(), FDefaultColWidth);
    Rebuild();
}
void TStringGrid::SetDefaultRowHeight(int h)
{
    FDefaultRowHeight = std::max(0, h);
    std::fill(P->rowHeights.begin(), P->rowHeights.end(), FDefaultRowHeight);
    Rebuild();
}

int TStringGrid::ColWidths(int col) const
{
    return col >= 0 && col < FColCount ? P->colWidths[static_cast<std::size_t>(col)] : 0;
}
void TStringGrid::SetColWidths(int col, int w)
{
    if (col < 0 || col >= FColCount)
        return;
    P->colWidths[static_cast<std::size_t>(col)] = std::max(0, w);
    // A width of 64 becomes 65 in Qt, while ColWidths still answers 64.
    P->widget->setColumnWidth(col, std::max(0, w) + GridLine);
}
int TStringGrid::RowHeights(int row) const
{
    return row >= 0 && row < FRowCount ? P->rowHeights[static_cast<std::size_t>(row)] : 0;
}
void TStringGrid::SetRowHeights(int row, int h)
{
    if (row < 0 || row >= FRowCount)
        return;
    P->rowHeights[static_cast<std::size_t>(row)] = std::max(0, h);
    P->widget->setRowHeight(row, std::max(0, h) + GridLine);
}

int TStringGrid::TopRow() const
{
    // At scroll value 0 the first rows are the fixed ones, so the answer is never less than
    // FFixedRows.
    return std::max(FFixedRows, P->widget->verticalScrollBar()->value());
}

void TStringGrid::SetTopRow(int row)
{
    P->widget->verticalScrollBar()->setValue(std::max(0, row));
}

int TStringGrid::VisibleRowCount() const
{
    const int room = P->widget->viewport()->height();
    int used = 0, n = 0;
    for (int r = TopRow(); r < FRowCount; ++r) {
        used += P->widget->rowHeight(r);
        if (used > room)
            break;
        ++n;
    }
    return n;
}

// The program moves the current cell without marking it: only the operator's own choice of a cell
// shows as selected, not the cell a program chose to keep the selection out of sight (an empty
// row), which would otherwise show as an empty marked row.
void TStringGrid::ShowCell(int col, int row)
{
    // The widget derives currentCellChanged from its selection model, so blocking the model keeps
    // the constructor's handler from running; that is why FRow and FCol are set by hand below.
    const QSignalBlocker quiet(P->widget->selectionModel());
    P->widget->clearSelection();
    P->widget->setCurrentCell(row, col, QItemSelectionModel::NoUpdate);
    FRow = row;
    FCol = col;
}

void TStringGrid::Select(int col, int row)
{
    // A position outside the grid is ignored. Fixed cells are accepted and OnSelectCell is not
    // called, unlike for the operator's moves.
    if (Inside(col, row))
        ShowCell(col, row);
}

void TStringGrid::SetRow(int row)
{
    Select(FCol, row);
}
void TStringGrid::SetCol(int col)
{
    Select(col, FRow);
}
TGridRect TStringGrid::Selection() const
{
    // The selection is a single cell, even with goRowSelect; SetSelection accordingly uses only
    // the left and top of its rectangle.
    return TGridRect{FCol, FRow, FCol, FRow};
}
void TStringGrid::SetSelection(const TGridRect& r)
{
    Select(r.Left, r.Top);
}

void TStringGrid::SetOptions(TGridOptions o)
{
    FOptions = o;
    Rebuild();
}

void TStringGrid::SetScrollBars(TScrollStyle s)
{
    FScrollBars = s;
    const bool h = s == ssHorizontal || s == ssBoth, v = s == ssVertical || s == ssBoth;
    P->widget->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    P->widget->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool TStringGrid::CanSelect(int col, int row)
{
    // Positions outside the grid and fixed cells are refused first, so the handler is asked only
    // about ordinary cells.
    if (!Inside(col, row) || row < FFixedRows || col < FFixedCols)
        return false;
    // Starts as true, so a missing handler, or one that leaves the flag alone, allows the cell.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

} // namespace vcl
