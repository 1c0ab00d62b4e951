/*
 * Measures and paints the cells of the picture list. Painting and measuring both fetch a row's
 * entry through the same callback, and both take the texts of columns 2 to 5 from PicCellLines, so
 * the measured and the drawn words agree. The geometry sits in free functions that work on plain
 * numbers and need no painter. A row without an entry still gets its background, grid line and
 * height, but no content.
 */
#include "player/designer/PicListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "player/designer/DesignerRules.h"

namespace vindral {

namespace {

// A thumbnail of the full 80 pixels fits with 4 to spare: ThumbnailOrigin puts it 3 below the
// cell's top, which leaves 1 under it.
constexpr int RowHeight = 84;

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

}  // namespace

// The middle line is centred and pushed down by 2, the others sit one text height away. With
// CellTop 0, CellHeight 84 and H 16 the tops are 20, 36 and 52.
TCellLines CellLines(int CellTop, int CellHeight, int H) {
  TCellLines L;
  L.Middle = CellTop + (CellHeight - H) / 2 + 2;
  L.Upper = L.Middle - H;
  L.Lower = L.Middle + H;
  return L;
}

// Each half is rounded down on its own: a cell at 100 that is 60 wide, with a text of 21, gives
// 100 + 30 - 10 + 2 = 122.
int CentredTextX(int CellLeft, int CellWidth, int TextWidth) {
  return CellLeft + CellWidth / 2 - TextWidth / 2 + 2;
}

QPoint ThumbnailOrigin(int CellLeft, int CellTop, int ColumnWidth, int CellHeight, QSize Thumbnail) {
  return {CellLeft + 8 + (ColumnWidth - Thumbnail.width()) / 2, CellTop + 1 + (CellHeight - Thumbnail.height()) / 2};
}

QStringList PicCellLines(const TPicData& P, int Column) {
  switch (Column) {
    case 2:
      return {QString::number(P.OriginalWidth), QStringLiteral("X"), QString::number(P.OriginalHeight)};
    case 3:
      return {QString::number(P.DisplayWidth), QStringLiteral("X"), QString::number(P.DisplayHeight)};
    case 4:
      return {P.Scale ? QStringLiteral("Skalieren") : QStringLiteral("Normal")};
    case 5:
      return {P.Full360 ? QStringLiteral("Ja") : QStringLiteral("Nein")};
    default:
      return {};
  }
}

int PicCellWidth(const TPicData& P, int Column, const std::function<int(const QString&)>& Measure) {
  switch (Column) {
    case 0:
      return P.Thumbnail.width() + 12;
    case 1:
      return Measure(Q(P.FileName)) + 4;
    case 2:
    case 3: {
      const QStringList L = PicCellLines(P, Column);
      // Only the two numbers are compared, not the "X" between them: 1024 over 768 asks for the
      // wider of the two plus 4.
      return std::max(Measure(L[0]), Measure(L[2])) + 4;
    }
    default:
      // value(0) yields an empty string for a column without texts, where indexing the empty list
      // would read out of range.
      return Measure(PicCellLines(P, Column).value(0)) + 4;
  }
}

// The callback is kept and called on every paint and size request, so whatever it refers to must
// live as long as the delegate.
TPicListDelegate::TPicListDelegate(std::function<const TPicData*(int Row)> Picture, QObject* Parent)
    : QStyledItemDelegate(Parent), FPicture(std::move(Picture)) {}

void TPicListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const TPicData* P = FPicture ? FPicture(Index.row()) : nullptr;
  QStyleOptionViewItem Opt = Option;
  initStyleOption(&Opt, Index);
  const QWidget* Widget = Opt.widget;
  QStyle* Style = Widget ? Widget->style() : QApplication::style();
  // The check box where the delegate's click handling looks for it.
  const QRect CheckRect = Style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Opt, Widget);
  // Background, selection and focus as the style draws them, without the text.
  Opt.text.clear();
  Opt.icon = QIcon();
  Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &Opt, Painter, Widget);
  const QRect R = Opt.rect;
  Painter->save();
  // Keeps long texts out of the neighbouring cells. Clip, pen and font are undone by restore,
  // which the early return below has to call as well.
  Painter->setClipRect(R);
  // The horizontal grid line under every row.
  Painter->setPen(Opt.palette.color(QPalette::Mid));
  Painter->drawLine(R.bottomLeft(), R.bottomRight());
  if (!P) {
    Painter->restore();
    return;
  }
  Painter->setFont(Opt.font);
  const bool Selected = Opt.state & QStyle::State_Selected;
  Painter->setPen(Opt.palette.color(QPalette::Normal, Selected ? QPalette::HighlightedText : QPalette::WindowText));
  const QFontMetrics M(Opt.font);
  const TCellLines Lines = CellLines(R.top(), R.height(), M.height());
  // drawText expects the baseline while CellLines gives the tops of the lines, hence the added
  // ascent.
  const auto DrawAt = [&](int X, int Top, const QString& Text) { Painter->drawText(X, Top + M.ascent(), Text); };
  const auto DrawCentred = [&](int Top, const QString& Text) {
    DrawAt(CentredTextX(R.left(), R.width(), M.horizontalAdvance(Text)), Top, Text);
  };
  switch (Index.column()) {
    case 0: {
      if (Opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem Check = Opt;
        Check.rect = CheckRect;
        Check.state = Check.state & ~QStyle::State_HasFocus;
        Check.state |= Opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        Style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Check, Painter, Widget);
      }
      // An entry without a thumbnail has a null image of width 0 and shows just its check box.
      if (P->Thumbnail.width() > 0)
        Painter->drawImage(ThumbnailOrigin(R.left(), R.top(), R.width(), R.height(), P->Thumbnail.size()),
                           P->Thumbnail);
      break;
    }
    case 1: {
      const auto Measure = [&M](const std::string& S) { return M.horizontalAdvance(Q(S)); };
      const int Width = R.width() - 2;
      // Paths here are separated by "/", where the designer's own were by "\".
      const QString Path = Q(CropText(P->FileName, Measure, Width, "/", 1));
      // With a description the path moves up and the middle line stays free.
      if (P->Description.empty()) {
        DrawAt(R.left() + 2, Lines.Middle, Path);
      } else {
        DrawAt(R.left() + 2, Lines.Upper, Path);
        DrawAt(R.left() + 2, Lines.Lower, Q(CropText(P->Description, Measure, Width, " ", 1)));
      }
      break;
    }
    case 2:
    case 3: {
      const QStringList L = PicCellLines(*P, Index.column());
      DrawCentred(Lines.Upper, L[0]);
      DrawCentred(Lines.Middle, L[1]);
      DrawCentred(Lines.Lower, L[2]);
      break;
    }
    default:
      DrawCentred(Lines.Middle, PicCellLines(*P, Index.column()).value(0));
      break;
  }
  Painter->restore();
}

QSize TPicListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const TPicData* P = FPicture ? FPicture(Index.row()) : nullptr;
  if (!P) return {0, RowHeight};
  const QFontMetrics M(Option.font);
  return {PicCellWidth(*P, Index.column(), [&M](const QString& S) { return M.horizontalAdvance(S); }), RowHeight};
}

}  // namespace vindral
