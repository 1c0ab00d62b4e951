#include "imaging/processing/PxWorkerPool.h"

#include <algorithm>
#include <condition_variable>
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
  std::condition_variable Done;
};

class TPool {
 public:
  // Makes sure that Wanted threads are idle or about to take work of this
  // batch: a caller that only waits (progress reports) must never wait for
  // threads that are busy with another caller's batch, and a body that runs
  // RunOnWorkers itself must not wait for its own thread.
  void Post(TBatch& Batch, int Wanted, std::unique_lock<std::mutex>& Guard) {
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
    FWork.notify_all();
  }

  // Runs indices of Batch on the calling thread until none are left.
  void Help(TBatch& Batch, std::unique_lock<std::mutex>& Guard) {
    while (Batch.Next < Batch.Count && !Batch.Failed) RunOne(Batch, Guard);
  }

  void Finish(TBatch& Batch, std::unique_lock<std::mutex>& Guard) {
    Batch.Done.wait(Guard, [&] { return Batch.Running == 0 && (Batch.Next >= Batch.Count || Batch.Failed); });
    Remove(Batch);
  }

  // No pool thread at all (none could be made): the caller must do it all.
  bool Empty() const { return FThreads == 0; }

  std::mutex Lock;
  int Threads() const { return FThreads; }

 private:
  static constexpr int kMostThreads = 256;

  void Remove(TBatch& Batch) { FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), &Batch), FQueue.end()); }

  void RunOne(TBatch& Batch, std::unique_lock<std::mutex>& Guard) {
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
    if (--Batch.Running == 0 && (Batch.Next >= Batch.Count || Batch.Failed)) Batch.Done.notify_all();
  }

  void Loop() {
    std::unique_lock<std::mutex> Guard(Lock);
    for (;;) {
      FWork.wait(Guard, [&] { return !FQueue.empty(); });
      --FIdle;
      RunOne(*FQueue.front(), Guard);
      ++FIdle;
    }
  }

  std::deque<TBatch*> FQueue;  // batches with indices left to hand out
  std::condition_variable FWork;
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
  std::unique_lock<std::mutex> Guard(P.Lock);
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
  std::lock_guard<std::mutex> Guard(Pool().Lock);
  return Pool().Threads();
}

}  // namespace vindral
