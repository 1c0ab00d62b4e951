#pragma once
// What the show player shares with its worker thread: the bitmaps, the lock
// around a progress change and its frame, and the event that paces the
// worker on the painting.

#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/rtl/Threads.h"
#include "player/PSEffect.h"
#include "player/ShowPlayer.h"

namespace vindral::player {

// A manual-reset event the worker waits on; a terminating thread wakes it.
class TFrameEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FSignalled = true;
    }
    FCondition.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> Lock(FMutex);
    FSignalled = false;
  }
  // Wakes every waiter so it can look at its thread's Terminated.
  void Wake() {
    { std::lock_guard<std::mutex> Lock(FMutex); }
    FCondition.notify_all();
  }
  // Waits until set or until Thread is terminated; true when set.
  bool WaitFor(const TThread& Thread) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FCondition.wait(Lock, [&] { return FSignalled || Thread.Terminated(); });
    return !Thread.Terminated();
  }
  // Sleeps Milliseconds unless Thread is terminated meanwhile.
  void Sleep(const TThread& Thread, int Milliseconds) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FCondition.wait_for(Lock, std::chrono::milliseconds(Milliseconds), [&] { return Thread.Terminated(); });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FSignalled = true;
};

class TAnimateThread : public TThread {
 public:
  explicit TAnimateThread(TCustomShowPlayer* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "TAnimateThread"; }

 protected:
  void Execute() override;

 private:
  void AnimateStep(int Step);
  TCustomShowPlayer* FOwner;
};

struct TCustomShowPlayer::TPrivate {
  // The properties the worker reads while the GUI thread may set them.
  std::atomic<int> Style{51};
  std::atomic<int> Step{4};
  std::atomic<int> Delay{40};
  std::atomic<bool> ExactTiming{false};
  std::atomic<bool> Reverse{false};
  std::atomic<int> Progress{0};
  std::atomic<bool> Busy{false};

  // Around a progress change and the frame it draws; the paint takes it to
  // read the frame. Handlers of the frame events may set the progress again.
  mutable std::recursive_mutex FrameLock;
  TFrameEvent FrameEvent;

  QImage FrameBitmap;
  QImage OffscreenBitmap;
  QImage PictureBitmap;
  QImage OldScreenBitmap;
  TEffectContext Effects;

  std::unique_ptr<TAnimateThread> Thread;
  std::atomic<bool> WorkerStarted{false};
  std::atomic<bool> WorkerEnded{false};

  // The picture rectangles the worker has drawn and the GUI not yet painted.
  std::mutex PostLock;
  TRect PendingArea;
  bool PendingPaint = false;

  // Wakes the unthreaded loop when its frame time is over.
  QTimer Wake;
};

}  // namespace vindral::player
