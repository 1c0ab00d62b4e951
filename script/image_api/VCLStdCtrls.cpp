/*
 * Builds the standard script controls, from label to group box, over Qt widgets. A constructor
 * makes the widget, hands it over and connects its signals; later calls find it again by casting
 * Widget(), which gives null for a missing or different widget. Texts and items live in the widget
 * itself, while looks such as alignment, colour and sorting are kept in fields and pushed to it
 * when they change. Signals and event filters lead back to the script's handlers through
 * RunGuarded. The item lists are thin TStrings adapters that hold no copy and ask the widget each
 * time.
 */
#include "script/image_api/VCLStdCtrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QValidator>

#include "script/image_api/VCLEventGuard.h"
#include "script/image_api/VCLForms.h"
#include "script/image_api/VCLGraphics.h"

namespace vindral::vcl {

namespace {

Qt::Alignment HorizontalOf(TStdTypes::TAlignment A) {
  return A == TStdTypes::taRightJustify ? Qt::AlignRight : A == TStdTypes::taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Limits typing to MaxLength characters (0: no limit) as the edit control
// of the platform does: a longer text set in code stays, and the user may
// still shorten it.
class TMaxLengthValidator : public QValidator {
 public:
  TMaxLengthValidator(QLineEdit* AEdit, const TCustomEdit* AControl)
      : QValidator(AEdit), FEdit(AEdit), FControl(AControl) {}
  State validate(QString& AInput, int&) const override {
    // The limit is read at each check, so a new MaxLength needs no new validator. At a limit of 5,
    // a sixth typed character is Invalid and the line edit takes it back.
    const int AMax = FControl->MaxLength();
    if (AMax <= 0 || AInput.size() <= AMax || AInput.size() < FEdit->text().size()) return Acceptable;
    return Invalid;
  }

 private:
  QLineEdit* FEdit;
  const TCustomEdit* FControl;
};

// The lines of a memo.
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TCustomMemo* AOwner) : TStrings(AOwner), FMemo(AOwner) {}
  int Count() const override { return int(Lines().size()); }
  void Clear() override {
    if (QPlainTextEdit* E = FMemo->MemoEdit()) E->setPlainText("");
  }

 protected:
  QString Get(int AIndex) const override { return Lines().at(AIndex); }
  void Put(int AIndex, const QString& S) override {
    QStringList L = Lines();
    L[AIndex] = S;
    SetLines(L);
  }
  void InsertItem(int AIndex, const QString& S) override {
    QStringList L = Lines();
    L.insert(AIndex, S);
    SetLines(L);
  }
  void DeleteItem(int AIndex) override {
    QStringList L = Lines();
    L.removeAt(AIndex);
    SetLines(L);
  }

 private:
  // An empty last line (after a final line break) is no line.
  QStringList Lines() const {
    QPlainTextEdit* E = FMemo->MemoEdit();
    if (!E || E->toPlainText().isEmpty()) return {};
    // "a\nb\n" gives the lines a and b. Only one empty end is cut, so "a\n\n" still has two lines,
    // a and an empty one.
    QStringList L = E->toPlainText().split('\n');
    if (L.size() > 1 && L.last().isEmpty()) L.removeLast();
    return L;
  }
  // Replaces the whole document, which also sends the caret to the start, forgets the undo steps
  // and emits textChanged.
  void SetLines(const QStringList& L) {
    if (QPlainTextEdit* E = FMemo->MemoEdit()) E->setPlainText(L.join('\n'));
  }
  TCustomMemo* FMemo;
};

// The items of a list box.
class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TCustomListBox* AOwner) : TStrings(AOwner), FBox(AOwner) {}
  int Count() const override { return FBox->List() ? FBox->List()->count() : 0; }
  void Clear() override {
    if (QListWidget* L = FBox->List()) L->clear();
  }

 protected:
  // Like Put and DeleteItem, this needs an index below Count(). Count() is 0 without a list
  // widget, so no index is valid then and no null test is made.
  QString Get(int AIndex) const override { return FBox->List()->item(AIndex)->text(); }
  void Put(int AIndex, const QString& S) override { FBox->List()->item(AIndex)->setText(S); }
  void InsertItem(int AIndex, const QString& S) override {
    QListWidget* L = FBox->List();
    if (!L) return;
    auto* AItem = new QListWidgetItem(S);
    // Boxes with this property get a check box on each new item. The state has to be set as well
    // as the flag, since Qt draws no check box for an item without one.
    if (FBox->property("vindralCheckable").toBool()) {
      AItem->setFlags(AItem->flags() | Qt::ItemIsUserCheckable);
      AItem->setCheckState(Qt::Unchecked);
    }
    L->insertItem(AIndex, AItem);
    // In a sorted box the new item may therefore end up at another index than AIndex.
    if (FBox->Sorted()) L->sortItems();
  }
  // takeItem hands the item's ownership back, so it must be deleted here.
  void DeleteItem(int AIndex) override { delete FBox->List()->takeItem(AIndex); }

 private:
  TCustomListBox* FBox;
};

// The items of a combo box.
class TComboStrings : public TStrings {
 public:
  explicit TComboStrings(TCustomComboBox* AOwner) : TStrings(AOwner), FBox(AOwner) {}
  int Count() const override { return FBox->Combo() ? FBox->Combo()->count() : 0; }
  void Clear() override {
    if (QComboBox* C = FBox->Combo()) {
      // QComboBox::clear also empties the edit line, so the typed text is saved and put back.
      // TCustomComboBox::Clear is the call that empties both.
      const QString AText = C->currentText();
      C->clear();
      if (C->isEditable()) C->setEditText(AText);
    }
  }

 protected:
  QString Get(int AIndex) const override { return FBox->Combo()->itemText(AIndex); }
  void Put(int AIndex, const QString& S) override { FBox->Combo()->setItemText(AIndex, S); }
  void InsertItem(int AIndex, const QString& S) override {
    QComboBox* C = FBox->Combo();
    if (!C) return;
    // The edit text stays what it was: adding items selects none.
    const QString AText = C->currentText();
    const int AIndexBefore = C->currentIndex();
    C->insertItem(AIndex, S);
    if (FBox->Sorted()) C->model()->sort(0);
    // Qt selects the first item put into an empty combo box. If nothing was selected before, that
    // is undone, and the edit text is restored last because the index changes alter it.
    if (AIndexBefore < 0) C->setCurrentIndex(-1);
    if (C->isEditable()) C->setEditText(AText);
  }
  void DeleteItem(int AIndex) override { FBox->Combo()->removeItem(AIndex); }

 private:
  TCustomComboBox* FBox;
};

}  // namespace

// ---- TCustomLabel ----

TCustomLabel::TCustomLabel(QObject* AOwner) : TGraphicControl(AOwner) {
  auto* W = new QLabel;
  W->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetWidget(W);
  SetWidth(65);
  SetHeight(13);
}

void TCustomLabel::SetCaption(const QString& S) {
  FCaption = S;
  Adjust();
}

void TCustomLabel::SetShowAccelChar(bool B) {
  FShowAccelChar = B;
  Adjust();
}

// Works out the label's whole look from the fields, so the setters need only store their value and
// call it, in any order.
void TCustomLabel::Adjust() {
  auto* W = qobject_cast<QLabel*>(Widget());
  if (!W) return;
  // Without this, Qt would guess the format, and a caption with tags could be shown as rich text.
  W->setTextFormat(Qt::PlainText);
  QString AShown;
  for (qsizetype K = 0; K < FCaption.size(); ++K) {
    // An "&" is skipped and the character after it is taken as it is: "&Datei" shows "Datei", and
    // "A && B" shows "A & B". An "&" at the very end stays.
    if (FShowAccelChar && FCaption[K] == '&' && K + 1 < FCaption.size()) ++K;
    AShown += FCaption[K];
  }
  W->setText(AShown);
  W->setAlignment(HorizontalOf(FAlignment) | (FLayout == tlCenter   ? Qt::AlignVCenter
                                              : FLayout == tlBottom ? Qt::AlignBottom
                                                                    : Qt::AlignTop));
  W->setWordWrap(FWordWrap);
  if (FAutoSize) {
    const QSize S = W->sizeHint();
    // With word wrap the width is given and only the height follows the text; otherwise both
    // follow the size hint. heightForWidth may return -1, and the hint's height is used then.
    if (FWordWrap)
      SetHeight(W->heightForWidth(W->width()) > 0 ? W->heightForWidth(W->width()) : S.height());
    else
      W->resize(S);
  }
}

void TCustomLabel::SetAlignment(TStdTypes::TAlignment A) {
  FAlignment = A;
  Adjust();
}

void TCustomLabel::SetAutoSize(bool B) {
  FAutoSize = B;
  Adjust();
}

// On a transparent label the colour is only remembered; SetTransparent(false) applies it.
void TCustomLabel::SetColor(int C) {
  FColor = C;
  if (Widget() && !FTransparent) ApplyColor(*Widget(), QPalette::Window, C);
}

void TCustomLabel::SetLayout(TTextLayout A) {
  FLayout = A;
  Adjust();
}

void TCustomLabel::SetTransparent(bool B) {
  FTransparent = B;
  if (Widget()) {
    if (B)
      Widget()->setAutoFillBackground(false);
    else
      ApplyColor(*Widget(), QPalette::Window, FColor);
  }
}

void TCustomLabel::SetWordWrap(bool B) {
  FWordWrap = B;
  Adjust();
}

bool TCustomLabel::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Widget()) {
    // A label has no click signal, so releasing the mouse counts as one. The event is passed on to
    // the base class in either case.
    if (AEvent->type() == QEvent::MouseButtonRelease && Enabled())
      RunGuarded([this] { Click(); });
    else if (AEvent->type() == QEvent::MouseButtonDblClick && FOnDblClick)
      RunGuarded([this] { FOnDblClick(this); });
  }
  return TGraphicControl::eventFilter(AWatched, AEvent);
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(QObject* AOwner) : TWinControl(AOwner) {
  // A memo also passes through here and gets a line edit first, which its own constructor then
  // replaces.
  UseEditWidget(new QLineEdit);
  SetWidth(121);
  SetHeight(21);
}

// Deleting the old widget ends its connections too. ConnectEdit must come after SetWidget, because
// it finds the new widget through Widget(). Settings made on the old widget are not carried over.
void TCustomEdit::UseEditWidget(QWidget* AEdit) {
  delete Widget();
  SetWidget(AEdit);
  ConnectEdit();
}

void TCustomEdit::ConnectEdit() {
  if (QLineEdit* E = LineEdit()) {
    // The validator is a child of the line edit and goes with it. A memo has none; its limit is
    // checked in eventFilter as keys arrive.
    E->setValidator(new TMaxLengthValidator(E, this));
    QObject::connect(E, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { Change(); }); });
  } else if (QPlainTextEdit* M = MemoEdit()) {
    QObject::connect(M, &QPlainTextEdit::textChanged, this, [this] { RunGuarded([this] { Change(); }); });
  }
}

void TCustomEdit::Change() {
  if (FOnChange) FOnChange(this);
}

// At most one of LineEdit and MemoEdit is non-null, so methods that test both in turn carry out
// just one of the two branches.
QLineEdit* TCustomEdit::LineEdit() const {
  return qobject_cast<QLineEdit*>(Widget());
}

QPlainTextEdit* TCustomEdit::MemoEdit() const {
  return qobject_cast<QPlainTextEdit*>(Widget());
}

void TCustomEdit::SetColor(int C) {
  FColor = C;
  if (Widget()) ApplyColor(*Widget(), QPalette::Base, C);
}

// Only the first character is kept, and it merely switches hiding on: the style chooses the symbol
// shown. An empty string or a null character shows the text normally.
void TCustomEdit::SetPasswordChar(const QString& S) {
  FPasswordChar = S.left(1);
  if (QLineEdit* E = LineEdit())
    E->setEchoMode(FPasswordChar.isEmpty() || FPasswordChar == QChar(0) ? QLineEdit::Normal : QLineEdit::Password);
}

bool TCustomEdit::ReadOnly() const {
  if (QLineEdit* E = LineEdit()) return E->isReadOnly();
  if (QPlainTextEdit* M = MemoEdit()) return M->isReadOnly();
  return false;
}

void TCustomEdit::SetReadOnly(bool B) {
  if (QLineEdit* E = LineEdit()) E->setReadOnly(B);
  if (QPlainTextEdit* M = MemoEdit()) M->setReadOnly(B);
}

QString TCustomEdit::Text() const {
  if (QLineEdit* E = LineEdit()) return E->text();
  // The document separates lines with "\n", while scripts get "\r\n"; SetText turns them back.
  if (QPlainTextEdit* M = MemoEdit()) return M->toPlainText().replace('\n', "\r\n");
  return {};
}

void TCustomEdit::SetText(const QString& S) {
  if (QLineEdit* E = LineEdit()) {
    // An equal text is left alone, which keeps the caret and the undo steps and emits no change.
    if (E->text() != S) E->setText(S);
  } else if (QPlainTextEdit* M = MemoEdit()) {
    QString AText = S;
    // The order matters: replacing single "\r" first would turn each "\r\n" into two line breaks.
    AText.replace("\r\n", "\n").replace('\r', '\n');
    if (M->toPlainText() != AText) M->setPlainText(AText);
  }
}

void TCustomEdit::Clear() {
  SetText("");
}

void TCustomEdit::ClearSelection() {
  if (QLineEdit* E = LineEdit()) {
    // Without a selection del() would remove the character after the caret, hence the test.
    if (E->hasSelectedText()) E->del();
  } else if (QPlainTextEdit* M = MemoEdit()) {
    M->textCursor().removeSelectedText();
  }
}

void TCustomEdit::ClearUndo() {
  if (QLineEdit* E = LineEdit()) {
    // Setting the text is the only way a line edit forgets its undo steps.
    const bool AModified = E->isModified();
    // setText moves the caret, drops the selection and resets the modified flag, so all of these
    // are read beforehand and restored below.
    const int AStart = E->selectionStart(), ALength = E->selectedText().size(), ACursor = E->cursorPosition();
    // Keeps textChanged from running the script's change handler, as the text does not really
    // change.
    const QSignalBlocker ABlock(E);
    E->setText(E->text());
    // selectionStart is -1 when nothing is selected; only the caret is restored then.
    if (AStart >= 0)
      E->setSelection(AStart, ALength);
    else
      E->setCursorPosition(ACursor);
    E->setModified(AModified);
  } else if (QPlainTextEdit* M = MemoEdit()) {
    M->document()->clearUndoRedoStacks();
  }
}

void TCustomEdit::CopyToClipboard() {
  if (QLineEdit* E = LineEdit()) E->copy();
  if (QPlainTextEdit* M = MemoEdit()) M->copy();
}

void TCustomEdit::CutToClipboard() {
  if (QLineEdit* E = LineEdit()) E->cut();
  if (QPlainTextEdit* M = MemoEdit()) M->cut();
}

void TCustomEdit::PasteFromClipboard() {
  if (QLineEdit* E = LineEdit()) E->paste();
  if (QPlainTextEdit* M = MemoEdit()) M->paste();
}

void TCustomEdit::SelectAll() {
  if (QLineEdit* E = LineEdit()) E->selectAll();
  if (QPlainTextEdit* M = MemoEdit()) M->selectAll();
}

void TCustomEdit::Undo() {
  if (QLineEdit* E = LineEdit()) E->undo();
  if (QPlainTextEdit* M = MemoEdit()) M->undo();
}

bool TCustomEdit::CanUndo() const {
  if (QLineEdit* E = LineEdit()) return E->isUndoAvailable();
  if (QPlainTextEdit* M = MemoEdit()) return M->document()->isUndoAvailable();
  return false;
}

bool TCustomEdit::Modified() const {
  if (QLineEdit* E = LineEdit()) return E->isModified();
  if (QPlainTextEdit* M = MemoEdit()) return M->document()->isModified();
  return false;
}

void TCustomEdit::SetModified(bool B) {
  if (QLineEdit* E = LineEdit()) E->setModified(B);
  if (QPlainTextEdit* M = MemoEdit()) M->document()->setModified(B);
}

int TCustomEdit::SelStart() const {
  // Without a selection Qt reports -1 as its start, so the caret position stands in.
  if (QLineEdit* E = LineEdit()) return E->hasSelectedText() ? E->selectionStart() : E->cursorPosition();
  if (QPlainTextEdit* M = MemoEdit()) return M->textCursor().selectionStart();
  return 0;
}

void TCustomEdit::SetSelStart(int V) {
  if (QLineEdit* E = LineEdit()) E->setCursorPosition(V);
  if (QPlainTextEdit* M = MemoEdit()) {
    QTextCursor C = M->textCursor();
    // characterCount includes the closing paragraph mark: "abc" counts 4, so 3 is the last valid
    // position.
    C.setPosition(std::clamp(V, 0, int(M->document()->characterCount() - 1)));
    M->setTextCursor(C);
  }
}

int TCustomEdit::SelLength() const {
  if (QLineEdit* E = LineEdit()) return int(E->selectedText().size());
  if (QPlainTextEdit* M = MemoEdit()) return M->textCursor().selectionEnd() - M->textCursor().selectionStart();
  return 0;
}

// Starts from the present SelStart, so a script sets the start first and the length second;
// SetSelStart drops any selection. In a line edit of 10 characters with start 7, a length of 5 is
// cut to 3.
void TCustomEdit::SetSelLength(int V) {
  const int AStart = SelStart();
  if (QLineEdit* E = LineEdit()) E->setSelection(AStart, std::clamp(V, 0, int(E->text().size()) - AStart));
  if (QPlainTextEdit* M = MemoEdit()) {
    QTextCursor C = M->textCursor();
    // The first call moves anchor and caret together, the second leaves the anchor behind, and the
    // span between them is the selection.
    C.setPosition(AStart);
    C.setPosition(std::clamp(AStart + V, 0, int(M->document()->characterCount() - 1)), QTextCursor::KeepAnchor);
    M->setTextCursor(C);
  }
}

QString TCustomEdit::SelText() const {
  if (QLineEdit* E = LineEdit()) return E->selectedText();
  // QTextCursor marks line breaks in a selection with U+2029 instead of "\n".
  if (QPlainTextEdit* M = MemoEdit()) return M->textCursor().selectedText().replace(QChar(0x2029), "\r\n");
  return {};
}

// Replaces the selection in both kinds of edit; without one the text goes in at the caret.
void TCustomEdit::SetSelText(const QString& S) {
  if (QLineEdit* E = LineEdit()) E->insert(S);
  if (QPlainTextEdit* M = MemoEdit()) {
    QString AText = S;
    M->insertPlainText(AText.replace("\r\n", "\n"));
  }
}

bool TCustomEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Widget()) {
    switch (AEvent->type()) {
      case QEvent::FocusIn:
        if (FAutoSelect && LineEdit()) {
          // After the click that brought the focus has placed the caret.
          QPointer<QLineEdit> E = LineEdit();
          QMetaObject::invokeMethod(
              E,
              [E] {
                if (E) E->selectAll();
              },
              Qt::QueuedConnection);
        }
        if (FOnEnter) RunGuarded([this] { FOnEnter(this); });
        break;
      case QEvent::FocusOut:
        if (FOnExit) RunGuarded([this] { FOnExit(this); });
        break;
      case QEvent::KeyPress:
        // Returning true below swallows the key before the memo sees it: Enter when WantReturns is
        // off, and a printable character once the text has reached MaxLength. With a selection the
        // key passes, since it replaces text, and so do keys without printable text such as
        // Backspace. The cast relies on TCustomMemo being the class that installs a
        // QPlainTextEdit.
        if (QPlainTextEdit* M = MemoEdit()) {
          auto* K = static_cast<QKeyEvent*>(AEvent);
          const bool AReturn = K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter;
          if ((AReturn && !qobject_cast<TCustomMemo*>(this)->WantReturns()) ||
              (FMaxLength > 0 && !K->text().isEmpty() && K->text().at(0).isPrint() && !M->textCursor().hasSelection() &&
               M->toPlainText().size() >= FMaxLength))
            return true;
        }
        break;
      default:
        break;
    }
  }
  return TWinControl::eventFilter(AWatched, AEvent);
}

// ---- TCustomMemo ----

TCustomMemo::TCustomMemo(QObject* AOwner) : TCustomEdit(AOwner), FLines(new TMemoStrings(this)) {
  auto* M = new QPlainTextEdit;
  M->setTabChangesFocus(true);
  // Replaces the line edit made by the base constructor. FLines already exists by now, but it
  // looks the widget up at each call and so finds the new one.
  UseEditWidget(M);
  SetWidth(185);
  SetHeight(89);
  // Applies the scroll bar policies and the wrap mode to the new widget.
  SetScrollBars(FScrollBars);
}

void TCustomMemo::SetAlignment(TStdTypes::TAlignment A) {
  FAlignment = A;
  if (QPlainTextEdit* M = MemoEdit()) {
    QTextOption O = M->document()->defaultTextOption();
    O.setAlignment(HorizontalOf(A));
    M->document()->setDefaultTextOption(O);
  }
}

void TCustomMemo::SetScrollBars(TStdTypes::TScrollStyle A) {
  FScrollBars = A;
  if (QPlainTextEdit* M = MemoEdit()) {
    const bool AHorz = A == TStdTypes::ssHorizontal || A == TStdTypes::ssBoth;
    const bool AVert = A == TStdTypes::ssVertical || A == TStdTypes::ssBoth;
    M->setHorizontalScrollBarPolicy(AHorz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    M->setVerticalScrollBarPolicy(AVert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means the lines are not wrapped.
    M->setLineWrapMode(FWordWrap && !AHorz ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  }
}

void TCustomMemo::SetWantTabs(bool B) {
  FWantTabs = B;
  // The two settings are opposites: a memo that wants tabs must not let them move the focus.
  if (QPlainTextEdit* M = MemoEdit()) M->setTabChangesFocus(!B);
}

void TCustomMemo::SetWordWrap(bool B) {
  FWordWrap = B;
  // Wrapping depends on the scroll bars too, so SetScrollBars works it out from both fields. With
  // ssBoth the lines stay unwrapped even when B is true.
  SetScrollBars(FScrollBars);
}

// ---- buttons ----

QString TButtonControl::Caption() const {
  auto* B = qobject_cast<QAbstractButton*>(Widget());
  return B ? B->text() : QString();
}

void TButtonControl::SetCaption(const QString& S) {
  if (auto* B = qobject_cast<QAbstractButton*>(Widget())) B->setText(S);
}

TButton::TButton(QObject* AOwner) : TButtonControl(AOwner) {
  auto* B = new QPushButton;
  // In a dialog Qt otherwise lets Enter press a push button that merely has the focus or comes
  // first; here FDefault decides.
  B->setAutoDefault(false);
  SetWidget(B);
  SetWidth(75);
  SetHeight(25);
  QObject::connect(B, &QPushButton::clicked, this, [this] { RunGuarded([this] { Click(); }); });
}

void TButton::SetDefault(bool B) {
  FDefault = B;
  if (auto* P = qobject_cast<QPushButton*>(Widget())) P->setDefault(B);
}

void TButton::Click() {
  // The form's result is set before the base Click runs, so a result set during that call is the
  // one that remains.
  if (TCustomForm* F = GetParentForm(this)) F->SetModalResult(FModalResult);
  TButtonControl::Click();
}

bool TButton::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Escape anywhere in the form clicks its cancel button, Enter its default
  // button (unless the focused control takes the key itself).
  QWidget* W = Widget();
  // The window is not known while the button is being built, so the filter goes onto it when the
  // button is shown. Showing it again does no harm, as Qt does not install the same filter twice.
  if (W && AWatched == W && AEvent->type() == QEvent::Show && W->window() != W) W->window()->installEventFilter(this);
  // The window gets a key press only after the focused widget has ignored it. Hidden and disabled
  // buttons do not react. Returning true keeps the window from acting on the key as well.
  if (W && AWatched == W->window() && AWatched != W && AEvent->type() == QEvent::KeyPress && W->isVisible() &&
      W->isEnabled()) {
    const int AKey = static_cast<QKeyEvent*>(AEvent)->key();
    if ((FCancel && AKey == Qt::Key_Escape) || (FDefault && (AKey == Qt::Key_Return || AKey == Qt::Key_Enter))) {
      RunGuarded([this] { Click(); });
      return true;
    }
  }
  return TButtonControl::eventFilter(AWatched, AEvent);
}

TCustomCheckBox::TCustomCheckBox(QObject* AOwner) : TButtonControl(AOwner) {
  auto* B = new QCheckBox;
  SetWidget(B);
  SetWidth(97);
  SetHeight(17);
  // stateChanged also comes when SetState changes the box from code, so Click runs then too;
  // setting the state it already has emits nothing.
  QObject::connect(B, &QCheckBox::stateChanged, this, [this] { RunGuarded([this] { Click(); }); });
}

bool TCustomCheckBox::AllowGrayed() const {
  auto* B = qobject_cast<QCheckBox*>(Widget());
  return B && B->isTristate();
}

void TCustomCheckBox::SetAllowGrayed(bool V) {
  if (auto* B = qobject_cast<QCheckBox*>(Widget())) B->setTristate(V);
}

TCustomCheckBox::TCheckBoxState TCustomCheckBox::State() const {
  auto* B = qobject_cast<QCheckBox*>(Widget());
  if (!B) return cbUnchecked;
  return B->checkState() == Qt::Checked ? cbChecked : B->checkState() == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
}

void TCustomCheckBox::SetState(TCheckBoxState A) {
  if (auto* B = qobject_cast<QCheckBox*>(Widget()))
    B->setCheckState(A == cbChecked ? Qt::Checked : A == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

TRadioButton::TRadioButton(QObject* AOwner) : TButtonControl(AOwner) {
  auto* B = new QRadioButton;
  SetWidget(B);
  SetWidth(113);
  SetHeight(17);
  // The signal also comes when the button loses its mark to another one in the group; only being
  // switched on counts as a click.
  QObject::connect(B, &QRadioButton::toggled, this, [this](bool AOn) {
    if (AOn) RunGuarded([this] { Click(); });
  });
}

bool TRadioButton::Checked() const {
  auto* B = qobject_cast<QRadioButton*>(Widget());
  return B && B->isChecked();
}

void TRadioButton::SetChecked(bool V) {
  if (auto* B = qobject_cast<QRadioButton*>(Widget())) B->setChecked(V);
}

// ---- TCustomListBox ----

TCustomListBox::TCustomListBox(QObject* AOwner) : TWinControl(AOwner), FItems(new TListBoxStrings(this)) {
  auto* L = new QListWidget;
  SetWidget(L);
  SetWidth(121);
  SetHeight(97);
  UpdateSelectionMode();
  QObject::connect(L, &QListWidget::currentRowChanged, this, [this] {
    // SetSelected and SetItemIndex raise FSettingIndex around their changes, so a selection made
    // by these calls does not run Click.
    if (!FSettingIndex) RunGuarded([this] { Click(); });
  });
  QObject::connect(L, &QListWidget::itemDoubleClicked, this, [this] {
    if (FOnDblClick) RunGuarded([this] { FOnDblClick(this); });
  });
}

QListWidget* TCustomListBox::List() const {
  return qobject_cast<QListWidget*>(Widget());
}

void TCustomListBox::SetColor(int C) {
  FColor = C;
  if (Widget()) ApplyColor(*Widget(), QPalette::Base, C);
}

void TCustomListBox::SetColumns(int V) {
  FColumns = std::max(V, 0);
  if (QListWidget* L = List()) {
    L->setFlow(FColumns > 0 ? QListView::TopToBottom : QListView::TopToBottom);
    L->setWrapping(FColumns > 0);
  }
}

void TCustomListBox::SetExtendedSelect(bool B) {
  FExtendedSelect = B;
  UpdateSelectionMode();
}

void TCustomListBox::SetMultiSelect(bool B) {
  FMultiSelect = B;
  UpdateSelectionMode();
}

// ExtendedSelect matters only together with MultiSelect. Without it each click toggles a single
// item.
void TCustomListBox::UpdateSelectionMode() {
  if (QListWidget* L = List())
    L->setSelectionMode(!FMultiSelect     ? QAbstractItemView::SingleSelection
                        : FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::MultiSelection);
}

void TCustomListBox::SetSorted(bool B) {
  FSorted = B;
  if (QListWidget* L = List(); L && B) L->sortItems();
}

bool TCustomListBox::Selected(int AIndex) const {
  QListWidget* L = List();
  // A bad index raises the list error, whereas SetItemIndex takes one as "none" and SetTopIndex
  // ignores it.
  if (!L || AIndex < 0 || AIndex >= L->count()) RaiseListIndexError(AIndex);
  return L->item(AIndex)->isSelected();
}

void TCustomListBox::SetSelected(int AIndex, bool B) {
  QListWidget* L = List();
  if (!L || AIndex < 0 || AIndex >= L->count()) RaiseListIndexError(AIndex);
  FSettingIndex = true;
  if (!FMultiSelect) {
    L->setCurrentRow(B ? AIndex : -1);
    if (!B) L->clearSelection();
  } else {
    L->item(AIndex)->setSelected(B);
  }
  FSettingIndex = false;
}

int TCustomListBox::ItemIndex() const {
  QListWidget* L = List();
  if (!L) return -1;
  // A single selection is read from what is selected, so a list with a current row but no selected
  // item gives -1. With multiple selection the current row is the answer, as several items may be
  // selected.
  if (!FMultiSelect) {
    const QList<QListWidgetItem*> S = L->selectedItems();
    return S.isEmpty() ? -1 : L->row(S.first());
  }
  return L->currentRow();
}

void TCustomListBox::SetItemIndex(int V) {
  QListWidget* L = List();
  if (!L) return;
  FSettingIndex = true;
  if (V < 0 || V >= L->count()) {
    L->setCurrentRow(-1);
    // Qt keeps the current row and the selection apart, and ItemIndex reads the latter in a
    // single-select box, so both are cleared.
    L->clearSelection();
  } else {
    L->setCurrentRow(V);
  }
  FSettingIndex = false;
}

int TCustomListBox::SelCount() const {
  QListWidget* L = List();
  // The count has a meaning only with multiple selection; -1 tells that apart from 0 selected
  // items.
  if (!L || !FMultiSelect) return -1;
  return int(L->selectedItems().size());
}

int TCustomListBox::TopIndex() const {
  QListWidget* L = List();
  if (!L || L->count() == 0) return 0;
  // Takes the item just inside the top left corner of the view; if none lies there, the result is
  // 0.
  const QModelIndex I = L->indexAt(QPoint(1, 1));
  return I.isValid() ? I.row() : 0;
}

void TCustomListBox::SetTopIndex(int V) {
  QListWidget* L = List();
  if (!L || V < 0 || V >= L->count()) return;
  L->scrollToItem(L->item(V), QAbstractItemView::PositionAtTop);
}

// ---- TCustomComboBox ----

TCustomComboBox::TCustomComboBox(QObject* AOwner) : TWinControl(AOwner), FItems(new TComboStrings(this)) {
  auto* C = new QComboBox;
  C->setEditable(true);
  // Otherwise Enter in the edit line would add the typed text to the items.
  C->setInsertPolicy(QComboBox::NoInsert);
  C->setMaxVisibleItems(8);
  SetWidget(C);
  SetWidth(145);
  SetHeight(21);
  // Sets up the edit line: it connects the typing signal and applies the length limit.
  SetStyle(FStyle);
  // activated comes for the user's choices, not for index changes made in code. Typed text is
  // reported by textEdited, connected in SetStyle, which likewise leaves out changes from code.
  QObject::connect(C, &QComboBox::activated, this, [this] {
    RunGuarded([this] {
      Click();
      if (FOnChange) FOnChange(this);
    });
  });
}

QComboBox* TCustomComboBox::Combo() const {
  return qobject_cast<QComboBox*>(Widget());
}

void TCustomComboBox::SetColor(int C) {
  FColor = C;
  if (Widget()) ApplyColor(*Widget(), QPalette::Base, C);
}

int TCustomComboBox::DropDownCount() const {
  return Combo() ? Combo()->maxVisibleItems() : 8;
}

void TCustomComboBox::SetDropDownCount(int V) {
  if (QComboBox* C = Combo()) C->setMaxVisibleItems(std::max(V, 1));
}

void TCustomComboBox::SetMaxLength(int V) {
  FMaxLength = std::max(V, 0);
  // 32767 is the line edit's own default limit and stands for "no limit" here. A combo box that is
  // not editable has no line edit, so the value waits in FMaxLength until SetStyle applies it.
  if (QComboBox* C = Combo(); C && C->lineEdit()) C->lineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomComboBox::SetSorted(bool B) {
  FSorted = B;
  if (QComboBox* C = Combo(); C && B) C->model()->sort(0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle A) {
  FStyle = A;
  QComboBox* C = Combo();
  if (!C) return;
  // Read before the switch, because changing the editable state creates or removes the edit line
  // and its text.
  const QString AText = C->currentText();
  C->setEditable(A == csDropDown || A == csSimple);
  if (QLineEdit* E = C->lineEdit()) {
    E->setText(AText);
    // Once per edit line: a combo box keeps its line while it stays editable.
    if (!E->property("vindralConnected").toBool()) {
      E->setProperty("vindralConnected", true);
      QObject::connect(E, &QLineEdit::textEdited, this, [this] {
        if (FOnChange) RunGuarded([this] { FOnChange(this); });
      });
    }
    SetMaxLength(FMaxLength);
  }
}

QString TCustomComboBox::Text() const {
  return Combo() ? Combo()->currentText() : QString();
}

// For a combo box that is not editable, the search ignores case; a text that matches no item gives
// -1 and so clears the selection.
void TCustomComboBox::SetText(const QString& S) {
  QComboBox* C = Combo();
  if (!C) return;
  if (C->isEditable()) {
    C->setEditText(S);
  } else {
    // A list that cannot be edited shows only one of its items.
    C->setCurrentIndex(C->findText(S, Qt::MatchFixedString));
  }
}

void TCustomComboBox::Clear() {
  // The item list's Clear keeps the edit text on purpose, so index and text are emptied separately
  // afterwards.
  FItems->Clear();
  if (QComboBox* C = Combo()) {
    C->setCurrentIndex(-1);
    if (C->isEditable()) C->setEditText("");
  }
}

void TCustomComboBox::SelectAll() {
  if (QComboBox* C = Combo(); C && C->lineEdit()) C->lineEdit()->selectAll();
}

bool TCustomComboBox::DroppedDown() const {
  QComboBox* C = Combo();
  return C && C->view() && C->view()->isVisible();
}

// With item "A" chosen and then edited to "Ax", the combo box still holds index 0, but the result
// is -1.
int TCustomComboBox::ItemIndex() const {
  QComboBox* C = Combo();
  if (!C) return -1;
  // An edited text that is no item selects none.
  if (C->isEditable() && C->currentIndex() >= 0 && C->itemText(C->currentIndex()) != C->currentText()) return -1;
  return C->currentIndex();
}

void TCustomComboBox::SetItemIndex(int V) {
  QComboBox* C = Combo();
  if (!C) return;
  C->setCurrentIndex(V >= 0 && V < C->count() ? V : -1);
  // When the index was already -1, setting it again changes nothing and typed text would stay, so
  // it is emptied here.
  if (V < 0 && C->isEditable()) C->setEditText("");
}

int TCustomComboBox::SelStart() const {
  QComboBox* C = Combo();
  if (!C || !C->lineEdit()) return 0;
  QLineEdit* E = C->lineEdit();
  return E->hasSelectedText() ? E->selectionStart() : E->cursorPosition();
}

void TCustomComboBox::SetSelStart(int V) {
  if (QComboBox* C = Combo(); C && C->lineEdit()) C->lineEdit()->setCursorPosition(V);
}

int TCustomComboBox::SelLength() const {
  QComboBox* C = Combo();
  return C && C->lineEdit() ? int(C->lineEdit()->selectedText().size()) : 0;
}

void TCustomComboBox::SetSelLength(int V) {
  QComboBox* C = Combo();
  if (!C || !C->lineEdit()) return;
  const int AStart = SelStart();
  // The length is limited to what follows the start: with 6 characters and start 4, at most 2 are
  // selected.
  C->lineEdit()->setSelection(AStart, std::clamp(V, 0, int(C->lineEdit()->text().size()) - AStart));
}

QString TCustomComboBox::SelText() const {
  QComboBox* C = Combo();
  return C && C->lineEdit() ? C->lineEdit()->selectedText() : QString();
}

void TCustomComboBox::SetSelText(const QString& S) {
  // insert replaces the selected text. A combo box without an edit line ignores the call.
  if (QComboBox* C = Combo(); C && C->lineEdit()) C->lineEdit()->insert(S);
}

// ---- TCustomGroupBox ----

TCustomGroupBox::TCustomGroupBox(QObject* AOwner) : TCustomControl(AOwner) {
  SetWidget(new QGroupBox);
  SetWidth(185);
  SetHeight(105);
}

QString TCustomGroupBox::Caption() const {
  auto* G = qobject_cast<QGroupBox*>(Widget());
  return G ? G->title() : QString();
}

void TCustomGroupBox::SetCaption(const QString& S) {
  if (auto* G = qobject_cast<QGroupBox*>(Widget())) G->setTitle(S);
}

void TCustomGroupBox::SetColor(int C) {
  FColor = C;
  // Uses the Window role, unlike the edits and lists with Base, so ApplyColor also turns on the
  // background fill.
  if (Widget()) ApplyColor(*Widget(), QPalette::Window, C);
}

}  // namespace vindral::vcl
