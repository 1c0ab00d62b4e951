// Unit QHInfo: the computer, the user, the system version and the
// environment.

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "foundation/files/FolderMacros.h"
#include "foundation/system/QHShell.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/system/WindowsVersion.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// The buffer starts zeroed and its last byte is withheld from the call, so the name is terminated
// even if it was truncated. A failed call gives an empty string.
std::string ComputerName() {
  char AName[256] = {};
  if (gethostname(AName, sizeof AName - 1) != 0) return "";
  return AName;
}

// Looks up the effective user id, so a process running under another identity reports that one. An
// id without a password entry gives an empty string. The entry lives in storage owned by the C
// library, which is why the name is copied out at once.
std::string UserName() {
  if (const passwd* P = getpwuid(geteuid())) return P->pw_name ? P->pw_name : "";
  return "";
}

// The clock in MHz: the time-stamp counter over half a second at normal
// priority (the difference in 64 bits), else what the kernel reports.
double CPUSpeed() {
#if defined(__x86_64__) || defined(__i386__)
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The clock is read before the first counter value and again after the second, so the measured
  // time encloses the counted ticks. The calling script is held up for a little over half a
  // second.
  const auto T0 = std::chrono::steady_clock::now();
  const uint64_t C0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t C1 = __rdtsc();
  // Divides by the time that really passed, since a sleep may last longer than asked. Ticks per
  // microsecond are MHz: 1,500,000,000 ticks in 500,000 microseconds give 3000.
  const double AMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count();
  // A counter that did not advance falls through to the kernel's figure below.
  if (AMicros > 0 && C1 > C0) return double(C1 - C0) / AMicros;
#endif
  // Processors without this counter start here. The first matching line decides, so only the first
  // processor listed is reported; with no such line the result is 0.
  std::ifstream In("/proc/cpuinfo");
  std::string ALine;
  while (std::getline(In, ALine))
    if (ALine.rfind("cpu MHz", 0) == 0) {
      const size_t At = ALine.find(':');
      if (At != std::string::npos) return std::strtod(ALine.c_str() + At + 1, nullptr);
    }
  return 0;
}

// GetVersion of the system the version code stands for (6.1, build 7601).
constexpr int32_t kVersionValue = int32_t((7601u << 16) | (1u << 8) | 6u);

}  // namespace

// Registers each function with its name, parameters, result type and handler. Handlers fetch
// arguments by name, so the names in a parameter list and in the Str or Bool calls have to be
// changed together. GetVersion returns a constant with the build in the upper 16 bits, the minor
// version in the second byte and the major in the lowest: 0x1DB10106.
void DeclareInfo(TvsUnit& U) {
  AddFunctions(
      U, {
             {"AttachedToNetwork", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(AttachedToNetwork())); }},
             {"DecodePath",
              {{"Path", "String"}},
              "String",
              [](TProgramInfo& I) { ResultStr(I, DecodePath(Str(I, "Path"))); }},
             {"ExpandEnvironmentStrings",
              {{"Name", "String"}},
              "String",
              [](TProgramInfo& I) { ResultStr(I, ExpandEnvStrings(Str(I, "Name"))); }},
             {"GetComputerName", {}, "String", [](TProgramInfo& I) { ResultStr(I, ComputerName()); }},
             // Renaming the computer is the administrator's business on Linux.
             {"SetComputerName", {{"Name", "String"}}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(false)); }},
             // A terminal's title can be set but not read back.
             {"GetConsoleTitle", {}, "String", [](TProgramInfo& I) { ResultStr(I, ""); }},
             {"SetConsoleTitle",
              {{"Title", "String"}},
              "Boolean",
              [](TProgramInfo& I) {
                // With output redirected to a file or pipe nothing is written, as the escape
                // sequence would end up in the data; the script then gets False.
                const bool ATerminal = isatty(STDOUT_FILENO);
                if (ATerminal) {
                  std::string ATitle = Str(I, "Title");
                  // Control characters become spaces, because a BEL in the title would end the
                  // sequence early and an ESC could begin another. The unsigned cast matters:
                  // where char is signed, bytes from 0x80 up would be negative and get blanked
                  // too.
                  for (char& C : ATitle)
                    if (uint8_t(C) < 32) C = ' ';
                  std::printf("\033]0;%s\007", ATitle.c_str());
                  // The sequence has no newline, so a line-buffered stdout would otherwise hold it
                  // back.
                  std::fflush(stdout);
                }
                Result(I, Variant(ATerminal));
              }},
             {"GetCPUSpeed", {}, "Float", [](TProgramInfo& I) { Result(I, Variant(CPUSpeed())); }},
             {"GetEnvironmentVariable",
              {{"Name", "String"}},
              "String",
              [](TProgramInfo& I) {
                // An unset variable and one with an empty value both give an empty string.
                const char* V = std::getenv(Str(I, "Name").c_str());
                ResultStr(I, V ? V : "");
              }},
             {"SetEnvironmentVariable",
              {{"Name", "String"}, {"Value", "String"}},
              "Boolean",
              [](TProgramInfo& I) {
                const std::string AName = Str(I, "Name"), AValue = Str(I, "Value");
                // An "=" separates name from value in the environment, so it cannot be part of a
                // name.
                if (AName.empty() || AName.find('=') != std::string::npos) return Result(I, Variant(false));
                // An empty value removes the variable, and removing one that does not exist still
                // counts as success. Otherwise an existing value is overwritten. The change
                // affects this process and children that inherit its environment afterwards.
                const int R = AValue.empty() ? unsetenv(AName.c_str()) : setenv(AName.c_str(), AValue.c_str(), 1);
                Result(I, Variant(R == 0));
              }},
             {"GetEnvironmentVariableGlobal",
              {{"Name", "String"}, {"User", "Boolean"}},
              "String",
              [](TProgramInfo& I) { ResultStr(I, GetEnvironmentVariableGlobal(Str(I, "Name"), Bool(I, "User"))); }},
             {"SetEnvironmentVariableGlobal",
              {{"Name", "String"}, {"Value", "String"}, {"User", "Boolean"}},
              "Boolean",
              [](TProgramInfo& I) {
                Result(I, Variant(SetEnvironmentVariableGlobal(Str(I, "Name"), Str(I, "Value"), Bool(I, "User"))));
              }},
             {"GetUserName", {}, "String", [](TProgramInfo& I) { ResultStr(I, UserName()); }},
             {"GetVersion", {}, "Integer", [](TProgramInfo& I) { Result(I, Variant(kVersionValue)); }},
             {"GetWindowsVersion",
              {},
              "Integer",
              [](TProgramInfo& I) { Result(I, Variant(int32_t(GetWindowsVersionCode()))); }},
             {"IsAdmin", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsAdmin())); }},
             {"IsRemoteSession", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsRemoteSession())); }},
             {"IsVMwarePresent", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsVMwarePresent())); }},
             {"IsWin9x", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWin9x())); }},
             {"IsWinNT", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWinNT())); }},
             {"IsWinNT4", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWinNT4())); }},
             {"IsWin2000", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWin2000())); }},
             {"IsWinXP", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWinXP())); }},
         });
}

}  // namespace vindral::qhlib
