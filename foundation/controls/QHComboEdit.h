#pragma once
// The combo box of the dialogs, with the edit's styles, colours and keys.

#include <QComboBox>

#include "foundation/controls/QHEditContract.h"

namespace vindral {

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TQHCustomComboEdit : public QComboBox, public TQHStyledContractAccessors {
  Q_OBJECT

 public:
  explicit TQHCustomComboEdit(QWidget* Parent = nullptr);
  ~TQHCustomComboEdit() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }

  // csDropDown and csSimple can be typed into; the others only choose.
  TComboBoxStyle Style() const { return FStyle; }
  virtual void SetStyle(TComboBoxStyle Value);
  // The typed text, or the chosen item's; setting it in a list selects the
  // item of that text (none when missing).
  QString Text() const { return currentText(); }
  void SetText(const QString& Value);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int Value) { setCurrentIndex(Value); }
  QStringList Items() const;
  void SetItems(const QStringList& Value);
  int DropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int Value) { setMaxVisibleItems(Value); }
  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool Value) { setEnabled(Value); }

  // OnChange: the user typed or chose; OnClick: the user chose an item.
  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  void showPopup() override;
  void hidePopup() override;

 signals:
  void Changed();

 protected:
  virtual void Change();
  virtual void Click();
  // An item was chosen with the mouse or the keys (Index may be the old one).
  virtual void ItemChosen(int Index);
  // Paints the box itself; the underline follows.
  virtual void PaintContent(QPaintEvent* Event);

  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void ShowColor(TColor Value);
  void HookLineEdit();

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSelect = true;
  TComboBoxStyle FStyle = csDropDown;
  bool FDroppedDown = false;
};

class TQHComboEdit : public TQHCustomComboEdit {
  Q_OBJECT

 public:
  using TQHCustomComboEdit::TQHCustomComboEdit;
};

}  // namespace vindral
