/*
 * Holds the colour and key rules that the edit, combo and date controls share. FColor is the
 * colour on show, FNormalColor the one to return to, and FEntered tells whether the control counts
 * as focused. Focus, text and property changes pick a colour and hand it to Show, which passes it
 * to the host. The host must supply Widget and TextEmpty, which are used unchecked; ShowColor and
 * MoveFocus may be empty.
 */
#include "foundation/controls/QHEditContract.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace vindral {

TQHEditContract::TQHEditContract(THost Host) : FHost(std::move(Host)) {}

// Records the colour even without a callback, since the decisions below compare against FColor.
void TQHEditContract::Show(TColor Value) {
  FColor = Value;
  if (FHost.ShowColor) FHost.ShowColor(Value);
}

void TQHEditContract::SetColor(TColor Value) {
  FParentColor = false;
  // Outside the focus the colour set is also the one to return to.
  if (!FEntered && !(FRequired && FHost.TextEmpty())) FNormalColor = Value;
  Show(Value);
}

void TQHEditContract::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value) Show(ParentsColor());
}

void TQHEditContract::SetFocusedColor(TColor Value) {
  if (Value == FFocusedColor) return;
  FFocusedColor = Value;
  if (FEntered) Show(Value);
  FHost.Widget->update();
}

void TQHEditContract::SetRequiredColor(TColor Value) {
  if (Value == FRequiredColor) return;
  FRequiredColor = Value;
  if (FRequired && FHost.TextEmpty()) Show(Value);
}

void TQHEditContract::SetRequired(bool Value) {
  if (Value == FRequired) return;
  FRequired = Value;
  if (Value) {
    if (FHost.TextEmpty()) Show(FRequiredColor);
  } else if (FParentColor || FEditStyle == esUnderline) {
    Show(ParentsColor());
  } else if (FColor != clWindow) {
    Show(FNormalColor);
  }
}

void TQHEditContract::SetEditStyle(TEditStyle Value) {
  FEditStyle = Value;
  if (Value == esUnderline) {
    // The underlined look blends into the dialog, so it follows the parent's colour; any other
    // style stops following it.
    FParentColor = true;
    Show(ParentsColor());
  } else {
    FParentColor = false;
    Show(FNormalColor);
  }
  FHost.Widget->update();
}

void TQHEditContract::SetLineStyle(TBevelStyle Value) {
  // Set esUnderline first: in other styles the value is dropped, not stored for later.
  if (FEditStyle != esUnderline) return;
  FLineStyle = Value;
  FHost.Widget->update();
}

bool TQHEditContract::FocusIn() {
  // Coming back from another window or a popup menu brings a second focus event without a counted
  // exit; false tells the control not to fire OnEnter again.
  if (FEntered) return false;
  FEntered = true;
  // The warning colour must not become the normal one, or the field would keep it after being
  // filled.
  if (FColor != FRequiredColor) FNormalColor = FColor;
  if (FColor != FFocusedColor) Show(FFocusedColor);
  return true;
}

bool TQHEditContract::FocusOut(Qt::FocusReason Reason) {
  // The control keeps the focus of its window while another window or a
  // popup menu is active.
  if (Reason == Qt::ActiveWindowFocusReason || Reason == Qt::PopupFocusReason) return false;
  if (!FEntered) return false;
  FEntered = false;
  // A required field left empty goes to the warning colour and skips the normal one; the exit
  // still counts.
  if (FRequired && FHost.TextEmpty()) {
    if (FColor != FRequiredColor) Show(FRequiredColor);
    return true;
  }
  Show(FNormalColor);
  if (FEditStyle == esUnderline) {
    FParentColor = true;
    Show(ParentsColor());
  }
  return true;
}

void TQHEditContract::TextChanged() {
  if (!FRequired) return;
  if (FHost.TextEmpty()) {
    Show(FRequiredColor);
  } else {
    Show(FNormalColor);
    if (FEditStyle == esUnderline) Show(ParentsColor());
  }
}

bool TQHEditContract::HandleFocusKeys(QKeyEvent* Event) {
  const bool isReturn = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  // Ctrl+Return doesn't move the focus but is still taken by the last line. Escape without
  // ksEscape returns false and goes on to the control.
  if (isReturn && !ctrl && FKeys.testFlag(ksReturn)) {
    if (FHost.MoveFocus) FHost.MoveFocus(true);
    return true;
  }
  if (Event->key() == Qt::Key_Escape && FKeys.testFlag(ksEscape)) {
    if (FHost.MoveFocus) FHost.MoveFocus(false);
    return true;
  }
  // The field is a multi-line edit underneath: Return (and Ctrl+Return, a
  // line feed) never reach the platform.
  return isReturn;
}

QString TQHEditContract::FirstCharText(QKeyEvent* Event) const {
  // An empty result means there is nothing to replace: "a" in an empty field gives "A", while "A"
  // or "5" gives an empty string and the event keeps its own text.
  if (!FFirstCharUpperCase || !FHost.TextEmpty()) return {};
  const QString text = Event->text();
  if (text.isEmpty() || !text[0].isPrint()) return {};
  const QString upper = text.toUpper();
  return upper != text ? upper : QString();
}

void TQHEditContract::PaintUnderline(QPainter& Painter, const QRect& Rect) const {
  if (FEditStyle != esUnderline) return;
  const QColor light = ToQColor(clBtnHighlight);
  const QColor dark = ToQColor(clBtnShadow);
  // In a control 21 high the lines lie in rows 19 and 20; raised has the light line on top,
  // otherwise the dark one.
  const int bottom = Rect.bottom();
  Painter.setPen(FLineStyle == bsRaised ? light : dark);
  Painter.drawLine(Rect.left(), bottom - 1, Rect.right(), bottom - 1);
  Painter.setPen(FLineStyle == bsRaised ? dark : light);
  Painter.drawLine(Rect.left(), bottom, Rect.right(), bottom);
}

TColor TQHEditContract::ParentsColor() const {
  const QWidget* parent = FHost.Widget->parentWidget();
  if (!parent) return clBtnFace;
  return FromQColor(parent->palette().color(parent->backgroundRole()));
}

void TQHEditContract::ParentColorChanged() {
  // While focused, the control keeps the focus colour.
  if (FParentColor && !FEntered) Show(ParentsColor());
}

// Sends a typed key through OnKeyPress and on to the widget. With "a" typed and Upper "A", the
// handler sees "A"; if it leaves that alone, the widget gets a copy of the event carrying "A". A
// handler that sets the character to null swallows the key. Keys without printable text, such as
// Backspace, skip the handler.
void TQHEditContract::PassTyped(QKeyEvent* Event, const QString& Upper, const std::function<void(QChar&)>& KeyPress,
                                const std::function<void(QKeyEvent*)>& Pass) {
  QString typed = Upper.isEmpty() ? Event->text() : Upper;
  if (KeyPress && !typed.isEmpty() && typed[0].isPrint()) {
    QChar key = typed[0];
    KeyPress(key);
    if (key.isNull()) {
      Event->accept();
      return;
    }
    typed[0] = key;
  }
  if (typed != Event->text()) {
    QKeyEvent changed(Event->type(), Event->key(), Event->modifiers(), typed, Event->isAutoRepeat(),
                      static_cast<quint16>(Event->count()));
    Pass(&changed);
    // Qt looks at the original event to decide whether the parent gets the key, so the copy's
    // answer is carried back.
    Event->setAccepted(changed.isAccepted());
    return;
  }
  Pass(Event);
}

bool KeyDownTaken(const TKeyEvent& OnKeyDown, QObject* Sender, QKeyEvent* Event) {
  if (!OnKeyDown) return false;
  int key = Event->key();
  OnKeyDown(Sender, key, Event->modifiers());
  // A handler takes the key by setting it to 0. Any other value it writes is ignored, and the
  // original event goes on.
  if (key != 0) return false;
  Event->accept();
  return true;
}

Qt::Alignment TextAlignment(TAlignment Value) {
  const Qt::Alignment h =
      Value == taRightJustify ? Qt::AlignRight : (Value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
  return h | Qt::AlignVCenter;
}

}  // namespace vindral
