#pragma once
// The puzzle designer's picture list: the slideshow designer's entries and
// row drawing with three columns, 0 the thumbnail, 1 "Name" (the full path,
// over the description when there is one) and 2 "Größe" (width " x "
// height, centred).

#include <functional>

#include "player/designer/PicListDelegate.h"

namespace vindral::puzzler {

// The size text of column 2.
QString PuzzleSizeText(const TPicData& P);

// The width a cell asks for when its column is fitted to its content.
int PuzzleCellWidth(const TPicData& P, int Column, const std::function<int(const QString&)>& Measure);

class TPuzzlePicDelegate : public TPicListDelegate {
 public:
  TPuzzlePicDelegate(std::function<const TPicData*(int Row)> Picture, QObject* Parent);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  std::function<const TPicData*(int Row)> FPicture;
  // While set, the slideshow list draws a cell's background alone.
  mutable bool FOwnCell = false;
};

}  // namespace vindral::puzzler
