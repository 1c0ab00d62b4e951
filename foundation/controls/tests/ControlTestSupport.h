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

// Answers the next modal colour dialog: picks Color and confirms, or cancels.
inline void AnswerColorDialog(QColor Color, bool Confirm) {
  QTimer::singleShot(0, [Color, Confirm] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->setCurrentColor(Color);
    if (Confirm)
      dialog->accept();
    else
      dialog->reject();
  });
}

}  // namespace vindral::testing
