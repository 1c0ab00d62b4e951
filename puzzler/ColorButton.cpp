/*
 * A push button that draws itself: bevel, picture and caption are painted into an image, which is
 * then copied to the widget. The setters store a value and ask for a repaint, while mouse,
 * keyboard and enable events move FState between up, down and disabled. A plain button is down
 * only while it is held; a multi-state button changes on the press and keeps its state. Click only
 * calls the handler and leaves the state to its callers.
 */
#include "puzzler/ColorButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <algorithm>

namespace vindral::puzzler {

// Derives the two bevel colours by moving each channel 64 up or down. The limits keep a channel
// from spilling into its neighbour: 0xF0 gives 0xFF for the light and 0xB0 for the dark colour.
TBevelColors BevelColorsOf(TColor Color) {
  const auto Rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
  std::uint32_t Light = 0;
  std::uint32_t Dark = 0;
  for (int Shift : {0, 8, 16}) {
    const int C = static_cast<int>((Rgb >> Shift) & 0xFF);
    Light |= static_cast<std::uint32_t>(std::min(255, C + 64)) << Shift;
    Dark |= static_cast<std::uint32_t>(std::max(0, C - 64)) << Shift;
  }
  return {static_cast<TColor>(Light), static_cast<TColor>(Dark)};
}

TColorButton::TColorButton(QWidget* Parent) : QWidget(Parent) {
  // FColors is derived from FColor and has to be renewed whenever that changes, as SetColor does.
  FColors = BevelColorsOf(FColor);
  setFocusPolicy(Qt::StrongFocus);
  resize(75, 25);
}

void TColorButton::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  update();
}
void TColorButton::SetBevelStyle(TButtonBevel Value) {
  FBevelStyle = Value;
  update();
}
void TColorButton::SetBevelSize(int Value) {
  // A bevel is at least one pixel wide; a button without one uses bbNone.
  FBevelSize = std::max(1, Value);
  update();
}
void TColorButton::SetSpacing(int Value) {
  FSpacing = std::max(0, Value);
  update();
}
void TColorButton::SetStyle(TButtonStyle Value) {
  FStyle = Value;
  // The style decides through bsSpeedKey whether the caption's mnemonic is active, so the shortcut
  // has to follow it.
  UpdateShortcut();
  update();
}
void TColorButton::SetFontStyle(TFontStyle Value) {
  FFontStyle = Value;
  update();
}
void TColorButton::SetColor(TColor Value) {
  FColor = Value;
  FColors = BevelColorsOf(Value);
  update();
}
void TColorButton::SetPicture(const QImage& Value) {
  // The deep copy makes the button independent of the image data the caller holds.
  FPicture = Value.copy();
  update();
}
void TColorButton::SetValue(bool Value) {
  // Only a multi-state button has a lasting value, so a plain one ignores the call.
  if (!(FStyle & bsMultiState)) return;
  FState = Value ? bsDownState : bsUpState;
  update();
}
void TColorButton::SetCaption(const QString& Value) {
  FCaption = Value;
  UpdateShortcut();
  update();
}

void TColorButton::UpdateShortcut() {
  // The old shortcut goes first, so the button holds at most one. An id of 0 means none, which
  // also is the result for a caption without a mnemonic; "&Open" gives Alt+O.
  if (FShortcutId) releaseShortcut(FShortcutId);
  FShortcutId = 0;
  if (FStyle & bsSpeedKey) {
    const QKeySequence Mnemonic = QKeySequence::mnemonic(FCaption);
    if (!Mnemonic.isEmpty()) FShortcutId = grabShortcut(Mnemonic);
  }
}

void TColorButton::Press() {
  // A multi-state button that is down goes up again; in all other cases a press puts the button
  // down.
  if ((FStyle & bsMultiState) && FState == bsDownState)
    FState = bsUpState;
  else
    FState = bsDownState;
  update();
}

void TColorButton::Click() {
  if (OnClick) OnClick(this);
}

void TColorButton::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !isEnabled()) return;
  Press();
}

void TColorButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !isEnabled()) return;
  if (!(FStyle & bsMultiState)) {
    FState = bsUpState;
    update();
  }
  // Leaving the button before letting go cancels the click.
  if (rect().contains(Event->position().toPoint())) Click();
}

void TColorButton::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (OnDblClick) OnDblClick(this);
  // Qt sends a double click in place of the second press, so it has to act as a press too, or the
  // release that follows would have none before it.
  mousePressEvent(Event);
}

void TColorButton::keyPressEvent(QKeyEvent* Event) {
  // Repeats are passed on, otherwise a held Space would toggle a multi-state button again and
  // again.
  if (Event->isAutoRepeat() || !isEnabled()) return QWidget::keyPressEvent(Event);
  if (Event->key() == Qt::Key_Space) {
    FKeyPressed = Event->key();
    Press();
    return;
  }
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    // Enter does not show the button as down; it is only remembered here and acts on release.
    FKeyPressed = Event->key();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TColorButton::keyReleaseEvent(QKeyEvent* Event) {
  if (Event->isAutoRepeat() || !isEnabled()) return QWidget::keyReleaseEvent(Event);
  // A release whose press went elsewhere (the Enter that closed the colour
  // dialog opened from this button) must not click again.
  const bool Pressed = FKeyPressed == Event->key();
  // Forgotten before Click runs, since its handler may open a dialog and the same press must not
  // count twice.
  FKeyPressed = 0;
  if (!Pressed) return QWidget::keyReleaseEvent(Event);
  if (Event->key() == Qt::Key_Space) {
    if (!(FStyle & bsMultiState)) {
      FState = bsUpState;
      update();
    }
    Click();
    return;
  }
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (FStyle & bsMultiState) {
      // Enter puts a multi-state button down whatever it was, while Space has toggled it on the
      // press.
      FState = bsDownState;
      update();
    }
    Click();
    return;
  }
  QWidget::keyReleaseEvent(Event);
}

void TColorButton::focusInEvent(QFocusEvent* Event) {
  FFocused = true;
  if (OnEnter) OnEnter(this);
  update();
  QWidget::focusInEvent(Event);
}

void TColorButton::focusOutEvent(QFocusEvent* Event) {
  FFocused = false;
  // The release of a key still held goes to another widget, so the press is forgotten here.
  FKeyPressed = 0;
  if (OnExit) OnExit(this);
  update();
  QWidget::focusOutEvent(Event);
}

void TColorButton::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange) {
    // Enabling starts from the up state; a multi-state button that was down before is not put down
    // again.
    FState = isEnabled() ? bsUpState : bsDisabledState;
    update();
  } else if (Event->type() == QEvent::FontChange) {
    update();
  }
  QWidget::changeEvent(Event);
}

bool TColorButton::event(QEvent* Event) {
  if (Event->type() == QEvent::Shortcut && isEnabled()) {
    if (static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
      // The shortcut calls the handler without a press, so FState stays as it is, also on a
      // multi-state button.
      Click();
      return true;
    }
  }
  return QWidget::event(Event);
}

// Builds the whole picture from the current fields without changing them, at the widget's present
// size.
QImage TColorButton::Render() const {
  QImage Target(size(), QImage::Format_RGB32);
  const int W = Target.width();
  const int H = Target.height();
  // The widget's enabled flag outranks FState, which SetValue can change even on a disabled
  // button.
  const TButtonState State = !isEnabled() ? bsDisabledState : FState == bsDisabledState ? bsUpState : FState;
  const QColor Face = ToQColor(FColor);
  const QColor Light = ToQColor(FColors.Highlight);
  const QColor Dark = ToQColor(FColors.Shadow);
  Target.fill(Face);
  QPainter Painter(&Target);
  if (FBevelStyle != bbNone) {
    // Being down and having a lowered bevel cancel each other: a lowered button looks sunken at
    // rest and raised while down.
    const bool Pressed = (State == bsDownState) != (FBevelStyle == bbLowered);
    const QColor TopLeft = Pressed ? Dark : Light;
    const QColor BottomRight = Pressed ? Light : Dark;
    // Each round draws a frame one pixel further in. The bottom and right edges come last, so they
    // own the corners they share with the top and left ones.
    for (int I = 0; I < FBevelSize; ++I) {
      Painter.fillRect(I, I, W - 2 * I, 1, TopLeft);
      Painter.fillRect(I, I, 1, H - 2 * I, TopLeft);
      Painter.fillRect(I, H - 1 - I, W - 2 * I, 1, BottomRight);
      Painter.fillRect(W - 1 - I, I, 1, H - 2 * I, BottomRight);
    }
  }
  if (FFocused && (FStyle & bsShowFocus) && State != bsDisabledState) {
    QPen Pen(Qt::black);
    Pen.setStyle(Qt::DotLine);
    Painter.setPen(Pen);
    Painter.setBrush(Qt::NoBrush);
    // The system's focus rectangle leaves out its right and bottom edge; a
    // one-pixel pen draws a QRect one pixel past right() and bottom().
    Painter.drawRect(QRect(QPoint(FSpacing - 1, FSpacing - 1), QPoint(W - FSpacing - 1, H - FSpacing - 1)));
  }
  const int Inset = FBevelSize + FSpacing;
  const QRect Content = Target.rect().adjusted(Inset, Inset, -Inset, -Inset);
  if (!FPicture.isNull()) {
    const int PW = FPicture.width();
    const int PH = FPicture.height();
    QPoint At((W - PW) / 2, (H - PH) / 2);
    if (FStyle & bsStretch) {
      Painter.drawImage(Content, FPicture);
    } else {
      // FAlignment places the caption, and the picture goes to the opposite side: a caption at the
      // middle left puts it at the right, one at the bottom puts it at the top. With bsCenter, or
      // a centred caption, it stays in the middle.
      if (!(FStyle & bsCenter)) {
        switch (FAlignment) {
          case alMiddleLeft:
            At.setX(W - Inset - PW);
            break;
          case alMiddleRight:
            At.setX(Inset);
            break;
          case alBottomLeft:
          case alBottomCenter:
          case alBottomRight:
            At.setY(Inset);
            break;
          case alTopLeft:
          case alTopCenter:
          case alTopRight:
            At.setY(H - Inset - PH);
            break;
          default:
            break;
        }
      }
      Painter.drawImage(At, FPicture);
    }
  } else {
    const int B = FBevelStyle == bbNone ? 0 : FBevelSize;
    Painter.fillRect(Target.rect().adjusted(B, B, -B, -B), Face);
  }
  if (!FCaption.isEmpty()) {
    QString Text = FCaption;
    // With this flag the ampersand is hidden and the next letter underlined; without bsSpeedKey it
    // is drawn as an ordinary character.
    int Flags = Qt::TextShowMnemonic;
    if (!(FStyle & bsSpeedKey)) Flags = 0;
    if (FStyle & bsMultiLine) Flags |= Qt::TextWordWrap;
    // This needs the alignment values in rows of three, left to right and top to bottom: 5 gives
    // column 2 and row 1, the middle right.
    const int Column = FAlignment % 3;
    const int Row = FAlignment / 3;
    Flags |= Column == 1 ? Qt::AlignHCenter : Column == 2 ? Qt::AlignRight : Qt::AlignLeft;
    Painter.setFont(font());
    QRect Box = Content;
    // Measured after the font is set, because the height depends on it and on the line breaks
    // within Content.
    const QRect Needed = Painter.boundingRect(Content, Flags, Text);
    if (Row == 0) Box.setTop(Content.top());
    if (Row == 1) Box.setTop((H - FBevelSize - Needed.height()) / 2);
    // bottom() is the last row inside the rectangle, hence the + 1: with a bottom of 20 and a
    // height of 13 the text takes the rows 8 to 20.
    if (Row == 2) Box.setTop(Content.bottom() - Needed.height() + 1);
    Box.setHeight(Needed.height());
    auto Draw = [&](int Dx, int Dy, const QColor& C) {
      Painter.setPen(C);
      Painter.drawText(Box.translated(Dx, Dy), Flags, Text);
    };
    if (State != bsDisabledState) {
      // The shifted copies are drawn first and the text itself last, so they show only as an edge
      // of light and shadow around it.
      if (FFontStyle == fnRaised) {
        Draw(-1, -1, Light);
        Draw(1, 1, Dark);
      } else if (FFontStyle == fnLowered) {
        Draw(-1, -1, Dark);
        Draw(1, 1, Light);
      }
      Draw(0, 0, palette().color(QPalette::ButtonText));
    } else {
      // Dark text over a light copy one pixel down and right gives the engraved look of a disabled
      // caption.
      Draw(1, 1, Light);
      Draw(0, 0, Dark);
    }
  }
  return Target;
}

void TColorButton::paintEvent(QPaintEvent*) {
  if (FStyle & bsAutoSize && !FPicture.isNull()) {
    const QSize Wanted(FPicture.width() + 2 * FBevelSize, FPicture.height() + 2 * FBevelSize);
    // Resizing only on a difference keeps this from going on for ever, since a resize brings
    // another paint event. It comes before Render, which takes the new size.
    if (size() != Wanted) resize(Wanted);
  }
  QPainter(this).drawImage(0, 0, Render());
}

}  // namespace vindral::puzzler
