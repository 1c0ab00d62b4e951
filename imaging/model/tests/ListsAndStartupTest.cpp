// Typed lists, the thread pool, the core count and the library start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLists.h"
#include "imaging/model/PxThreadPool.h"

using namespace vindral;

TEST(Lists, GrowByDoublingAndTrackChanges) {
  TPxIntegerList List;
  std::vector<int> Capacities;
  for (int I = 0; I < 5; ++I) {
    List.Add(I * 10);
    Capacities.push_back(List.Capacity());
  }
  // The third item finds two places taken and doubles them to four, and the fifth makes it eight.
  EXPECT_EQ(Capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  EXPECT_EQ(List.GetItem(3), 30);
  EXPECT_EQ(List.IndexOf(40), 4);
  EXPECT_EQ(List.ChangeFlags(), pxlcItems);
  List.SetChangeFlags(0);
  // Valid positions are 0 to 4. Deleting beyond them changes nothing and raises no flag.
  List.Delete(5);
  EXPECT_EQ(List.ChangeFlags(), 0);
  List.Delete(0);
  EXPECT_EQ(List.Count(), 4);
  // Deleting also gives room back: four items now sit in four places instead of eight.
  EXPECT_EQ(List.Capacity(), 4);
  EXPECT_EQ(List.GetItem(0), 10);
  List.SetChangeFlags(0);
  List.SetRangeMin(3);
  EXPECT_EQ(List.ChangeFlags(), pxlcRange);
  List.SetCurrentValue(1);
  // Flags add up until they are reset, so the earlier range change still shows.
  EXPECT_EQ(List.ChangeFlags(), pxlcRange | pxlcCurrent);
  List.Clear();
  // Clear() drops the flags along with the items.
  EXPECT_EQ(List.ChangeFlags(), 0);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.ItemSize(), 4);
}

TEST(Lists, AssignCopiesExactlyAndComparesBytes) {
  TPxDoubleList AA, AB;
  AA.Add(-0.0);
  AA.Add(2.5);
  AA.SetRangeStep(0.5);
  AB.Assign(&AA);
  EXPECT_EQ(AB.Count(), 2);
  // Assign() reserves just what it copies. The next Add() then doubles 2 to 4.
  EXPECT_EQ(AB.Capacity(), 2);
  EXPECT_EQ(AB.RangeStep(), 0.5);
  AB.Add(3);
  EXPECT_EQ(AB.Capacity(), 4);
  EXPECT_EQ(AB.IndexOf(0.0), -1);  // -0 is stored, and bytes differ
  EXPECT_EQ(AB.IndexOf(-0.0), 0);
  struct Rec {
    int A;
    char B[6];
  };
  // The record size is known only at run time, so it has to survive Clear().
  TPxRecordList Records(sizeof(Rec));
  Rec R{7, "abc"};
  EXPECT_EQ(Records.AddRecord(&R), 0);
  EXPECT_EQ(static_cast<Rec*>(Records.GetRecord(0))->A, 7);
  Records.Clear();
  EXPECT_EQ(Records.ItemSize(), static_cast<int>(sizeof(Rec)));
}

TEST(ThreadPool, RunsEveryWorkerAndWaitsForAll) {
  std::atomic<int> Ran{0};
  // Keeps a reference to the counter, which is declared before the pool and so outlives it.
  struct Worker : TThread {
    explicit Worker(std::atomic<int>& ACounter) : Counter(ACounter) {}
    void Execute() override { Counter.fetch_add(1); }
    std::atomic<int>& Counter;
  };
  TPxThreadPool Pool;
  Pool.WaitAll();  // empty: returns at once
  for (int I = 0; I < 6; ++I) Pool.Add(std::make_unique<Worker>(Ran));
  Pool.WaitAll();
  EXPECT_EQ(Ran.load(), 6);
  // WaitAll() also empties the pool, so it can be filled again.
  EXPECT_EQ(Pool.Count(), 0);
  EXPECT_GE(GetProcessorCoreCount(), 1);
  struct Failing : TThread {
    // An exception that left the thread function would end the program. TThread keeps it for
    // FatalException() instead.
    void Execute() override { throw Exception("worker failed"); }
  } Failing;
  Failing.Start();
  Failing.WaitFor();
  EXPECT_TRUE(Failing.FatalException());
}

TEST(LibraryStartup, RunsStepsOnceInOrderAndBackwards) {
  // The unit's own initialisation has started the library once.
  ASSERT_EQ(LibraryStartupCount(), 1);
  std::vector<std::string> Log;
  RegisterLibraryStartupStep(
      pxsImageIO, [&] { Log.push_back("io up"); }, [&] { Log.push_back("io down"); });
  EXPECT_EQ(Log, (std::vector<std::string>{"io up"}));  // registered late: started at once
  // Registered second but belongs before pxsImageIO: the next start-up runs it first and the
  // shutdown runs it last. The order follows the step, not the registration.
  RegisterLibraryStartupStep(
      pxsJ2000, [&] { Log.push_back("j2k up"); }, [&] { Log.push_back("j2k down"); });
  Log.clear();
  // A second start-up only counts and keeps the defaults as they are now.
  DefaultMemoryThreshold = 12345;
  LibraryStartup();
  EXPECT_EQ(LibraryStartupCount(), 2);
  EXPECT_EQ(DefaultMemoryThreshold, 12345);
  // The count falls from 2 to 1, so the steps stay up. The next call reaches 0 and takes them
  // down.
  LibraryShutdown();
  EXPECT_TRUE(Log.empty());
  LibraryShutdown();
  EXPECT_EQ(Log, (std::vector<std::string>{"io down", "j2k down"}));
  LibraryShutdown();  // unmatched: nothing
  EXPECT_EQ(Log.size(), 2u);
  Log.clear();
  // A real start from 0: the steps run again and the default threshold returns to -1. It also
  // leaves the count at 1, as the test found it.
  LibraryStartup();
  EXPECT_EQ(Log, (std::vector<std::string>{"j2k up", "io up"}));
  EXPECT_EQ(DefaultMemoryThreshold, -1);
  // The steps must not outlive the log they write to.
  RegisterLibraryStartupStep(pxsImageIO, nullptr, nullptr);
  // Registering a step again replaces its callbacks, which hold a reference to the local Log.
  RegisterLibraryStartupStep(pxsJ2000, nullptr, nullptr);
}
