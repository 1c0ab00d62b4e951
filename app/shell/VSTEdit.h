#pragma once
// In-place cell editors of the layer list over the foundation's edit
// controls: TVSTEditor hands out the text editor (a TQHEdit) for a cell.
// Enter and Down store the text and move to the next row, Up to the
// previous one, Page Up and Page Down a page; Esc keeps the old text;
// leaving the editor stores the text when it changed.
//
// It also holds one editor control of each kind for links of its own
// (TVSTEditorLink): a text, button, combo, number, date/time, colour and
// font editor, each given back to the parent it had once a link is done.

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

namespace vindral {

class TQHEdit;
class TQHButtonEdit;
class TQHComboEdit;
class TQHNumEdit;
class TQHDateTimeEdit;
class TQHColorEdit;
class TQHFontEdit;
class TVSTEditorLink;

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

  // The editors of the link kinds (nullptr when not assigned).
  TQHEdit* Editor() const;
  void SetEditor(TQHEdit* Value);
  TQHButtonEdit* ButtonEditor() const;
  void SetButtonEditor(TQHButtonEdit* Value);
  TQHComboEdit* ComboEditor() const;
  void SetComboEditor(TQHComboEdit* Value);
  TQHNumEdit* NumEditor() const;
  void SetNumEditor(TQHNumEdit* Value);
  TQHDateTimeEdit* DateTimeEditor() const;
  void SetDateTimeEditor(TQHDateTimeEdit* Value);
  TQHColorEdit* ColorEditor() const;
  void SetColorEditor(TQHColorEdit* Value);
  TQHFontEdit* FontEditor() const;
  void SetFontEditor(TQHFontEdit* Value);
  // The editor of a link kind and the parent it goes back to.
  QWidget* EditorOfKind(int Kind) const;
  QWidget* RememberedParent(int Kind) const;

  // The active editor's change, focus gain and focus loss; the argument is
  // the editor control.
  std::function<void(QWidget*)> OnChange, OnEnter, OnExit;

  // The current link (nullptr when none). A second link while one is
  // current is refused with a message.
  TVSTEditorLink* Link() const { return FLink; }
  void SetLink(TVSTEditorLink* Link);
  // A text link for a cell whose text is Text; it becomes the current link.
  void CreateTextLink(std::shared_ptr<TVSTEditorLink>& EditLink, const QString& Text);

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override;

 private:
  void SetSlot(int Kind, QWidget* Value);

  struct TSlot {
    QPointer<QWidget> Control, Parent;
  };
  TSlot FSlots[7];
  TVSTEditorLink* FLink = nullptr;
};

}  // namespace vindral
