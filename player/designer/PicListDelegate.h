#pragma once
// The six cells of a picture list row, drawn the way the designer's list
// always drew them: the thumbnail, the cropped path over the description,
// both sizes on three lines and the two words, centred.

#include <QStyledItemDelegate>
#include <functional>

#include "player/designer/PicData.h"

namespace vindral {

// Where the three text lines of a cell start (their top), with H the height
// of the text "Wg".
struct TCellLines {
  int Upper = 0;
  int Middle = 0;
  int Lower = 0;
};
TCellLines CellLines(int CellTop, int CellHeight, int H);

// The left edge of a text of TextWidth centred in a cell.
int CentredTextX(int CellLeft, int CellWidth, int TextWidth);

// The top-left corner of the thumbnail in the first cell.
QPoint ThumbnailOrigin(int CellLeft, int CellTop, int ColumnWidth, int CellHeight, QSize Thumbnail);

// The texts of the cells 2 to 5 of an entry, a line each; cell 1 is cropped
// to the width it gets when drawn.
QStringList PicCellLines(const TPicData& P, int Column);

// The width a cell asks for when its column is fitted to its content.
int PicCellWidth(const TPicData& P, int Column, const std::function<int(const QString&)>& Measure);

class TPicListDelegate : public QStyledItemDelegate {
 public:
  // Picture gives the entry of a list row, or nullptr.
  TPicListDelegate(std::function<const TPicData*(int Row)> Picture, QObject* Parent);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  std::function<const TPicData*(int Row)> FPicture;
};

}  // namespace vindral
