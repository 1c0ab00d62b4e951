/*
 * Edits list cells in place and keeps a set of shared editor controls for links. For a cell, the
 * view calls createEditor and setEditorData, and on commit setModelData, which reports a changed
 * text through OnNewText; eventFilter turns keys into commit, cancel and row moves. Separately,
 * each slot holds one control and the parent to give it back to, and SetLink admits one current
 * link at a time.
 */
#include "app/shell/VSTEdit.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPalette>

#include "app/shell/ShellDialogs.h"
#include "app/shell/VSTEditRules.h"
#include "app/shell/VSTEditorLink.h"
#include "foundation/controls/QHButtonEdit.h"
#include "foundation/controls/QHColorEdit.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHDateTimeEdit.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/controls/QHFontEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

TVSTEditor::TVSTEditor(QObject* Parent) : QStyledItemDelegate(Parent) {}

// Expects a Kind that has a slot, since the index is not tested here. Setting the same control
// again changes nothing, so a parent already remembered is not replaced by one the control has
// been moved to meanwhile.
void TVSTEditor::SetSlot(int Kind, QWidget* Value) {
  TSlot& Slot = FSlots[EditorSlot(Kind)];
  if (Slot.Control == Value) return;
  Slot.Control = Value;
  Slot.Parent = Value ? Value->parentWidget() : nullptr;
}

// The slots hold QPointers, so a control destroyed elsewhere reads as nullptr here. A Kind without
// a slot gives nullptr too.
QWidget* TVSTEditor::EditorOfKind(int Kind) const {
  const int I = EditorSlot(Kind);
  return I < 0 ? nullptr : FSlots[I].Control.data();
}

QWidget* TVSTEditor::RememberedParent(int Kind) const {
  const int I = EditorSlot(Kind);
  return I < 0 ? nullptr : FSlots[I].Parent.data();
}

// The static_cast in this and the following getters holds because each slot is filled only by its
// own typed setter.
TQHEdit* TVSTEditor::Editor() const {
  return static_cast<TQHEdit*>(EditorOfKind(vekText));
}
void TVSTEditor::SetEditor(TQHEdit* Value) {
  SetSlot(vekText, Value);
}
TQHButtonEdit* TVSTEditor::ButtonEditor() const {
  return static_cast<TQHButtonEdit*>(EditorOfKind(vekButton));
}
void TVSTEditor::SetButtonEditor(TQHButtonEdit* Value) {
  SetSlot(vekButton, Value);
}
TQHComboEdit* TVSTEditor::ComboEditor() const {
  return static_cast<TQHComboEdit*>(EditorOfKind(vekCombo));
}
void TVSTEditor::SetComboEditor(TQHComboEdit* Value) {
  SetSlot(vekCombo, Value);
}
TQHNumEdit* TVSTEditor::NumEditor() const {
  return static_cast<TQHNumEdit*>(EditorOfKind(vekNum));
}
void TVSTEditor::SetNumEditor(TQHNumEdit* Value) {
  SetSlot(vekNum, Value);
}
TQHDateTimeEdit* TVSTEditor::DateTimeEditor() const {
  return static_cast<TQHDateTimeEdit*>(EditorOfKind(vekDateTime));
}
void TVSTEditor::SetDateTimeEditor(TQHDateTimeEdit* Value) {
  SetSlot(vekDateTime, Value);
}
TQHColorEdit* TVSTEditor::ColorEditor() const {
  return static_cast<TQHColorEdit*>(EditorOfKind(vekColor));
}
void TVSTEditor::SetColorEditor(TQHColorEdit* Value) {
  SetSlot(vekColor, Value);
}
TQHFontEdit* TVSTEditor::FontEditor() const {
  return static_cast<TQHFontEdit*>(EditorOfKind(vekFont));
}
void TVSTEditor::SetFontEditor(TQHFontEdit* Value) {
  SetSlot(vekFont, Value);
}

void TVSTEditor::SetLink(TVSTEditorLink* Link) {
  // A link is replaced by passing nullptr first and then the new one. Passing the current link
  // again is refused as well.
  if (FLink && Link) {
    MessageDlg(nullptr, "TVSTEditor: Failure in SetLink (must be nil)!", TMsgKind::Information);
    return;
  }
  if (Link == FLink) return;
  FLink = Link;
  // The parents the editors go back to are those they have now.
  if (Link)
    for (TSlot& Slot : FSlots)
      if (Slot.Control) Slot.Parent = Slot.Control->parentWidget();
}

// EditLink owns the link while the delegate keeps a bare pointer to it. The assignment gives up
// the caller's previous link before SetLink is called.
void TVSTEditor::CreateTextLink(std::shared_ptr<TVSTEditorLink>& EditLink, const QString& Text) {
  EditLink = std::make_shared<TVSTEditorLink>(this, vekText);
  SetLink(EditLink.get());
  if (TQHEdit* Edit = Editor()) Edit->SetText(Text);
}

QWidget* TVSTEditor::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const {
  // Returning nullptr tells the view that the cell has no editor.
  if (CanEdit && !CanEdit(Index)) return nullptr;
  auto* Edit = new TQHEdit(Parent);
  Edit->SetMaxLength(MaxLength);
  Edit->setFrame(false);
  // The list's font, in black.
  Edit->setFont(Parent->font());
  QPalette Colors = Edit->palette();
  Colors.setColor(QPalette::Text, Qt::black);
  Edit->setPalette(Colors);
  // Kept on the editor itself so that setModelData can tell whether the text was changed.
  Edit->setProperty("OriginalText", Index.data(Qt::EditRole));
  return Edit;
}

void TVSTEditor::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* Edit = qobject_cast<TQHEdit*>(Editor)) Edit->SetText(Index.data(Qt::EditRole).toString());
}

// The model is not written here: the new text goes to OnNewText, and without a handler it is
// dropped.
void TVSTEditor::setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const {
  auto* Edit = qobject_cast<TQHEdit*>(Editor);
  if (!Edit) return;
  const QString Text = Edit->Text();
  // An unchanged text is not written back.
  if (Text == Edit->property("OriginalText").toString()) return;
  if (OnNewText) OnNewText(Index, Text);
}

void TVSTEditor::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex&) const {
  QRect R = Option.rect;
  // setLeft moves the left edge only: a cell from -10 to 89 becomes 0 to 89. The minimum width
  // then extends the right edge, and the limit to the parent comes last, so near the right border
  // the editor can end up narrower than the minimum.
  if (R.left() < 0) R.setLeft(0);
  if (R.width() < kMinEditorWidth) R.setWidth(kMinEditorWidth);
  if (Editor->parentWidget() && R.right() > Editor->parentWidget()->width())
    R.setRight(Editor->parentWidget()->width());
  Editor->setGeometry(R);
}

bool TVSTEditor::eventFilter(QObject* Object, QEvent* Event) {
  auto* Edit = qobject_cast<TQHEdit*>(Object);
  if (Edit && Event->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(Event);
    // Keys pressed with Shift skip this block and go to the base class.
    if (!(Key->modifiers() & Qt::ShiftModifier)) {
      int Move = 0;
      switch (Key->key()) {
        case Qt::Key_Escape:
          // Closes without commitData, so setModelData is not reached and the old text stays.
          emit closeEditor(Edit, QAbstractItemDelegate::RevertModelCache);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
          // Enter is treated as Down, so both store the text and go one row on.
          Move = Qt::Key_Down;
          break;
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          Move = Key->key();
          break;
        default:
          break;
      }
      if (Move != 0) {
        // The editor sits on the list's viewport, whose parent is the list. It is looked up before
        // closeEditor, after which the editor may no longer be usable.
        QWidget* ViewWidget = Edit->parentWidget() ? Edit->parentWidget()->parentWidget() : nullptr;
        // Must come before closeEditor, because setModelData reads the text from the editor.
        emit commitData(Edit);
        emit closeEditor(Edit, QAbstractItemDelegate::NoHint);
        if (auto* View = qobject_cast<QAbstractItemView*>(ViewWidget)) {
          // The list moves its focus as its own arrow keys would.
          View->setFocus();
          // May live on the stack, as sendEvent delivers it before returning and does not take
          // ownership.
          QKeyEvent Forward(QEvent::KeyPress, Move, Qt::NoModifier);
          QCoreApplication::sendEvent(View, &Forward);
        }
        return true;
      }
    }
  }
  // Other keys and events, focus loss among them, get the standard delegate handling.
  return QStyledItemDelegate::eventFilter(Object, Event);
}

}  // namespace vindral
