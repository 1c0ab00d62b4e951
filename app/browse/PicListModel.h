#pragma once
// The detailed list of the browser ("Liste"): one row per picture record,
// ten columns, a check box per row in the thumbnail column.

#include <QAbstractTableModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace vindral {

class TPictureList;
class TPxBitmap;

// The thumbnail as Qt draws it (24-bit pictures only; others give a null image).
QImage ThumbnailImage(TPxBitmap& Bitmap);

class TPicListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TPicListModel(TPictureList& List, QObject* Parent = nullptr);

  // The list was filled anew: every row unchecked.
  void Reload();
  // The record of Row has a new thumbnail or new texts.
  void RowChanged(int Row);
  // As RowChanged for each of Rows, told to the view at once.
  void RowsChanged(const std::vector<int>& Rows);
  void RemoveRow(int Row);
  bool Checked(int Row) const { return Row >= 0 && Row < static_cast<int>(FChecked.size()) && FChecked[Row]; }
  // Without OnChecked, as the program sets marks.
  void SetChecked(int Row, bool Value);
  const QImage& Thumb(int Row) const { return FThumbs[Row]; }

  // The user changed the mark of Row.
  std::function<void(int Row, bool Value)> OnChecked;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  TPictureList& FList;
  std::vector<bool> FChecked;
  std::vector<QImage> FThumbs;
};

// Column 0: the check box, and the thumbnail centred in the column.
class TPicThumbDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

}  // namespace vindral
