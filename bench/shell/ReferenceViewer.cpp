// The yardstick of the open-to-first-paint benchmark: reads the file named
// on the command line with QImageReader and paints it with QPainter, fitted
// into a window of the main program's first size, and reports its first
// paints on VINDRAL_FIRST_PAINT_FD as the main program does; with
// VINDRAL_ROTATE_UNDO_REPORT it then turns the picture a quarter and back.

#include <unistd.h>

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <cstdlib>

namespace {

void Report(const char* Line) {
  const char* Fd = std::getenv("VINDRAL_FIRST_PAINT_FD");
  if (Fd && *Fd) (void)!::write(std::atoi(Fd), Line, std::char_traits<char>::length(Line));
}

class TViewer : public QWidget {
 public:
  explicit TViewer(QString File) : FFile(std::move(File)) { resize(808, 654); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::gray);
    if (!FImage.isNull()) {
      const QSize S = FImage.size().scaled(size(), Qt::KeepAspectRatio);
      P.drawImage(QRect(QPoint(0, 0), S), FImage);
    }
    P.end();
    if (!FShown) {
      FShown = true;
      Report("window\n");
      QTimer::singleShot(0, this, [this] {
        QImageReader Reader(FFile);
        FImage = Reader.read();
        update();
      });
    } else if (!FImage.isNull() && !FPainted) {
      FPainted = true;
      Report("image\n");
      // A plain viewer's quarter turn and its undo: the turn back.
      if (std::getenv("VINDRAL_ROTATE_UNDO_REPORT"))
        QTimer::singleShot(0, this, [this] {
          FImage = FImage.transformed(QTransform().rotate(-90));
          FImage = FImage.transformed(QTransform().rotate(90));
          FTurned = true;
          update();
        });
    } else if (FTurned) {
      FTurned = false;
      Report("rotated\n");
    }
  }

 private:
  QString FFile;
  QImage FImage;
  bool FShown = false, FPainted = false, FTurned = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  TViewer V(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  V.show();
  return App.exec();
}
