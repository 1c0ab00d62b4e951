#pragma once
// Shell links, the global environment, starting processes, system error
// texts, power management and shutting down. Links are freedesktop desktop
// launchers (".desktop"); processes start with an argument vector, never
// through a shell; power and shutdown go through systemd-logind and the
// system's shutdown program where the user's session allows it. No routine
// raises an error to its caller.

#include <cstdint>
#include <string>

namespace vindral {

class TQHShellLink {
 public:
  // Writes the launcher; False without a target. A link name ending in
  // ".lnk" is written as ".desktop", the name desktops look for.
  bool Save(const std::string& ALinkFile);
  // The launcher text for the link's fields.
  std::string DesktopEntry() const;

  std::string LinkFile, TargetFile, Arguments, WorkDir, Description;
  int32_t ShowCmd = 1;
  uint16_t HotKey = 0;
  uint16_t HotKeyModifier = 0;
  std::string IconLocation;
  int32_t IconIndex = 0;
};

// True when the link file was written.
bool CreateShellLink(const std::string& LinkFile, const std::string& TargetFile, const std::string& Arguments,
                     const std::string& WorkDir, const std::string& Description, int32_t ShowCmd, int32_t HotKey,
                     int32_t HotKeyModifier, const std::string& IconLocation, int32_t IconIndex);

// Every %NAME% replaced by the variable's value (names compared as the
// environment holds them, then without case); names without value stay.
std::string ExpandEnvStrings(const std::string& S);
// The user's ("Environment" under HKEY_CURRENT_USER) or the system's
// environment value of the program's settings; empty when missing.
std::string GetEnvironmentVariableGlobal(const std::string& Name, bool User);
// Stores (or for an empty value deletes) the value there and sets it in the
// program's own environment; the result is that last step's.
bool SetEnvironmentVariableGlobal(const std::string& Name, const std::string& Value, bool User);

// Starts FileName with Parameters split into arguments, in Directory when
// given; waits for its end with Wait. The process id, 0 when the start fails.
int32_t ShellExecuteWait(const std::string& FileName, const std::string& Parameters, const std::string& Directory,
                         int32_t ShowCmd, bool Wait);
// The system's text for an error number without trailing line breaks;
// empty when the system has none.
std::string ErrorString(int32_t ErrNum);

// Power management through systemd-logind: False when it is not there or
// does not allow it.
bool HibernateAllowed();
bool SuspendAllowed();
bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
bool LockComputer();
// KeyCode 0 Caps Lock, 1 Num Lock, 2 Scroll Lock, through the X server.
void SetLedState(int32_t KeyCode, bool SetOn);

// 0 on success, the tool's exit code (or the system's error number when it
// could not start) on failure, -1 for a named machine (Linux cannot shut
// another computer down) and for a negative Timeout.
int32_t SystemShutdown(const std::string& Machine, const std::string& Message, bool Reboot, bool Force,
                       int32_t Timeout);
int32_t SystemShutdownAbort(const std::string& Machine);
// Linux knows no shutdown privilege to enable: True for this computer,
// False for a named one.
bool SetShutdownPrivilege(const std::string& Machine, bool Enable);

}  // namespace vindral
