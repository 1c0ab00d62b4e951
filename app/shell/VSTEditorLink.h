#pragma once
// TVSTEditorLink: the editing of one cell of a tree view by one of the
// editor controls its TVSTEditor holds. It goes: prepared (the editor put
// on the tree, hidden) -> begun (shown, focused, watched) -> ended or
// cancelled (stopped: hidden, no longer watched) -> destroyed (the editor
// back on the parent it had, the owner's link cleared). Once stopped,
// Begin, Cancel, End and SetBounds do nothing and report False.

#include <QMetaObject>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <vector>

class QAbstractItemView;
class QTreeView;
class QWidget;

namespace vindral {

class TVSTEditor;

class TVSTEditorLink : public QObject {
  Q_OBJECT

 public:
  TVSTEditorLink(TVSTEditor* Owner, int Kind);
  ~TVSTEditorLink() override;

  int Kind() const { return FKind; }
  // The editor control in use (nullptr before Prepare).
  QWidget* EditorControl() const { return FEditor; }
  bool Stopped() const { return FStopped; }
  bool Changed() const { return FChanged; }

  // False unless Tree is a tree view and the owner has an editor of the
  // link's kind.
  bool Prepare(QAbstractItemView* Tree, const QModelIndex& Node, int Column);
  bool Begin();
  bool Cancel();
  // Writes the edited value into the cell when it changed.
  bool End();
  QRect Bounds() const;
  void SetBounds(const QRect& Rect);
  // The editor's text as End writes it.
  QString EditedText() const;
  // The editor shows something of its own (a drop-down, a button action):
  // leaving it or the keys that end editing do not end it then.
  bool ShowsOwnPopup() const;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override;

 private:
  void Unhook();
  void EditorChanged();
  bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers);
  void MoveFocus(int Action);
  bool AlignsRight() const;

  QPointer<TVSTEditor> FOwner;
  int FKind;
  QPointer<QWidget> FEditor;
  QPointer<QTreeView> FTree;
  QPersistentModelIndex FNode;
  int FColumn = 0;
  bool FChanged = false, FStopped = false, FHooked = false;
  std::vector<QMetaObject::Connection> FConnections;
};

}  // namespace vindral
