// Shows the view with a fixture at the zooms given and saves what the screen
// shows (grabbed from the window system) as PNG files, and the thumbnail
// view with 200 slots. Run on an X display:
//   view_screenshots <fixture.png> <out-folder> [zoom ...]
// Fixture PNGs are read with Qt; the view gets them with their alpha.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/view/RasterMView.h"
#include "app/view/VUvidaZaDaze.h"

using namespace vindral;

namespace {

void LoadInto(TPxBitmap& B, const QImage& Source) {
  const QImage I = Source.convertToFormat(QImage::Format_ARGB32);
  B.Allocate(I.width(), I.height(), px24RGB);
  const bool WithAlpha = Source.hasAlphaChannel();
  TPxBitmap* A = WithAlpha ? B.GetAlphaChannel() : nullptr;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) {
      const QRgb P = I.pixel(x, y);
      // TRGB takes blue first, then green, then red, so the order here is the reverse of Qt's.
      B.SetRGB(x, y, TRGB{uint8_t(qBlue(P)), uint8_t(qGreen(P)), uint8_t(qRed(P))});
      if (A) A->SetByte(x, y, uint8_t(qAlpha(P)));
    }
  if (A) A->SetFull(false);
}

// Events are processed and 200 ms pass first, so that the window system has the painted window
// before the grab. Window id 0 means the screen itself, so the position has to be in global
// coordinates, and a window lying on top would be in the picture.
QImage GrabScreen(QWidget& W) {
  QApplication::processEvents();
  QTest::qWait(200);
  QScreen* S = W.screen();
  const QPoint P = W.mapToGlobal(QPoint(0, 0));
  return S->grabWindow(0, P.x(), P.y(), W.width(), W.height()).toImage();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: view_screenshots fixture.png out-folder [zoom[:scrollx:scrolly]] ...\n");
    return 2;
  }
  const std::string Out = argv[2];
  QImage Fixture(argv[1]);
  if (Fixture.isNull()) return 1;
  VUvidaZaDaze View;
  // Without a frame the grabbed rectangle holds nothing but the view's own content.
  View.setWindowFlags(Qt::FramelessWindowHint);
  View.SetBackgroundStyle(iebsChessboard);
  View.SetBackground(0x808080);
  View.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  View.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  View.resize(480, 360);
  LoadInto(*View.IEBitmap(), Fixture);
  View.move(0, 0);
  View.show();
  View.Update();
  for (int i = 3; i < argc; ++i) {
    // "zoom" or "zoom:scrollx:scrolly"
    int SX = 0, SY = 0;
    double Zoom = 100;
    // Fields that sscanf does not reach keep their defaults: "200" gives zoom 200 at 0,0, and
    // "50:10:20" gives zoom 50 scrolled to 10,20. The whole argument also goes into the file name.
    std::sscanf(argv[i], "%lf:%d:%d", &Zoom, &SX, &SY);
    View.SetZoom(Zoom);
    View.SetViewXY(SX, SY);
    const std::string Name = Out + "/view-" + argv[i] + ".png";
    GrabScreen(View).save(QString::fromStdString(Name));
    std::printf("%s zoom %.0f view %d,%d offset %d,%d visible %d,%d-%d,%d\n", Name.c_str(), View.Zoom(), View.ViewX(),
                View.ViewY(), View.OffsetX(), View.OffsetY(), View.VisibleBitmapRect().Left,
                View.VisibleBitmapRect().Top, View.VisibleBitmapRect().Right, View.VisibleBitmapRect().Bottom);
  }
  View.hide();

  TRasterMView Thumbs;
  Thumbs.setWindowFlags(Qt::FramelessWindowHint);
  Thumbs.resize(600, 420);
  for (int i = 0; i < 200; ++i) {
    const int Slot = Thumbs.AppendImage();
    Thumbs.SetImageCaption(Slot, "Bild" + std::to_string(i) + ".png");
    // Slots 0, 3, 6 and so on get a picture, the others only a caption. Widths run from 40 to 119,
    // so slots with different proportions stand side by side.
    if (i % 3 == 0) {
      TPxBitmap B;
      LoadInto(B, Fixture.scaled(40 + i % 80, 60, Qt::IgnoreAspectRatio));
      Thumbs.SetImage(Slot, B);
    }
  }
  Thumbs.move(0, 0);
  Thumbs.show();
  Thumbs.SetAddingMode(true);
  // 120 and 126 divide by 3 and have a picture, 121 has none, so the selection is shown on both
  // kinds of slot.
  for (int i : {120, 121, 126}) Thumbs.SelectImage(i);
  Thumbs.SetAddingMode(false);
  Thumbs.CenterImage(120);
  const std::string Name = Out + "/thumbs-200.png";
  GrabScreen(Thumbs).save(QString::fromStdString(Name));
  std::printf("%s scroll %d selected 120,121,126\n", Name.c_str(), Thumbs.ScrollY());
  return 0;
}
