/*
 * Implements the script grids over a QTableWidget whose own headers are hidden; the first rows and
 * columns play the fixed cells instead. RefreshCells rebuilds texts, colours and flags of the
 * whole table from CellText and the fixed counts, so whatever changes a count ends with it. User
 * edits go the other way, from cellChanged through CellEdited into the string grid's map. FFilling
 * marks a rebuild, so that its own changes are not taken for edits. Methods look the table up
 * through Table() and must allow for null.
 */
#include "script/image_api/VCLGrids.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

#include "script/engine/vsHostErrors.h"
#include "script/image_api/VCLEventGuard.h"
#include "script/image_api/VCLGraphics.h"

namespace vindral::vcl {

void RaiseGridIndexError() {
  throw EHostError("EInvalidGridOperation", "Gitterindex außerhalb des gültigen Bereichs");
}

namespace {

// A table whose editor can be closed from outside.
class TGridTable : public QTableWidget {
 public:
  // QTableWidget keeps state(), commitData() and closeEditor() protected, hence this subclass. The
  // open editor is found as the focused widget below the viewport. Its text is committed before it
  // closes; closing alone would drop what was typed.
  void CloseEditor() {
    QWidget* E = QApplication::focusWidget();
    if (state() == EditingState && E && viewport()->isAncestorOf(E)) {
      commitData(E);
      closeEditor(E, QAbstractItemDelegate::NoHint);
    }
  }
  bool Editing() const { return state() == EditingState; }
};

}  // namespace

TCustomGrid::TCustomGrid(QObject* AOwner) : TCustomControl(AOwner) {
  auto* T = new TGridTable;
  T->horizontalHeader()->hide();
  T->verticalHeader()->hide();
  // A minimum of 0 leaves room for the small and zero sizes that the width and height setters
  // accept.
  T->horizontalHeader()->setMinimumSectionSize(0);
  T->verticalHeader()->setMinimumSectionSize(0);
  T->setColumnCount(5);
  T->setRowCount(5);
  T->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  T->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Table() looks at Widget(), so the setters below reach the table only once it has been handed
  // over. The size of 320 by 120 matches 5 columns of 64 and 5 rows of 24.
  SetWidget(T);
  SetWidth(320);
  SetHeight(120);
  // Passing the fields to their own setters pushes the initial values into the new table.
  SetDefaultColWidth(FDefaultColWidth);
  SetDefaultRowHeight(FDefaultRowHeight);
  SetOptions(FOptions);
  QObject::connect(T, &QTableWidget::cellClicked, this, [this] { RunGuarded([this] { Click(); }); });
  QObject::connect(T, &QTableWidget::cellDoubleClicked, this, [this] {
    if (FOnDblClick) RunGuarded([this] { FOnDblClick(this); });
  });
  // Qt reports the row first, while the grid's methods take the column first. The signal also
  // comes for changes made in code, which is why FFilling is tested.
  QObject::connect(T, &QTableWidget::cellChanged, this, [this](int ARow, int ACol) {
    if (FFilling) return;
    if (QTableWidgetItem* I = Table()->item(ARow, ACol)) CellEdited(ACol, ARow, I->text());
  });
  // CellText called from this constructor is the base version, so the cells start out empty even
  // in a string grid.
  RefreshCells();
}

QTableWidget* TCustomGrid::Table() const {
  return qobject_cast<QTableWidget*>(Widget());
}

int TCustomGrid::ColCount() const {
  return Table() ? Table()->columnCount() : 0;
}

// At least one column stays, and at least one of the columns stays unfixed: with 4 fixed columns,
// a count of 3 lowers the fixed ones to 2. A string grid's texts in removed columns stay in its
// map and show again when the grid grows.
void TCustomGrid::SetColCount(int V) {
  QTableWidget* T = Table();
  if (!T) return;
  V = std::max(V, 1);
  FFixedCols = std::min(FFixedCols, V - 1);
  const int AOld = T->columnCount();
  T->setColumnCount(V);
  // Columns that were there before keep their widths. When the grid shrinks the loop does not run.
  for (int K = AOld; K < V; ++K) T->setColumnWidth(K, FDefaultColWidth);
  RefreshCells();
}

int TCustomGrid::RowCount() const {
  return Table() ? Table()->rowCount() : 0;
}

// Follows SetColCount: 0 becomes 1 row, and the fixed rows then drop to 0.
void TCustomGrid::SetRowCount(int V) {
  QTableWidget* T = Table();
  if (!T) return;
  V = std::max(V, 1);
  FFixedRows = std::min(FFixedRows, V - 1);
  const int AOld = T->rowCount();
  T->setRowCount(V);
  for (int K = AOld; K < V; ++K) T->setRowHeight(K, FDefaultRowHeight);
  RefreshCells();
}

void TCustomGrid::SetColor(int C) {
  FColor = C;
  if (Widget()) ApplyColor(*Widget(), QPalette::Base, C);
}

// Resets every present column, so widths set one by one through SetColWidths are lost. Negative
// values become 0.
void TCustomGrid::SetDefaultColWidth(int V) {
  FDefaultColWidth = std::max(V, 0);
  if (QTableWidget* T = Table()) {
    T->horizontalHeader()->setDefaultSectionSize(FDefaultColWidth);
    for (int K = 0; K < T->columnCount(); ++K) T->setColumnWidth(K, FDefaultColWidth);
  }
}

void TCustomGrid::SetDefaultRowHeight(int V) {
  FDefaultRowHeight = std::max(V, 0);
  if (QTableWidget* T = Table()) {
    T->verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
    for (int K = 0; K < T->rowCount(); ++K) T->setRowHeight(K, FDefaultRowHeight);
  }
}

// Refuses a bad count instead of clamping it as SetColCount does: of 5 columns at most 4 can be
// fixed. Without a table the count is 0, and any value raises the error.
void TCustomGrid::SetFixedCols(int V) {
  if (V < 0 || V >= ColCount()) RaiseGridIndexError();
  FFixedCols = V;
  RefreshCells();
}

void TCustomGrid::SetFixedRows(int V) {
  if (V < 0 || V >= RowCount()) RaiseGridIndexError();
  FFixedRows = V;
  RefreshCells();
}

// The whole set is stored, but the table follows just the editing, row select, range select and
// line flags. SetEditorMode reads the stored editing flag again.
void TCustomGrid::SetOptions(TGridOptions A) {
  FOptions = A;
  if (QTableWidget* T = Table()) {
    T->setEditTriggers(A & goEditing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
    T->setSelectionBehavior(A & goRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    T->setSelectionMode(A & goRangeSelect ? QAbstractItemView::ContiguousSelection
                                          : QAbstractItemView::SingleSelection);
    // Qt has one switch for both directions, so either flag shows all the grid lines.
    T->setShowGrid(A & (goVertLine | goHorzLine));
    T->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  }
}

void TCustomGrid::RefreshCells() {
  QTableWidget* T = Table();
  if (!T) return;
  // Setting text, background or flags emits cellChanged. Without this flag the fill would come
  // back through CellEdited and store an entry for each cell, empty ones too.
  FFilling = true;
  const QColor AFixed = QApplication::palette(T).color(QPalette::Button);
  for (int R = 0; R < T->rowCount(); ++R)
    for (int C = 0; C < T->columnCount(); ++C) {
      QTableWidgetItem* I = T->item(R, C);
      // After a refresh each cell has an item, which SetEditorMode and SetCells build on. The
      // table owns the items.
      if (!I) T->setItem(R, C, I = new QTableWidgetItem);
      I->setText(CellText(C, R));
      const bool AIsFixed = R < FFixedRows || C < FFixedCols;
      // The empty brush takes the button colour away again from a cell that is no longer fixed.
      I->setBackground(AIsFixed ? QBrush(AFixed) : QBrush());
      I->setFlags(AIsFixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
  FFilling = false;
}

int TCustomGrid::ColWidths(int AIndex) const {
  QTableWidget* T = Table();
  if (!T || AIndex < 0 || AIndex >= T->columnCount()) return FDefaultColWidth;
  return T->columnWidth(AIndex);
}

void TCustomGrid::SetColWidths(int AIndex, int V) {
  QTableWidget* T = Table();
  if (!T || AIndex < 0 || AIndex >= T->columnCount()) RaiseGridIndexError();
  T->setColumnWidth(AIndex, std::max(V, 0));
}

int TCustomGrid::RowHeights(int AIndex) const {
  QTableWidget* T = Table();
  if (!T || AIndex < 0 || AIndex >= T->rowCount()) return FDefaultRowHeight;
  return T->rowHeight(AIndex);
}

void TCustomGrid::SetRowHeights(int AIndex, int V) {
  QTableWidget* T = Table();
  if (!T || AIndex < 0 || AIndex >= T->rowCount()) RaiseGridIndexError();
  T->setRowHeight(AIndex, std::max(V, 0));
}

bool TCustomGrid::TabStops(int AIndex) const {
  if (AIndex < 0 || AIndex >= ColCount()) return true;
  // FTabStops reaches only as far as the highest column ever set; a column beyond its end counts
  // as a tab stop.
  return size_t(AIndex) >= FTabStops.size() || FTabStops[size_t(AIndex)];
}

void TCustomGrid::SetTabStops(int AIndex, bool B) {
  if (AIndex < 0 || AIndex >= ColCount()) RaiseGridIndexError();
  // The gap is filled with true: setting column 3 first makes 4 entries, of which 0 to 2 keep the
  // default.
  if (FTabStops.size() <= size_t(AIndex)) FTabStops.resize(size_t(AIndex) + 1, true);
  FTabStops[size_t(AIndex)] = B;
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
  ACol = ARow = -1;
  QTableWidget* T = Table();
  if (!T) return;
  // columnAt and rowAt expect viewport coordinates, which differ from the table's by its frame.
  // Points on the frame or a scroll bar are rejected by the next test.
  const QPoint P = T->viewport()->mapFrom(T, QPoint(X, Y));
  if (!T->viewport()->rect().contains(P)) return;
  const int C = T->columnAt(P.x()), R = T->rowAt(P.y());
  // Both or neither: a point right of the last column or below the last
  // row lies outside the cells.
  if (C < 0 || R < 0) return;
  ACol = C;
  ARow = R;
}

// Qt's current column is -1 when there is no current cell; the first unfixed column stands in for
// it.
int TCustomGrid::Col() const {
  return Table() ? std::max(Table()->currentColumn(), FFixedCols) : 0;
}

void TCustomGrid::SetCol(int V) {
  // This also covers a missing table: ColCount() is then 0, so the error is raised before Table()
  // is used below.
  if (V < FFixedCols || V >= ColCount()) RaiseGridIndexError();
  Table()->setCurrentCell(Row(), V);
}

int TCustomGrid::Row() const {
  return Table() ? std::max(Table()->currentRow(), FFixedRows) : 0;
}

void TCustomGrid::SetRow(int V) {
  if (V < FFixedRows || V >= RowCount()) RaiseGridIndexError();
  Table()->setCurrentCell(V, Col());
}

int TCustomGrid::LeftCol() const {
  QTableWidget* T = Table();
  if (!T) return 0;
  // columnAt gives -1 when no column lies at the left edge, and the maximum turns that into the
  // first unfixed column.
  return std::max(T->columnAt(0), FFixedCols);
}

void TCustomGrid::SetLeftCol(int V) {
  QTableWidget* T = Table();
  if (!T || V < FFixedCols || V >= ColCount()) RaiseGridIndexError();
  // The table scrolls by whole columns: the scroll position is the first
  // column shown.
  T->horizontalScrollBar()->setValue(V);
}

int TCustomGrid::TopRow() const {
  QTableWidget* T = Table();
  if (!T) return 0;
  return std::max(T->rowAt(0), FFixedRows);
}

void TCustomGrid::SetTopRow(int V) {
  QTableWidget* T = Table();
  if (!T || V < FFixedRows || V >= RowCount()) RaiseGridIndexError();
  // The scroll bar limits the value to its range, so near the end TopRow may read back less than
  // V.
  T->verticalScrollBar()->setValue(V);
}

bool TCustomGrid::EditorMode() const {
  // The cast holds because the constructor puts a TGridTable into the control.
  auto* T = static_cast<TGridTable*>(Table());
  return T && T->Editing();
}

// Switching on is ignored unless the options allow editing. Row() and Col() never name a fixed
// cell, so with no current cell the first unfixed one is edited. Switching off commits the text.
void TCustomGrid::SetEditorMode(bool B) {
  auto* T = static_cast<TGridTable*>(Table());
  if (!T) return;
  if (B && (FOptions & goEditing)) {
    T->editItem(T->item(Row(), Col()));
  } else if (!B) {
    T->CloseEditor();
  }
}

QString TStringGrid::Cells(int ACol, int ARow) const {
  const auto It = FCells.find({ACol, ARow});
  return It == FCells.end() ? QString() : It->second;
}

// The map is written first and for any index; the table is touched only when the cell exists
// there.
void TStringGrid::SetCells(int ACol, int ARow, const QString& S) {
  FCells[{ACol, ARow}] = S;
  if (QTableWidget* T = Table(); T && ACol >= 0 && ARow >= 0 && ACol < T->columnCount() && ARow < T->rowCount())
    if (QTableWidgetItem* I = T->item(ARow, ACol)) {
      // Blocks just the table's own cellChanged, which would store the same text again. The model
      // still tells the view to repaint.
      const QSignalBlocker ABlock(T);
      I->setText(S);
    }
}

int TStringGrid::Objects(int ACol, int ARow) const {
  const auto It = FObjects.find({ACol, ARow});
  return It == FObjects.end() ? 0 : It->second;
}

void TStringGrid::SetObjects(int ACol, int ARow, int AObject) {
  FObjects[{ACol, ARow}] = AObject;
}

}  // namespace vindral::vcl
