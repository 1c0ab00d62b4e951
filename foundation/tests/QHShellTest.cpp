/*
 * Checks the shell functions by what they leave behind: launcher files, settings, the output of
 * child processes and the command lines they would run. Power and shutdown commands go to
 * FakeTools, which records them and answers with a fixed exit code and text, so the machine is not
 * really locked or switched off. The process tests, by contrast, start real programs. The keyboard
 * light test talks to a real X server and is skipped without one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/settings/RegistryHelpers.h"
#include "foundation/system/QHShell.h"
#include "foundation/system/SystemTools.h"
#include "foundation/system/XDisplay.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;

TEST(ShellLink, WritesADesktopLauncherThatValidates) {
  std::string link = (TestFolder() / "Bilder ansehen.lnk").string();
  ASSERT_TRUE(CreateShellLink(link, "/opt/vindral/vindral", "\"Mein Bild.png\" /SCAN 100%", "/home/bilder",
                              "Öffnet Bilder", 3, 0x41, 6, "vindral", 2));
  // The ending .lnk is exchanged for .desktop, and the name without its ending becomes the Name
  // entry.
  std::string written = (TestFolder() / "Bilder ansehen.desktop").string();
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(link));
  std::string text = ReadFileBytes(written);
  EXPECT_NE(text.find("Name=Bilder ansehen\n"), std::string::npos);
  // A single percent sign starts a field code in an Exec line, so "100%" has to be written as
  // "100%%".
  EXPECT_NE(text.find("Exec=/opt/vindral/vindral \"Mein Bild.png\" /SCAN 100%%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/home/bilder\n"), std::string::npos);
  EXPECT_NE(text.find("Comment=Öffnet Bilder\n"), std::string::npos);
  EXPECT_NE(text.find("Icon=vindral\n"), std::string::npos);
  // 0x41 and 6 are packed into one number, 6 * 256 + 0x41 = 0x0641, and written with four hex
  // digits.
  EXPECT_NE(text.find("X-Vindral-HotKey=0641\n"), std::string::npos);
  EXPECT_NE(text.find("X-Vindral-ShowCmd=3\n"), std::string::npos);
  struct stat info {};
  stat(written.c_str(), &info);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // The validator is optional: where it is not installed, only the checks above count.
  if (!vindral::testing::ToolPath("desktop-file-validate").empty()) {
    auto result = RunProcess({"desktop-file-validate", written});
    EXPECT_EQ(result.ExitCode, 0) << result.Output << result.Errors;
  }
}

TEST(ShellLink, QuotesWhatTheLauncherWouldOtherwiseReadAsSyntax) {
  TQHShellLink link;
  link.LinkFile = "x.desktop";
  link.TargetFile = "/usr/bin/mit leer";
  // Splits into a$b, c"d and `e`. Escaping turns $ into \$, and the entry then doubles the
  // backslash, so the file holds "a\\$b".
  link.Arguments = "a$b \"c\\\"d\" `e`";
  std::string entry = link.DesktopEntry();
  // Quoted arguments escape ", `, $ and \, and the entry doubles the backslashes.
  EXPECT_NE(entry.find("Exec=\"/usr/bin/mit leer\" \"a\\\\$b\" \"c\\\\\"d\" \"\\\\`e\\\\`\"\n"), std::string::npos)
      << entry;
  // Without a target the call fails and leaves no file behind.
  EXPECT_FALSE(CreateShellLink((TestFolder() / "leer.desktop").string(), "", "", "", "", 1, 0, 0, "", 0));
  EXPECT_FALSE(std::filesystem::exists(TestFolder() / "leer.desktop"));
}

TEST(Environment, ExpandsReferencesAndKeepsTheRest) {
  setenv("VINDRAL_TEST_A", "eins", 1);
  // A percent sign that does not open a known name stays as text, and the search resumes right
  // after it. In "50% %VINDRAL_TEST_A%" the blank between the first two signs is no variable, so
  // the second sign can still open the reference.
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"%VINDRAL_TEST_A%\\x", "eins\\x"},
      {"%vindral_test_a%", "eins"},  // names without case, as on Windows
      {"50% off", "50% off"},
      {"%FEHLT_GANZ%", "%FEHLT_GANZ%"},
      {"50% %VINDRAL_TEST_A%", "50% eins"},
      {"%%", "%%"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvStrings(c.In), c.Out) << c.In;
}

TEST(Environment, GlobalValuesLiveInTheSettingsAndTheProgramsEnvironment) {
  ASSERT_TRUE(SetEnvironmentVariableGlobal("VINDRAL_PFAD", "%USERPROFILE%\\bin", true));
  int size = 0;
  // A text with a reference is stored as REG_EXPAND_SZ, a plain one as REG_SZ. Writing "plain"
  // below therefore has to change the type along with the text.
  EXPECT_EQ(RegGetType(HKEY_CURRENT_USER, "Environment", "VINDRAL_PFAD", size), int(REG_EXPAND_SZ));
  EXPECT_EQ(GetEnvironmentVariableGlobal("VINDRAL_PFAD", true), "%USERPROFILE%\\bin");
  // The program's own environment receives the text unexpanded, just as it is stored.
  EXPECT_STREQ(std::getenv("VINDRAL_PFAD"), "%USERPROFILE%\\bin");
  ASSERT_TRUE(SetEnvironmentVariableGlobal("VINDRAL_PFAD", "plain", true));
  EXPECT_EQ(RegGetType(HKEY_CURRENT_USER, "Environment", "VINDRAL_PFAD", size), int(REG_SZ));

  // An empty value deletes the variable in both places instead of storing an empty text.
  ASSERT_TRUE(SetEnvironmentVariableGlobal("VINDRAL_PFAD", "", true));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, "Environment", "VINDRAL_PFAD"));
  EXPECT_EQ(std::getenv("VINDRAL_PFAD"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableGlobal("VINDRAL_PFAD", false), "");
}

TEST(Processes, StartsWithAnArgumentVectorInTheGivenFolder) {
  // The script writes to relative names, so the files land here only if the child really starts in
  // this folder.
  std::string folder = (TestFolder() / "arbeit").string();
  std::filesystem::create_directories(folder);
  // The parameters are split as a command line; nothing passes a shell.
  int pid =
      ShellExecuteWait("sh", "-c \"pwd > out.txt; printf '%s|' \\\"$0\\\" > args.txt\" \"eins zwei\"", folder, 1, true);
  ASSERT_GT(pid, 0);
  // The files can be read at once because the call, with true as its last argument, waits for the
  // process to end.
  EXPECT_EQ(ReadFileBytes(folder + "/out.txt"), folder + "\n");
  // After "sh -c" the word behind the script becomes $0, and the bar marks where that argument
  // ends.
  EXPECT_EQ(ReadFileBytes(folder + "/args.txt"), "eins zwei|");  // one argument with its blank
  // A start that fails gives 0, both for a missing program and for a missing folder, so a result
  // above 0 means that something ran.
  EXPECT_EQ(ShellExecuteWait("/gibt/es/nicht", "", "", 1, true), 0);
  EXPECT_EQ(ShellExecuteWait("true", "", "/gibt/es/nicht", 1, true), 0);
  EXPECT_GT(ShellExecuteWait("true", "", "", 1, false), 0);
}

TEST(Processes, CommandLinesSplitAsTheSystemDoes) {
  struct Case {
    const char* Text;
    std::vector<std::string> Args;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\"b", {"a\"b"}},
      {"\"\"", {""}},
      {"C:\\Pfad\\ x", {"C:\\Pfad\\", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.Text), c.Args) << c.Text;
}

TEST(Processes, ErrorStringHasNoTrailingLineBreak) {
  EXPECT_EQ(ErrorString(2), "No such file or directory");
  // An unknown code gives an empty text and no general "unknown error" phrase.
  EXPECT_EQ(ErrorString(987654), "");
}

namespace {

// Stands in for the system's programs: records what would have run.
class FakeTools {
 public:
  // Gives the same answer to every command. The runner holds a pointer to this object, so the fake
  // must stay in place until its destructor removes the runner.
  explicit FakeTools(int code, std::string output = {}) {
    SetSystemToolRunner([this, code, output](const std::vector<std::string>& argv, std::string& out) {
      Calls.push_back(argv);
      out = output;
      return code;
    });
  }
  ~FakeTools() { SetSystemToolRunner(nullptr); }
  std::vector<std::vector<std::string>> Calls;
};

}  // namespace

TEST(Shutdown, GoesThroughTheSystemsProgramsAndRefusesOtherMachines) {
  FakeTools tools(0);
  EXPECT_EQ(SystemShutdown("", "Wartung", /*Reboot=*/true, /*Force=*/false, 90), 0);
  EXPECT_EQ(SystemShutdown("", "", /*Reboot=*/false, /*Force=*/true, 0), 0);
  EXPECT_EQ(SystemShutdownAbort(""), 0);
  ASSERT_EQ(tools.Calls.size(), 3u);
  // shutdown counts whole minutes, so a delay of 90 seconds is rounded up to "+2".
  EXPECT_EQ(tools.Calls[0], (std::vector<std::string>{"shutdown", "-r", "+2", "Wartung"}));
  // Without a delay or a message the call goes to systemctl, and Force becomes the option that
  // ignores programs holding up the shutdown.
  EXPECT_EQ(tools.Calls[1], (std::vector<std::string>{"systemctl", "poweroff", "--check-inhibitors=no"}));
  EXPECT_EQ(tools.Calls[2], (std::vector<std::string>{"shutdown", "-c"}));

  // Another machine's name and a negative delay are refused before any tool is asked, so the count
  // of calls stays at three.
  EXPECT_EQ(SystemShutdown("SERVER", "", /*Reboot=*/false, /*Force=*/false, 0), -1);
  EXPECT_EQ(SystemShutdown("", "", /*Reboot=*/false, /*Force=*/false, -5), -1);
  EXPECT_EQ(SystemShutdownAbort("SERVER"), -1);
  EXPECT_EQ(tools.Calls.size(), 3u);  // nothing ran for those
  EXPECT_TRUE(SetShutdownPrivilege("", true));
  EXPECT_FALSE(SetShutdownPrivilege("SERVER", true));
}

TEST(Shutdown, AFailingToolGivesItsExitCode) {
  FakeTools tools(1);
  // The tool's exit code is passed through here, whereas the functions below can only turn it into
  // false.
  EXPECT_EQ(SystemShutdown("", "", /*Reboot=*/false, /*Force=*/false, 0), 1);
  EXPECT_FALSE(LockComputer());
  EXPECT_FALSE(SuspendSystem(/*Hibernate=*/true, /*ForceCritical=*/false, /*DisableWakeEvent=*/false));
  EXPECT_EQ(tools.Calls[1], (std::vector<std::string>{"loginctl", "lock-session"}));
  // Checked from the end: the last word is the flag for the call, and the method name stands third
  // from last.
  EXPECT_EQ(tools.Calls[2].back(), "false");
  EXPECT_EQ(tools.Calls[2][tools.Calls[2].size() - 3], "Hibernate");
}

TEST(Power, AsksSystemdLogindWhatIsAllowed) {
  {
    // The block ends the fake before the next one is built. Otherwise the older destructor would
    // run later and remove the newer runner.
    FakeTools yes(0, "s \"yes\"\n");
    EXPECT_TRUE(HibernateAllowed());
    EXPECT_TRUE(SuspendAllowed());
    EXPECT_EQ(yes.Calls[0].back(), "CanHibernate");
    EXPECT_EQ(yes.Calls[1].back(), "CanSuspend");
  }
  {
    // "challenge" means logind would first ask for a password, so it does not count as allowed.
    FakeTools no(0, "s \"challenge\"\n");
    EXPECT_FALSE(HibernateAllowed());
  }
  {
    // A tool that could not be run leaves no answer, and that also counts as not allowed.
    FakeTools missing(-1);
    EXPECT_FALSE(SuspendAllowed());
  }
}

TEST(Power, KeyboardLightsFollowTheRequest) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  Display* x = OpenXDisplay();
  if (!x) GTEST_SKIP() << "X display cannot be opened";
  // Asks the X server for the state of the light itself, so the check does not rely on anything
  // SetLedState reports.
  auto capsOn = [&] {
    Bool on = False;
    XkbGetNamedIndicator(x, XInternAtom(x, "Caps Lock", False), nullptr, &on, nullptr, nullptr);
    return bool(on);
  };
  SetLedState(0, true);
  EXPECT_TRUE(capsOn());
  SetLedState(0, true);  // already on: stays on
  EXPECT_TRUE(capsOn());
  SetLedState(0, false);
  EXPECT_FALSE(capsOn());
  SetLedState(7, true);  // other codes do nothing
  XCloseDisplay(x);
}
