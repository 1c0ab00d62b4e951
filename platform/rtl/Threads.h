#pragma once
// The run-time library's thread object: a subclass puts its work in Execute;
// the thread runs from Start until Execute returns. An exception leaving
// Execute is kept in FatalException instead of ending the program.

#include <atomic>
#include <exception>
#include <thread>

#include "platform/rtl/SysUtils.h"

namespace vindral {

class TThread : public TObject {
 public:
  // Threads are always created suspended: C++ cannot run a subclass's
  // Execute before its constructor finished.
  TThread() = default;
  // Waits for the thread when it still runs.
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  std::string ClassName() const override { return "TThread"; }

  void Start();
  void Resume() { Start(); }
  // Asks Execute to stop; Execute tests Terminated.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const { return FInished.load(); }
  // Waits until Execute has returned; the result is ReturnValue.
  int WaitFor();
  std::exception_ptr FatalException() const { return FAtal; }
  int ReturnValue = 0;

 protected:
  virtual void Execute() = 0;

 private:
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FInished{false};
  std::exception_ptr FAtal;
};

}  // namespace vindral
