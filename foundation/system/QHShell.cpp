/*
 * Carries out desktop tasks by writing files, starting programs and asking system services. A link
 * is turned into launcher text, escaped first for the command line and then for the file format,
 * and written to disk. Global environment values go to the settings and into this process, so that
 * programs started later inherit them. Power, locking and shutdown requests run system tools, and
 * their exit codes become the results. Keyboard lights are switched through a short-lived X
 * connection.
 */
#include "foundation/system/QHShell.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/settings/RegistryHelpers.h"
#include "foundation/system/SystemTools.h"
#include "foundation/system/WindowsVersion.h"
#include "foundation/system/XDisplay.h"

// Searched by ExpandEnvStrings and handed to started programs, which therefore see what
// SetEnvironmentVariableGlobal has set.
extern char** environ;

namespace vindral {

namespace {

const char* kUserEnvironment = "Environment";
const char* kSystemEnvironment = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// A string value of a desktop entry: backslashes and control characters
// escaped as the Desktop Entry format asks.
std::string EntryString(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes; "%" is doubled, as field
// codes start with it.
std::string ExecArgument(const std::string& arg) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted as well, since without the quotes it would vanish from the line.
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // "50%" becomes "50%%"; a percent sign alone does not call for quotes.
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The length test must come first, or the pointer would start before the text when the tail is
  // longer.
  return text.size() >= tail.size() && strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// A tool that could not be started becomes ENOENT, so a negative code never reaches the caller and
// -1 stays free for requests refused beforehand.
int ToolResult(const std::vector<std::string>& argv) {
  std::string output;
  int code = RunSystemTool(argv, output);
  return code < 0 ? ENOENT : code;
}

// systemd-logind's answer to one of its Can... questions.
bool LogindAllows(const char* method) {
  std::string output;
  int code = RunSystemTool({"busctl", "--system", "--timeout=5", "call", "org.freedesktop.login1",
                            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method},
                           output);
  // busctl prints the reply's type and then the quoted string. Any other answer, such as "no" or
  // "challenge", counts as not allowed, and so does a failed call.
  return code == 0 && output.find("\"yes\"") != std::string::npos;
}

}  // namespace

// --- links -------------------------------------------------------------------------

std::string TQHShellLink::DesktopEntry() const {
  // "Notes.desktop" gives the name "Notes"; without a file name the target serves as the name.
  std::string name = std::filesystem::path(LinkFile).stem().string();
  std::string exec = ExecArgument(TargetFile);
  // The arguments of a Windows command line, each written as one argument.
  std::string arguments = Arguments;
  // Arguments is one command line; it is split first so that each part gets its own quoting.
  for (const std::string& arg : SplitCommandLine(arguments)) exec += " " + ExecArgument(arg);
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + EntryString(name.empty() ? TargetFile : name) + "\n";
  if (!Description.empty()) out += "Comment=" + EntryString(Description) + "\n";
  // Escaped a second time on purpose: a backslash in the target is doubled by ExecArgument and
  // doubled again here, so four stand in the file. A reader undoes the two layers in reverse
  // order.
  out += "Exec=" + EntryString(exec) + "\n";
  if (!WorkDir.empty()) out += "Path=" + EntryString(WorkDir) + "\n";
  if (!IconLocation.empty()) out += "Icon=" + EntryString(IconLocation) + "\n";
  out += "Terminal=false\n";
  // What a launcher has no key for is kept under keys of our own.
  char text[16];
  if (ShowCmd != 1) out += "X-Vindral-ShowCmd=" + std::to_string(ShowCmd) + "\n";
  if (HotKey || HotKeyModifier) {
    // The modifier takes the high byte and the key the low one: modifier 6 with key 0x41 gives
    // "0641". The masks hold the text to four digits.
    std::snprintf(text, sizeof text, "%04X", unsigned((HotKeyModifier & 0xFF) << 8 | (HotKey & 0xFF)));
    out += std::string("X-Vindral-HotKey=") + text + "\n";
  }
  if (IconIndex != 0) out += "X-Vindral-IconIndex=" + std::to_string(IconIndex) + "\n";
  return out;
}

bool TQHShellLink::Save(const std::string& ALinkFile) {
  if (TargetFile.empty()) return false;
  // Has to be set before DesktopEntry is called, which takes the launcher's name from it.
  LinkFile = ALinkFile;
  if (EndsWithNoCase(LinkFile, ".lnk")) LinkFile = LinkFile.substr(0, LinkFile.size() - 4) + ".desktop";
  std::string text = DesktopEntry();
  std::ofstream file(LinkFile, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  // Closing flushes the buffer, so a write error such as a full disk may show only now.
  if (!file) return false;
  // Desktops start only launchers marked executable.
  chmod(LinkFile.c_str(), 0755);
  return true;
}

bool CreateShellLink(const std::string& LinkFile, const std::string& TargetFile, const std::string& Arguments,
                     const std::string& WorkDir, const std::string& Description, int32_t ShowCmd, int32_t HotKey,
                     int32_t HotKeyModifier, const std::string& IconLocation, int32_t IconIndex) {
  // An exception, from a failed allocation for instance, ends here as false, since callers expect
  // no error to be raised.
  try {
    TQHShellLink link;
    link.LinkFile = LinkFile;
    link.TargetFile = TargetFile;
    if (!Arguments.empty()) link.Arguments = Arguments;
    if (!WorkDir.empty()) link.WorkDir = WorkDir;
    if (!Description.empty()) link.Description = Description;
    if (!IconLocation.empty()) link.IconLocation = IconLocation;
    if (ShowCmd != 1) link.ShowCmd = ShowCmd;
    // Only the low 16 bits count, as the field holds no more.
    if ((HotKey & 0xFFFF) != 0) link.HotKey = static_cast<uint16_t>(HotKey);
    if (HotKeyModifier != 0) link.HotKeyModifier = static_cast<uint16_t>(HotKeyModifier);
    if (IconIndex != 0) link.IconIndex = IconIndex;
    return link.Save(LinkFile);
  } catch (...) {
    return false;
  }
}

// --- environment ---------------------------------------------------------------------

std::string ExpandEnvStrings(const std::string& S) {
  // Scans from left to right and never looks again at an inserted value, so a value that itself
  // holds %NAME% stays as it is.
  std::string out;
  size_t pos = 0;
  while (pos < S.size()) {
    size_t open = S.find('%', pos);
    if (open == std::string::npos) {
      out += S.substr(pos);
      break;
    }
    out += S.substr(pos, open - pos);
    size_t close = S.find('%', open + 1);
    if (close == std::string::npos) {
      out += S.substr(open);
      break;
    }
    std::string name = S.substr(open + 1, close - open - 1);
    // "%%" encloses an empty name, which is not looked up; its first sign is copied and the second
    // is tried as an opening one.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    // An exact match has priority; only then is the environment searched without case, where the
    // first entry that fits wins.
    if (!value && !name.empty()) {
      // Windows compares variable names without case.
      for (char** e = environ; e && *e && !value; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && size_t(eq - *e) == name.size() && strncasecmp(*e, name.c_str(), name.size()) == 0) value = eq + 1;
      }
    }
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      // Not a reference: the closing sign may open the next one.
      out += S.substr(open, close - open);
      // With HOME set to /h and no variable x, "5%x%HOME%" first yields "5%x"; the scan resumes at
      // the second sign, finds HOME and ends with "5%x/h".
      pos = close;
    }
  }
  return out;
}

std::string GetEnvironmentVariableGlobal(const std::string& Name, bool User) {
  return RegReadString(User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, User ? kUserEnvironment : kSystemEnvironment,
                       Name, "");
}

bool SetEnvironmentVariableGlobal(const std::string& Name, const std::string& Value, bool User) {
  const HKEY root = User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::string key = User ? kUserEnvironment : kSystemEnvironment;
  RegKeyCreate(root, key);
  if (!Value.empty()) {
    // A percent sign may begin a reference to another variable, so such a value is stored under
    // the expandable string type.
    if (Value.find('%') != std::string::npos) {
      RegWriteExpandString(root, key, Name, Value);
    } else {
      RegWriteString(root, key, Name, Value);
    }
  } else {
    RegValueDelete(root, key, Name);
  }
  // Linux has no broadcast of the change: programs started later by this
  // one see it, others read it from the settings.
  if (Name.empty() || Name.find('=') != std::string::npos) return false;
  // The 1 lets setenv replace an existing value; without it the old one would stay and the call
  // would still report success.
  return (Value.empty() ? unsetenv(Name.c_str()) : setenv(Name.c_str(), Value.c_str(), 1)) == 0;
}

// --- processes -------------------------------------------------------------------------

int32_t ShellExecuteWait(const std::string& FileName, const std::string& Parameters, const std::string& Directory,
                         int32_t, bool Wait) {
  if (FileName.empty()) return 0;
  std::vector<std::string> argv = {FileName};
  for (const std::string& arg : SplitCommandLine(Parameters)) argv.push_back(arg);
  // These pointers lead into the strings of argv, so argv must be complete by now: adding to it
  // later could move the strings. The null pointer marks the end of the list for the new program.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory is changed in the child only; this program keeps its own.
  if (!Directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, Directory.c_str());
  pid_t pid = 0;
  // A name without a slash is searched for in PATH. The result is an error number, not -1 with
  // errno.
  int rc = posix_spawnp(&pid, FileName.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 0;
  if (Wait) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated; any other
    // error ends it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Collected when it ends, so no finished child lingers.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  // After a wait the process is already gone, so the number then tells only that the start
  // succeeded.
  return pid;
}

std::string ErrorString(int32_t ErrNum) {
  char buffer[256];
  errno = 0;
  // This form of strerror_r returns the text, which may lie in the buffer or in static storage, so
  // the returned pointer is used and not the buffer.
  const char* text = strerror_r(ErrNum, buffer, sizeof buffer);
  if (!text || std::strncmp(text, "Unknown error", 13) == 0) return {};
  // Trailing spaces and control characters are cut off. The cast keeps bytes from 0x80 up, as in
  // UTF-8 letters, from comparing as negative and being cut too.
  std::string result = text;
  while (!result.empty() && static_cast<unsigned char>(result.back()) < '!') result.pop_back();
  return result;
}

// --- power ---------------------------------------------------------------------------------

bool HibernateAllowed() {
  // The version flags are tested first, so logind is asked only when one of them is set.
  if (!Win98 && !Win2000) return false;
  return LogindAllows("CanHibernate");
}

bool SuspendAllowed() {
  return LogindAllows("CanSuspend");
}

// The "b" "false" pair is the method's one boolean argument: logind is not to ask the user for
// authorization, so a missing right comes back as a failure.
bool SuspendSystem(bool Hibernate, bool, bool) {
  std::string output;
  return RunSystemTool(
             {"busctl", "--system", "--timeout=10", "call", "org.freedesktop.login1", "/org/freedesktop/login1",
              "org.freedesktop.login1.Manager", Hibernate ? "Hibernate" : "Suspend", "b", "false"},
             output) == 0;
}

bool LockComputer() {
  std::string output;
  return RunSystemTool({"loginctl", "lock-session"}, output) == 0;
}

void SetLedState(int32_t KeyCode, bool SetOn) {
  // Both arrays are indexed by KeyCode and must keep the same order.
  static const KeySym keys[] = {XK_Caps_Lock, XK_Num_Lock, XK_Scroll_Lock};
  static const char* indicators[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  if (KeyCode < 0 || KeyCode > 2) return;
  Display* display = OpenXDisplay();
  if (!display) return;
  Bool on = False;
  Atom atom = XInternAtom(display, indicators[KeyCode], False);
  int index = 0;
  bool known = XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  ::KeyCode code = XKeysymToKeycode(display, keys[KeyCode]);
  // A key press only toggles, so a light known to be in the wanted state is left alone. The code
  // is 0 when the keyboard has no such key.
  if ((!known || bool(on) != SetOn) && code && XTestQueryExtension(display, &event, &error, &major, &minor)) {
    // Pressing and releasing the key toggles it, as the keyboard would.
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Waits until the server has handled both events before the connection is closed.
    XSync(display, False);
  }
  XCloseDisplay(display);
}

// --- shutdown --------------------------------------------------------------------------

int32_t SystemShutdown(const std::string& Machine, const std::string& Message, bool Reboot, bool Force,
                       int32_t Timeout) {
  if (!Machine.empty() || Timeout < 0) return -1;
  if (Timeout == 0) {
    std::vector<std::string> argv = {"systemctl", Reboot ? "reboot" : "poweroff"};
    // Goes ahead even while programs hold inhibitor locks against a shutdown.
    if (Force) argv.push_back("--check-inhibitors=no");
    if (!Message.empty()) argv.push_back("--message=" + Message);
    return ToolResult(argv);
  }
  // The shutdown program counts in minutes.
  int minutes = (Timeout + 59) / 60;
  // Rounded up so that the shutdown is not scheduled for less than the time asked: 61 seconds give
  // (61 + 59) / 60 = 2 minutes, 1 second gives 1.
  std::vector<std::string> argv = {"shutdown", Reboot ? "-r" : "-P", "+" + std::to_string(minutes)};
  if (!Message.empty()) argv.push_back(Message);
  return ToolResult(argv);
}

// Cancels a shutdown that is still pending, as the timed branch of SystemShutdown leaves it.
int32_t SystemShutdownAbort(const std::string& Machine) {
  if (!Machine.empty()) return -1;
  return ToolResult({"shutdown", "-c"});
}

bool SetShutdownPrivilege(const std::string& Machine, bool) {
  return Machine.empty();
}

}  // namespace vindral
