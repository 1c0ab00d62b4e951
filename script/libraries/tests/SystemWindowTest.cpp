// Processes, programs, keystrokes and windows on a real X server (Xvfb):
// a helper window is found, typed into and killed, programs get their
// parameters as an argument vector, and the running program is never
// killed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing/TestSupport.h"
#include "script/libraries/qhlib/ProcessViewer.h"

namespace {

namespace fs = std::filesystem;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

// Drives the process, window and clipboard functions mostly through scripts run by vslibrun, with
// helper programs from the binary folder as their targets. RunVis writes the script, optionally
// puts a private X server around the run, and returns the printed lines for comparison. What the
// helpers leave behind, such as a file of typed text or an untouched marker, confirms the effect
// independently of what the script reports. One test calls the kill functions directly, with the
// test process itself as the target.
std::string Bin(const char* AName) {
  return std::string(VINDRAL_BINARY_DIR) + "/bin/" + AName;
}

// With AUnderX the display wrapper leads the command line and starts vslibrun as its own command;
// without it vslibrun runs directly. In both cases the parameters come last, so AParams[0] is
// Param(0) in the script.
vindral::testing::ProcessResult RunVis(const std::string& AText, const std::vector<std::string>& AParams,
                                       bool AUnderX) {
  const fs::path AFile = TestFolder() / "system.vis";
  WriteFileBytes(AFile, AText);
  std::vector<std::string> Argv;
  // An X server of its own, whose number Xvfb picks itself: runs of
  // xvfb-run -a started together can land on one display and lose it.
  if (AUnderX)
    Argv = {std::string(VINDRAL_TEST_SOURCE_DIR) + "/../../../cmake/own-display.sh", "-s", "-screen 0 1024x768x24"};
  Argv.push_back(Bin("vslibrun"));
  Argv.push_back(AFile.string());
  Argv.insert(Argv.end(), AParams.begin(), AParams.end());
  return RunProcess(Argv);
}

TEST(SystemWindow, FindsTypesIntoAndKillsAHelperWindowButNeverItself) {
  VINDRAL_REQUIRE_TOOL("Xvfb");
  const fs::path ATyped = TestFolder() / "typed.txt";
  // The title is quoted within the parameter text so that it reaches the helper as one argument,
  // followed by the file for its typed text. WaitForWindow fills C and W with the class and title
  // it found, which is why they are set again before SearchWindow. The pauses give the X server
  // and the helper time to act before the result is read.
  const auto R = RunVis(R"(
function B(X: Boolean): String;
begin
  if X then Result := 'True' else Result := 'False';
end;
var C, W: String;
var H, P, L, T, Wd, Ht: Integer;
PrintLn('start ' + IntToStr(ShellExecuteEx('', Param(0), '"Vindral Testfenster" "' + Param(1) + '"', '', SW_SHOW, P))
  + ' ' + B(P > 0));
C := '';
W := '*testfenster*';
H := WaitForWindow(C, W, 10000, 0);
PrintLn('found ' + B(H <> 0) + ' ' + C + ' | ' + W + ' ' + IntToStr(WaitForInputIdle(P, 1000)));
C := 'VindralHelfer';
W := '';
PrintLn('search ' + B(SearchWindow(C, W, P) = H) + ' ' + B(FindWindow('VindralHelfer', 'Vindral Testfenster') = H)
  + ' ' + B(FindWindow('Vindral*', '') = 0) + ' ' + GetClassName(H) + ' | ' + GetWindowText(H));
PrintLn('state ' + B(IsWindow(H)) + ' ' + B(IsWindowVisible(H)) + ' ' + B(IsWindowEnabled(H)) + ' ' + B(IsIconic(H))
  + ' ' + B(IsWindow(0)) + ' ' + B(GetWindowPos(0, L, T, Wd, Ht)));
WindowMove(H, 50, 60, True);
WindowResize(H, 300, 200, True);
Sleep(200);
if GetWindowPos(H, L, T, Wd, Ht) then PrintLn('pos ' + IntToStr(L) + ' ' + IntToStr(T) + ' ' + IntToStr(Wd) + ' ' + IntToStr(Ht));
PrintLn('text ' + B(SetWindowText(H, 'Vindral Testfenster neu')) + ' ' + GetWindowText(H));
PrintLn('keys ' + IntToStr(SendKeysNamedWin('*Testfenster neu', 'a@@b{ENTER}')) + ' '
  + IntToStr(SendKeysNamedWin('*Editor*', 'abc{ENTER}')));
Sleep(300);
PrintLn('active ' + B(IsFileActive('/irgendwo/vindral_xhelper')) + ' ' + B(IsFileActive('xhelper')) + ' '
  + B(IsFileActive('xhelperei')) + ' ' + B(GetProcessList.IndexOf('VINDRAL_XHELPER') >= 0));
PrintLn('kill self ' + B(KillProcess(0, 'vslibrun', True)) + ' ' + B(KillProcess(0, '', True)) + ' '
  + B(KillProcess(H, 'anderes', False)));
PrintLn('kill ' + B(KillProcess(H, '', False)) + ' ' + B(IsWindow(H)) + ' ' + B(IsFileActive('vindral_xhelper')));
PrintLn('close ' + B(WaitForWindowCloseEx('VindralHelfer', '', 1000, 0)) + ' '
  + B(WaitForWindowEnabledEx('NoSuchClass', '', 1000, 0)));
)",
                        {Bin("vindral_xhelper"), ATyped.string()}, true);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  // '*testfenster*' finds the title regardless of case, whereas FindWindow takes 'Vindral*'
  // literally and finds nothing. SendKeysNamedWin gives 0 on success and 1 when no window matches.
  // Killing by the name 'vslibrun' answers True, yet the script lives on to print the line. An
  // empty name without a window, and a window whose program has another name, give False.
  EXPECT_EQ(R.Output,
            "start 42 True\n"
            "found True VindralHelfer | Vindral Testfenster 0\n"
            "search True True True VindralHelfer | Vindral Testfenster\n"
            "state True True True False False False\n"
            "pos 50 60 300 200\n"
            "text True Vindral Testfenster neu\n"
            "keys 0 1\n"
            "active True True False True\n"
            "kill self True False False\n"
            "kill True False False\n"
            "close True False\n");
  // "@@" in the key text stands for one typed '@', and {ENTER} arrives as a line feed.
  EXPECT_EQ(ReadFileBytes(ATyped), "a@b\n");
}

TEST(SystemWindow, ProgramsGetTheirParametersAsArgumentsWithoutAShell) {
  const fs::path AMarker = TestFolder() / "x";
  // The file is named like the target of the "rm x" in the parameters, and the program runs in
  // this same folder. A shell evaluating the text would delete it.
  WriteFileBytes(AMarker, "bleibt");
  const auto R = RunVis(R"(
function N(X: Boolean): String;
begin
  if X then Result := '1' else Result := '0';
end;
var P: Integer;
if ShellExecuteWait(Param(0), '"; rm x" zwei', Param(1), SW_SHOW) then PrintLn('ran');
if not ShellExecuteWait('/kein/programm', '', '', SW_SHOW) then PrintLn('not started');
PrintLn(IntToStr(ShellExecute('', '/kein/programm', '', '', SW_SHOW)) + ' ' + IntToStr(ShellExecute('print', Param(0), '', '', SW_SHOW))
  + ' ' + N(StartControlPanelApplet(CPL_DESKTOP) = False));
)",
                        {Bin("vindral_print_argv"), TestFolder().string()}, false);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  // The quoted part arrives as one argument, blanks and semicolon included. A program that does
  // not exist gives 2 and the verb 'print' gives 31; values up to 32 mean failure.
  EXPECT_EQ(R.Output, "[; rm x]\n[zwei]\nran\nnot started\n2 31 1\n");
  EXPECT_EQ(ReadFileBytes(AMarker), "bleibt");
}

TEST(SystemWindow, DocumentsReachTheOpenerAsOneArgumentWhateverTheirName) {
  // The desktop's opener is a program that prints its arguments.
  const fs::path AOpener = TestFolder() / "opener";
  fs::create_directories(AOpener);
  // The link has the name the desktop uses for its opener. With its folder first in PATH below, it
  // is found before an installed one.
  fs::create_symlink(Bin("vindral_print_argv"), AOpener / "xdg-open");
  // Quotes, a backslash before a quote, a backslash at the end and a semicolon would each break if
  // the path were put into a command line and split again.
  const std::vector<std::string> ANames = {"Bericht \"alt\" 2.txt", "a\\\"b", "endet\\", "; rm x"};
  // Built by hand instead of through RunVis, because env has to set PATH for this one run.
  std::vector<std::string> AArgs = {"/usr/bin/env", "PATH=" + AOpener.string() + ":" + std::getenv("PATH"),
                                    Bin("vslibrun"), (TestFolder() / "open.vis").string()};
  std::string AExpected;
  for (const std::string& N : ANames) {
    WriteFileBytes(TestFolder() / N, "x");
    AArgs.push_back((TestFolder() / N).string());
    // The opener prints its argument in brackets, so an argument split in two would give an extra
    // line. The order holds because the script pauses after each start; ShellExecute does not wait
    // for the opener.
    AExpected += "[" + (TestFolder() / N).string() + "]\n";
  }
  WriteFileBytes(TestFolder() / "open.vis", R"(
var I: Integer;
for I := 0 to 3 do begin
  if ShellExecute('open', Param(I), '', '', SW_SHOW) <= 32 then PrintLn('failed');
  Sleep(300);
end;
)");
  const auto R = RunProcess(AArgs);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, AExpected);
}

TEST(SystemWindow, TheRunningProgramIsNeverKilled) {
  EXPECT_FALSE(vindral::KillProcessById(uint32_t(::getpid())));
  // Process id 0 needs its own refusal: kill() takes 0 as the caller's whole process group, which
  // would include this test.
  EXPECT_FALSE(vindral::KillProcessById(0));
  EXPECT_FALSE(vindral::KillProcessByName("", true));
}

TEST(SystemWindow, WordsInstancesClipboardAndDisplayModes) {
  // MakeLong(1, 2) puts 2 in the high word: 2 * 65536 + 1 = 131073. A second handler under the
  // same name gives 0 while the first is held, and freeing it makes the name available again.
  // Freeing the unknown handle 1 in between must not disturb this.
  const auto R = RunVis(R"(
function N(X: Boolean): String;
begin
  if X then Result := '1' else Result := '0';
end;
var D: TDisplaySettings;
var L: TStringList;
var H: Integer;
PrintLn(IntToStr(MakeLong(1, 2)) + ' ' + IntToStr(MakeLong(-1, -1)) + ' ' + IntToStr(HiWord(-1)) + ' ' + IntToStr(LoWord(65537)));
H := CreateSingleInstanceHandler('Vindral/../Probe');
PrintLn(N(H <> 0) + ' ' + IntToStr(CreateSingleInstanceHandler('Vindral/../Probe')));
FreeSingleInstanceHandler(H);
FreeSingleInstanceHandler(1);
PrintLn(N(CreateSingleInstanceHandler('Vindral/../Probe') <> 0));
L := TStringList.Create;
L.Add('eins');
L.Add('zwei');
ClipPutStrings(L);
ClipGetStrings(L);
PrintLn(N(ClipHasText) + ' ' + L.CommaText + ' ' + IntToStr(Length(ClipGetString)));
D := TDisplaySettings.Create;
PrintLn(IntToStr(D.Width(0, 999)) + ' ' + IntToStr(D.Frequency(7, 0)) + ' ' + IntToStr(D.ChangeResIndex(0, D.Count(0))));
PrintLn(N(PostMessage(0, WM_CLOSE, 0, 0)) + ' ' + IntToStr(GlobalAddAtom('a')) + ' ' + IntToStr(GlobalDeleteAtom(7))
  + ' ' + N(WriteMailslot('*', 'messngr', 'Hallo')));
ExitCode := 5;
PrintLn(IntToStr(ExitCode));
)",
                        {}, false);
  // The script sets ExitCode to 5 and reads 5 back, yet the process itself still ends with 0.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  // Without a display of its own the run expects 0 for width and frequency and -5 for the mode
  // change. GlobalDeleteAtom gives the unknown atom 7 back, which signals failure, while
  // GlobalAddAtom signals it with 0.
  EXPECT_EQ(R.Output, "131073 -1 65535 1\n1 0\n1\n1 eins,zwei 10\n0 0 -5\n0 0 7 0\n5\n");
  // Names cannot reach another folder: the marker lives in the runtime folder.
  int AMarkers = 0;
  // rfind from position 0 tests for the prefix, and the resulting bool adds 0 or 1. A count of 1
  // also shows that creating the handler again did not add a second marker.
  for (const auto& E : fs::directory_iterator(TestFolder() / "runtime"))
    AMarkers += E.path().filename().string().rfind("vindral-instance-", 0) == 0;
  EXPECT_EQ(AMarkers, 1);
}

}  // namespace
