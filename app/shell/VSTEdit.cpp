#include "app/shell/VSTEdit.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPalette>

#include "foundation/controls/QHEdit.h"

namespace vindral {

namespace {
constexpr int kMinEditorWidth = 50;
}

TVSTEditor::TVSTEditor(QObject* Parent) : QStyledItemDelegate(Parent) {}

QWidget* TVSTEditor::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const {
  if (CanEdit && !CanEdit(Index)) return nullptr;
  auto* Edit = new TQHEdit(Parent);
  Edit->SetMaxLength(MaxLength);
  Edit->setFrame(false);
  // The list's font, in black.
  Edit->setFont(Parent->font());
  QPalette Colors = Edit->palette();
  Colors.setColor(QPalette::Text, Qt::black);
  Edit->setPalette(Colors);
  Edit->setProperty("OriginalText", Index.data(Qt::EditRole));
  return Edit;
}

void TVSTEditor::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* Edit = qobject_cast<TQHEdit*>(Editor)) Edit->SetText(Index.data(Qt::EditRole).toString());
}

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
    if (!(Key->modifiers() & Qt::ShiftModifier)) {
      int Move = 0;
      switch (Key->key()) {
        case Qt::Key_Escape:
          emit closeEditor(Edit, QAbstractItemDelegate::RevertModelCache);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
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
        QWidget* ViewWidget = Edit->parentWidget() ? Edit->parentWidget()->parentWidget() : nullptr;
        emit commitData(Edit);
        emit closeEditor(Edit, QAbstractItemDelegate::NoHint);
        if (auto* View = qobject_cast<QAbstractItemView*>(ViewWidget)) {
          // The list moves its focus as its own arrow keys would.
          View->setFocus();
          QKeyEvent Forward(QEvent::KeyPress, Move, Qt::NoModifier);
          QCoreApplication::sendEvent(View, &Forward);
        }
        return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(Object, Event);
}

}  // namespace vindral
