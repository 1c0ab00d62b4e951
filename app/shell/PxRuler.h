#pragma once
// The document window's rulers: a scale along one edge of the view that
// shows image pixels or centimetres from the first visible image pixel on.

#include <QWidget>

namespace vindral {

enum class TRulerUnits { Pixels, Centimetres };

class TPxRuler : public QWidget {
  Q_OBJECT

 public:
  TPxRuler(Qt::Orientation Orientation, QWidget* Parent = nullptr);

  TRulerUnits Units() const { return FUnits; }
  void SetUnits(TRulerUnits Value);
  // Start: the value at Offset (client pixels along the ruler); Length: the
  // client extent the image covers; Scale: zoom in percent; Dpi for cm.
  void SetMeasure(double Start, int Offset, int Length, int Scale, int Dpi);
  double Start() const { return FStart; }
  int Scale() const { return FScale; }

 signals:
  void MouseMoved();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  Qt::Orientation FOrientation;
  TRulerUnits FUnits = TRulerUnits::Pixels;
  double FStart = 0;
  int FOffset = 0, FLength = 201, FScale = 100, FDpi = 100;
};

}  // namespace vindral
