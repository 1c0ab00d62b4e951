#pragma once
// Grids of the windowing library over a QTableWidget without Qt's headers:
// fixed rows and columns are the grid's own first cells, drawn in the
// button colour. A string grid keeps its cells' texts and object slots
// itself, also for cells beyond the present column and row counts.

#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "script/image_api/VCLControls.h"
#include "script/image_api/VCLEvents.h"

class QTableWidget;

namespace vindral::vcl {

class TCustomGrid : public TCustomControl {
  Q_OBJECT
  Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
  Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(TGridOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)

 public:
  enum TGridOption {
    goFixedVertLine = 0x1,
    goFixedHorzLine = 0x2,
    goVertLine = 0x4,
    goHorzLine = 0x8,
    goRangeSelect = 0x10,
    goDrawFocusSelected = 0x20,
    goRowSizing = 0x40,
    goColSizing = 0x80,
    goRowMoving = 0x100,
    goColMoving = 0x200,
    goEditing = 0x400,
    goTabs = 0x800,
    goRowSelect = 0x1000,
    goAlwaysShowEditor = 0x2000,
    goThumbTracking = 0x4000
  };
  Q_DECLARE_FLAGS(TGridOptions, TGridOption)
  Q_FLAG(TGridOptions)

  Q_INVOKABLE explicit TCustomGrid(QObject* AOwner = nullptr);
  int ColCount() const;
  void SetColCount(int V);
  int RowCount() const;
  void SetRowCount(int V);
  int Color() const { return FColor; }
  void SetColor(int C);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int V);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int V);
  // Raise the grid error when they would leave no scrolling cell.
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int V);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int V);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions A);
  TNotifyEvent OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent E) { FOnDblClick = std::move(E); }

  // An index beyond the counts reads the default; writing one raises the
  // grid error.
  int ColWidths(int AIndex) const;
  void SetColWidths(int AIndex, int V);
  int RowHeights(int AIndex) const;
  void SetRowHeights(int AIndex, int V);
  bool TabStops(int AIndex) const;
  void SetTabStops(int AIndex, bool B);
  // The cell at a client point, -1 and -1 outside the cells.
  void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
  int Col() const;
  void SetCol(int V);
  int Row() const;
  void SetRow(int V);
  int LeftCol() const;
  void SetLeftCol(int V);
  int TopRow() const;
  void SetTopRow(int V);
  bool EditorMode() const;
  void SetEditorMode(bool B);
  QTableWidget* Table() const;

 protected:
  // Shows the texts of the cells (the string grid's); a plain grid has none.
  virtual QString CellText(int, int) const { return {}; }
  virtual void CellEdited(int, int, const QString&) {}
  void RefreshCells();

 private:
  void UpdateFixed();
  int FColor = clWindow;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  int FFixedCols = 1;
  int FFixedRows = 1;
  TGridOptions FOptions = TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
  std::vector<bool> FTabStops;
  bool FFilling = false;
  TNotifyEvent FOnDblClick;
};

class TDrawGrid : public TCustomGrid {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TDrawGrid(QObject* AOwner = nullptr) : TCustomGrid(AOwner) {}
};

class TStringGrid : public TDrawGrid {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TStringGrid(QObject* AOwner = nullptr) : TDrawGrid(AOwner) {}
  QString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const QString& S);
  // The object slot of a cell: an object id; 0 for a cell never set.
  int Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, int AObject);

 protected:
  QString CellText(int ACol, int ARow) const override { return Cells(ACol, ARow); }
  void CellEdited(int ACol, int ARow, const QString& S) override { FCells[{ACol, ARow}] = S; }

 private:
  std::map<std::pair<int, int>, QString> FCells;
  std::map<std::pair<int, int>, int> FObjects;
};

// The grid error of the windowing library.
[[noreturn]] void RaiseGridIndexError();

}  // namespace vindral::vcl

Q_DECLARE_OPERATORS_FOR_FLAGS(vindral::vcl::TCustomGrid::TGridOptions)
