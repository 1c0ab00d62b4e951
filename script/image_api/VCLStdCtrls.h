/*
 * Maps control properties onto Qt widgets through the meta-object system, so that a caller holding
 * only a QObject can get and set them by name. The state and operations sit in the TCustom classes
 * and TButtonControl; classes such as TLabel or TEdit add little more than a constructor and a
 * class name of their own. Many getters return an F field the object keeps, while values without a
 * field, such as ReadOnly or State, have to be worked out when asked. Lists of lines or items live
 * in one TStrings object per control, which the setters fill and never swap. Event setters store
 * the handler for later calls.
 */
#pragma once
// The standard controls of the windowing library over Qt widgets: labels,
// edits and memos, buttons, check boxes and radio buttons, list and combo
// boxes, group boxes. Sizes and places are pixels; texts are the controls'
// own (Caption, Text); events are std::function values that the script
// bridge binds.

#include <QPointer>
#include <memory>

#include "script/image_api/VCLControls.h"
#include "script/image_api/VCLEvents.h"
#include "script/image_api/VCLStrings.h"

// Names alone are enough here because the classes only hand out pointers. Code that calls through
// such a pointer has to include the Qt header itself.
class QLineEdit;
class QPlainTextEdit;
class QListWidget;
class QComboBox;

namespace vindral::vcl {

// Values shared by several controls.
class TStdTypes {
  // Gives the class a static meta-object without making it a QObject. Q_ENUM needs one to record
  // the enum names.
  Q_GADGET

 public:
  // The order is left 0, right 1, center 2. Qt's flags are AlignLeft 1, AlignRight 2 and
  // AlignHCenter 4, so a value has to be mapped case by case: cast straight across, taRightJustify
  // (1) would become AlignLeft.
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };
  Q_ENUM(TAlignment)
  enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
  // Must come after the enum it registers. With it a name can be looked up through QMetaEnum, so
  // "ssBoth" gives 3.
  Q_ENUM(TScrollStyle)
};

// Property types from outside the class carry the full namespace because moc records a type name
// as it is written, and lookups compare that text. Keep the spelling when adding a property.
class TCustomLabel : public TGraphicControl {
  Q_OBJECT
  Q_PROPERTY(vindral::vcl::TStdTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

 public:
  // Here the middle value is 1, while in TAlignment the center is 2, so the two enums cannot share
  // one conversion.
  enum TTextLayout { tlTop, tlCenter, tlBottom };
  Q_ENUM(TTextLayout)

  Q_INVOKABLE explicit TCustomLabel(QObject* AOwner = nullptr);
  TStdTypes::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TStdTypes::TAlignment A);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool B);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& S);
  int Color() const { return FColor; }
  void SetColor(int C);
  // "&" marks the next character as the accelerator, "&&" stands for "&".
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool B);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout A);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool B);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool B);
  // Returns a copy of the function. A caller that runs the copy is not disturbed if the handler
  // assigns a new OnDblClick while it is still running.
  TNotifyEvent OnDblClick() const { return FOnDblClick; }
  // Replaces the earlier handler, as there is one per event and no list. An empty function unbinds
  // the event.
  void SetOnDblClick(TNotifyEvent E) { FOnDblClick = std::move(E); }

 protected:
  // Qt calls this before AWatched gets the event, for objects on which this filter is installed.
  // Returning true keeps the event from the widget, so events that are only observed must be
  // passed on with false.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void Adjust();
  TStdTypes::TAlignment FAlignment = TStdTypes::taLeftJustify;
  bool FAutoSize = true;
  QString FCaption;
  int FColor = clBtnFace;
  bool FShowAccelChar = true;
  TTextLayout FLayout = tlTop;
  bool FTransparent = false;
  bool FWordWrap = false;
  // Empty until a script binds it. Calling an empty std::function throws std::bad_function_call,
  // so test it before each call.
  TNotifyEvent FOnDblClick;
};

// Q_OBJECT is repeated so that the class has its own meta-object: className() then reports this
// class and not its base.
class TLabel : public TCustomLabel {
  Q_OBJECT

 public:
  // Q_INVOKABLE on a constructor lets QMetaObject::newInstance create the control with its owner
  // as the argument.
  Q_INVOKABLE explicit TLabel(QObject* AOwner = nullptr) : TCustomLabel(AOwner) {}
};

// Edits and memos: the edit operations work on a single-line edit
// (QLineEdit) or a memo (QPlainTextEdit) alike. MaxLength limits what the
// user types, never a text set in code.
class TCustomEdit : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnEnter READ OnEnter WRITE SetOnEnter)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnExit READ OnExit WRITE SetOnExit)
  Q_PROPERTY(vindral::vcl::TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)
  Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
  Q_PROPERTY(QString Text READ Text WRITE SetText)

 public:
  Q_INVOKABLE explicit TCustomEdit(QObject* AOwner = nullptr);

  bool AutoSelect() const { return FAutoSelect; }
  // Only stores the flag; a selection that exists now is left as it is.
  void SetAutoSelect(bool B) { FAutoSelect = B; }
  int Color() const { return FColor; }
  void SetColor(int C);
  int MaxLength() const { return FMaxLength; }
  // A negative limit becomes 0, the initial value: -5 is stored as 0, 20 as 20. The widget is not
  // told here, since QLineEdit's own maximum length would also cut a text set in code.
  void SetMaxLength(int V) { FMaxLength = V < 0 ? 0 : V; }
  QString PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(const QString& S);
  bool ReadOnly() const;
  void SetReadOnly(bool B);
  int TabOrder() const { return FTabOrder; }
  // Only stores the number. Setting it does not by itself move the widget in the focus order.
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool B) {
    // TabStop() answers from this field, so a focus policy changed directly on the widget does not
    // show up in the property.
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }
  // Line breaks of a memo read as CR LF.
  virtual QString Text() const;
  // Virtual together with Text(), so a derived edit can change both; override them as a pair or a
  // text will not read back as it was set. A memo holding "ab" and "cd" reads as 6 characters
  // because of CR LF, where QPlainTextEdit itself gives 5, so widget positions after the first
  // line do not index Text() directly.
  virtual void SetText(const QString& S);

  void Clear();
  void ClearSelection();
  void ClearUndo();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SelectAll();
  void Undo();
  bool CanUndo() const;
  bool Modified() const;
  void SetModified(bool B);
  int SelStart() const;
  void SetSelStart(int V);
  int SelLength() const;
  void SetSelLength(int V);
  QString SelText() const;
  void SetSelText(const QString& S);

  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent E) { FOnChange = std::move(E); }
  TNotifyEvent OnEnter() const { return FOnEnter; }
  void SetOnEnter(TNotifyEvent E) { FOnEnter = std::move(E); }
  TNotifyEvent OnExit() const { return FOnExit; }
  void SetOnExit(TNotifyEvent E) { FOnExit = std::move(E); }
  TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent E) { FOnKeyPress = std::move(E); }

  // QLineEdit and QPlainTextEdit have no common base with editing functions, so an operation that
  // serves both must choose its path by the kind of widget in use.
  QLineEdit* LineEdit() const;
  QPlainTextEdit* MemoEdit() const;

 protected:
  // Puts AEdit in place of the edit made so far (a memo's, a masked edit's
  // or a multi-edit's own).
  void UseEditWidget(QWidget* AEdit);
  // Focus changes and key presses reach a Qt widget as events, and a filter sees them first.
  // Returning true for a key press means that the character is never typed.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // Called when the text changes, by the user or by code.
  virtual void Change();

 private:
  // Signal connections belong to one widget object, so an edit put in by UseEditWidget starts with
  // none and needs its own.
  void ConnectEdit();
  bool FAutoSelect = true;
  int FColor = clWindow;
  int FMaxLength = 0;
  QString FPasswordChar;
  int FTabOrder = -1;
  bool FTabStop = true;
  // All start empty, so each needs a test before it is called.
  TNotifyEvent FOnChange, FOnEnter, FOnExit;
  TKeyPressEvent FOnKeyPress;
};

class TEdit : public TCustomEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TEdit(QObject* AOwner = nullptr) : TCustomEdit(AOwner) {}
};

// The same text can be reached as a whole through the inherited Text and line by line through
// Lines.
class TCustomMemo : public TCustomEdit {
  Q_OBJECT
  Q_PROPERTY(vindral::vcl::TStdTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(vindral::vcl::TStrings* Lines READ Lines WRITE SetLines)
  Q_PROPERTY(vindral::vcl::TStdTypes::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
  Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

 public:
  Q_INVOKABLE explicit TCustomMemo(QObject* AOwner = nullptr);
  TStdTypes::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TStdTypes::TAlignment A);
  TStrings* Lines() const { return FLines; }
  // Fills the existing list and does not keep the pointer A, so a pointer obtained earlier from
  // Lines() stays the right one.
  void SetLines(TStrings* A) { FLines->Assign(A); }
  TStdTypes::TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TStdTypes::TScrollStyle A);
  bool WantReturns() const { return FWantReturns; }
  // Only stored, so the flag has to be consulted at the time Return is pressed.
  void SetWantReturns(bool B) { FWantReturns = B; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool B);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool B);

 private:
  TStdTypes::TAlignment FAlignment = TStdTypes::taLeftJustify;
  // Has no initial value, unlike its neighbours: the constructor must set it before anything calls
  // SetLines, which uses it without a check.
  TStrings* FLines;
  TStdTypes::TScrollStyle FScrollBars = TStdTypes::ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
  bool FWordWrap = true;
};

class TMemo : public TCustomMemo {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TMemo(QObject* AOwner = nullptr) : TCustomMemo(AOwner) {}
};

// Holds what push buttons, check boxes and radio buttons share. The caption has no field here,
// while the tab settings are kept in the object.
class TButtonControl : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

 public:
  Q_INVOKABLE explicit TButtonControl(QObject* AOwner = nullptr) : TWinControl(AOwner) {}
  QString Caption() const;
  void SetCaption(const QString& S);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool B) {
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }

 private:
  int FTabOrder = -1;
  bool FTabStop = true;
};

class TButton : public TButtonControl {
  Q_OBJECT
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)

 public:
  Q_INVOKABLE explicit TButton(QObject* AOwner = nullptr);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool B) { FCancel = B; }
  bool Default() const { return FDefault; }
  void SetDefault(bool B);
  int ModalResult() const { return FModalResult; }
  // Changes nothing until the next click. With 1 stored, the form already holds 1 when OnClick
  // starts, so the handler can still replace the form's result.
  void SetModalResult(int V) { FModalResult = V; }
  // As if the user clicked: the button's form gets the button's
  // ModalResult, then OnClick runs.
  void Click();

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  bool FCancel = false;
  bool FDefault = false;
  int FModalResult = 0;
};

class TCustomCheckBox : public TButtonControl {
  Q_OBJECT
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(TCheckBoxState State READ State WRITE SetState)

 public:
  // The order differs from Qt::CheckState, where PartiallyChecked is 1 and Checked is 2. A plain
  // cast would turn cbChecked (1) into a partly checked box, so convert by name in both
  // directions.
  enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
  Q_ENUM(TCheckBoxState)
  Q_INVOKABLE explicit TCustomCheckBox(QObject* AOwner = nullptr);
  bool AllowGrayed() const;
  void SetAllowGrayed(bool B);
  // A grayed box counts as not checked; use State() to tell cbGrayed from cbUnchecked.
  bool Checked() const { return State() == cbChecked; }
  // Can never produce cbGrayed. Writing Checked() back to a grayed box therefore changes it: it
  // reads false, and false sets cbUnchecked.
  void SetChecked(bool B) { SetState(B ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const;
  void SetState(TCheckBoxState A);
};

class TCheckBox : public TCustomCheckBox {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TCheckBox(QObject* AOwner = nullptr) : TCustomCheckBox(AOwner) {}
};

// Not related to TCustomCheckBox: it has its own Checked and no State, so code handling both kinds
// has to treat them separately.
class TRadioButton : public TButtonControl {
  Q_OBJECT
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

 public:
  Q_INVOKABLE explicit TRadioButton(QObject* AOwner = nullptr);
  bool Checked() const;
  void SetChecked(bool B);
};

class TCustomListBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(bool ExtendedSelect READ ExtendedSelect WRITE SetExtendedSelect)
  Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
  Q_PROPERTY(vindral::vcl::TStrings* Items READ Items WRITE SetItems)
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

 public:
  Q_INVOKABLE explicit TCustomListBox(QObject* AOwner = nullptr);
  int Color() const { return FColor; }
  void SetColor(int C);
  int Columns() const { return FColumns; }
  void SetColumns(int V);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool B);
  // Kept: the style draws its items at their own height.
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int V) { FItemHeight = V; }
  TStrings* Items() const { return FItems; }
  // Loads the contents of A into the control's own list; the pointer returned by Items() does not
  // change.
  void SetItems(TStrings* A) { FItems->Assign(A); }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool B);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool B);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool B) {
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }
  TNotifyEvent OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent E) { FOnDblClick = std::move(E); }

  // Empties the list through Items and not through the QListWidget, so clearing takes the same
  // path as a script calling Clear on Items.
  void Clear() { FItems->Clear(); }
  // Raise the list error for an index outside the items.
  bool Selected(int AIndex) const;
  void SetSelected(int AIndex, bool B);
  int ItemIndex() const;
  void SetItemIndex(int V);
  // -1 for a list that selects one item only, as the list control counts.
  int SelCount() const;
  int TopIndex() const;
  void SetTopIndex(int V);
  QListWidget* List() const;

 protected:
  // A Qt item view has one selection mode where this control has two flags, so the mode depends on
  // FMultiSelect and FExtendedSelect together. Store a changed flag before calling this.
  void UpdateSelectionMode();

 private:
  int FColor = clWindow;
  int FColumns = 0;
  // Starts true while FMultiSelect starts false, so a new list has the two flags set differently.
  bool FExtendedSelect = true;
  int FItemHeight = 13;
  // The constructor must set this before SetItems or Clear is used, as both go through it
  // unchecked.
  TStrings* FItems;
  bool FMultiSelect = false;
  bool FSorted = false;
  int FTabOrder = -1;
  bool FTabStop = true;
  bool FSettingIndex = false;
  TNotifyEvent FOnDblClick;
};

class TListBox : public TCustomListBox {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TListBox(QObject* AOwner = nullptr) : TCustomListBox(AOwner) {}
};

class TCustomComboBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
  Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
  Q_PROPERTY(vindral::vcl::TStrings* Items READ Items WRITE SetItems)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnDropDown READ OnDropDown WRITE SetOnDropDown)
  Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
  Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
  Q_PROPERTY(QString Text READ Text WRITE SetText)

 public:
  // QComboBox itself only knows editable or not editable, which cannot tell five styles apart.
  // That is why the exact style is kept in FStyle and read back from there.
  enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
  Q_ENUM(TComboBoxStyle)
  Q_INVOKABLE explicit TCustomComboBox(QObject* AOwner = nullptr);
  int Color() const { return FColor; }
  void SetColor(int C);
  int DropDownCount() const;
  void SetDropDownCount(int V);
  // Kept: the style draws its items at their own height.
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int V) { FItemHeight = V; }
  TStrings* Items() const { return FItems; }
  // Items are loaded into the existing list, so a pointer to Items held by a script remains in use
  // after the assignment.
  void SetItems(TStrings* A) { FItems->Assign(A); }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int V);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool B);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle A);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool B) {
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }
  // Not virtual, unlike the Text of the edits: a derived combo box that declares its own is
  // bypassed by calls made through this class.
  QString Text() const;
  void SetText(const QString& S);
  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent E) { FOnChange = std::move(E); }
  TNotifyEvent OnDropDown() const { return FOnDropDown; }
  void SetOnDropDown(TNotifyEvent E) { FOnDropDown = std::move(E); }

  void Clear();
  void SelectAll();
  bool DroppedDown() const;
  int ItemIndex() const;
  void SetItemIndex(int V);
  int SelStart() const;
  void SetSelStart(int V);
  int SelLength() const;
  void SetSelLength(int V);
  QString SelText() const;
  void SetSelText(const QString& S);
  QComboBox* Combo() const;

 private:
  int FColor = clWindow;
  int FItemHeight = 13;
  // Set by the constructor and not here; SetItems relies on it being valid.
  TStrings* FItems;
  int FMaxLength = 0;
  bool FSorted = false;
  TComboBoxStyle FStyle = csDropDown;
  int FTabOrder = -1;
  bool FTabStop = true;
  TNotifyEvent FOnChange, FOnDropDown;
};

class TComboBox : public TCustomComboBox {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TComboBox(QObject* AOwner = nullptr) : TCustomComboBox(AOwner) {}
};

// Has a caption and a color but no TabOrder or TabStop of its own, unlike the edits, buttons and
// lists.
class TCustomGroupBox : public TCustomControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

 public:
  Q_INVOKABLE explicit TCustomGroupBox(QObject* AOwner = nullptr);
  QString Caption() const;
  void SetCaption(const QString& S);
  int Color() const { return FColor; }
  void SetColor(int C);

 private:
  // Starts with the same color constant as a label, where edits, lists and combo boxes start with
  // clWindow.
  int FColor = clBtnFace;
};

class TGroupBox : public TCustomGroupBox {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TGroupBox(QObject* AOwner = nullptr) : TCustomGroupBox(AOwner) {}
};

}  // namespace vindral::vcl
