/*
 * Ties a QComboBox to the shared edit contract: focus, keys, text changes and reparenting go to
 * FContract, which answers through the callbacks passed in the constructor. Typing leads from
 * textEdited to Change; choosing an item leads from activated to ItemChosen, then Click and
 * Change. Text set by code reaches the contract through currentTextChanged but doesn't fire
 * OnChange. A line edit exists only in the editable styles, so code using it checks for null
 * first.
 */
#include "foundation/controls/QHComboEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace vindral {

TQHCustomComboEdit::TQHCustomComboEdit(QWidget* Parent)
    : QComboBox(Parent),
      TQHStyledContractAccessors({this, [this] { return currentText().isEmpty(); }, [this](TColor c) { ShowColor(c); },
                                  [this](bool next) { focusNextPrevChild(next); }}) {
  resize(101, 21);
  setEditable(true);
  // Return must not add the typed text to the list.
  setInsertPolicy(QComboBox::NoInsert);
  HookLineEdit();
  ShowColor(FContract.Color());
  connect(this, &QComboBox::currentTextChanged, this, [this] { FContract.TextChanged(); });
  // The lambda calls the virtual method, so a derived ItemChosen takes effect.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { ItemChosen(index); });
}

TQHCustomComboEdit::~TQHCustomComboEdit() = default;

// Turning editing on creates a new line edit without the old connection and alignment, so this
// must run after every such switch.
void TQHCustomComboEdit::HookLineEdit() {
  if (QLineEdit* edit = lineEdit()) {
    connect(edit, &QLineEdit::textEdited, this, [this] { Change(); });
    SetAlignment(FAlignment);
  }
}

void TQHCustomComboEdit::ShowColor(TColor Value) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(Value));
  // Some styles paint a box that can't be edited with the Button role instead of Base.
  pal.setColor(QPalette::Button, ToQColor(Value));
  setPalette(pal);
  update();
}

void TQHCustomComboEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  if (QLineEdit* edit = lineEdit()) {
    edit->setAlignment(TextAlignment(Value));
  }
}

void TQHCustomComboEdit::SetStyle(TComboBoxStyle Value) {
  FStyle = Value;
  const bool editable = Value == csDropDown || Value == csSimple;
  // Going from csDropDown to csSimple keeps the line edit, and with it the text and cursor.
  if (editable != isEditable()) {
    setEditable(editable);
    HookLineEdit();
  }
}

void TQHCustomComboEdit::SetText(const QString& Value) {
  if (isEditable())
    setEditText(Value);
  else
    setCurrentIndex(findText(Value, Qt::MatchExactly));
}

QStringList TQHCustomComboEdit::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TQHCustomComboEdit::SetItems(const QStringList& Value) {
  // clear() also empties the edit field, so the typed text is saved and put back, even if the new
  // list lacks it. A box without editing ends with no selection, undoing Qt's choice of the first
  // row.
  const QString text = currentText();
  clear();
  addItems(Value);
  if (isEditable())
    setEditText(text);
  else
    setCurrentIndex(-1);
}

void TQHCustomComboEdit::SetDroppedDown(bool Value) {
  if (Value)
    showPopup();
  else
    hidePopup();
}

void TQHCustomComboEdit::showPopup() {
  // Runs before the list is shown, so a handler can still fill it.
  if (OnDropDown) OnDropDown(this);
  FDroppedDown = true;
  QComboBox::showPopup();
}

void TQHCustomComboEdit::hidePopup() {
  QComboBox::hidePopup();
  // hidePopup can be called with no list open; the flag limits OnCloseUp to one call per opening.
  if (!FDroppedDown) return;
  FDroppedDown = false;
  if (OnCloseUp) OnCloseUp(this);
}

void TQHCustomComboEdit::Change() {
  if (OnChange) OnChange(this);
  emit Changed();
}

void TQHCustomComboEdit::Click() {
  if (OnClick) OnClick(this);
}

void TQHCustomComboEdit::ItemChosen(int) {
  Click();
  Change();
}

void TQHCustomComboEdit::focusInEvent(QFocusEvent* Event) {
  const bool entered = FContract.FocusIn();
  QComboBox::focusInEvent(Event);
  // Entering by mouse leaves the cursor where the click put it, and coming back from another
  // window is no entry, so the selection survives.
  if (FAutoSelect && lineEdit() && entered && Event->reason() != Qt::MouseFocusReason) lineEdit()->selectAll();
  if (entered && OnEnter) OnEnter(this);
}

void TQHCustomComboEdit::focusOutEvent(QFocusEvent* Event) {
  QComboBox::focusOutEvent(Event);
  if (FContract.FocusOut(Event->reason()) && OnExit) OnExit(this);
}

void TQHCustomComboEdit::keyPressEvent(QKeyEvent* Event) {
  if (KeyDownTaken(OnKeyDown, this, Event)) return;
  // Keys reach the box only while its list is closed.
  if (FContract.HandleFocusKeys(Event)) {
    Event->accept();
    return;
  }
  // Without a line edit, typed characters search the list, so none is upper-cased.
  const QString upper = isEditable() ? FContract.FirstCharText(Event) : QString();
  TQHEditContract::PassTyped(
      Event, upper, OnKeyPress ? std::function<void(QChar&)>([this](QChar& Key) { OnKeyPress(this, Key); }) : nullptr,
      [this](QKeyEvent* Typed) { QComboBox::keyPressEvent(Typed); });
}

void TQHCustomComboEdit::keyReleaseEvent(QKeyEvent* Event) {
  QComboBox::keyReleaseEvent(Event);
  if (OnKeyUp) {
    int key = Event->key();
    OnKeyUp(this, key, Event->modifiers());
  }
}

void TQHCustomComboEdit::PaintContent(QPaintEvent* Event) {
  QComboBox::paintEvent(Event);
}

void TQHCustomComboEdit::paintEvent(QPaintEvent* Event) {
  PaintContent(Event);
  // Two painters can't be active on one widget, so a PaintContent override must have ended its own
  // before it returns.
  QPainter painter(this);
  FContract.PaintUnderline(painter, rect());
}

void TQHCustomComboEdit::changeEvent(QEvent* Event) {
  QComboBox::changeEvent(Event);
  if (Event->type() == QEvent::ParentChange) FContract.ParentColorChanged();
}

}  // namespace vindral
