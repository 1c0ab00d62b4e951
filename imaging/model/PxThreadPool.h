#pragma once
// Processor cores, the pool that runs a band of workers and waits for all of
// them, and the reference-counted start-up and shut-down of the image
// library.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Threads.h"

namespace vindral {

// Physical processor cores (cached; 1 when the system cannot tell).
int GetProcessorCoreCount();
// Forgets the cached count (the library defaults do this at start-up).
void ResetProcessorCoreCount();

class TPxThreadPool {
 public:
  TPxThreadPool() = default;
  ~TPxThreadPool() { WaitAll(); }
  TPxThreadPool(const TPxThreadPool&) = delete;
  TPxThreadPool& operator=(const TPxThreadPool&) = delete;
  // Takes the (not yet started) thread and starts it.
  void Add(std::unique_ptr<TThread> Thread);
  // Waits for each thread in the order they were added and frees it.
  void WaitAll();
  int Count() const { return static_cast<int>(FThreads.size()); }

 private:
  std::vector<std::unique_ptr<TThread>> FThreads;
};

// The steps of the library start-up, in the order they run; the shut-down
// runs them backwards. Units above the image model register theirs.
enum TPxStartupStep : int {
  pxsJ2000 = 1,        // the JPEG 2000 codec
  pxsVectorLayer = 2,  // the vector-object layer's clipboard format and shortcuts
  pxsImageIO = 3,      // InitializeImageIO / FinalizeImageIO
  pxsProcessing = 4,   // image processing's clipboard format
  pxsFaxTables = 5,    // the CCITT code trees
  pxsTextLayer = 6,    // the text-object layer's clipboard format
};
void RegisterLibraryStartupStep(TPxStartupStep Step, std::function<void()> Startup, std::function<void()> Shutdown);

// The first call sets the library defaults and runs every registered step;
// later calls only count. The last matching shut-down runs them backwards.
void LibraryStartup();
void LibraryShutdown();
int LibraryStartupCount();

}  // namespace vindral
