#pragma once
// A shown, active window for the controls under test, and small helpers to
// read what they painted.

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "foundation/controls/ControlTypes.h"

namespace vindral::testing {

class TestWindow : public QWidget {
 public:
  TestWindow() {
    resize(400, 300);
    move(50, 50);
  }
  // Shows the window and waits until it is the active one.
  bool ShowActive() {
    show();
    activateWindow();
    return QTest::qWaitForWindowActive(this);
  }
};

inline TColor PixelColor(QWidget* Widget, QPoint At) {
  const QImage image = Widget->grab().toImage();
  return FromQColor(image.pixelColor(At));
}

// Answers the next modal colour dialog, as soon as it is open: picks Color
// and confirms, or cancels.
inline void AnswerColorDialog(QColor Color, bool Confirm) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, Color, Confirm] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    dialog->setCurrentColor(Color);
    if (Confirm)
      dialog->accept();
    else
      dialog->reject();
  });
  timer->start(5);
}

}  // namespace vindral::testing
