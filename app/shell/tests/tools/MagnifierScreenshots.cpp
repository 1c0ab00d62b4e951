// Opens the magnifier beside a window with a test picture on a real X
// display, puts the pointer on the picture and writes what the screen shows
// at zoom positions 1 and 6, and with the pointer in the screen's top-left
// corner, into the folder given (magnifier-2x.png, magnifier-12x.png,
// magnifier-corner.png), to be looked at.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <string>

#include "app/shell/Magnifier.h"

// Xlib's macros clash with Qt's names: it comes last.
#include <X11/Xlib.h>

using namespace vindral;

namespace {

void Warp(int X, int Y) {
  Display* D = XOpenDisplay(nullptr);
  if (!D) return;
  XWarpPointer(D, 0, DefaultRootWindow(D), 0, 0, 0, 0, X, Y);
  XCloseDisplay(D);
}

void Shot(const std::string& Path) {
  QTest::qWait(300);
  QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(Path));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const std::string Out = argc > 1 ? argv[1] : ".";
  QImage Picture(300, 200, QImage::Format_RGB32);
  Picture.fill(Qt::white);
  QPainter P(&Picture);
  for (int Y = 0; Y < 200; Y += 10)
    for (int X = 0; X < 300; X += 10)
      if ((X / 10 + Y / 10) % 2) P.fillRect(X, Y, 10, 10, QColor(200, 220, 255));
  P.setPen(Qt::red);
  P.drawLine(0, 100, 300, 100);
  P.drawLine(150, 0, 150, 200);
  P.setPen(Qt::black);
  P.drawText(QRect(0, 0, 300, 90), Qt::AlignCenter, QStringLiteral("Lupe 123"));
  P.end();
  QLabel Target;
  Target.setWindowFlags(Qt::FramelessWindowHint);
  Target.setPixmap(QPixmap::fromImage(Picture));
  Target.setGeometry(0, 0, 300, 200);
  Target.show();
  TVindral_Magnifier* M = TVindral_Magnifier::ShowMagnifier(nullptr);
  M->move(400, 50);
  M->SetZoom(1);
  Warp(150, 100);
  Shot(Out + "/magnifier-2x.png");
  M->SetZoom(6);
  Shot(Out + "/magnifier-12x.png");
  M->SetZoom(2);
  Warp(0, 0);
  Shot(Out + "/magnifier-corner.png");
  M->close();
  return 0;
}
