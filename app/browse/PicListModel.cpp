/*
 * Presents a picture list to Qt views as a flat table of ten columns, with a check mark and
 * thumbnail in column 0. File data is read from the list on demand, while check marks and
 * converted thumbnails live in two vectors parallel to it. The row count comes from the check
 * marks, so after the list changes elsewhere Reload must run before the rows match again. The
 * delegate draws the thumbnails that the model keeps ready.
 */
#include "app/browse/PicListModel.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "app/browse/CacheDate.h"
#include "app/browse/PictureList.h"

namespace vindral {

// Copies the pixels, so the image does not depend on the bitmap afterwards. An empty bitmap or
// another pixel format gives a null image, which the model and the delegate treat as no thumbnail.
QImage ThumbnailImage(TPxBitmap& Bitmap) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W <= 0 || H <= 0 || Bitmap.PixelFormat() != px24RGB) return QImage();
  QImage Out(W, H, QImage::Format_BGR888);
  // Rows are copied one by one because QImage pads each to a multiple of four bytes: 79 pixels
  // take 237 bytes in a line of 240.
  for (int Y = 0; Y < H; ++Y) std::memcpy(Out.scanLine(Y), Bitmap.Scanline(Y), static_cast<size_t>(W) * 3);
  return Out;
}

TPicListModel::TPicListModel(TPictureList& List, QObject* Parent) : QAbstractTableModel(Parent), FList(List) {}

void TPicListModel::Reload() {
  beginResetModel();
  // All check marks are lost here, since rows may now stand for other pictures.
  FChecked.assign(FList.Count(), false);
  FThumbs.assign(FList.Count(), QImage());
  for (int I = 0; I < FList.Count(); ++I) FThumbs[I] = ThumbnailImage(*FList.Item(I)->Thumbnail);
  endResetModel();
}

void TPicListModel::RowChanged(int Row) {
  if (Row < 0 || Row >= rowCount()) return;
  // The cached image must be made anew before the signal, as views may repaint from it.
  FThumbs[Row] = ThumbnailImage(*FList.Item(Row)->Thumbnail);
  emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}

void TPicListModel::RowsChanged(const std::vector<int>& Rows) {
  // Starting values that leave the range empty. With 10 rows, {7, 2, 99} skips 99 and sends one
  // signal for rows 2 to 7; if no row is valid, none is sent.
  int First = rowCount(), Last = -1;
  for (int R : Rows) {
    if (R < 0 || R >= rowCount()) continue;
    FThumbs[R] = ThumbnailImage(*FList.Item(R)->Thumbnail);
    First = std::min(First, R);
    Last = std::max(Last, R);
  }
  if (Last >= 0) emit dataChanged(index(First, 0), index(Last, columnCount() - 1));
}

void TPicListModel::RemoveRow(int Row) {
  if (Row < 0 || Row >= rowCount()) return;
  beginRemoveRows(QModelIndex(), Row, Row);
  // The list and both vectors must shrink together between begin and end, or later rows would show
  // another picture's mark and thumbnail.
  FList.Delete(Row);
  FChecked.erase(FChecked.begin() + Row);
  FThumbs.erase(FThumbs.begin() + Row);
  endRemoveRows();
}

void TPicListModel::SetChecked(int Row, bool Value) {
  // An unchanged mark sends no signal, so views are not repainted for nothing.
  if (Row < 0 || Row >= rowCount() || FChecked[Row] == Value) return;
  FChecked[Row] = Value;
  emit dataChanged(index(Row, 0), index(Row, 0), {Qt::CheckStateRole});
}

int TPicListModel::rowCount(const QModelIndex& Parent) const {
  // A table has no children, so a valid parent has no rows.
  return Parent.isValid() ? 0 : static_cast<int>(FChecked.size());
}

int TPicListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : 10;
}

QVariant TPicListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  TPicData* P = FList.Item(Index.row());
  if (!P) return {};
  const int C = Index.column();
  switch (Role) {
    case Qt::DisplayRole: {
      const std::string* Texts[] = {&P->Project, &P->Author, &P->Source, &P->Title, &P->Content, &P->Desc};
      if (C == 1) return QString::fromStdString(P->FileName);
      if (C == 2) return QString::fromStdString(FormatShortDate(P->FileDate));
      if (C == 3) return QString::fromStdString(FormatFileSize(P->FileSize));
      // Columns 4 to 9 map to Texts 0 to 5, in the same order as the header captions.
      if (C >= 4 && C <= 9) return QString::fromStdString(*Texts[C - 4]);
      return {};
    }
    case Qt::CheckStateRole:
      if (C == 0) return FChecked[Index.row()] ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (C == 3) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole:
      if (C == 0) {
        const QImage& T = FThumbs[Index.row()];
        // Four pixels leave a margin around the thumbnail: 80 x 80 asks for 84 x 84. Without one
        // the cell asks for 24 x 20, and 20 is also the least height.
        return QSize(T.isNull() ? 24 : T.width() + 4, T.isNull() ? 20 : std::max(20, T.height() + 4));
      }
      return {};
    default:
      return {};
  }
}

bool TPicListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != 0 || Role != Qt::CheckStateRole) return false;
  const bool On = Value.toInt() == Qt::Checked;
  SetChecked(Index.row(), On);
  // Called for marks set through the view, even when the value was already the same; SetChecked
  // called directly does not reach it.
  if (OnChecked) OnChecked(Index.row(), On);
  return true;
}

Qt::ItemFlags TPicListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Index.column() == 0) F |= Qt::ItemIsUserCheckable;
  return F;
}

QVariant TPicListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const char* Captions[] = {"",      "Name",   "Datum", "Größe",  "Projekt",
                                   "Autor", "Quelle", "Titel", "Inhalt", "Beschreibung"};
  return Section >= 0 && Section < 10 ? QString::fromUtf8(Captions[Section]) : QVariant();
}

void TPicThumbDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  // The base class paints background, selection and check box first, so the thumbnail lands on
  // top.
  QStyledItemDelegate::paint(Painter, Option, Index);
  // The cast gives null when the view shows another model, such as a proxy; then only the standard
  // painting remains.
  const auto* Model = qobject_cast<const TPicListModel*>(Index.model());
  if (!Model || Index.column() != 0) return;
  const QImage& T = Model->Thumb(Index.row());
  if (T.isNull()) return;
  // Centred, then moved 2 to the right: a thumbnail 80 wide in a cell of 120 starts 22 from its
  // left edge. The 2 at the top is half of the margin in the size hint.
  const int X = Option.rect.left() + (Option.rect.width() - T.width()) / 2 + 2;
  Painter->drawImage(QPoint(X, Option.rect.top() + 2), T);
}

}  // namespace vindral
