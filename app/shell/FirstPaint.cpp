/*
 * Reports when a widget has first been painted and lets other work wait for that moment. An event
 * filter notices the first paint event and posts its callback to the event loop. Reports go out
 * once per name, to the startup trace and, if the environment gives one, to a file descriptor.
 */
#include "app/shell/FirstPaint.h"

#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <set>
#include <string>

#include "app/shell/StartupTrace.h"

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
      // A moved-from std::function has no defined content, so it is cleared by hand; another paint
      // before the deferred delete then does nothing.
      FCall = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> FCall;
};

std::set<std::string>& Reported() {
  static std::set<std::string> R;
  return R;
}

void Write(const std::string& What) {
  StartupStep(("first paint: " + What).c_str());
  const std::string Line = What + "\n";
  if (ReportFd() >= 0) (void)!::write(ReportFd(), Line.data(), Line.size());
}

}  // namespace

void WatchFirstPaint(QWidget* Widget, const char* What) {
  // The name is claimed here, not at the paint, so a ReportPaint with the same name stays silent
  // from now on.
  if (!Widget || !Reported().insert(What).second) return;
  Widget->installEventFilter(new TFirstPaintFilter(Widget, [W = std::string(What)] { Write(W); }));
}

void ReportPaint(const char* What) {
  if (Reported().insert(What).second) Write(What);
}

void CallAfterFirstPaint(QWidget* Widget, std::function<void()> Call) {
  if (!Widget || !Call) return;
  // One more trip through the event loop, so the reports of the same paint go first.
  Widget->installEventFilter(
      new TFirstPaintFilter(Widget, [Call = std::move(Call)]() mutable { QTimer::singleShot(0, std::move(Call)); }));
}

}  // namespace vindral
