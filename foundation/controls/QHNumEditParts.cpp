/*
 * Two mouse-driven parts that hold no value of their own and report to their owner through
 * callbacks, which may be left unset. The up-down steps once on the press and then from a timer
 * until the left button is released. The drop button reports press, moves and release, while its
 * sunken look changes only through SetDown, so the owner decides how long it stays down.
 */
#include "foundation/controls/QHNumEditParts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vindral {

namespace {

void PaintButtonFace(QWidget* w, QPainter& p, const QRect& r, bool down) {
  QStyleOptionButton option;
  option.initFrom(w);
  option.rect = r;
  option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
  w->style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, w);
}

}  // namespace

TQHUpDown::TQHUpDown(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  resize(11, 17);
  FRepeat.setSingleShot(false);
  // The first tick comes after the 400 ms set by the press; from then on the interval is 50 ms.
  connect(&FRepeat, &QTimer::timeout, this, [this] {
    FRepeat.setInterval(50);
    Step();
  });
}

void TQHUpDown::Step() {
  if (FPressed != 0 && OnStep) OnStep(FPressed > 0);
}

void TQHUpDown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int half = height() / 2;
  const QRect upper(0, 0, width(), half);
  // The lower half takes the odd pixel: a height of 17 splits into 8 and 9. The hit test in
  // mousePressEvent uses the same integer half.
  const QRect lower(0, half, width(), height() - half);
  PaintButtonFace(this, p, upper, FPressed > 0);
  PaintButtonFace(this, p, lower, FPressed < 0);
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = upper.adjusted(2, 1, -2, -1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, &p, this);
  arrow.rect = lower.adjusted(2, 1, -2, -1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void TQHUpDown::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !isEnabled()) return;
  FPressed = Event->position().y() < height() / 2 ? 1 : -1;
  update();
  // Stepping before the timer starts makes a click shorter than 400 ms count as one step.
  Step();
  // Starting with 400 also undoes the 50 ms interval that an earlier hold may have left behind.
  FRepeat.start(400);
}

void TQHUpDown::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FRepeat.stop();
  FPressed = 0;
  update();
}

TQHNumEditDropButton::TQHNumEditDropButton(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  resize(11, 17);
}

void TQHNumEditDropButton::SetGlyph(const QPixmap& Glyph) {
  FGlyph = Glyph;
  update();
}

void TQHNumEditDropButton::SetDown(bool Value) {
  FDown = Value;
  update();
}

void TQHNumEditDropButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintButtonFace(this, p, rect(), FDown);
  if (FGlyph.isNull()) return;
  // The glyph keeps to the right of the narrow button.
  const int x = width() - FGlyph.width() - 1 + (FDown ? 1 : 0);
  // While down, the glyph moves one pixel right and down: a glyph 5 high in a height of 17 sits at
  // 6, or at 7 when down.
  const int y = (height() - FGlyph.height()) / 2 + (FDown ? 1 : 0);
  if (!isEnabled()) p.setOpacity(0.4);
  p.drawPixmap(x, y, FGlyph);
}

void TQHNumEditDropButton::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !isEnabled()) return;
  // Qt keeps sending moves to the pressed widget while the button is held, so OnTrack also gets
  // positions outside it, in screen coordinates.
  FTracking = true;
  if (OnPress) OnPress(Event->globalPosition().toPoint());
}

void TQHNumEditDropButton::mouseMoveEvent(QMouseEvent* Event) {
  if (FTracking && OnTrack) OnTrack(Event->globalPosition().toPoint());
}

void TQHNumEditDropButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !FTracking) return;
  FTracking = false;
  if (OnRelease) OnRelease();
}

}  // namespace vindral
