#pragma once
// The spray's clock: while the mouse rests with the spray held, one more dab
// every 250 ms. A test hands the document window a clock it drives itself.

#include <functional>
#include <memory>

namespace vindral {

class TSprayTimer {
 public:
  static constexpr int kInterval = 250;
  virtual ~TSprayTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  std::function<void()> OnTimer;
};

// The window timer of the GUI thread.
std::unique_ptr<TSprayTimer> CreateSprayTimer();

}  // namespace vindral
