/*
 * Checks RunOnWorkers by counting what its bodies do in atomics, with and without the optional
 * wait function, from nested and concurrent callers and when a body or the wait function throws.
 * The pool size is compared between calls of the same size. The last test covers the choice of a
 * thread count from a job's work, for which it changes a global threshold.
 */
#include "imaging/processing/PxWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imaging/processing/PxResample.h"

using namespace vindral;

TEST(WorkerPool, RunsEveryIndexOnceInBothModes) {
  for (bool Waits : {false, true})
    for (int Count : {1, 2, 3, 8, 33}) {
      SCOPED_TRACE(std::to_string(Count) + (Waits ? " waiting" : " helping"));
      std::vector<std::atomic<int>> Runs(static_cast<size_t>(Count));
      std::atomic<int> Waited{0};
      // An empty std::function selects the mode in which the caller has no wait function of its
      // own.
      RunOnWorkers(
          Count, [&](int I) { Runs[static_cast<size_t>(I)]++; },
          Waits ? std::function<void()>([&] { Waited++; }) : std::function<void()>());
      for (auto& R : Runs) EXPECT_EQ(R.load(), 1);
      EXPECT_EQ(Waited.load(), Waits ? 1 : 0);
    }
}

// The point of the pool: a second call of the same size starts no thread.
TEST(WorkerPool, KeepsItsThreadsBetweenCalls) {
  auto Spin = [] { RunOnWorkers(4, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }); };
  Spin();
  // Taken after a first call, so the threads that call started belong to the baseline.
  const int After = WorkerPoolSize();
  EXPECT_GE(After, 1);
  for (int K = 0; K < 20; ++K) Spin();
  EXPECT_EQ(WorkerPoolSize(), After);
}

// A caller that only waits must see its bodies run although it does none of
// them itself: the rows it waits for come from pool threads.
TEST(WorkerPool, AWaitingCallerGetsThreadsOfItsOwn) {
  std::atomic<int> Done{0};
  RunOnWorkers(
      3, [&](int) { Done++; },
      [&] {
        while (Done.load() < 3) std::this_thread::yield();
      });
  EXPECT_EQ(Done.load(), 3);
}

TEST(WorkerPool, NestedAndConcurrentCallsFinish) {
  std::atomic<int> Inner{0};
  std::vector<std::thread> Callers;
  for (int C = 0; C < 4; ++C)
    Callers.emplace_back([&] { RunOnWorkers(4, [&](int) { RunOnWorkers(3, [&](int) { Inner++; }); }); });
  for (auto& T : Callers) T.join();
  // Four callers run four outer bodies each, and each outer body runs three inner ones: 48.
  EXPECT_EQ(Inner.load(), 4 * 4 * 3);
}

TEST(WorkerPool, PassesOnTheFirstExceptionAfterAllBodiesReturned) {
  std::atomic<int> Running{0};
  EXPECT_THROW(RunOnWorkers(8,
                            [&](int I) {
                              // The count drops before the throw, so even the failing body leaves
                              // it balanced. A nonzero value afterwards would mean the call ended
                              // while a body was still running.
                              Running++;
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              Running--;
                              if (I == 2) throw std::runtime_error("body");
                            }),
               std::runtime_error);
  EXPECT_EQ(Running.load(), 0);
  EXPECT_THROW(RunOnWorkers(
                   2, [](int) {}, [] { throw std::logic_error("waiting"); }),
               std::logic_error);
}

TEST(WorkerPool, SmallJobsTakeFewerThreads) {
  // The threshold is global, so it is saved here and put back at the end for later tests.
  const double Saved = ResampleWorkPerThread;
  ResampleWorkPerThread = 3e6;
  struct Case {
    int Workers;
    double MultiplyAdds;
    int Expected;
  };
  // With 3e6 per thread, 22.5e6 gives 7.5 and so 7 threads, and 540e6 gives 180, capped at the 8
  // workers. The result stays at least 1, even for 0 workers.
  for (const Case& C : {Case{8, 0, 1}, Case{8, 2.9e6, 1}, Case{8, 6.1e6, 2}, Case{8, 22.5e6, 7}, Case{8, 540e6, 8},
                        Case{1, 540e6, 1}, Case{0, 540e6, 1}}) {
    EXPECT_EQ(ResampleThreadsThatPay(C.Workers, C.MultiplyAdds), C.Expected) << C.Workers << " " << C.MultiplyAdds;
  }
  // A threshold of 0 lifts the limit: one multiply-add still gets all 8 workers.
  ResampleWorkPerThread = 0;
  EXPECT_EQ(ResampleThreadsThatPay(8, 1), 8);
  ResampleWorkPerThread = Saved;
}
