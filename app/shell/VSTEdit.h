#pragma once
// In-place cell editors of the layer list over the foundation's edit
// controls: TVSTEditor hands out the text editor (a TQHEdit) for a cell.
// Enter and Down store the text and move to the next row, Up to the
// previous one, Page Up and Page Down a page; Esc keeps the old text;
// leaving the editor stores the text when it changed.

#include <QStyledItemDelegate>
#include <functional>

namespace vindral {

class TVSTEditor : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TVSTEditor(QObject* Parent = nullptr);

  // Longest text the editor takes.
  int MaxLength = 32;
  // Only cells for which this answers True are edited (all when empty).
  std::function<bool(const QModelIndex&)> CanEdit;
  // The accepted text of a cell whose text changed.
  std::function<void(const QModelIndex&, const QString&)> OnNewText;

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override;
};

}  // namespace vindral
