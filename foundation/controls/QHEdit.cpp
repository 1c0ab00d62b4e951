/*
 * Ties a QLineEdit to the shared edit contract and adds edit styles, masks and click events. Each
 * text change, typed or set, runs through Change, which updates the contract's colour before
 * OnChange and Changed go out. The edit style steers the frame, the text margins and the painting
 * together, so it has to be set through SetEditStyle here and not on the contract alone.
 */
#include "foundation/controls/QHEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace vindral {

TQHCustomEdit::TQHCustomEdit(QWidget* Parent)
    : QLineEdit(Parent),
      TQHStyledContractAccessors({this, [this] { return text().isEmpty(); }, [this](TColor c) { ShowColor(c); },
                                  [this](bool next) { focusNextPrevChild(next); }}) {
  resize(101, 21);
  ShowColor(FContract.Color());
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TQHCustomEdit::~TQHCustomEdit() = default;

void TQHCustomEdit::ShowColor(TColor Value) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(Value));
  setPalette(pal);
  update();
}

void TQHCustomEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  setAlignment(TextAlignment(Value));
}

void TQHCustomEdit::SetEditStyle(TEditStyle Value) {
  setFrame(Value == esCtl3D);
  // Must come before UpdateMargins, which reads the style from the contract. EditStyleChanged
  // comes last so that overrides find the new margins.
  FContract.SetEditStyle(Value);
  UpdateMargins();
  EditStyleChanged();
}

int TQHCustomEdit::BorderWidth() const {
  switch (FContract.EditStyle()) {
    case esCtl3D:
      return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    case esCtl2D:
      return 1;
    default:
      return 0;
  }
}

// In esCtl2D a 101 by 21 edit gives 99 by 19, starting at (1, 1).
QRect TQHCustomEdit::ClientRect() const {
  const int b = BorderWidth();
  return rect().adjusted(b, b, -b, -b);
}

void TQHCustomEdit::SetPartsMargins(int Right, int Bottom) {
  FPartsRight = Right;
  FPartsBottom = Bottom;
  UpdateMargins();
}

void TQHCustomEdit::UpdateMargins() {
  // The flat and underlined styles draw their own border, so their text
  // keeps the same distance from it as the framed style's.
  const int own = FContract.EditStyle() == esCtl3D ? 0 : 2;
  // In a flat style with a part 16 wide on the right, the left margin is 2 and the right one 18.
  setTextMargins(own, 0, own + FPartsRight, FPartsBottom);
}

QString TQHCustomEdit::Text() const {
  // With an input mask, text() drops the blanks and would lose the positions, so the displayed
  // text is converted instead.
  return FMask.QtMask.isEmpty() ? text() : MaskedText(FMask, displayText());
}

void TQHCustomEdit::SetEditMask(const QString& Value) {
  FEditMask = Value;
  FMask = ParseEditMask(Value);
  setInputMask(FMask.QtMask);
}

int TQHCustomEdit::SelStart() const {
  // Qt reports -1 as the selection start when nothing is selected, so the cursor stands in for it.
  return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TQHCustomEdit::SetSelStart(int Value) {
  deselect();
  setCursorPosition(Value);
}

// Selects from SelStart, so set the start first: SetSelStart(2) and then SetSelLength(3) selects
// characters 2 to 4.
void TQHCustomEdit::SetSelLength(int Value) {
  setSelection(SelStart(), Value);
}

void TQHCustomEdit::Change() {
  FContract.TextChanged();
  if (OnChange) OnChange(this);
  emit Changed();
}

// Asked before the focus keys, so a derived control can claim Return or Escape by returning true.
bool TQHCustomEdit::KeyDown(QKeyEvent*) {
  return false;
}

void TQHCustomEdit::focusInEvent(QFocusEvent* Event) {
  const bool entered = FContract.FocusIn();
  QLineEdit::focusInEvent(Event);
  // Runs after the base class, which selects all by itself when entered with Tab; without
  // AutoSelect that has to be undone.
  if (entered && Event->reason() != Qt::MouseFocusReason) {
    if (FAutoSelect)
      selectAll();
    else
      deselect();
  }
  if (entered && OnEnter) OnEnter(this);
}

void TQHCustomEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  if (FContract.FocusOut(Event->reason()) && OnExit) OnExit(this);
}

void TQHCustomEdit::keyPressEvent(QKeyEvent* Event) {
  if (KeyDownTaken(OnKeyDown, this, Event)) return;
  if (KeyDown(Event) || FContract.HandleFocusKeys(Event)) {
    Event->accept();
    return;
  }
  const QString upper = FContract.FirstCharText(Event);
  TQHEditContract::PassTyped(
      Event, upper, OnKeyPress ? std::function<void(QChar&)>([this](QChar& Key) { OnKeyPress(this, Key); }) : nullptr,
      [this](QKeyEvent* Typed) { QLineEdit::keyPressEvent(Typed); });
}

void TQHCustomEdit::keyReleaseEvent(QKeyEvent* Event) {
  QLineEdit::keyReleaseEvent(Event);
  if (OnKeyUp) {
    int key = Event->key();
    OnKeyUp(this, key, Event->modifiers());
  }
}

void TQHCustomEdit::mouseReleaseEvent(QMouseEvent* Event) {
  QLineEdit::mouseReleaseEvent(Event);
  // Releasing the button outside the edit doesn't count as a click.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) OnClick(this);
}

void TQHCustomEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  QLineEdit::mouseDoubleClickEvent(Event);
  if (OnDblClick) OnDblClick(this);
}

void TQHCustomEdit::paintEvent(QPaintEvent* Event) {
  if (FContract.EditStyle() != esCtl3D) {
    // The inner block ends this painter before QLineEdit opens its own on the same widget. The
    // fill has to come first or it would cover the text.
    QPainter background(this);
    background.fillRect(rect(), palette().color(QPalette::Base));
  }
  QLineEdit::paintEvent(Event);
  QPainter painter(this);
  if (FContract.EditStyle() == esCtl2D) {
    painter.setPen(ToQColor(clWindowFrame));
    // The -1 keeps the right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  FContract.PaintUnderline(painter, rect());
}

void TQHCustomEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::ParentChange) FContract.ParentColorChanged();
}

}  // namespace vindral
