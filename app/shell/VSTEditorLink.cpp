/*
 * Runs one cell edit: lends the owner's editor control to the tree, watches it, and writes its
 * value to the model or drops it. Change signals only set FChanged; End reads the text from the
 * control when it has to write. Focus and key events arrive in eventFilter, which calls End when
 * the focus leaves and passes keys to HandleKey. FStopped lets the edit finish once, whichever
 * path comes first, and FHooked limits ending by focus loss to the time after Begin.
 */
#include "app/shell/VSTEditorLink.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTreeView>

#include "app/shell/VSTEdit.h"
#include "app/shell/VSTEditRules.h"
#include "foundation/controls/QHButtonEdit.h"
#include "foundation/controls/QHColorEdit.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHDateTimeEdit.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/controls/QHFontEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

TVSTEditorLink::TVSTEditorLink(TVSTEditor* Owner, int Kind) : FOwner(Owner), FKind(Kind) {}

TVSTEditorLink::~TVSTEditorLink() {
  Unhook();
  for (const QMetaObject::Connection& C : FConnections) disconnect(C);
  if (!FOwner) return;
  // A link that was refused or never prepared leaves the editor and the
  // current link to the link that has them.
  if (FEditor) {
    FEditor->hide();
    // Takes the editor back off the viewport, which as its parent would delete it along with
    // itself.
    FEditor->setParent(FOwner->RememberedParent(FKind));
  }
  if (FOwner->Link() == this) FOwner->SetLink(nullptr);
}

bool TVSTEditorLink::Prepare(QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
  auto* AsTree = qobject_cast<QTreeView*>(Tree);
  QWidget* Editor = FOwner ? FOwner->EditorOfKind(FKind) : nullptr;
  if (!AsTree || !Editor) return false;
  FTree = AsTree;
  FNode = Node;
  FColumn = Column;
  FEditor = Editor;
  Editor->hide();
  Editor->setParent(AsTree->viewport());
  // The tree's font, in black.
  Editor->setFont(AsTree->font());
  QPalette Colors = Editor->palette();
  Colors.setColor(QPalette::Text, Qt::black);
  Editor->setPalette(Colors);
  // Signals count from the connection on, so a change made to the editor before Begin also sets
  // FChanged and makes End write.
  auto Changed = [this] { EditorChanged(); };
  switch (FKind) {
    case vekText:
    case vekButton:
    case vekNum:
      FConnections.push_back(connect(static_cast<TQHCustomEdit*>(Editor), &TQHCustomEdit::Changed, this, Changed));
      break;
    case vekCombo:
    case vekColor:
    case vekFont:
      FConnections.push_back(
          connect(static_cast<TQHCustomComboEdit*>(Editor), &TQHCustomComboEdit::Changed, this, Changed));
      break;
    case vekDateTime:
      FConnections.push_back(
          connect(static_cast<QDateTimeEdit*>(Editor), &QDateTimeEdit::dateTimeChanged, this, Changed));
      break;
    default:
      break;
  }
  // Focus and keys of the editor (and of the line inside a combo) come here.
  Editor->installEventFilter(this);
  // Keys go to the focused child first, so the filter must sit there too; children created after
  // this point are not watched.
  for (QWidget* Child : Editor->findChildren<QWidget*>()) Child->installEventFilter(this);
  return true;
}

void TVSTEditorLink::EditorChanged() {
  FChanged = true;
  if (FOwner && FOwner->OnChange) FOwner->OnChange(FEditor);
}

bool TVSTEditorLink::Begin() {
  if (FStopped || !FEditor) return false;
  FEditor->show();
  FEditor->setFocus();
  // Set last, so focus events during show and setFocus do not end the edit.
  FHooked = true;
  return true;
}

void TVSTEditorLink::Unhook() {
  FHooked = false;
}

bool TVSTEditorLink::Cancel() {
  if (FStopped) return false;
  // Set before hide, because hiding a focused editor sends FocusOut, which comes back through
  // eventFilter and must not make End write the value.
  FStopped = true;
  Unhook();
  if (FEditor) FEditor->hide();
  return true;
}

QString TVSTEditorLink::EditedText() const {
  QWidget* E = FEditor;
  if (!E) return {};
  switch (FKind) {
    case vekText:
    case vekButton:
      return static_cast<TQHCustomEdit*>(E)->Text();
    case vekCombo:
    case vekColor:
      return static_cast<TQHCustomComboEdit*>(E)->Text();
    case vekNum:
      return static_cast<TQHCustomNumEdit*>(E)->ValueText();
    case vekDateTime: {
      // As the program's settings turn dates and times into text.
      const auto* D = static_cast<TQHCustomDateTimeEdit*>(E);
      // 5 March 2024 gives 05.03.2024; a kind other than dtkDate gives the time alone, such as
      // 14:05:00.
      return D->Kind() == dtkDate ? D->DateTime().date().toString(QStringLiteral("dd.MM.yyyy"))
                                  : D->DateTime().time().toString(QStringLiteral("HH:mm:ss"));
    }
    case vekFont:
      return static_cast<TQHFontEdit*>(E)->FontName();
    default:
      return {};
  }
}

bool TVSTEditorLink::End() {
  if (FStopped) return false;
  // Set first, since writing to the model or hiding the editor can take the focus away and call
  // End again.
  FStopped = true;
  Unhook();
  // FNode is persistent: it follows its row when others are inserted, and turns invalid when the
  // row is removed, in which case the edit is dropped.
  if (FChanged && FTree && FNode.isValid()) {
    // FNode may lie in another column of the row; the value belongs to FColumn.
    const QModelIndex Cell = FNode.sibling(FNode.row(), FColumn);
    if (QAbstractItemModel* Model = FTree->model()) Model->setData(Cell, EditedText(), Qt::EditRole);
  }
  FChanged = false;
  if (FEditor) FEditor->hide();
  return true;
}

QRect TVSTEditorLink::Bounds() const {
  return FEditor ? FEditor->geometry() : QRect();
}

bool TVSTEditorLink::AlignsRight() const {
  QWidget* E = FEditor;
  if (!E) return false;
  switch (FKind) {
    case vekText:
    case vekButton:
      return static_cast<TQHCustomEdit*>(E)->Alignment() == taRightJustify;
    case vekCombo:
      return static_cast<TQHCustomComboEdit*>(E)->Alignment() == taRightJustify;
    case vekDateTime:
      return static_cast<TQHCustomDateTimeEdit*>(E)->Alignment() == taRightJustify;
    default:
      return false;
  }
}

void TVSTEditorLink::SetBounds(const QRect& Rect) {
  if (FStopped || !FEditor || !FTree) return;
  TEditorBoundsOptions O;
  // A tree that draws its grid over whole columns gives the editor the column.
  O.GridExtensions = FTree->property("GridExtensions").toBool();
  // Scrolling sideways can make this negative; EditorBounds then cuts the left edge at 0.
  O.ColumnLeft = FTree->columnViewportPosition(FColumn);
  O.ColumnRight = O.ColumnLeft + FTree->columnWidth(FColumn);
  O.AlignRight = AlignsRight();
  O.ClientWidth = FTree->viewport()->width();
  FEditor->setGeometry(EditorBounds(Rect, O));
}

bool TVSTEditorLink::ShowsOwnPopup() const {
  QWidget* E = FEditor;
  if (!E) return false;
  switch (FKind) {
    case vekButton:
      return static_cast<TQHCustomButtonEdit*>(E)->ButtonActive();
    case vekCombo:
    case vekColor:
    case vekFont:
      return static_cast<TQHCustomComboEdit*>(E)->DroppedDown();
    case vekNum:
      return static_cast<TQHCustomNumEdit*>(E)->DroppedDown();
    case vekDateTime:
      return static_cast<TQHCustomDateTimeEdit*>(E)->DroppedDown();
    default:
      return false;
  }
}

bool TVSTEditorLink::eventFilter(QObject* Object, QEvent* Event) {
  if (!FEditor) return false;
  switch (Event->type()) {
    case QEvent::FocusIn:
      if (Object == FEditor && FOwner && FOwner->OnEnter) FOwner->OnEnter(FEditor);
      break;
    case QEvent::FocusOut: {
      // The focus moving between the editor and its own parts is no exit.
      QWidget* Now = QApplication::focusWidget();
      // The application already names the new focus widget when FocusOut arrives. A null one, as
      // when the window loses activation, counts as leaving.
      if (Now && (Now == FEditor || FEditor->isAncestorOf(Now))) break;
      if (FOwner && FOwner->OnExit) FOwner->OnExit(FEditor);
      // While the editor shows a drop-down of its own, that has the focus.
      if (FHooked && !ShowsOwnPopup()) End();
      break;
    }
    case QEvent::KeyPress: {
      auto* Key = static_cast<QKeyEvent*>(Event);
      if (HandleKey(Key->key(), Key->modifiers())) return true;
      break;
    }
    default:
      break;
  }
  return false;
}

// Returns True only for a key it used up, which eventFilter then keeps from the editor; while a
// drop-down shows, the keys pass through to it. Shift is the one modifier looked at, so Ctrl+Down
// ends the edit as Down does.
bool TVSTEditorLink::HandleKey(int Key, Qt::KeyboardModifiers Modifiers) {
  if (FStopped || ShowsOwnPopup()) return false;
  const TEditorKeyAction Action = EditorKeyAction(Key, Modifiers & Qt::ShiftModifier);
  if (Action == TEditorKeyAction::None) return false;
  if (Action == TEditorKeyAction::Cancel) {
    Cancel();
  } else {
    End();
    MoveFocus(static_cast<int>(Action));
  }
  if (FTree) FTree->setFocus();
  return true;
}

// Starts from the tree's current index, not from FNode. The action travels as an int, and
// HandleKey passes neither None nor Cancel.
void TVSTEditorLink::MoveFocus(int ActionValue) {
  QTreeView* T = FTree;
  if (!T || !T->model()) return;
  const auto Action = static_cast<TEditorKeyAction>(ActionValue);
  const QModelIndex Focused = T->currentIndex();
  QModelIndex Target;
  switch (Action) {
    case TEditorKeyAction::EndAndNext:
      if (Focused.isValid()) Target = T->indexBelow(Focused);
      break;
    case TEditorKeyAction::EndAndPrevious:
      if (Focused.isValid()) Target = T->indexAbove(Focused);
      break;
    case TEditorKeyAction::EndAndPageUp:
    case TEditorKeyAction::EndAndPageDown: {
      const bool Up = Action == TEditorKeyAction::EndAndPageUp;
      auto Step = [&](const QModelIndex& I) { return Up ? T->indexAbove(I) : T->indexBelow(I); };
      if (!Focused.isValid()) {
        // The first or the last visible row.
        QModelIndex I = T->model()->index(0, 0);
        // Walks to the last row that indexBelow reaches; an empty model gives an invalid index and
        // so no move.
        if (!Up)
          for (QModelIndex N = I; N.isValid(); N = T->indexBelow(N)) I = N;
        Target = I;
        break;
      }
      // Rows until their heights fill the tree's client height.
      const int Client = T->viewport()->height();
      int Sum = 0;
      QModelIndex I = Focused;
      // The row that crosses the limit still counts: with a client height of 100 and rows 30 high,
      // the sums 30, 60, 90 and 120 move four rows. With no row left to step to, Target stays on
      // the focused one.
      for (QModelIndex N = Step(I); N.isValid() && Sum < Client; N = Step(N)) {
        Sum += T->visualRect(N).height() > 0 ? T->visualRect(N).height() : T->sizeHintForRow(N.row());
        I = N;
      }
      Target = I;
      break;
    }
    default:
      break;
  }
  // Above the first or below the last row the index is invalid, and the current row and the
  // selection stay as they are.
  if (!Target.isValid()) return;
  T->setCurrentIndex(Target);
  if (T->selectionModel())
    T->selectionModel()->select(Target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace vindral
