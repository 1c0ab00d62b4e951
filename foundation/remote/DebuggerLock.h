#pragma once
// The sign that the debugger program's main window is open: a lock file in
// $XDG_RUNTIME_DIR (or the temp folder) that the debugger holds locked
// while its window is open, and that the main program tests before it
// starts another debugger.

#include <string>

namespace vindral {

// "brannix.lock" in $XDG_RUNTIME_DIR, else in the temp folder.
std::string DebuggerLockPath();

// True while some process holds the debugger's lock.
bool DebuggerWindowOpen();

// Holds the lock for its lifetime.
class TDebuggerLock {
 public:
  TDebuggerLock();
  ~TDebuggerLock();
  TDebuggerLock(const TDebuggerLock&) = delete;
  TDebuggerLock& operator=(const TDebuggerLock&) = delete;
  // False when another process holds it (or the file cannot be made).
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

}  // namespace vindral
