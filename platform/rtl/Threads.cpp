/*
 * Runs Execute on a std::thread at most once per object: Start does nothing while a thread is
 * joinable or after it finished.
 */
#include "platform/rtl/Threads.h"

namespace vindral {

TThread::~TThread() {
  if (FThread.joinable()) FThread.join();
}

void TThread::Start() {
  if (FThread.joinable() || FInished.load()) return;
  FThread = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      FAtal = std::current_exception();
    }
    // Set last, so whoever sees Finished also sees FAtal.
    FInished.store(true);
  });
}

int TThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
  return ReturnValue;
}

}  // namespace vindral
