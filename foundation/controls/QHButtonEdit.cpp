/*
 * Places one or two buttons at the right edge of an edit and routes their clicks to assignable
 * handlers. Mouse clicks and the key shortcuts both end in the button's clicked signal, which runs
 * the handler through ButtonClicked and then emits the edit's own signal. Changes of size, style
 * or button count all go through LayoutButtons, which also reserves the buttons' width in the
 * edit.
 */
#include "foundation/controls/QHButtonEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "foundation/controls/QHGlyphs.h"

namespace vindral {

TQHEditButton::TQHEditButton(QWidget* Parent) : QToolButton(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setIconSize(QSize(13, 13));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Reacts is asked at each event, so a handler assigned later takes effect at once. Without one the
// event is accepted but dropped; ignoring it would pass it on to the edit underneath.
void TQHEditButton::mousePressEvent(QMouseEvent* Event) {
  if (Reacts && !Reacts()) {
    Event->accept();
    return;
  }
  QToolButton::mousePressEvent(Event);
}

void TQHEditButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (Reacts && !Reacts()) {
    Event->accept();
    return;
  }
  QToolButton::mouseReleaseEvent(Event);
}

void TQHEditButton::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Reacts && !Reacts()) {
    Event->accept();
    return;
  }
  QToolButton::mouseDoubleClickEvent(Event);
}

TQHCustomButtonEdit::TQHCustomButtonEdit(QWidget* Parent)
    : TQHCustomEdit(Parent), FButton1(new TQHEditButton(this)), FButton2(new TQHEditButton(this)) {
  FButton1->Reacts = [this] { return static_cast<bool>(OnButton1Click); };
  FButton2->Reacts = [this] { return static_cast<bool>(OnButton2Click); };
  connect(FButton1, &QToolButton::clicked, this, [this] {
    ButtonClicked(FButton1, OnButton1Click);
    emit Button1Clicked();
  });
  connect(FButton2, &QToolButton::clicked, this, [this] {
    ButtonClicked(FButton2, OnButton2Click);
    emit Button2Clicked();
  });
  FButton2->hide();
  FDefaultCursor = QCursor(Qt::ArrowCursor);
  SetCursor(Qt::ArrowCursor);
  // Called here because a virtual call made by the base constructor would not reach this class's
  // override.
  EditStyleChanged();
}

void TQHCustomButtonEdit::ButtonClicked(TQHEditButton* Button, TNotifyEvent Handler) {
  // A copy: the handler may assign another one while it runs.
  if (!Handler) return;
  // A handler may open a modal dialog that clicks again; the state ends with
  // the outermost handler.
  const bool outer = !FButtonActive;
  FButtonActive = true;
  // Clearing the flag in a destructor also covers a handler that leaves by an exception.
  struct Reset {
    bool& Flag;
    bool Outer;
    ~Reset() {
      if (Outer) Flag = false;
    }
  } reset{FButtonActive, outer};
  Handler(Button);
}

void TQHCustomButtonEdit::SetCursor(Qt::CursorShape Value) {
  FCursor = Value;
  const QCursor shown = Value == Qt::ArrowCursor ? FDefaultCursor : QCursor(Value);
  FButton1->setCursor(shown);
  FButton2->setCursor(shown);
}

void TQHCustomButtonEdit::SetGlyphStyle1(TGlyphStyle Value) {
  FGlyphStyle1 = Value;
  // gsCustom has no picture of its own, so the current icon stays.
  if (Value != gsCustom) FButton1->setIcon(QIcon(GlyphBitmap(Value)));
}

void TQHCustomButtonEdit::SetGlyphStyle2(TGlyphStyle Value) {
  FGlyphStyle2 = Value;
  if (Value != gsCustom) FButton2->setIcon(QIcon(GlyphBitmap(Value)));
}

void TQHCustomButtonEdit::SetGlyph1(const QPixmap& Glyph) {
  FGlyphStyle1 = gsCustom;
  FButton1->setIcon(QIcon(Glyph));
}

void TQHCustomButtonEdit::SetGlyph2(const QPixmap& Glyph) {
  FGlyphStyle2 = gsCustom;
  FButton2->setIcon(QIcon(Glyph));
}

void TQHCustomButtonEdit::SetSecondButton(bool Value) {
  FSecondButton = Value;
  FButton2->setVisible(Value);
  LayoutButtons();
}

bool TQHCustomButtonEdit::KeyDown(QKeyEvent* Event) {
  const bool isReturn = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (!isReturn || !(Event->modifiers() & Qt::ControlModifier)) return false;
  // Without a second button, Ctrl+Shift+Return falls back to the first. click() bypasses the mouse
  // overrides, so the signal is emitted even when no handler is assigned.
  if ((Event->modifiers() & Qt::ShiftModifier) && FSecondButton)
    FButton2->click();
  else
    FButton1->click();
  return true;
}

void TQHCustomButtonEdit::EditStyleChanged() {
  FButton1->setAutoRaise(EditStyle() != esCtl3D);
  FButton2->setAutoRaise(EditStyle() != esCtl3D);
  LayoutButtons();
}

void TQHCustomButtonEdit::resizeEvent(QResizeEvent* Event) {
  TQHCustomEdit::resizeEvent(Event);
  LayoutButtons();
}

// Each button is one pixel narrower than the client height, but at least 1 wide. With a client
// area 100 by 20 at the origin and two buttons, w is 19 and they start at 62 and 81, with a margin
// of 38. The + 1 is needed because QRect::right() is the last column inside, here 99.
void TQHCustomButtonEdit::LayoutButtons() {
  const QRect client = ClientRect();
  const int h = client.height();
  const int w = h > 1 ? h - 1 : 1;
  const int count = FSecondButton ? 2 : 1;
  const int left = client.right() + 1 - w * count;
  FButton1->setGeometry(left, client.top(), w, h);
  FButton2->setGeometry(left + w, client.top(), w, h);
  SetPartsMargins(w * count, 0);
}

}  // namespace vindral
