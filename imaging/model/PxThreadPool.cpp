/*
 * Counts processor cores, runs worker threads as a group and keeps the reference-counted start-up
 * of the library. Start-up steps sit in a map keyed by their number, which gives the running order
 * forwards and, at shut-down, backwards. One lock guards the steps and the count, and stays held
 * while the steps run. A static object in this unit takes the first reference during static
 * initialisation and returns it at exit.
 */
#include "imaging/model/PxThreadPool.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "imaging/model/PxBitmap.h"

namespace vindral {

namespace {

// Values below 1 mean not counted yet. Two threads may both count at first; each then stores its
// own result.
std::atomic<int> gCoreCount{-1};

int ReadNumber(const std::string& Path, int Fallback) {
  std::ifstream In(Path);
  int V;
  return In >> V ? V : Fallback;
}

int CountCores() {
  // Cores, not logical processors: distinct (package, core) pairs.
  std::set<std::pair<int, int>> Cores;
  unsigned Logical = std::thread::hardware_concurrency();
  // Processor numbers can have gaps, so the scan goes past the logical count: 8 logical processors
  // mean cpu0 to cpu31 are tried, and missing ones are skipped.
  for (unsigned Cpu = 0; Cpu < std::max(Logical, 1u) * 4 && Cpu < 4096; ++Cpu) {
    std::string Dir = "/sys/devices/system/cpu/cpu" + std::to_string(Cpu) + "/topology/";
    int Core = ReadNumber(Dir + "core_id", -1);
    if (Core < 0) continue;
    Cores.insert({ReadNumber(Dir + "physical_package_id", 0), Core});
  }
  if (!Cores.empty()) return static_cast<int>(Cores.size());
  return Logical > 0 ? static_cast<int>(Logical) : 1;
}

struct StartupState {
  // Recursive, because steps run under the lock and may themselves call the functions here that
  // take it.
  std::recursive_mutex Lock;
  int Count = 0;
  std::map<int, std::pair<std::function<void()>, std::function<void()>>> Steps;
};

// Built at first use, so static initialisers of other units can register steps before this unit's
// own globals exist.
StartupState& Startup() {
  static StartupState State;
  return State;
}

}  // namespace

int GetProcessorCoreCount() {
  int Cached = gCoreCount.load(std::memory_order_acquire);
  if (Cached > 0) return Cached;
  int Count = std::max(CountCores(), 1);
  gCoreCount.store(Count, std::memory_order_release);
  return Count;
}

void ResetProcessorCoreCount() {
  gCoreCount.store(-1);
}

void TPxThreadPool::Add(std::unique_ptr<TThread> Thread) {
  if (!Thread) return;
  // Started before it enters the list, so WaitAll only meets threads that were started.
  Thread->Start();
  FThreads.push_back(std::move(Thread));
}

void TPxThreadPool::WaitAll() {
  for (auto& Thread : FThreads) Thread->WaitFor();
  FThreads.clear();
}

void RegisterLibraryStartupStep(TPxStartupStep Step, std::function<void()> AStartup, std::function<void()> Shutdown) {
  StartupState& State = Startup();
  std::lock_guard<std::recursive_mutex> Guard(State.Lock);
  // Registering a step again replaces its earlier pair without running the old shut-down.
  auto& Calls = State.Steps[Step] = {std::move(AStartup), std::move(Shutdown)};
  // Units initialised after the library's own start-up catch up at once.
  if (State.Count > 0 && Calls.first) Calls.first();
}

void LibraryStartup() {
  StartupState& State = Startup();
  std::lock_guard<std::recursive_mutex> Guard(State.Lock);
  if (State.Count++ > 0) return;
  // The image library's own defaults.
  ResetProcessorCoreCount();
  DefaultMemoryThreshold = -1;
  FallBackToFile = true;
  for (auto& [Step, Calls] : State.Steps)
    if (Calls.first) Calls.first();
}

void LibraryShutdown() {
  StartupState& State = Startup();
  std::lock_guard<std::recursive_mutex> Guard(State.Lock);
  // A surplus shut-down is ignored, so the count cannot become negative.
  if (State.Count == 0) return;
  if (--State.Count > 0) return;
  for (auto It = State.Steps.rbegin(); It != State.Steps.rend(); ++It)
    if (It->second.second) It->second.second();
}

namespace {

// The unit's own initialisation and finalisation: the library is started
// before the first image operation of the process, and shut down last.
struct UnitLifetime {
  UnitLifetime() { LibraryStartup(); }
  ~UnitLifetime() { LibraryShutdown(); }
} gUnitLifetime;

}  // namespace

int LibraryStartupCount() {
  StartupState& State = Startup();
  std::lock_guard<std::recursive_mutex> Guard(State.Lock);
  return State.Count;
}

}  // namespace vindral
