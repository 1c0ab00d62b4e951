#pragma once
// What the exception handler and its log say about the machine and the
// running program: a snapshot of the system taken once at start-up, the
// program's title, path, version and command line with the log switches,
// and the reader of a program file's version.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/crash/KRX_LogFile.h"

namespace vindral {

class TKRXWindows {
 public:
  // Takes the snapshot; errors of Refresh propagate.
  TKRXWindows();
  virtual ~TKRXWindows() = default;

  // The desktop session asks whether the program may end (log-off or
  // shutdown): CanClose starts as given and OnQueryEndSession may clear it.
  virtual bool QueryEndSession(bool CanClose);
  // The session really ends: the program ends at once through the normal
  // exit path, so the log is saved.
  virtual void EndSession();
  virtual void Refresh();

  std::string ComputerName;
  std::string UserName;
  std::string IPAddress = "<Unbekannt>";
  std::string OSVersion;
  std::vector<std::string> DisplayModes;
  // Linux has no Windows or system folder: both are empty, as in the
  // folder macros. The temporary folder ends with "/".
  std::string WindowsDir, SystemDir, TempDir;
  std::string MemoryLoad, TotalPhys, AvailPhys, TotalPageFile, AvailPageFile, TotalVirtual, AvailVirtual;
  std::function<void(TKRXWindows* Sender, bool& CanClose)> OnQueryEndSession;
};

class TKRXApplication {
 public:
  TKRXApplication();
  virtual ~TKRXApplication();

  // Shows Text in a plain message box after logging it as an INFO entry.
  void LogAndShow(const std::string& Text);

  // 0 high, 1 idle, 2 normal, 3 real-time; raises the system's error
  // (EOSError) when the priority cannot be set or read.
  virtual void SetPriority(int Value);
  virtual int GetPriority();

  std::vector<std::string> Params;  // parameters 1..n, upper-cased
  std::string Title;
  std::string Version;
  std::string ExeName;
  std::unique_ptr<TKRXLogFile> Log;
};

// Reads the version record of a file.
class TKRXFileVersion {
 public:
  // Raises for a file that does not exist ("Ungültige Datei: %s !") and for
  // one that cannot be read ("Fehler beim Ermitteln der Dateiinformationen: %s").
  void SetFileName(const std::string& Value);

  std::string FileName;
  std::string Major, Minor, Release, Build;
  std::string FileVersion;
};

// The four numbers of the file version, "0.0.0.0" before reading; empty for
// a file without version record; the error's message when reading fails.
std::string GetFileVersionText(const std::string& FileName);

// Creates the snapshot and the application information when there are none
// and sets the log from the command-line switches ("/KRXLOGFILE",
// "/KRXNOLOGFILE"; off when neither is given). Safe to run again. The end of
// the program frees both, saving the log.
void KRXSystemStartup();
void KRXSystemShutdown();

// Nullptr before the start-up and after the shutdown.
TKRXWindows* KRXWindows();
TKRXApplication* KRXApplication();

// The program's command-line parameters 1..n (from /proc/self/cmdline).
std::vector<std::string> KRXCommandLineParams();

// The log default of the switches: True when "/KRXLOGFILE" is given, else
// False (both compared as whole parameters without case).
bool KRXLogDefaultFromParams(const std::vector<std::string>& UpperParams, bool Current);

// "%.0n": a whole number with the German thousands separator.
std::string FormatThousands(unsigned long long value);

}  // namespace vindral
