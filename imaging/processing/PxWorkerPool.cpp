#include "imaging/processing/PxWorkerPool.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace vindral {

namespace {

// One call of RunOnWorkers: indices are handed out under the pool's lock.
struct TBatch {
  const std::function<void(int)>* Body = nullptr;
  int Count = 0;
  int Next = 0;     // the next index to hand out
  int Running = 0;  // handed out and not yet returned
  bool Failed = false;
  std::exception_ptr Failure;
  // Counts the times the last running body returned, for the caller to
  // wait on without a mutex of its own (see TWorkerLock).
  std::atomic<uint32_t> Done{0};
};

class TPool {
 public:
  // Makes sure that Wanted threads are idle or about to take work of this
  // batch: a caller that only waits (progress reports) must never wait for
  // threads that are busy with another caller's batch, and a body that runs
  // RunOnWorkers itself must not wait for its own thread.
  void Post(TBatch& Batch, int Wanted, std::unique_lock<TWorkerLock>& Guard) {
    FQueue.push_back(&Batch);
    int Missing = Wanted - FIdle;
    while (Missing-- > 0 && FThreads < kMostThreads) {
      try {
        std::thread(&TPool::Loop, this).detach();
        ++FThreads;
        ++FIdle;  // counted idle from the start, so the next caller sees it
      } catch (...) {
        break;  // fewer threads: the caller or the others do the work
      }
    }
    (void)Guard;
    FPosted.fetch_add(1, std::memory_order_relaxed);
    FPosted.notify_all();
  }

  // Runs indices of Batch on the calling thread until none are left.
  void Help(TBatch& Batch, std::unique_lock<TWorkerLock>& Guard) {
    while (Batch.Next < Batch.Count && !Batch.Failed) RunOne(Batch, Guard);
  }

  void Finish(TBatch& Batch, std::unique_lock<TWorkerLock>& Guard) {
    while (!(Batch.Running == 0 && (Batch.Next >= Batch.Count || Batch.Failed))) {
      const uint32_t Seen = Batch.Done.load(std::memory_order_relaxed);
      Guard.unlock();
      Batch.Done.wait(Seen, std::memory_order_relaxed);
      Guard.lock();
    }
    Remove(Batch);
  }

  // No pool thread at all (none could be made): the caller must do it all.
  bool Empty() const { return FThreads == 0; }

  TWorkerLock Lock;
  int Threads() const { return FThreads; }

 private:
  static constexpr int kMostThreads = 256;

  void Remove(TBatch& Batch) { FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), &Batch), FQueue.end()); }

  void RunOne(TBatch& Batch, std::unique_lock<TWorkerLock>& Guard) {
    const int Index = Batch.Next++;
    ++Batch.Running;
    if (Batch.Next >= Batch.Count) Remove(Batch);
    Guard.unlock();
    std::exception_ptr Failure;
    try {
      (*Batch.Body)(Index);
    } catch (...) {
      Failure = std::current_exception();
    }
    Guard.lock();
    if (Failure && !Batch.Failed) {
      Batch.Failed = true;
      Batch.Failure = Failure;
      Remove(Batch);
    }
    // Under the lock: the caller, which may return and drop the batch, sees
    // the count only after the notification.
    if (--Batch.Running == 0 && (Batch.Next >= Batch.Count || Batch.Failed)) {
      Batch.Done.fetch_add(1, std::memory_order_relaxed);
      Batch.Done.notify_all();
    }
  }

  void Loop() {
    std::unique_lock<TWorkerLock> Guard(Lock);
    for (;;) {
      while (FQueue.empty()) {
        // Read under the lock: a batch posted after it changes the count.
        const uint32_t Seen = FPosted.load(std::memory_order_relaxed);
        Guard.unlock();
        FPosted.wait(Seen, std::memory_order_relaxed);
        Guard.lock();
      }
      --FIdle;
      RunOne(*FQueue.front(), Guard);
      ++FIdle;
    }
  }

  std::deque<TBatch*> FQueue;        // batches with indices left to hand out
  std::atomic<uint32_t> FPosted{0};  // batches posted so far, for the idle threads to wait on
  int FThreads = 0, FIdle = 0;
};

// Never destroyed: the threads sleep in it until the process ends, and a
// kernel running from another static destructor still finds it.
TPool& Pool() {
  static TPool* Shared = new TPool;
  return *Shared;
}

}  // namespace

void RunOnWorkers(int Count, const std::function<void(int)>& Body, const std::function<void()>& WhileWaiting) {
  if (Count <= 0) return;
  if (Count == 1 && !WhileWaiting) {
    Body(0);
    return;
  }
  TPool& P = Pool();
  TBatch Batch;
  Batch.Body = &Body;
  Batch.Count = Count;
  std::exception_ptr Waiting;
  std::unique_lock<TWorkerLock> Guard(P.Lock);
  P.Post(Batch, WhileWaiting ? Count : Count - 1, Guard);
  const bool Alone = P.Empty();
  if (WhileWaiting && Alone) {
    // Nothing to wait for: the bodies first, then the reports.
    P.Help(Batch, Guard);
  } else if (WhileWaiting) {
    Guard.unlock();
    try {
      WhileWaiting();
    } catch (...) {
      Waiting = std::current_exception();
    }
    Guard.lock();
    if (Waiting) Batch.Failed = true;  // nothing further is begun
  } else {
    P.Help(Batch, Guard);
  }
  P.Finish(Batch, Guard);
  if (WhileWaiting && Alone && !Batch.Failure) {
    Guard.unlock();
    WhileWaiting();
    Guard.lock();
  }
  if (Batch.Failure) std::rethrow_exception(Batch.Failure);
  if (Waiting) std::rethrow_exception(Waiting);
}

int WorkerPoolSize() {
  std::lock_guard<TWorkerLock> Guard(Pool().Lock);
  return Pool().Threads();
}

}  // namespace vindral
