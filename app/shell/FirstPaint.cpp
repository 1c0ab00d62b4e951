#include "app/shell/FirstPaint.h"

#include <unistd.h>

#include <QEvent>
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
  TFirstPaintFilter(QWidget* Widget, std::function<void()> Call) : QObject(Widget), FCall(std::move(Call)) {}

  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && FCall) {
      // Run once the paint event has been handled.
      QTimer::singleShot(0, std::move(FCall));
      FCall = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> FCall;
};

}  // namespace

void WatchFirstPaint(QWidget* Widget, const char* What) {
  static std::set<std::string> Reported;
  if (ReportFd() < 0 || !Widget || !Reported.insert(What).second) return;
  const std::string Line = std::string(What) + "\n";
  Widget->installEventFilter(
      new TFirstPaintFilter(Widget, [Line] { (void)!::write(ReportFd(), Line.data(), Line.size()); }));
}

void CallAfterFirstPaint(QWidget* Widget, std::function<void()> Call) {
  if (!Widget || !Call) return;
  // One more trip through the event loop, so the reports of the same paint go first.
  Widget->installEventFilter(
      new TFirstPaintFilter(Widget, [Call = std::move(Call)]() mutable { QTimer::singleShot(0, std::move(Call)); }));
}

}  // namespace vindral
