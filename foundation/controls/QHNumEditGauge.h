#pragma once
// The coloured bar along the bottom of the numeric edit that shows where its
// value lies in the gauge range; dragging it sets the value.

#include <QWidget>

#include "foundation/controls/ControlTypes.h"

namespace vindral {

class TQHCustomNumEdit;

class TQHNumEditGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TQHNumEditGauge(TQHCustomNumEdit* Edit);

  TQHCustomNumEdit* Edit() const { return FEdit; }
  TColor BeginColor() const { return FBeginColor; }
  void SetBeginColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  // Dragging snaps to multiples of this when it is above 0.
  double IncrementGauge() const { return FIncrementGauge; }
  void SetIncrementGauge(double Value) { FIncrementGauge = Value; }
  // A value strictly inside the range from which the bar grows both ways.
  double AroundCenter() const { return FAroundCenter; }
  void SetAroundCenter(double Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void Track(int X);

  TQHCustomNumEdit* FEdit;
  TColor FBeginColor;
  TColor FEndColor;
  double FIncrementGauge = 0;
  double FAroundCenter = 0;
  bool FDragging = false;
};

}  // namespace vindral
