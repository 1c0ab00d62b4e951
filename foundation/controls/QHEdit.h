#pragma once
// The data-entry edit that every dialog uses in place of a plain line edit:
// three edit styles (one a borderless underlined look), text alignment, a
// background colour while focused, a warning colour while a required field is
// empty, upper-casing of the first typed character, and focus movement by
// Return and Escape. The button edit, the numeric edit and the combo boxes
// build on the same behaviour.

#include <QLineEdit>

#include "foundation/controls/MaskEdit.h"
#include "foundation/controls/QHEditContract.h"

namespace vindral {

enum TGlyphStyle {
  gsCustom,
  gsDefault,
  gsCheck,
  gsDate,
  gsDirectory,
  gsDropDown,
  gsEllipsis,
  gsErase,
  gsFile,
  gsHelp,
  gsHome,
  gsMail,
  gsOpen,
  gsSave,
  gsSearch,
  gsTime
};

class TQHCustomEdit : public QLineEdit, public TQHStyledContractAccessors {
  Q_OBJECT

 public:
  explicit TQHCustomEdit(QWidget* Parent = nullptr);
  ~TQHCustomEdit() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The frame and the text margins follow the style.
  void SetEditStyle(TEditStyle Value);
  // Entering by keyboard selects the whole text.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }

  // With an edit mask: empty positions read as blanks, and the literals are
  // part of the text unless the mask says otherwise.
  QString Text() const;
  void SetText(const QString& Value) { setText(Value); }
  // The mask in the notation of the dialogs ("999.999.999.999;1; ", see
  // MaskEdit.h); empty for none.
  QString EditMask() const { return FEditMask; }
  void SetEditMask(const QString& Value);
  int MaxLength() const { return maxLength(); }
  void SetMaxLength(int Value) { setMaxLength(Value); }
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool Value) { setReadOnly(Value); }
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const { return selectionLength(); }
  void SetSelLength(int Value);
  QString SelText() const { return selectedText(); }
  void SelectAll() { selectAll(); }
  void Clear() { clear(); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool Value) { setEnabled(Value); }

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

 signals:
  void Changed();

 protected:
  // The text changed, typed or set: the required colour follows, OnChange fires.
  virtual void Change();
  // A key pressed, before the shared handling; true when the control took it.
  virtual bool KeyDown(QKeyEvent* Event);
  virtual void EditStyleChanged() {}
  // The width of the border the current style draws.
  int BorderWidth() const;
  // The inside of the border.
  QRect ClientRect() const;
  // Room that parts of the control take at the right and bottom of the text.
  void SetPartsMargins(int Right, int Bottom);

  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void ShowColor(TColor Value);
  void UpdateMargins();

  QString FEditMask;
  TEditMask FMask;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSelect = true;
  int FPartsRight = 0;
  int FPartsBottom = 0;
};

class TQHEdit : public TQHCustomEdit {
  Q_OBJECT

 public:
  using TQHCustomEdit::TQHCustomEdit;
};

}  // namespace vindral
