#include "app/shell/FirstPaint.h"

#include <unistd.h>

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <set>
#include <string>

namespace vindral {

namespace {

int ReportFd() {
  static const int Fd = [] {
    const char* V = std::getenv("VINDRAL_FIRST_PAINT_FD");
    return V && *V ? std::atoi(V) : -1;
  }();
  return Fd;
}

class TFirstPaintFilter : public QObject {
 public:
  TFirstPaintFilter(QWidget* Widget, const char* What) : QObject(Widget), FWhat(What) {}

  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !FDone) {
      FDone = true;
      // Reported once the paint event has been handled.
      const std::string Line = FWhat + "\n";
      QTimer::singleShot(0, [Line] { (void)!::write(ReportFd(), Line.data(), Line.size()); });
      deleteLater();
    }
    return false;
  }

 private:
  std::string FWhat;
  bool FDone = false;
};

}  // namespace

void WatchFirstPaint(QWidget* Widget, const char* What) {
  static std::set<std::string> Reported;
  if (ReportFd() < 0 || !Widget || !Reported.insert(What).second) return;
  Widget->installEventFilter(new TFirstPaintFilter(Widget, What));
}

}  // namespace vindral
