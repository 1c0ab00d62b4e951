#include "platform/rtl/Threads.h"

namespace vindral {

TThread::~TThread() {
  if (Thread_.joinable()) Thread_.join();
}

void TThread::Start() {
  if (Thread_.joinable() || Finished_.load()) return;
  Thread_ = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      Fatal_ = std::current_exception();
    }
    Finished_.store(true);
  });
}

int TThread::WaitFor() {
  if (Thread_.joinable()) Thread_.join();
  return ReturnValue;
}

}  // namespace vindral
