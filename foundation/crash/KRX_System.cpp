/*
 * Gathers facts about the machine and the running program for the error log and holds them in two
 * process-wide objects. KRXSystemStartup makes the machine snapshot first, because the application
 * object takes the log's folder from it, and then switches the log on or off by a default that the
 * command line can change. KRXSystemShutdown, registered to run at exit, destroys both objects.
 * The remaining code sets and reads the process priority and turns a file's version record into
 * text.
 */
#include "foundation/crash/KRX_System.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/crash/KRX_Global.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"
#include "foundation/program/VersionRecord.h"
#include "foundation/settings/DisplaySettings.h"
#include "foundation/text/TextCase.h"

namespace vindral {

namespace {

// Both objects are owned here. The pointers are null before start-up and again from shutdown on,
// so users of KRXWindows and KRXApplication must test them.
TKRXWindows* gWindows = nullptr;
TKRXApplication* gApplication = nullptr;
bool gLogDefault = false;

const char* kCallFailed = "Der Aufruf einer OS Funktion ist fehlgeschlagen";

// The returned pointer is used, not the buffer, because this form of strerror_r may answer with a
// fixed text and leave the buffer unfilled.
std::string ErrorText(int error) {
  if (error == 0) return kCallFailed;
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? text : kCallFailed;
}

std::string OsReleaseName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      // 12 is the length of "PRETTY_NAME=". One pair of outer quotes is removed below; escapes
      // inside the value stay as they are.
      std::string value = line.substr(12);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "Linux";
}

// Kilobytes of the /proc/meminfo fields.
std::map<std::string, unsigned long long> MemInfo() {
  std::map<std::string, unsigned long long> fields;
  std::ifstream file("/proc/meminfo");
  std::string name;
  unsigned long long value = 0;
  std::string unit;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream parts(line);
    // A line such as "MemTotal: 2048 kB" gives the name "MemTotal:" and the value 2048; the colon
    // is then dropped so that callers look up "MemTotal". Lines without a number in second place
    // are skipped.
    if (parts >> name >> value) {
      if (!name.empty() && name.back() == ':') name.pop_back();
      fields[name] = value;
    }
  }
  return fields;
}

// Reads the process's virtual size in kilobytes. strtoull skips the blanks after the 7 characters
// of "VmSize:" and stops at the unit; without such a line the result is 0.
unsigned long long ProcessVirtualKb() {
  std::ifstream file("/proc/self/status");
  std::string line;
  while (std::getline(file, line))
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
  return 0;
}

// Each match overwrites the one before, so the last active interface outside loopback wins. A
// loopback address is used only when there is no other.
std::string LastIPv4Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "<Unbekannt>";
  std::string external, loopback;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may have no address at all, so the null test has to come before the family is
    // read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text)) continue;
    (a->ifa_flags & IFF_LOOPBACK ? loopback : external) = text;
  }
  freeifaddrs(list);
  if (!external.empty()) return external;
  return loopback.empty() ? "<Unbekannt>" : loopback;
}

}  // namespace

// A dot goes before each digit that has a multiple of three digits left, counting itself. 1234567
// gets dots before "2" (6 left) and "5" (3 left), giving 1.234.567; the test of i keeps 123 from
// starting with one.
std::string FormatThousands(unsigned long long value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

// --- the snapshot -----------------------------------------------------------------

TKRXWindows::TKRXWindows() {
  Refresh();
}

bool TKRXWindows::QueryEndSession(bool CanClose) {
  if (OnQueryEndSession) OnQueryEndSession(this, CanClose);
  return CanClose;
}

// std::exit runs the atexit handlers, so once start-up has registered KRXSystemShutdown, the log
// is still saved. Destructors of local objects in the callers do not run.
void TKRXWindows::EndSession() {
  std::exit(0);
}

void TKRXWindows::Refresh() {
  utsname names{};
  if (uname(&names) == 0) {
    OSVersion = OsReleaseName() + " Build " + names.release + " " + names.machine;
  } else {
    OSVersion = OsReleaseName();
  }

  char host[260] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text even if the
  // name is cut off.
  ComputerName = gethostname(host, sizeof host - 1) == 0 ? std::string(host) : ErrorText(errno);
  if (const passwd* user = getpwuid(geteuid())) {
    UserName = user->pw_name;
  } else if (const char* name = std::getenv("USER")) {
    UserName = name;
  } else {
    UserName = ErrorText(errno);
  }
  WindowsDir.clear();
  SystemDir.clear();
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. TempDir is therefore never empty when back() is called, and
  // it always ends in a slash.
  TempDir = tmp && *tmp ? tmp : "/tmp";
  if (TempDir.back() != '/') TempDir += '/';

  DisplayModes.clear();
  TDisplaySettings display;
  const TMonitorSettings& monitor = display.Monitors[0];
  // The current mode (entry 1) first, then every other mode once.
  std::vector<int> order;
  // The order matters to the log header, which prints only the first entry of DisplayModes.
  if (monitor.Count > 1) order.push_back(1);
  for (int i = 0; i < monitor.Count; ++i)
    if (i != 1) order.push_back(i);
  for (int i : order) {
    std::string text = std::to_string(monitor.Width[i]) + " x " + std::to_string(monitor.Height[i]) + " (" +
                       std::to_string(monitor.Depth[i]) + " bits)";
    // Modes that differ only in something the text doesn't show would look alike, so equal texts
    // are listed once.
    bool known = false;
    for (const auto& t : DisplayModes) known = known || t == text;
    if (!known) DisplayModes.push_back(text);
  }

  IPAddress = LastIPv4Address();

  auto memory = MemInfo();
  unsigned long long total = memory["MemTotal"];
  // count is asked first because operator[] would insert a missing field as 0 and hide that
  // MemFree has to stand in. For the other fields that 0 is the wanted fallback.
  unsigned long long available = memory.count("MemAvailable") ? memory["MemAvailable"] : memory["MemFree"];
  unsigned long long virtualTotal = (1ull << 47) / 1024;
  rlimit limit{};
  // A finite address-space limit replaces the default of 2^47 bytes, which is 137438953472 KB.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) virtualTotal = limit.rlim_cur / 1024;
  unsigned long long used = ProcessVirtualKb();
  // With 1000 KB in total and 250 available this gives 75 %. The min keeps the unsigned
  // subtraction from wrapping, and a total of 0 gives 0 instead of a division by zero.
  MemoryLoad = std::to_string(total ? (total - std::min(available, total)) * 100 / total : 0) + " %";
  TotalPhys = FormatThousands(total) + " KB";
  AvailPhys = FormatThousands(available) + " KB";
  TotalPageFile = FormatThousands(memory["SwapTotal"]) + " KB";
  AvailPageFile = FormatThousands(memory["SwapFree"]) + " KB";
  TotalVirtual = FormatThousands(virtualTotal) + " KB";
  AvailVirtual = FormatThousands(virtualTotal > used ? virtualTotal - used : 0) + " KB";
}

// --- the application -------------------------------------------------------------

std::vector<std::string> KRXCommandLineParams() {
  // Arguments are separated by NUL bytes, so they are split there and may contain blanks or line
  // breaks. The first one is the program's own name and is left out.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> params;
  std::string arg;
  bool first = true;
  while (std::getline(file, arg, '\0')) {
    if (!first) params.push_back(arg);
    first = false;
  }
  return params;
}

// The first loop scans the whole list before the second starts, so /KRXLOGFILE wins over
// /KRXNOLOGFILE in either order. The comparison is exact; the parameters must already be in upper
// case, as the constructor of TKRXApplication makes them.
bool KRXLogDefaultFromParams(const std::vector<std::string>& UpperParams, bool Current) {
  for (const auto& p : UpperParams)
    if (p == "/KRXLOGFILE") return true;
  for (const auto& p : UpperParams)
    if (p == "/KRXNOLOGFILE") return false;
  return Current;
}

TKRXApplication::TKRXApplication() : Log(std::make_unique<TKRXLogFile>()) {
  ExeName = LongPathName(ModuleFileName());
  Version = GetFileVersionText(ExeName);
  Title = KRXUserInterface().ApplicationTitle();
  // Without a snapshot the log goes to /tmp/. The log is only named here; KRXSystemStartup
  // switches it on later, when the header can find this object.
  Log->FileName =
      ConcatPath(gWindows ? gWindows->TempDir : std::string("/tmp/"), ExtractFileNameNoExt(ExeName) + ".log");
  for (const std::string& param : KRXCommandLineParams()) Params.push_back(UpperCaseText(param));
  gLogDefault = KRXLogDefaultFromParams(Params, gLogDefault);
}

TKRXApplication::~TKRXApplication() {
  SafeFree(Log);
}

void TKRXApplication::LogAndShow(const std::string& Text) {
  Log->AddLine(kKrxLogInfo, Text);
  KRXUserInterface().MessageBox(Text, KRXUserInterface().ApplicationTitle(), TKRXMessageIcon::None);
}

// 3 selects round-robin scheduling at its lowest priority. 0, 1 and 2 select normal scheduling
// with nice -10, 19 and 0. A refusal by the system is raised with its errno, other values with
// EINVAL.
void TKRXApplication::SetPriority(int Value) {
  sched_param param{};
  switch (Value) {
    case 3:
      param.sched_priority = sched_get_priority_min(SCHED_RR);
      if (sched_setscheduler(0, SCHED_RR, &param) != 0) RaiseLastOSError(errno);
      return;
    case 0:
    case 1:
    case 2: {
      // A process in another scheduling class must return to the normal one first, with the
      // priority 0 that this class demands; only then does the nice value decide.
      if (sched_getscheduler(0) != SCHED_OTHER && sched_setscheduler(0, SCHED_OTHER, &param) != 0)
        RaiseLastOSError(errno);
      const int nice = Value == 0 ? -10 : Value == 1 ? 19 : 0;
      if (setpriority(PRIO_PROCESS, 0, nice) != 0) RaiseLastOSError(errno);
      return;
    }
    default:
      RaiseLastOSError(EINVAL);
  }
}

// Maps back to the values of SetPriority. Nice values it doesn't set count as normal, so nice 5
// gives 2, and the idle class gives 1.
int TKRXApplication::GetPriority() {
  int policy = sched_getscheduler(0);
  if (policy < 0) RaiseLastOSError(errno);
  if (policy == SCHED_RR || policy == SCHED_FIFO) return 3;
  // -1 is also a valid nice value, so only an errno cleared beforehand can tell it from a failure.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  if (nice == -1 && errno != 0) RaiseLastOSError(errno);
  if (nice == -10) return 0;
  if (nice == 19 || policy == SCHED_IDLE) return 1;
  return 2;
}

// --- version ------------------------------------------------------------------------

void TKRXFileVersion::SetFileName(const std::string& Value) {
  if (Value == FileName) return;
  FileName = Value;
  // Cleared before the file is examined, so a missing, unreadable or unversioned file doesn't keep
  // the numbers of the previous one.
  Major = Minor = Release = Build = FileVersion = "";
  struct stat info {};
  if (stat(Value.c_str(), &info) != 0) throw std::runtime_error("Ungültige Datei: " + Value + " !");
  TVersionRecord record;
  switch (ReadVersionRecord(Value, record)) {
    case TVersionReadResult::NoVersionInfo:
      return;
    case TVersionReadResult::ReadError:
      throw std::runtime_error("Fehler beim Ermitteln der Dateiinformationen: " + Value);
    case TVersionReadResult::Found:
      break;
  }
  Major = std::to_string(record.FileVersion[0]);
  Minor = std::to_string(record.FileVersion[1]);
  Release = std::to_string(record.FileVersion[2]);
  Build = std::to_string(record.FileVersion[3]);
  FileVersion = Major + "." + Minor + "." + Release + "." + Build;
}

// Errors come back as text in place of the version, so a caller such as the TKRXApplication
// constructor carries on and the log header shows the reason.
std::string GetFileVersionText(const std::string& FileName) {
  TKRXFileVersion version;
  version.FileVersion = "0.0.0.0";
  try {
    version.SetFileName(FileName);
  } catch (const std::exception& e) {
    return e.what();
  }
  return version.FileVersion;
}

// --- start-up -----------------------------------------------------------------------

void KRXSystemStartup() {
  static bool exitHook = false;
  if (!gWindows) gWindows = new TKRXWindows();
  if (!gApplication) gApplication = new TKRXApplication();
  // Has to follow the assignment of both globals: switching on writes the header, which reads them
  // through KRXWindows and KRXApplication.
  gApplication->Log->SetActive(gLogDefault);
  // Start-up may be called again; objects that exist are kept and the exit handler is registered
  // only once.
  if (!exitHook) {
    exitHook = true;
    std::atexit(&KRXSystemShutdown);
  }
}

void KRXSystemShutdown() {
  // Ownership moves to locals and the globals are cleared before anything is destroyed, so code
  // running during destruction gets null instead of a dying object. A second call finds nothing to
  // free. Destroying the application also destroys its log, which saves itself if it is on.
  std::unique_ptr<TKRXWindows> windows(gWindows);
  std::unique_ptr<TKRXApplication> application(gApplication);
  gWindows = nullptr;
  gApplication = nullptr;
  try {
    SafeFree(windows);
    SafeFree(application);
  } catch (...) {
    // The end of the program: nothing is left to report to.
  }
}

TKRXWindows* KRXWindows() {
  return gWindows;
}
TKRXApplication* KRXApplication() {
  return gApplication;
}

}  // namespace vindral
