/*
 * Puts a repeating QTimer behind the spray clock's interface, so its owner needs no Qt header.
 */
#include "app/shell/SprayTimer.h"

#include <QTimer>

namespace vindral {

namespace {

class TQtSprayTimer : public TSprayTimer {
 public:
  TQtSprayTimer() {
    FTimer.setInterval(kInterval);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      // Looked up at each tick, so the handler may be set or replaced after creation.
      if (OnTimer) OnTimer();
    });
  }
  void Start() override { FTimer.start(); }
  void Stop() override { FTimer.stop(); }
  bool Active() const override { return FTimer.isActive(); }

 private:
  QTimer FTimer;
};

}  // namespace

std::unique_ptr<TSprayTimer> CreateSprayTimer() {
  return std::make_unique<TQtSprayTimer>();
}

}  // namespace vindral
