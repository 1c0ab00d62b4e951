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

std::atomic<int> gCoreCount{-1};

int ReadNumber(const std::string& path, int fallback) {
  std::ifstream in(path);
  int v;
  return in >> v ? v : fallback;
}

int CountCores() {
  // Cores, not logical processors: distinct (package, core) pairs.
  std::set<std::pair<int, int>> cores;
  unsigned logical = std::thread::hardware_concurrency();
  for (unsigned cpu = 0; cpu < std::max(logical, 1u) * 4 && cpu < 4096; ++cpu) {
    std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    int core = ReadNumber(dir + "core_id", -1);
    if (core < 0) continue;
    cores.insert({ReadNumber(dir + "physical_package_id", 0), core});
  }
  if (!cores.empty()) return static_cast<int>(cores.size());
  return logical > 0 ? static_cast<int>(logical) : 1;
}

struct StartupState {
  std::recursive_mutex Lock;
  int Count = 0;
  std::map<int, std::pair<std::function<void()>, std::function<void()>>> Steps;
};

StartupState& Startup() {
  static StartupState state;
  return state;
}

}  // namespace

int GetProcessorCoreCount() {
  int cached = gCoreCount.load(std::memory_order_acquire);
  if (cached > 0) return cached;
  int count = std::max(CountCores(), 1);
  gCoreCount.store(count, std::memory_order_release);
  return count;
}

void ResetProcessorCoreCount() { gCoreCount.store(-1); }

void TPxThreadPool::Add(std::unique_ptr<TThread> Thread) {
  if (!Thread) return;
  Thread->Start();
  Threads_.push_back(std::move(Thread));
}

void TPxThreadPool::WaitAll() {
  for (auto& thread : Threads_) thread->WaitFor();
  Threads_.clear();
}

void RegisterLibraryStartupStep(TPxStartupStep Step, std::function<void()> Startup_, std::function<void()> Shutdown) {
  StartupState& state = Startup();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  auto& calls = state.Steps[Step] = {std::move(Startup_), std::move(Shutdown)};
  // Units initialised after the library's own start-up catch up at once.
  if (state.Count > 0 && calls.first) calls.first();
}

void LibraryStartup() {
  StartupState& state = Startup();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (state.Count++ > 0) return;
  // The image library's own defaults.
  ResetProcessorCoreCount();
  DefaultMemoryThreshold = -1;
  FallBackToFile = true;
  for (auto& [step, calls] : state.Steps)
    if (calls.first) calls.first();
}

void LibraryShutdown() {
  StartupState& state = Startup();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (state.Count == 0) return;
  if (--state.Count > 0) return;
  for (auto it = state.Steps.rbegin(); it != state.Steps.rend(); ++it)
    if (it->second.second) it->second.second();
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
  StartupState& state = Startup();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  return state.Count;
}

}  // namespace vindral
