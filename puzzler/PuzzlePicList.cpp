/*
 * Draws and measures the cells of a three-column picture list on top of TPicListDelegate. Column 0
 * and rows without picture data go to the base class unchanged. For the text columns, paint first
 * lets the base draw the cell with its picture withheld and then sets the text over it. Drawing
 * and measuring share PuzzleSizeText, so a column fitted to its content matches what is painted
 * there.
 */
#include "puzzler/PuzzlePicList.h"

#include <QPainter>
#include <QStyle>

namespace vindral::puzzler {

QString PuzzleSizeText(const TPicData& P) {
  return QString::number(P.OriginalWidth) + " x " + QString::number(P.OriginalHeight);
}

int PuzzleCellWidth(const TPicData& P, int Column, const std::function<int(const QString&)>& Measure) {
  switch (Column) {
    case 0:
      return P.Thumbnail.width() + 12;
    case 1:
      // The 4 pixels cover the 2-pixel left inset used in paint and as much on the right: a path
      // 100 pixels wide asks for 104. The description is not measured, so a longer one is clipped
      // at the cell's edge.
      return Measure(QString::fromStdString(P.FileName)) + 4;
    default:
      return Measure(PuzzleSizeText(P)) + 4;
  }
}

// The base is constructed before FPicture and FOwnCell, so the lambda may run only once
// construction is over.
TPuzzlePicDelegate::TPuzzlePicDelegate(std::function<const TPicData*(int Row)> Picture, QObject* Parent)
    : TPicListDelegate([this](int Row) { return FOwnCell ? nullptr : FPicture(Row); }, Parent),
      FPicture(std::move(Picture)) {}

void TPuzzlePicDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const TPicData* P = FPicture ? FPicture(Index.row()) : nullptr;
  // The check box and thumbnail are the slideshow list's; the two text
  // columns are the puzzle's own.
  if (Index.column() == 0 || !P) {
    TPicListDelegate::paint(Painter, Option, Index);
    return;
  }
  // Background, selection and grid line as the slideshow list draws them.
  FOwnCell = true;
  TPicListDelegate::paint(Painter, Option, Index);
  // Must be cleared before the next cell, or the base would get no picture for column 0 either.
  FOwnCell = false;
  QStyleOptionViewItem Opt = Option;
  initStyleOption(&Opt, Index);
  const QRect R = Opt.rect;
  Painter->save();
  Painter->setClipRect(R);
  Painter->setFont(Opt.font);
  const bool Selected = Opt.state & QStyle::State_Selected;
  Painter->setPen(Opt.palette.color(QPalette::Normal, Selected ? QPalette::HighlightedText : QPalette::WindowText));
  const QFontMetrics M(Opt.font);
  const TCellLines Lines = CellLines(R.top(), R.height(), M.height());
  // drawText takes the baseline, so the ascent is added to the line's top.
  const auto Text = [&](int X, int Top, const QString& S) { Painter->drawText(X, Top + M.ascent(), S); };
  if (Index.column() == 1) {
    const QString Path = QString::fromStdString(P->FileName);
    if (P->Description.empty()) {
      Text(R.left() + 2, Lines.Middle, Path);
    } else {
      Text(R.left() + 2, Lines.Upper, Path);
      Text(R.left() + 2, Lines.Lower, QString::fromStdString(P->Description));
    }
  } else {
    const QString Size = PuzzleSizeText(*P);
    Text(CentredTextX(R.left(), R.width(), M.horizontalAdvance(Size)), Lines.Middle, Size);
  }
  Painter->restore();
}

QSize TPuzzlePicDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const TPicData* P = FPicture ? FPicture(Index.row()) : nullptr;
  if (!P) return TPicListDelegate::sizeHint(Option, Index);
  const QFontMetrics M(Option.font);
  return {PuzzleCellWidth(*P, Index.column(), [&M](const QString& S) { return M.horizontalAdvance(S); }), 84};
}

}  // namespace vindral::puzzler
