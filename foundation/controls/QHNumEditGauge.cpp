/*
 * Draws the edit's stored value as a filled bar and turns pointer positions back into values. The
 * value stays in the edit: each paint reads StoredValue and GaugeRange afresh, and only colours,
 * snapping step and centre are kept here. A left press on an enabled edit starts a drag, Track
 * passes each position on through SetValueAndNotify, and the release ends it.
 */
#include "foundation/controls/QHNumEditGauge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "foundation/controls/QHNumEdit.h"

namespace vindral {

namespace {

// Halves go to the even neighbour.
int R(double x) {
  return static_cast<int>(std::nearbyint(x));
}

// The end colour's share e counts in 256ths: channels 0 and 200 with e = 128 give 100. A value
// beyond the range pushes e past 256, where the clamp keeps each channel within 0 ... 255.
QColor Mix(TColor begin, TColor end, int e) {
  const TColor b = ColorToRGB(begin);
  const TColor n = ColorToRGB(end);
  auto channel = [&](int shift) {
    const int cb = (b >> shift) & 0xFF;
    const int cn = (n >> shift) & 0xFF;
    return std::clamp(cb + e * (cn - cb) / 256, 0, 255);
  };
  return QColor(channel(0), channel(8), channel(16));
}

}  // namespace

TQHNumEditGauge::TQHNumEditGauge(TQHCustomNumEdit* Edit)
    : QWidget(Edit), FEdit(Edit), FBeginColor(clHighlight), FEndColor(clHighlight) {
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQHNumEditGauge::SetBeginColor(TColor Value) {
  if (Value == FBeginColor) return;
  FBeginColor = Value;
  update();
}

void TQHNumEditGauge::SetEndColor(TColor Value) {
  if (Value == FEndColor) return;
  FEndColor = Value;
  update();
}

void TQHNumEditGauge::SetAroundCenter(double Value) {
  if (Value == FAroundCenter) return;
  FAroundCenter = Value;
  update();
}

void TQHNumEditGauge::paintEvent(QPaintEvent*) {
  // Drawn off-screen and copied in one step, so dragging does not flicker.
  QPixmap buffer(size());
  QPainter p(&buffer);
  const int h = height();
  p.fillRect(rect(), ToQColor(FEdit->Color()));
  double lo, hi;
  FEdit->GaugeRange(lo, hi);
  double span = hi - lo;
  // An empty or reversed range still needs a divisor for painting; Track gives up on such a range
  // instead.
  if (span <= 0) span = 100;
  const int w = width() - 1;
  const double value = FEdit->StoredValue();
  // With w = 100, range 0 ... 100 and value 50, b is 51 and the fill covers pixels 1 to 50. At lo
  // b is 1, which leaves the fill empty.
  const int b = std::min(w, R((value - lo) * w / span + 1));
  const double c = FAroundCenter;
  if (c > lo && c < hi) {
    const int d = std::min(w, R((c - lo) * w / span + 1));
    if (value != c) {
      // The colour depends on the distance from the centre to the end on the value's side. In -100
      // ... 100 around 0, the value 50 gives e = 129. The centre lies strictly inside the range,
      // so neither divisor is 0.
      const int e = value > c ? R((value - c) * 256 / (hi - c) + 1) : R((c - value) * 256 / (c - lo) + 1);
      const int from = std::min(d, b), to = std::max(d, b);
      p.fillRect(QRect(QPoint(from, 1), QPoint(to - 1, h - 2)), Mix(FBeginColor, FEndColor, e));
    }
    p.setPen(ToQColor(clWindowFrame));
    p.drawLine(d, 1, d, h - 2);
  } else if (b > 0) {
    const int e = R((value - lo) * 256 / span + 1);
    p.fillRect(QRect(QPoint(1, 1), QPoint(b - 1, h - 2)), Mix(FBeginColor, FEndColor, e));
  }
  p.setPen(ToQColor(clBtnFace));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}

void TQHNumEditGauge::Track(int X) {
  double lo, hi;
  FEdit->GaugeRange(lo, hi);
  const double span = hi - lo;
  if (span <= 0) return;
  // A 102 pixel wide gauge over 0 ... 100 gives 50 at X = 49 and 100 at X = 99; positions left of
  // 1 give lo.
  double v = X >= 1 && width() > 2 ? lo + span * (X + 1) / (width() - 2) : lo;
  // Multiples count from 0, not from lo, so snapping can leave the range and has to come before
  // the clamp.
  if (FIncrementGauge > 0) v = std::nearbyint(v / FIncrementGauge) * FIncrementGauge;
  // The pointer may leave the strip while it drags; the value stays in range.
  FEdit->SetValueAndNotify(std::clamp(v, lo, hi));
}

void TQHNumEditGauge::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !FEdit->isEnabled()) return;
  FDragging = true;
  FEdit->setFocus(Qt::MouseFocusReason);
  FEdit->deselect();
  Track(Event->position().toPoint().x());
}

void TQHNumEditGauge::mouseMoveEvent(QMouseEvent* Event) {
  if (FDragging) Track(Event->position().toPoint().x());
}

void TQHNumEditGauge::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !FDragging) return;
  FDragging = false;
  if (FEdit->AutoSelect()) FEdit->selectAll();
}

}  // namespace vindral
