#pragma once
// The threads the row-parallel kernels share: made once, when first needed,
// and kept for the life of the process, so that a call pays a wake-up, not
// a thread start, per worker.

#include <atomic>
#include <functional>

namespace vindral {

// Runs Body(0) .. Body(Count - 1), each index once, and returns when all
// have returned. Without WhileWaiting the calling thread takes indices too
// (so the work goes on even when every pool thread is late); with it the
// calling thread runs WhileWaiting instead, which must return once the
// bodies are done (it may wait for them), and the bodies run on pool
// threads only. The first exception of a body (or of WhileWaiting) is
// passed on after every body has returned; indices not yet begun by then
// are skipped, so a body that throws should also make the others stop.
void RunOnWorkers(int Count, const std::function<void(int)>& Body, const std::function<void()>& WhileWaiting = nullptr);

// Threads the pool holds now (they are never given back).
int WorkerPoolSize();

// A lock for sections of a few instructions that workers share: a thread
// that finds it taken tries again for a moment before it sleeps. A sleeper
// wakes only when the processor comes round to it again, which on a busy
// machine is a time slice later, and the workers of one call, each waiting
// for the one before to hand the lock on, started one time slice after the
// other.
class TWorkerLock {
 public:
  void lock() {
    for (int K = 0; K < kSpins; ++K) {
      if (try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (FState.exchange(2, std::memory_order_acquire) != 0) FState.wait(2, std::memory_order_relaxed);
  }
  bool try_lock() {
    int Free = 0;
    return FState.load(std::memory_order_relaxed) == 0 &&
           FState.compare_exchange_strong(Free, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void unlock() {
    if (FState.exchange(0, std::memory_order_release) == 2) FState.notify_one();
  }

 private:
  static constexpr int kSpins = 2000;
  std::atomic<int> FState{0};  // 0 free, 1 taken, 2 taken and perhaps slept on
};

}  // namespace vindral
