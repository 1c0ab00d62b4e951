#pragma once
// The window and process list: every top-level window with the program of
// the process that owns it (_NET_WM_PID and /proc), and terminating
// processes chosen by program name. A program counts as running here only
// while it owns a top-level window. The running program itself is never
// terminated.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

struct TProcessInfo {
  std::string ExeName;  // program file name, upper-cased; empty when unknown
  std::string Caption;
  bool IsVisible = false;
  uint32_t WindowHandle = 0;
  std::string ClassName;
  uint32_t ThreadId = 0;  // the process's main thread: X keeps no thread
  uint32_t ProcessId = 0;
};

// The table of the last refresh.
const std::vector<TProcessInfo>& ProcessTable();
void RefreshProcessList();
// The program file name of the process owning the window (not upper-cased).
std::string GetWindowExeName(uint32_t Window);
// The program file name of a process: its executable's name, else its
// command name; empty when there is no such process.
std::string ProcessExeName(int32_t Pid);
bool IsProcessActive(const std::string& FileName);
// SIGTERM, then SIGKILL when it has not ended after a bound; True when no
// window of it is left afterwards.
bool KillProcessById(uint32_t ProcessId);
// Terminates the first process (with All every process, each once) whose
// program name holds the name part of FileName.
bool KillProcessByName(const std::string& FileName, bool All);

}  // namespace vindral
