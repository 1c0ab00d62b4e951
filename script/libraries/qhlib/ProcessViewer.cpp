/*
 * Keeps one table of top-level windows and their owning processes, and finds and ends programs
 * through it. RefreshProcessList rebuilds the table from the window list and /proc;
 * IsProcessActive and the kill routines refresh it themselves, while ProcessTable hands out what
 * the last refresh left. KillProcessByName picks process ids from the table and leaves the ending
 * to KillProcessById, which rebuilds the table while it waits. The table has no lock, so calls
 * must not overlap between threads.
 */
#include "script/libraries/qhlib/ProcessViewer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "foundation/files/Paths.h"
#include "foundation/system/WindowSearch.h"

namespace vindral {

namespace {

std::vector<TProcessInfo>& Table() {
  static std::vector<TProcessInfo> ATable;
  return ATable;
}

std::string Upper(std::string S) {
  for (char& C : S) C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// Both kinds of slash separate folders, so "C:\Tools\app.exe" gives "APP.EXE"; upper case matches
// the names kept in the table.
std::string NamePart(const std::string& FileName) {
  const size_t ASlash = FileName.find_last_of("/\\");
  return Upper(ASlash == std::string::npos ? FileName : FileName.substr(ASlash + 1));
}

// Ended: gone from /proc, or a zombie waiting for its parent.
bool Ended(uint32_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  if (!In) return true;
  std::string AStat;
  std::getline(In, AStat);
  // The command name stands in parentheses and may itself hold spaces or ")", so the last one is
  // taken: in "42 (a) b) S 1" the state letter S follows two places on.
  const size_t AParen = AStat.rfind(')');
  return AParen == std::string::npos || AParen + 2 >= AStat.size() || AStat[AParen + 2] == 'Z' ||
         AStat[AParen + 2] == 'X';
}

// The condition is tested before the first look at the clock, so it runs at least once; the steady
// clock ignores changes of the system time.
bool WaitUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ABound) {
  const auto AEnd = std::chrono::steady_clock::now() + ABound;
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > AEnd) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool HasWindow(uint32_t Pid) {
  for (const TProcessInfo& P : Table())
    if (P.ProcessId == Pid) return true;
  return false;
}

// Process id 0 counts as own because kill with 0 would signal the caller's whole process group.
bool IsOwn(uint32_t Pid) {
  return Pid == 0 || Pid == uint32_t(::getpid());
}

}  // namespace

const std::vector<TProcessInfo>& ProcessTable() {
  return Table();
}

std::string ProcessExeName(int32_t Pid) {
  if (Pid <= 0) return {};
  const std::string AProc = "/proc/" + std::to_string(Pid);
  char ABuf[4096];
  // readlink writes no terminating zero, so the string is built from the length N.
  const ssize_t N = ::readlink((AProc + "/exe").c_str(), ABuf, sizeof ABuf - 1);
  if (N > 0) {
    std::string APath(ABuf, size_t(N));
    // Linux adds this suffix when the executable was removed or replaced while the program runs.
    const std::string ADeleted = " (deleted)";
    if (APath.size() > ADeleted.size() && APath.compare(APath.size() - ADeleted.size(), ADeleted.size(), ADeleted) == 0)
      APath.resize(APath.size() - ADeleted.size());
    return ExtractFileName(APath);
  }
  // Another user's process hides its executable; its command name stays.
  std::ifstream In(AProc + "/comm");
  std::string AName;
  std::getline(In, AName);
  return AName;
}

void RefreshProcessList() {
  std::vector<TProcessInfo>& T = Table();
  T.clear();
  for (HWND W : TopLevelWindowList()) {
    TWindowInfo I;
    if (!GetWindowInfo(W, I)) continue;
    TProcessInfo P;
    P.WindowHandle = W;
    P.Caption = I.Title.substr(0, 254);
    P.ClassName = I.ClassName.substr(0, 254);
    P.IsVisible = I.Visible;
    P.ProcessId = uint32_t(I.ProcessId);
    P.ThreadId = P.ProcessId;
    P.ExeName = Upper(ProcessExeName(I.ProcessId));
    T.push_back(std::move(P));
  }
}

std::string GetWindowExeName(uint32_t Window) {
  TWindowInfo I;
  if (!Window || !GetWindowInfo(Window, I)) return {};
  return ProcessExeName(I.ProcessId);
}

bool IsProcessActive(const std::string& FileName) {
  if (FileName.empty()) return false;
  RefreshProcessList();
  const std::string AName = NamePart(FileName);
  // The name only has to occur within the program's name: "edit" is also found in "GEDIT".
  for (const TProcessInfo& P : Table())
    if (!P.ExeName.empty() && P.ExeName.find(AName) != std::string::npos) return true;
  return false;
}

bool KillProcessById(uint32_t ProcessId) {
  if (IsOwn(ProcessId)) return false;
  // SIGKILL follows only when SIGTERM was delivered and three seconds passed without an end.
  if (::kill(pid_t(ProcessId), SIGTERM) == 0 &&
      !WaitUntil([&] { return Ended(ProcessId); }, std::chrono::milliseconds(3000)))
    ::kill(pid_t(ProcessId), SIGKILL);
  WaitUntil([&] { return Ended(ProcessId); }, std::chrono::milliseconds(2000));
  // The X server drops the windows once the program's connection is gone.
  WaitUntil(
      [&] {
        RefreshProcessList();
        return !HasWindow(ProcessId);
      },
      std::chrono::milliseconds(2000));
  return !HasWindow(ProcessId);
}

bool KillProcessByName(const std::string& FileName, bool All) {
  const std::string AName = NamePart(FileName);
  if (AName.empty()) return false;
  RefreshProcessList();
  // Each process once: a program that starts itself again cannot keep the
  // loop going.
  std::set<uint32_t> ADone;
  for (;;) {
    uint32_t APid = 0;
    for (const TProcessInfo& P : Table())
      if (!IsOwn(P.ProcessId) && !ADone.count(P.ProcessId) && !P.ExeName.empty() &&
          P.ExeName.find(AName) != std::string::npos) {
        APid = P.ProcessId;
        break;
      }
    // Finding no further match is success, so True also comes back when no such program had a
    // window at all.
    if (!APid) return true;
    ADone.insert(APid);
    if (!KillProcessById(APid)) return false;
    if (!All) return true;
    // The rebuilt table also shows matching processes that started in the meantime; ADone keeps
    // those already handled from being picked again.
    RefreshProcessList();
  }
}

}  // namespace vindral
