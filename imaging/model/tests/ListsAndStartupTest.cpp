// Typed lists, the thread pool, the core count and the library start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLists.h"
#include "imaging/model/PxThreadPool.h"

using namespace vindral;

TEST(Lists, GrowByDoublingAndTrackChanges) {
  TPxIntegerList list;
  std::vector<int> capacities;
  for (int i = 0; i < 5; ++i) {
    list.Add(i * 10);
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  EXPECT_EQ(list.GetItem(3), 30);
  EXPECT_EQ(list.IndexOf(40), 4);
  EXPECT_EQ(list.ChangeFlags(), pxlcItems);
  list.SetChangeFlags(0);
  list.Delete(5);
  EXPECT_EQ(list.ChangeFlags(), 0);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(list.GetItem(0), 10);
  list.SetChangeFlags(0);
  list.SetRangeMin(3);
  EXPECT_EQ(list.ChangeFlags(), pxlcRange);
  list.SetCurrentValue(1);
  EXPECT_EQ(list.ChangeFlags(), pxlcRange | pxlcCurrent);
  list.Clear();
  EXPECT_EQ(list.ChangeFlags(), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemSize(), 4);
}

TEST(Lists, AssignCopiesExactlyAndComparesBytes) {
  TPxDoubleList a, b;
  a.Add(-0.0);
  a.Add(2.5);
  a.SetRangeStep(0.5);
  b.Assign(&a);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Capacity(), 2);
  EXPECT_EQ(b.RangeStep(), 0.5);
  b.Add(3);
  EXPECT_EQ(b.Capacity(), 4);
  EXPECT_EQ(b.IndexOf(0.0), -1);  // -0 is stored, and bytes differ
  EXPECT_EQ(b.IndexOf(-0.0), 0);
  struct Rec {
    int A;
    char B[6];
  };
  TPxRecordList records(sizeof(Rec));
  Rec r{7, "abc"};
  EXPECT_EQ(records.AddRecord(&r), 0);
  EXPECT_EQ(static_cast<Rec*>(records.GetRecord(0))->A, 7);
  records.Clear();
  EXPECT_EQ(records.ItemSize(), static_cast<int>(sizeof(Rec)));
}

TEST(ThreadPool, RunsEveryWorkerAndWaitsForAll) {
  std::atomic<int> ran{0};
  struct Worker : TThread {
    explicit Worker(std::atomic<int>& counter) : Counter(counter) {}
    void Execute() override { Counter.fetch_add(1); }
    std::atomic<int>& Counter;
  };
  TPxThreadPool pool;
  pool.WaitAll();  // empty: returns at once
  for (int i = 0; i < 6; ++i) pool.Add(std::make_unique<Worker>(ran));
  pool.WaitAll();
  EXPECT_EQ(ran.load(), 6);
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_GE(GetProcessorCoreCount(), 1);
  struct Failing : TThread {
    void Execute() override { throw Exception("worker failed"); }
  } failing;
  failing.Start();
  failing.WaitFor();
  EXPECT_TRUE(failing.FatalException());
}

TEST(LibraryStartup, RunsStepsOnceInOrderAndBackwards) {
  // The unit's own initialisation has started the library once.
  ASSERT_EQ(LibraryStartupCount(), 1);
  std::vector<std::string> log;
  RegisterLibraryStartupStep(pxsImageIO, [&] { log.push_back("io up"); }, [&] { log.push_back("io down"); });
  EXPECT_EQ(log, (std::vector<std::string>{"io up"}));  // registered late: started at once
  RegisterLibraryStartupStep(pxsJ2000, [&] { log.push_back("j2k up"); }, [&] { log.push_back("j2k down"); });
  log.clear();
  // A second start-up only counts and keeps the defaults as they are now.
  DefaultMemoryThreshold = 12345;
  LibraryStartup();
  EXPECT_EQ(LibraryStartupCount(), 2);
  EXPECT_EQ(DefaultMemoryThreshold, 12345);
  LibraryShutdown();
  EXPECT_TRUE(log.empty());
  LibraryShutdown();
  EXPECT_EQ(log, (std::vector<std::string>{"io down", "j2k down"}));
  LibraryShutdown();  // unmatched: nothing
  EXPECT_EQ(log.size(), 2u);
  log.clear();
  LibraryStartup();
  EXPECT_EQ(log, (std::vector<std::string>{"j2k up", "io up"}));
  EXPECT_EQ(DefaultMemoryThreshold, -1);
  // The steps must not outlive the log they write to.
  RegisterLibraryStartupStep(pxsImageIO, nullptr, nullptr);
  RegisterLibraryStartupStep(pxsJ2000, nullptr, nullptr);
}
