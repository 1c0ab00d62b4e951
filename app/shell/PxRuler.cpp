/*
 * Draws a ruler with ticks in image pixels or centimetres along a strip 20 pixels thick. SetUnits
 * and SetMeasure store the state and ask for a repaint, and paintEvent derives the tick spacing
 * and positions from it. Mouse moves are passed on as a signal without a position.
 */
#include "app/shell/PxRuler.h"

#include <QPainter>
#include <cmath>

namespace vindral {

TPxRuler::TPxRuler(Qt::Orientation Orientation, QWidget* Parent) : QWidget(Parent), FOrientation(Orientation) {
  if (Orientation == Qt::Horizontal)
    setFixedHeight(20);
  else
    setFixedWidth(20);
  setMouseTracking(true);
}

void TPxRuler::SetUnits(TRulerUnits Value) {
  FUnits = Value;
  update();
}

void TPxRuler::SetMeasure(double Start, int Offset, int Length, int Scale, int Dpi) {
  FStart = Start;
  FOffset = Offset;
  FLength = Length;
  // A scale or Dpi of 0 would keep the tick loop in paintEvent on one spot for good, hence the
  // floor of 1.
  FScale = Scale < 1 ? 1 : Scale;
  FDpi = Dpi < 1 ? 1 : Dpi;
  update();
}

void TPxRuler::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().window());
  P.setPen(palette().windowText().color());
  const bool H = FOrientation == Qt::Horizontal;
  const int Extent = H ? width() : height();
  const int Thick = H ? height() : width();
  // Client pixels per unit, and a tick step that keeps labels apart.
  const double PerUnit = FUnits == TRulerUnits::Pixels ? FScale / 100.0 : FScale / 100.0 * FDpi / 2.54;
  static const double Steps[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000};
  double Step = Steps[0];
  // At 100 percent in pixels PerUnit is 1, so 50 is the first step at least 50 client pixels wide,
  // with small ticks every 10; at 200 percent the step is 25.
  for (double S : Steps) {
    Step = S;
    if (S * PerUnit >= 50) break;
  }
  const double First = std::floor(FStart / Step) * Step;
  QFont F = font();
  F.setPixelSize(9);
  P.setFont(F);
  for (double V = First;; V += Step / 5) {
    const int At = FOffset + static_cast<int>(std::lround((V - FStart) * PerUnit));
    if (At > FOffset + FLength || At > Extent) break;
    if (At < FOffset) continue;
    // V gathers rounding errors from the repeated additions, so a labelled tick is recognised
    // within a hundredth of a step.
    const bool Major = std::fabs(std::remainder(V, Step)) < Step / 100;
    const int Len = Major ? Thick / 2 : Thick / 5;
    if (H)
      P.drawLine(At, Thick - Len, At, Thick);
    else
      P.drawLine(Thick - Len, At, Thick, At);
    if (Major) {
      const QString Text = QString::number(V, 'g', 6);
      if (H)
        P.drawText(At + 2, 9, Text);
      else {
        // Turned a quarter, the glyphs rise towards the ticks: from the
        // outer edge they end before the longest tick begins.
        P.save();
        P.translate(1, At + 2);
        P.rotate(90);
        P.drawText(0, 0, Text);
        P.restore();
      }
    }
  }
  if (H)
    P.drawLine(0, Thick - 1, Extent, Thick - 1);
  else
    P.drawLine(Thick - 1, 0, Thick - 1, Extent);
}

void TPxRuler::mouseMoveEvent(QMouseEvent*) {
  emit MouseMoved();
}

}  // namespace vindral
