// Unit QHSystem: clipboard, word arithmetic, single-instance markers,
// processes, memory and power, starting programs, typing keys, power
// states and display modes. Window messages, atoms, mailslots and
// control-panel applets have no meaning here and give their failure values.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/ports/DialogPort.h"
#include "foundation/settings/DisplaySettings.h"
#include "foundation/system/QHShell.h"
#include "foundation/system/SystemTools.h"
#include "foundation/system/WindowSearch.h"
#include "foundation/text/StringLists.h"
#include "script/libraries/qhlib/ProcessViewer.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// Named single-instance markers: a lock on a file of the user's runtime
// folder, held while the handle is open.
std::set<int>& InstanceHandles() {
  // Shared by CreateSingleInstance, which adds a descriptor once its lock is held, and
  // FreeSingleInstance, which takes it out again.
  static std::set<int> AHandles;
  return AHandles;
}

std::string InstanceLockPath(const std::string& AName) {
  const char* ARuntime = std::getenv("XDG_RUNTIME_DIR");
  std::string AFolder = ARuntime && *ARuntime ? ARuntime : std::filesystem::temp_directory_path().string();
  // The name becomes hexadecimal, so no name can reach another folder.
  static const char kHex[] = "0123456789abcdef";
  std::string AFile = "vindral-instance-";
  // Read as unsigned, so a byte from 0x80 up shifts to an index of 8 to 15 and not to a negative
  // one.
  for (unsigned char C : AName) {
    AFile += kHex[C >> 4];
    AFile += kHex[C & 15];
  }
  // The prefix takes 17 of the 200 characters and leaves 183 hexadecimal digits, so the first 91
  // bytes of a name and half of the next tell names apart. With the ending, the file name stays
  // below the usual limit of 255.
  return AFolder + "/" + AFile.substr(0, 200) + ".lock";
}

// Gives the open descriptor as the handle, or 0 when the file can't be opened or the marker is
// held already. The lock goes when the process ends, so a crash leaves no stale marker, though the
// file stays.
int32_t CreateSingleInstance(const std::string& AName) {
  // O_CLOEXEC keeps the descriptor out of programs started later; one that inherited it would go
  // on holding the lock after this process had closed it. O_NOFOLLOW refuses a symbolic link in
  // place of the lock file.
  const int Fd = ::open(InstanceLockPath(AName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) return 0;
  // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open file,
  // so a second call with the same name in this process fails too.
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(Fd);
    return 0;
  }
  InstanceHandles().insert(Fd);
  return Fd;
}

// Closing the descriptor drops the lock. erase takes the number out first, so a second call with
// the same handle closes nothing.
void FreeSingleInstance(int32_t AHandle) {
  // Only handles of our own markers: any other number is left alone.
  if (InstanceHandles().erase(AHandle)) ::close(AHandle);
}

// Values of /proc/meminfo in KB.
std::map<std::string, uint64_t> MemInfo() {
  // A key that is absent reads as 0 through operator[], so an unreadable file gives the callers
  // zeros and no error.
  std::map<std::string, uint64_t> Out;
  std::ifstream In("/proc/meminfo");
  std::string AKey;
  uint64_t AValue = 0;
  std::string AUnit;
  for (std::string L; std::getline(In, L);) {
    std::istringstream S(L);
    // 'MemTotal: 16384 kB' splits into the key, still with its colon, and the number. Lines
    // without a number in second place are skipped.
    if (S >> AKey >> AValue) {
      if (!AKey.empty() && AKey.back() == ':') AKey.pop_back();
      Out[AKey] = AValue;
    }
  }
  return Out;
}

// Script integers are signed 32 bits, so amounts from 2 TB up are held at 2147483647 KB instead of
// turning negative.
int32_t Kb(uint64_t AValue) {
  return int32_t(std::min<uint64_t>(AValue, 0x7FFFFFFF));
}

std::string ReadFirstLine(const std::filesystem::path& APath) {
  std::ifstream In(APath);
  std::string L;
  std::getline(In, L);
  return L;
}

// -1 no mains supply reported at all (a machine on mains without one),
// 0 off line, 1 on line.
int MainsOnline(int& ABatteryPercent) {
  // 255 means that no charge has been read. It remains when there is no battery, and the test
  // below uses it to see whether a battery has already answered.
  ABatteryPercent = 255;
  int AMains = -1;
  std::error_code E;
  for (const auto& D : std::filesystem::directory_iterator("/sys/class/power_supply", E)) {
    const std::string AType = ReadFirstLine(D.path() / "type");
    if (AType == "Mains") {
      // One supply on line settles the answer: once AMains is 1, a second adapter reading 0 can't
      // pull it back.
      if (AMains != 1) AMains = ReadFirstLine(D.path() / "online") == "1" ? 1 : 0;
    } else if (AType == "Battery") {
      const std::string ACap = ReadFirstLine(D.path() / "capacity");
      // With several batteries the first one that reports a capacity counts; nothing is averaged.
      if (!ACap.empty() && ABatteryPercent == 255) ABatteryPercent = std::atoi(ACap.c_str());
    }
  }
  return AMains;
}

// Whether a file may be run as a program: with a folder part it must be an
// executable file, without one it is looked for along PATH.
bool IsProgram(const std::string& AFile) {
  if (AFile.find('/') != std::string::npos) {
    struct stat S {};
    // stat follows links, so a link to a program passes. The test for a regular file is needed
    // because folders carry execute permission too.
    return ::stat(AFile.c_str(), &S) == 0 && S_ISREG(S.st_mode) && ::access(AFile.c_str(), X_OK) == 0;
  }
  const char* APath = std::getenv("PATH");
  std::istringstream In(APath ? APath : "/usr/bin:/bin");
  for (std::string D; std::getline(In, D, ':');) {
    // An empty entry, as between the colons of /bin::/usr/bin, means the current folder.
    const std::string P = (D.empty() ? "." : D) + "/" + AFile;
    struct stat S {};
    if (::stat(P.c_str(), &S) == 0 && S_ISREG(S.st_mode) && ::access(P.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// One argument of a command line as the start-up code splits it again:
// quoted, with quotes and the backslashes before them escaped.
std::string QuotedArgument(const std::string& A) {
  std::string Out = "\"";
  size_t ABackslashes = 0;
  for (char C : A) {
    if (C == '\\') {
      ++ABackslashes;
      continue;
    }
    // Before a quote the held backslashes are doubled and one more is added for the quote: one
    // backslash and a quote become three backslashes and a quote. Before other characters they go
    // out unchanged.
    Out.append(C == '"' ? 2 * ABackslashes + 1 : ABackslashes, '\\');
    ABackslashes = 0;
    Out += C;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled; otherwise the last
  // one would escape that quote.
  Out.append(2 * ABackslashes, '\\');
  return Out + "\"";
}

// Starts a file as the shell's "open" does: a program with its parameters
// (split into arguments, never given to a shell), anything else through the
// desktop's opener. Windows' result numbers: above 32 success, 2 no such
// file, 31 no program for the verb.
int32_t ShellStart(const std::string& AOperation, const std::string& AFile, const std::string& AParameters,
                   const std::string& ADirectory, int32_t AShow, int32_t& APid) {
  // Set before the early returns, so ShellExecuteEx has a process id of 0 to hand over after them.
  APid = 0;
  std::string AVerb = AOperation;
  for (char& C : AVerb) C = char(std::tolower(static_cast<unsigned char>(C)));
  // An empty verb counts as open. Verbs outside this list, such as print, end here with 31.
  if (!AVerb.empty() && AVerb != "open" && AVerb != "explore" && AVerb != "edit") return 31;
  if (AFile.empty()) return 2;
  // explore and edit bypass this branch, so an executable named with them goes to the opener
  // instead of being run.
  if (AVerb != "explore" && AVerb != "edit" && IsProgram(AFile)) {
    APid = ShellExecuteWait(AFile, AParameters, ADirectory, AShow, false);
    return APid > 0 ? 42 : 2;
  }
  // Addresses name nothing on disk, so they skip the existence test below. rfind with position 0
  // looks at the start alone, as a prefix test.
  const bool AUrl = AFile.find("://") != std::string::npos || AFile.rfind("mailto:", 0) == 0;
  struct stat S {};
  if (!AUrl && ::stat(AFile.c_str(), &S) != 0) return 2;
  // The opener gets the name as one argument.
  APid = ShellExecuteWait("xdg-open", QuotedArgument(AFile), ADirectory, AShow, false);
  // A failed start of the opener gives 31, since the file was found or is an address. AParameters
  // plays no part on this path.
  return APid > 0 ? 42 : 31;
}

int32_t WaitForIdle(int32_t APid, int32_t ATimeout) {
  // Signal 0 delivers nothing and just checks that the process exists and may be signalled, so a
  // process of another user can give -1. Ids of 0 and below are stopped first, because kill takes
  // them as process groups.
  if (APid <= 0 || ::kill(APid, 0) != 0) return -1;
  // Ready for input: it shows a window of its own.
  const auto AEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout < 0 ? 0 : ATimeout);
  // The table is read before the clock, so a timeout of 0 still gets one look. A negative timeout
  // skips the clock test, and the loop then ends when the process appears in the table.
  for (;;) {
    RefreshProcessList();
    for (const TProcessInfo& P : ProcessTable())
      if (P.ProcessId == uint32_t(APid)) return 0;
    if (ATimeout >= 0 && std::chrono::steady_clock::now() >= AEnd) return 258;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool ExitWindows(int32_t AFlags) {
  std::string AOut;
  const bool AForce = AFlags & (4 | 16);
  // Tested first, so a reboot wins over the shutdown bits: 1 is a shutdown, 3 a reboot and 6 a
  // forced reboot. Without 1, 2 or 8 the call ends the login session.
  if (AFlags & 2) return SystemShutdown("", "", /*Reboot=*/true, AForce, 0) == 0;
  if (AFlags & (1 | 8)) return SystemShutdown("", "", /*Reboot=*/false, AForce, 0) == 0;
  const char* ASession = std::getenv("XDG_SESSION_ID");
  // Without a session id loginctl would have nothing to end, so the call fails here.
  if (!ASession || !*ASession) return false;
  return RunSystemTool({"loginctl", "terminate-session", ASession}, AOut) == 0;
}

// The kill goes by program name. The window serves to find that name, and a file name given as
// well must agree with it, or nothing is ended.
bool KillProcessScript(int32_t AWindow, const std::string& AFileName, bool AKillAll) {
  std::string AName;
  if (AWindow != 0) AName = GetWindowExeName(uint32_t(AWindow));
  if (!AFileName.empty()) {
    const size_t ASlash = AFileName.find_last_of("/\\");
    const std::string AGiven = ASlash == std::string::npos ? AFileName : AFileName.substr(ASlash + 1);
    // An empty AName means that no window was given or its program could not be named; the file
    // name then decides alone.
    if (AName.empty())
      AName = AGiven;
    else if (strcasecmp(AName.c_str(), AGiven.c_str()) != 0)
      return false;
  }
  if (AName.empty()) return false;
  return KillProcessByName(AName, AKillAll);
}

// AField is a pointer to a member and picks the column, so one range check serves Width, Height,
// Depth, Flags and Frequency. Both indexes count from 0.
uint32_t ModeValue(const TDisplaySettings& D, int32_t M, int32_t I, std::vector<uint32_t> TMonitorSettings::*AField) {
  // Out of range gives 0 rather than a read outside the table.
  if (M < 0 || size_t(M) >= D.Monitors.size()) return 0;
  const auto& V = D.Monitors[size_t(M)].*AField;
  return I >= 0 && size_t(I) < V.size() ? V[size_t(I)] : 0;
}

}  // namespace

// Registers the functions, the TDisplaySettings class and the ExitCode variable with U. The
// lambdas run later, when a script calls them, and fetch arguments by name, so the names in a
// parameter list and its body must agree. AExitCode is captured by reference and must outlive the
// unit.
void DeclareSystem(TvsUnit& U, int32_t& AExitCode) {
  const TvsParam AWindow{"Window", "Integer"}, AKeys{"Keys", "String"}, AWait{"Wait", "Integer"},
      ABack{"Back", "Boolean"};
  // Captures nothing, so the copies kept in the SendKeys and SendKeysEx lambdas stay valid after
  // this function returns.
  const auto Send = [](TProgramInfo& I, int32_t AWaitMs) { SendKeys(Str(I, "Keys"), AWaitMs); };
  AddFunctions(
      U,
      {
          {"ClipHasText",
           {},
           "Boolean",
           [](TProgramInfo& I) {
             std::string T;
             Result(I, Variant(DialogPort().ClipboardText(T)));
           }},
          {"ClipGetString",
           {},
           "String",
           [](TProgramInfo& I) {
             std::string T;
             ResultStr(I, DialogPort().ClipboardText(T) ? T : std::string());
           }},
          {"ClipPutString",
           {{"Str", "String"}},
           "",
           [](TProgramInfo& I) { DialogPort().SetClipboardText(Str(I, "Str")); }},
          {"ClipGetStrings",
           {{"Strings", "TStringList"}},
           "",
           [](TProgramInfo& I) {
             TStringListData* L = StringListArg(I, "Strings");
             if (!L) return;
             std::string T;
             // Without clipboard text the list is given no lines, so old ones don't pass for
             // clipboard content.
             SetLines(*L, DialogPort().ClipboardText(T) ? TextLines(T) : std::vector<std::string>());
           }},
          {"ClipPutStrings",
           {{"Strings", "TStringList"}},
           "",
           [](TProgramInfo& I) {
             TStringListData* L = StringListArg(I, "Strings");
             if (!L) return;
             std::string T;
             // The last line gets a line end too: the lines a and b become a\nb\n, and an empty
             // list hands over an empty text.
             for (const std::string& S : LinesOf(*L)) T += S + "\n";
             DialogPort().SetClipboardText(T);
           }},
          {"PostMessage",
           {AWindow, {"Msg", "Integer"}, {"WParam", "Integer"}, {"LParam", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(false)); }},
          {"SendMessage",
           {AWindow, {"Msg", "Integer"}, {"WParam", "Integer"}, {"LParam", "Integer"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(0))); }},
          {"AppResponding",
           {AWindow},
           "Boolean",
           [](TProgramInfo& I) {
             // A handle above 0x7FFFFFFF is negative as a script integer; uint32_t restores its
             // bits. Window 0 gives False without a wait.
             const HWND W = HWND(uint32_t(Int(I, "Window")));
             Result(I, Variant(W != 0 && WaitForWindowEnabled(W, 50)));
           }},
          {"GlobalAddAtom", {{"S", "String"}}, "Integer", [](TProgramInfo& I) { Result(I, Variant(int32_t(0))); }},
          {"GlobalFindAtom", {{"S", "String"}}, "Integer", [](TProgramInfo& I) { Result(I, Variant(int32_t(0))); }},
          {"GlobalDeleteAtom",
           {{"Atom", "Integer"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(Int(I, "Atom"))); }},
          {"HiWord",
           {{"Value", "Integer"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(uint32_t(Int(I, "Value")) >> 16))); }},
          {"LoWord",
           {{"Value", "Integer"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(uint32_t(Int(I, "Value")) & 0xFFFF))); }},
          {"MakeLong",
           {{"Low", "Integer"}, {"High", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             // Masking drops the upper halves, so a Low of -1 gives 0xFFFF and can't spill into
             // the high word. High 1 and Low 2 give 65538, which HiWord and LoWord take apart
             // again. The shift is unsigned because a high word from 0x8000 up reaches the sign
             // bit.
             const uint32_t L = uint32_t(Int(I, "Low")) & 0xFFFF, H = uint32_t(Int(I, "High")) & 0xFFFF;
             Result(I, Variant(int32_t(H << 16 | L)));
           }},
          {"CreateSingleInstanceHandler",
           {{"Name", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(CreateSingleInstance(Str(I, "Name")))); }},
          {"FreeSingleInstanceHandler",
           {{"Handler", "Integer"}},
           "",
           [](TProgramInfo& I) { FreeSingleInstance(Int(I, "Handler")); }},
          {"GetProcessList",
           {},
           "TStringList",
           [](TProgramInfo& I) {
             RefreshProcessList();
             std::vector<std::string> ANames;
             for (const TProcessInfo& P : ProcessTable()) ANames.push_back(P.ExeName);
             std::sort(ANames.begin(), ANames.end());
             ResultStringList(I, ANames);
           }},
          {"IsFileActive",
           {{"FileName", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(IsProcessActive(Str(I, "FileName")))); }},
          {"KillProcess",
           {AWindow, {"FileName", "String"}, {"KillAll", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(KillProcessScript(Int(I, "Window"), Str(I, "FileName"), Bool(I, "KillAll"))));
           }},
          {"MemoryLoad",
           {},
           "Integer",
           [](TProgramInfo& I) {
             auto M = MemInfo();
             const uint64_t T = M["MemTotal"], A = M.count("MemAvailable") ? M["MemAvailable"] : M["MemFree"];
             // min keeps the unsigned subtraction from wrapping, and a total of 0 gives 0 instead
             // of a division by zero. With 8000 KB in total and 2000 available the load is 75.
             Result(I, Variant(int32_t(T ? (T - std::min(A, T)) * 100 / T : 0)));
           }},
          {"MemoryTotalPhysical",
           {},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(Kb(MemInfo()["MemTotal"]))); }},
          {"MemoryAvailablePhysical",
           {},
           "Integer",
           [](TProgramInfo& I) {
             auto M = MemInfo();
             // MemFree stands in where MemAvailable isn't reported; it leaves out memory the
             // kernel could reclaim from its caches.
             Result(I, Variant(Kb(M.count("MemAvailable") ? M["MemAvailable"] : M["MemFree"])));
           }},
          {"MemoryTotalPagefile",
           {},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(Kb(MemInfo()["SwapTotal"]))); }},
          {"MemoryAvailablePagefile",
           {},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(Kb(MemInfo()["SwapFree"]))); }},
          {"MemoryTotalVirtual",
           {},
           "Integer",
           [](TProgramInfo& I) {
             rlimit R{};
             // Without a limit on the address space 2^47 bytes are assumed. That is 2^37 KB, so Kb
             // holds the result at 2147483647.
             const uint64_t ABytes = ::getrlimit(RLIMIT_AS, &R) == 0 && R.rlim_cur != RLIM_INFINITY
                                         ? uint64_t(R.rlim_cur)
                                         : uint64_t(1) << 47;
             Result(I, Variant(Kb(ABytes >> 10)));
           }},
          {"MemoryAvailableVirtual",
           {},
           "Integer",
           [](TProgramInfo& I) {
             rlimit R{};
             const uint64_t ATotal =
                 (::getrlimit(RLIMIT_AS, &R) == 0 && R.rlim_cur != RLIM_INFINITY ? uint64_t(R.rlim_cur)
                                                                                 : uint64_t(1) << 47) >>
                 10;
             std::ifstream In("/proc/self/status");
             // Stays 0 if no VmSize line is found, and the whole total then counts as available.
             // VmSize is in KB, like ATotal after its shift, and the 7 skips the label.
             uint64_t AUsed = 0;
             for (std::string L; std::getline(In, L);)
               if (L.rfind("VmSize:", 0) == 0) AUsed = std::strtoull(L.c_str() + 7, nullptr, 10);
             Result(I, Variant(Kb(ATotal - std::min(AUsed, ATotal))));
           }},
          {"PowerBatteryMode",
           {},
           "Boolean",
           [](TProgramInfo& I) {
             int P = 0;
             // A mains supply must report off line to count as battery operation; -1, where none
             // is reported, gives False.
             Result(I, Variant(MainsOnline(P) == 0));
           }},
          {"PowerBatteryPercent",
           {},
           "Integer",
           [](TProgramInfo& I) {
             int P = 0;
             // On mains the answer is 100 even if the battery is at 40. Off mains it is the
             // charge, or 255 when no capacity could be read. MainsOnline fills P before it is
             // read here.
             Result(I, Variant(int32_t(MainsOnline(P) == 0 ? P : 100)));
           }},
          {"ErrorString",
           {{"ErrNum", "Integer"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, ErrorString(Int(I, "ErrNum")).substr(0, 256)); }},
          {"WriteMailslot",
           {{"Machine", "String"}, {"Mailslot", "String"}, {"Text", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(false)); }},
          {"ShellExecute",
           {{"Operation", "String"},
            {"Filename", "String"},
            {"Parameters", "String"},
            {"Directory", "String"},
            {"ShowCmd", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             int32_t APid = 0;
             Result(I, Variant(ShellStart(Str(I, "Operation"), Str(I, "Filename"), Str(I, "Parameters"),
                                          Str(I, "Directory"), Int(I, "ShowCmd"), APid)));
           }},
          {"ShellExecuteEx",
           {{"Operation", "String"},
            {"FileName", "String"},
            {"Parameters", "String"},
            {"Directory", "String"},
            {"ShowCmd", "Integer"},
            TvsParam::Var("ProcessId", "Integer")},
           "Integer",
           [](TProgramInfo& I) {
             int32_t APid = 0;
             // Unlike ShellExecute, this variant expands environment variables in the parameters,
             // file name and directory; the operation is passed as given.
             const std::string AParams = ExpandEnvStrings(Str(I, "Parameters"));
             Result(I, Variant(ShellStart(Str(I, "Operation"), ExpandEnvStrings(Str(I, "FileName")), AParams,
                                          ExpandEnvStrings(Str(I, "Directory")), Int(I, "ShowCmd"), APid)));
             // Set whatever the outcome, so the script's variable doesn't keep the value it had
             // before the call.
             I.SetValue("ProcessId", Variant(APid));
           }},
          {"ShellExecuteWait",
           {{"Filename", "String"}, {"Parameters", "String"}, {"Directory", "String"}, {"ShowCmd", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(ShellExecuteWait(Str(I, "Filename"), Str(I, "Parameters"), Str(I, "Directory"),
                                                Int(I, "ShowCmd"), true) > 0));
           }},
          {"StartControlPanelApplet",
           {{"Applet", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(false)); }},
          {"WaitForInputIdle",
           {{"Process", "Integer"}, {"Timeout", "Integer"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(WaitForIdle(Int(I, "Process"), Int(I, "Timeout")))); }},
          {"SendKeys", {AKeys}, "", [Send](TProgramInfo& I) { Send(I, 0); }},
          {"SendKeysEx", {AKeys, AWait}, "", [Send](TProgramInfo& I) { Send(I, Int(I, "Wait")); }},
          {"SendKeysWin",
           {AWindow, AKeys},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(SendKeysWin(HWND(uint32_t(Int(I, "Window"))), Str(I, "Keys"), 0, false)));
           }},
          {"SendKeysWinEx",
           {AWindow, AKeys, AWait, ABack},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(SendKeysWin(HWND(uint32_t(Int(I, "Window"))), Str(I, "Keys"), Int(I, "Wait"),
                                           Bool(I, "Back"))));
           }},
          {"SendKeysNamedWin",
           {{"Window", "String"}, AKeys},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(SendKeysNamedWin(Str(I, "Window"), Str(I, "Keys"), 0, false))); }},
          {"SendKeysNamedWinEx",
           {{"Window", "String"}, AKeys, AWait, ABack},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(SendKeysNamedWin(Str(I, "Window"), Str(I, "Keys"), Int(I, "Wait"), Bool(I, "Back"))));
           }},
          {"SetLedState",
           {{"KeyCode", "Integer"}, {"SetOn", "Boolean"}},
           "",
           [](TProgramInfo& I) { SetLedState(Int(I, "KeyCode"), Bool(I, "SetOn")); }},
          {"LockWorkstation", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(LockComputer())); }},
          {"ExitWindowsEx",
           {{"Flags", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(ExitWindows(Int(I, "Flags")))); }},
          {"SystemShutdown",
           {{"Machine", "String"},
            {"Message", "String"},
            {"Reboot", "Boolean"},
            {"Force", "Boolean"},
            {"Timeout", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(SystemShutdown(Str(I, "Machine"), Str(I, "Message"), Bool(I, "Reboot"), Bool(I, "Force"),
                                              Int(I, "Timeout"))));
           }},
          {"SystemShutdownAbort",
           {{"Machine", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(SystemShutdownAbort(Str(I, "Machine")))); }},
          {"HibernateAllowed", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(HibernateAllowed())); }},
          {"SuspendAllowed", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(SuspendAllowed())); }},
          {"SetSuspendState",
           {{"Hibernate", "Boolean"}, {"ForceCritical", "Boolean"}, {"DisableWakeEvent", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(
                           SuspendSystem(Bool(I, "Hibernate"), Bool(I, "ForceCritical"), Bool(I, "DisableWakeEvent"))));
           }},
          {"SuspendAndWakeup",
           {{"Hibernate", "Boolean"}, {"ForceCritical", "Boolean"}, {"WakeupTime", "DateTime"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(SuspendSystem(Bool(I, "Hibernate"), Bool(I, "ForceCritical"),
                                             I.GetValue("WakeupTime").ToDateTime() != 0)));
           }},
          {"EnableActiveDesktop", {{"Value", "Boolean"}}, "", [](TProgramInfo&) {}},
      });

  TvsClass& C = U.AddClass("TDisplaySettings");
  // The script object owns the TDisplaySettings made here and Destroy gives it up through Reset,
  // so no other code may delete it.
  C.AddConstructor("Create", {},
                   [](TProgramInfo&, TExternalObject& E) { E = TExternalObject::Owned(new TDisplaySettings); });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  const TvsParam AMon{"Monitor", "Integer"}, AIdx{"Index", "Integer"};
  C.AddMethod("Monitors", {}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    const auto& D = E.Ref<TDisplaySettings>();
    // Counts up to the first entry without modes: mode counts of 3, 0 and 2 give 1. The bound is
    // tested before the entry is read.
    int32_t N = 0;
    while (size_t(N) < D.Monitors.size() && D.Monitors[size_t(N)].Count > 0) ++N;
    Result(I, Variant(N));
  });
  C.AddMethod("Count", {AMon}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    const auto& D = E.Ref<TDisplaySettings>();
    const int32_t M = Int(I, "Monitor");
    Result(I, Variant(M >= 0 && size_t(M) < D.Monitors.size() ? D.Monitors[size_t(M)].Count : 0));
  });
  // These methods share one body and differ in the member they read; a further value needs one
  // more row here.
  const struct {
    const char* Name;
    std::vector<uint32_t> TMonitorSettings::*Field;
  } AValues[] = {{"Width", &TMonitorSettings::Width},
                 {"Height", &TMonitorSettings::Height},
                 {"Depth", &TMonitorSettings::Depth},
                 {"Flags", &TMonitorSettings::Flags},
                 {"Frequency", &TMonitorSettings::Frequency}};
  for (const auto& V : AValues) {
    // Copied so that the lambda holds the member pointer itself; AValues is local and gone by the
    // time a script calls the method.
    const auto F = V.Field;
    C.AddMethod(V.Name, {AMon, AIdx}, "Integer", [F](TProgramInfo& I, TExternalObject& E) {
      Result(I, Variant(int32_t(ModeValue(E.Ref<TDisplaySettings>(), Int(I, "Monitor"), Int(I, "Index"), F))));
    });
  }
  C.AddMethod("ChangeResIndex", {AMon, AIdx}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    Result(I, Variant(int32_t(E.Ref<TDisplaySettings>().ChangeResIndex(Int(I, "Monitor"), Int(I, "Index")))));
  });
  C.AddMethod("ChangeResValues", {AMon, {"Width", "Integer"}, {"Height", "Integer"}, {"Depth", "Integer"}}, "Integer",
              [](TProgramInfo& I, TExternalObject& E) {
                Result(I, Variant(int32_t(E.Ref<TDisplaySettings>().ChangeResValues(
                              Int(I, "Monitor"), Int(I, "Width"), Int(I, "Height"), Int(I, "Depth")))));
              });
  C.AddMethod(
      "ChangeResValuesEx",
      {AMon, {"Width", "Integer"}, {"Height", "Integer"}, {"Depth", "Integer"}, {"Frequency", "Integer"}}, "Integer",
      [](TProgramInfo& I, TExternalObject& E) {
        Result(I, Variant(int32_t(E.Ref<TDisplaySettings>().ChangeResValuesEx(
                      Int(I, "Monitor"), Int(I, "Width"), Int(I, "Height"), Int(I, "Depth"), Int(I, "Frequency")))));
      });

  // Reads and writes go straight to the caller's AExitCode, so a value set by the script needs no
  // copying back at the end.
  U.AddVariable(
      "ExitCode", "Integer", [&AExitCode](Variant& V) { V = Variant(AExitCode); },
      [&AExitCode](const Variant& V) { AExitCode = V.AsInteger(); });
}

}  // namespace vindral::qhlib
