#pragma once
// The small parts of the numeric edit: the up-down arrows and the drop-down
// button of the track-bar popup.

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vindral {

// Two arrow halves, 11 pixels wide; held down they repeat like the
// system's up-down control.
class TQHUpDown : public QWidget {
  Q_OBJECT

 public:
  explicit TQHUpDown(QWidget* Parent);
  // Up is true for the upper arrow.
  std::function<void(bool Up)> OnStep;
  // Which half is held down: 1 upper, -1 lower, 0 none.
  int Pressed() const { return FPressed; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void Step();

  int FPressed = 0;
  QTimer FRepeat;
};

// The button that opens the popup: it stays down while the popup is open and
// passes the pointer's moves on while the left button is held.
class TQHNumEditDropButton : public QWidget {
  Q_OBJECT

 public:
  explicit TQHNumEditDropButton(QWidget* Parent);
  void SetGlyph(const QPixmap& Glyph);
  bool Down() const { return FDown; }
  void SetDown(bool Value);

  std::function<void(QPoint GlobalPos)> OnPress;
  std::function<void(QPoint GlobalPos)> OnTrack;
  std::function<void()> OnRelease;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QPixmap FGlyph;
  bool FDown = false;
  bool FTracking = false;
};

}  // namespace vindral
