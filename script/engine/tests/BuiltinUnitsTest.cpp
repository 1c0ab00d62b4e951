// The built-in function units against independent references: dates against
// Python's datetime, mathematics against Python's math, the random generator
// against a Python model of it, and whole files against Python's own file;
// then what the scripts of tests/scripts cannot show from one vsrun process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsComConnector.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsHashtables.h"
#include "script/engine/vsStringResult.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Returns what the code prints. It needs python3, so callers first go through
// VINDRAL_REQUIRE_TOOL. A failing interpreter is reported with its error text, but the output so
// far is still returned, as EXPECT does not leave the function.
std::string Python(const std::string& ACode) {
  const std::string APython = ToolPath("python3");
  const ProcessResult R = RunProcess({APython, "-c", ACode});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return R.Output;
}

// Lines of a script's output (CR LF) or Python's (LF).
std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> AOut;
  std::istringstream In(AText);
  std::string L;
  while (std::getline(In, L)) {
    // Dropping one CR makes script and Python lines comparable. getline gives no extra entry after
    // the last line end, so "a\r\nb\r\n" yields two lines.
    if (!L.empty() && L.back() == '\r') L.pop_back();
    AOut.push_back(L);
  }
  return AOut;
}

// Each call has its own component, so nothing kept in one carries over to the next. Any message,
// from compiling or from running, fails the test; scripts that are meant to fail therefore call
// RunScript directly.
std::string RunText(const std::string& AText, bool AOptimize = false) {
  TvsScriptComponent AScript;
  if (AOptimize) AScript.Config().CompilerOptions = coOptimize;
  const ScriptRun R = RunScript(AText, &AScript);
  EXPECT_EQ(R.Messages, "");
  return R.Output;
}

// Equal to 1e-12 relative; words that are no numbers compare as text.
void ExpectNumbersNear(const std::vector<std::string>& AOurs, const std::vector<std::string>& ATheirs, double ATol) {
  // The size check must stop the helper, because the loop indexes both vectors by the length of
  // the first.
  ASSERT_EQ(AOurs.size(), ATheirs.size());
  for (size_t I = 0; I < AOurs.size(); ++I) {
    std::istringstream A(AOurs[I]), B(ATheirs[I]);
    std::string WA, WB;
    while (A >> WA) {
      ASSERT_TRUE(B >> WB) << AOurs[I];
      char* EndA = nullptr;
      char* EndB = nullptr;
      const double VA = std::strtod(WA.c_str(), &EndA), VB = std::strtod(WB.c_str(), &EndB);
      // A word counts as a number only if strtod consumed it to its end; otherwise both words must
      // be identical.
      if (*EndA || *EndB || WA.empty()) {
        EXPECT_EQ(WA, WB) << "line " << I << ": " << AOurs[I] << " | " << ATheirs[I];
        continue;
      }
      // The tolerance scales with the larger magnitude: at 1e-12, values near 5 may differ by
      // about 5e-12. The floor of 1e-300 keeps the bound above zero when both values are zero.
      EXPECT_LE(std::fabs(VA - VB), ATol * std::max({std::fabs(VA), std::fabs(VB), 1e-300}))
          << "line " << I << ": " << AOurs[I] << " | " << ATheirs[I];
    }
  }
}

}  // namespace

// Each year contributes one line: day number, decoded date, weekday, leap year and two month
// shifts. Both programs must format it identically, since the lines are compared as text.
TEST(BuiltinUnits, CalendarFromYear1To9999AgreesWithPythonDatetime) {
  VINDRAL_REQUIRE_TOOL("python3");
  // The day is always 1, 8, 15 or 22 and so exists in every month: 2024 gives month 9 and day 1.
  // Starting the shifts on a 31st forces the day to be cut to the target month's length. The last
  // year has no shifts because they would need the year 10000, which Python's datetime does not
  // know.
  const std::string AScript =
      "var y, m, d, yy, mm, dd: Integer;\nvar v: DateTime;\n"
      "for y := 1 to 9999 do begin\n"
      "  m := (y mod 12) + 1; d := (y * 7) mod 28 + 1;\n"
      "  v := EncodeDate(y, m, d);\n"
      "  DecodeDate(v, yy, mm, dd);\n"
      "  Print(IntToStr(y) + ' ' + FloatToStr(Float(v)) + ' ' + IntToStr(yy * 10000 + mm * 100 + dd) + ' ' +\n"
      "        IntToStr(DayOfWeek(v)) + ' ');\n"
      "  Print(IsLeapYear(y));\n"
      "  if y < 9999 then begin\n"
      "    DecodeDate(IncMonth(EncodeDate(y, 1, 31), y mod 13), yy, mm, dd);\n"
      "    Print(' ' + IntToStr(yy * 10000 + mm * 100 + dd));\n"
      "    DecodeDate(IncMonth(EncodeDate(y + 1, 3, 31), -(y mod 15)), yy, mm, dd);\n"
      "    Print(' ' + IntToStr(yy * 10000 + mm * 100 + dd));\n"
      "  end;\n"
      "  PrintLn('');\n"
      "end;\n";
  // Day numbers count from 30 December 1899, and isoweekday is turned into Sunday 1 to Saturday 7.
  // The function back counts in months: for 2023 the first shift is 8 months, so 31 January
  // becomes month 9 and the day min(31, 30), giving 20230930. The second goes 13 months back from
  // 31 March 2024 and gives 20230228.
  const std::string AReference = Python(
      "import calendar, datetime\n"
      "base = datetime.date(1899, 12, 30)\n"
      "def back(y, m, k):\n"
      "    n = y * 12 + (m - 1) + k\n"
      "    yy, mm = n // 12, n % 12 + 1\n"
      "    return yy * 10000 + mm * 100 + min(31, calendar.monthrange(yy, mm)[1])\n"
      "for y in range(1, 10000):\n"
      "    m = y % 12 + 1; d = (y * 7) % 28 + 1\n"
      "    dt = datetime.date(y, m, d)\n"
      "    line = '%d %d %d %d %s' % (y, (dt - base).days, y * 10000 + m * 100 + d, dt.isoweekday() % 7 + 1,\n"
      "                               calendar.isleap(y))\n"
      "    if y < 9999:\n"
      "        line += ' %d %d' % (back(y, 1, y % 13), back(y + 1, 3, -(y % 15)))\n"
      "    print(line)\n");
  const std::vector<std::string> AOurs = Lines(RunText(AScript)), ATheirs = Lines(AReference);
  ASSERT_EQ(AOurs.size(), 9999u);
  // ASSERT stops at the first wrong year instead of reporting thousands of them.
  for (size_t I = 0; I < AOurs.size(); ++I) ASSERT_EQ(AOurs[I], ATheirs[I]);
}

TEST(BuiltinUnits, MathematicsAgreesWithPythonMath) {
  VINDRAL_REQUIRE_TOOL("python3");
  struct TCase {
    const char* Ours;
    const char* Theirs;
    std::vector<const char*> Args;
  };
  // An entry of Args is pasted between the parentheses of both calls, so "3, 4" passes two
  // arguments. Theirs may be any expression that can stand before them: "1/math.tan" becomes
  // 1/math.tan(0.5). LogN takes the base first, hence the lambda.
  const std::vector<TCase> ACases = {
      {"Sin", "math.sin", {"-10", "-1.5", "-0.3", "1e-10", "0.5", "2", "100"}},
      {"Cos", "math.cos", {"-10", "-1.5", "-0.3", "1e-10", "0.5", "2", "100"}},
      {"Tan", "math.tan", {"-10", "-1.5", "-0.3", "1e-10", "0.5", "2", "100"}},
      {"Sinh", "math.sinh", {"-20", "-1", "1e-8", "0.5", "3", "700"}},
      {"Cosh", "math.cosh", {"-20", "-1", "1e-8", "0.5", "3", "700"}},
      {"Tanh", "math.tanh", {"-20", "-1", "1e-8", "0.5", "3", "700"}},
      {"ArcSin", "math.asin", {"-1", "-0.5", "1e-9", "0.7", "1"}},
      {"ArcCos", "math.acos", {"-1", "-0.5", "0", "1e-9", "0.7", "1"}},
      {"ArcTan", "math.atan", {"-1e6", "-1", "0.5", "1e6"}},
      {"ArcSinh", "math.asinh", {"-100", "-1", "1e-9", "3"}},
      {"ArcCosh", "math.acosh", {"1.5", "10", "1e6"}},
      {"ArcTanh", "math.atanh", {"-0.999", "-0.5", "1e-9", "0.3", "0.9"}},
      {"Cotan", "1/math.tan", {"-2", "0.5", "1"}},
      {"Exp", "math.exp", {"-700", "-1", "0", "1", "10", "700"}},
      {"Ln", "math.log", {"1e-300", "0.5", "1", "2.718281828", "10", "1e300"}},
      {"Log2", "math.log2", {"1e-300", "0.5", "3", "1024", "1e300"}},
      {"Log10", "math.log10", {"1e-300", "0.5", "3", "1000", "1e300"}},
      {"Sqrt", "math.sqrt", {"0", "1e-300", "2", "1e300"}},
      {"DegToRad", "math.radians", {"-90", "45", "720"}},
      {"RadToDeg", "math.degrees", {"-1", "0.5", "3"}},
      {"Hypot", "math.hypot", {"3, 4", "1e200, 1e200", "-5, 12"}},
      {"Power", "math.pow", {"2, 10", "2, -3", "2.5, 1.7", "10, -0.5", "-2, 3", "1e10, 30", "7, 0.3333"}},
      {"LogN", "(lambda n, x: math.log(x) / math.log(n))", {"2, 1024", "10, 0.001", "3, 7"}},
  };
  std::string AScript, AReference = "import math\n";
  for (const TCase& C : ACases)
    for (const char* A : C.Args) {
      AScript += "PrintLn(FloatToStr(" + std::string(C.Ours) + "(" + A + ")));\n";
      // float and repr make Python print a floating-point number with enough digits to read back
      // as the same value.
      AReference += "print(repr(float(" + std::string(C.Theirs) + "(" + A + "))))\n";
    }
  const std::string ATheirs = Python(AReference);
  // The arguments are constants, so the optimised run can fold calls while compiling, whereas the
  // plain run computes them during execution. The Python reference serves both.
  for (const bool AOptimize : {false, true}) {
    SCOPED_TRACE(AOptimize ? "optimised" : "plain");
    ExpectNumbersNear(Lines(RunText(AScript, AOptimize)), Lines(ATheirs), 1e-12);
  }
}

TEST(BuiltinUnits, RandomDrawsMatchAModelOfTheGenerator) {
  VINDRAL_REQUIRE_TOOL("python3");
  // Every draw depends on the seed the previous one left, so the batches must keep the same order
  // and length here and in the model.
  const std::string AScript =
      "var i: Integer;\n"
      "SetRandSeed(12345);\n"
      "for i := 1 to 1000 do PrintLn(FloatToStr(Random));\n"
      "for i := 1 to 1000 do PrintLn(RandomInt(1000000));\n"
      "for i := 1 to 1000 do PrintLn(RandomInt(-1));\n"
      "for i := 1 to 1000 do PrintLn(FloatToStr(RandG(5, 2)));\n"
      "PrintLn(RandSeed);\n";
  // The seed steps as seed * 134775813 + 1 modulo 2^32: 12345 becomes 1655067934, and the first
  // Random is that divided by 2^32, about 0.38535. An integer draw multiplies the seed by the
  // range and keeps the upper 32 bits; a range of -1 acts as 0xFFFFFFFF, and its results wrap to
  // signed. RandG draws pairs until one falls inside the unit circle, so it uses a varying number
  // of draws.
  const std::string AReference = Python(
      "import math\n"
      "seed = 12345\n"
      "def draw():\n"
      "    global seed\n"
      "    seed = (seed * 134775813 + 1) % 2**32\n"
      "    return seed\n"
      "for i in range(1000): print(repr(draw() / 2**32))\n"
      "for i in range(1000): print((draw() * 1000000) >> 32)\n"
      "for i in range(1000): v = (draw() * 0xFFFFFFFF) >> 32; print(v - 2**32 if v >= 2**31 else v)\n"
      "def randg(mean, sd):\n"
      "    while True:\n"
      "        u = 2 * draw() / 2**32 - 1\n"
      "        w = 2 * draw() / 2**32 - 1\n"
      "        s = w * w + u * u\n"
      "        if 0 < s < 1: return mean + sd * u * math.sqrt(-2 * math.log(s) / s)\n"
      "for i in range(1000): print(repr(randg(5, 2)))\n"
      "print(seed - 2**32 if seed >= 2**31 else seed)\n");
  const std::vector<std::string> AOurs = Lines(RunText(AScript)), ATheirs = Lines(AReference);
  // Four batches of 1000 and the final seed.
  ASSERT_EQ(AOurs.size(), 4001u);
  ExpectNumbersNear(AOurs, ATheirs, 1e-12);
  // The integer draws and the final seed are exact.
  for (size_t I = 1000; I < 3000; ++I) ASSERT_EQ(AOurs[I], ATheirs[I]);
  // An equal final seed means that RandG also rejected the same pairs as the model.
  EXPECT_EQ(AOurs.back(), ATheirs.back());
}

TEST(BuiltinUnits, SavedBytesEqualPythonsFileAndAFailedWriteKeepsTheOldContent) {
  VINDRAL_REQUIRE_TOOL("python3");
  const std::filesystem::path AFolder = TestFolder();
  const std::string AOurs = (AFolder / "ours.bin").string(), ATheirs = (AFolder / "theirs.bin").string();
  // All 256 byte values, so that a change of line ends, zeros or high bytes on the way to the file
  // would show.
  Python("open('" + ATheirs + "', 'wb').write(bytes(range(256)))");
  RunText("var s: String; var i: Integer;\nfor i := 0 to 255 do s := s + Chr(i);\nSaveStringToFile('" + AOurs +
          "', s);\n");
  EXPECT_EQ(ReadFileBytes(AOurs), ReadFileBytes(ATheirs));
  EXPECT_EQ(RunText("PrintLn(LoadStringFromFile('" + ATheirs + "') = LoadStringFromFile('" + AOurs + "'));"),
            "True\r\n");

  // Under a file-size limit of 2 KiB the write of 5000 bytes fails: the
  // script sees the error and the file keeps what it had.
  const std::filesystem::path AScript = AFolder / "limit.vis";
  // The first save stays below the limit and supplies the content that must survive the second.
  // Param(0) is the first argument after the script's name.
  WriteFileBytes(AScript,
                 "var s: String; var i: Integer;\n"
                 "SaveStringToFile(Param(0), 'old');\n"
                 "for i := 1 to 5000 do s := s + 'x';\n"
                 "try SaveStringToFile(Param(0), s);\n"
                 "except on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message); end;\n"
                 "PrintLn(LoadStringFromFile(Param(0)));\n");
  const std::string ATarget = (AFolder / "limited.txt").string();
  // The shell takes the path of vsrun as $0 and the script and target as "$@". exec replaces the
  // shell, so vsrun inherits the limit and its exit code is the one checked.
  const ProcessResult R = RunProcess({"/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" \"$@\"",
                                      std::string(VINDRAL_BINARY_DIR) + "/bin/vsrun", AScript.string(), ATarget});
  // Exceeding the limit raises a signal that ends a process by default. Exit code 0 with the
  // message below shows that the script got an error it could catch instead.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, "EInOutError: E/A-Fehler 112\nold\n");
  EXPECT_EQ(ReadFileBytes(ATarget), "old");
  // No temporary file is left behind.
  int AFiles = 0;
  // Counts the names that begin with a dot; the files this test creates itself have none.
  for (const auto& E : std::filesystem::directory_iterator(AFolder)) AFiles += E.path().filename().string()[0] == '.';
  EXPECT_EQ(AFiles, 0);
}

TEST(BuiltinUnits, SavingKeepsTheModeOfTheFileItReplaces) {
  const std::string AName = (TestFolder() / "mode.txt").string();
  WriteFileBytes(AName, "old");
  // The common umask 022 would give a newly created file 0644, so 0640 shows whether the old mode
  // was kept.
  std::filesystem::permissions(AName, std::filesystem::perms(0640));
  RunText("SaveStringToFile('" + AName + "', 'new');");
  EXPECT_EQ(ReadFileBytes(AName), "new");
  EXPECT_EQ(std::filesystem::status(AName).permissions(), std::filesystem::perms(0640));
}

// An existing file is written in place: its other hard links see the new
// text, and a file of another owner stays that owner's.
TEST(BuiltinUnits, SavingWritesTheFileItselfForItsLinksAndItsOwner) {
  const std::string AName = (TestFolder() / "linked.txt").string(), ALink = (TestFolder() / "link.txt").string();
  // The old text is longer than the new one: writing in place without cutting the file would leave
  // "new text".
  WriteFileBytes(AName, "old text");
  // Both names now stand for one file. Putting a new file in its place under the first name would
  // leave the old text under the second.
  ASSERT_EQ(::link(AName.c_str(), ALink.c_str()), 0);
  RunText("SaveStringToFile('" + AName + "', 'new');");
  EXPECT_EQ(ReadFileBytes(AName), "new");
  EXPECT_EQ(ReadFileBytes(ALink), "new");
  // The checks on the link have already run for every user; the skip concerns just the part about
  // the owner.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  const std::string AForeign = (TestFolder() / "foreign.txt").string();
  WriteFileBytes(AForeign, "old");
  ASSERT_EQ(::chown(AForeign.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(AForeign, std::filesystem::perms(0640));
  RunText("SaveStringToFile('" + AForeign + "', 'new');");
  struct stat AStat {};
  ASSERT_EQ(::stat(AForeign.c_str(), &AStat), 0);
  EXPECT_EQ(AStat.st_uid, 65534u);
  EXPECT_EQ(AStat.st_gid, 65534u);
  // The mask removes the file type from st_mode and leaves the permission bits.
  EXPECT_EQ(AStat.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(AForeign), "new");
}

TEST(BuiltinUnits, SavingToAPipeWritesIntoItAndKeepsIt) {
  const std::string AName = (TestFolder() / "pipe").string();
  ASSERT_EQ(::mkfifo(AName.c_str(), 0600), 0);
  // Held open for reading and writing, the pipe takes the write at once.
  const int Fd = ::open(AName.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(Fd, 0);
  RunText("SaveStringToFile('" + AName + "', 'abc');");
  char Buf[8] = {};
  // Because the pipe is opened with O_NONBLOCK, this returns at once with -1 if nothing was
  // written, instead of hanging the test.
  EXPECT_EQ(::read(Fd, Buf, sizeof Buf), 3);
  EXPECT_STREQ(Buf, "abc");
  ::close(Fd);
  // The name must still be a pipe and not a regular file put in its place.
  EXPECT_TRUE(std::filesystem::is_fifo(AName));
}

TEST(BuiltinUnits, SavingIntoAFolderWithoutWriteAccessWritesTheFileInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  const std::filesystem::path AFolder = TestFolder() / "locked";
  std::filesystem::create_directory(AFolder);
  const std::string AName = (AFolder / "f.txt").string();
  WriteFileBytes(AName, "old");
  // Without write access to the folder no file can be created or renamed in it, while the existing
  // file can still be opened for writing.
  std::filesystem::permissions(AFolder, std::filesystem::perms(0555));
  RunText("SaveStringToFile('" + AName + "', 'new');");
  // Restored so that the folder can be emptied and removed afterwards.
  std::filesystem::permissions(AFolder, std::filesystem::perms(0755));
  EXPECT_EQ(ReadFileBytes(AName), "new");
}

TEST(BuiltinUnits, AutomationCallsTakeSingleValuesOnly) {
  // The script is declared before the connector and so is destroyed after it.
  TvsScriptComponent AScript;
  TvsComConnector ACom;
  ACom.SetScript(&AScript);
  const std::string ADecls = "type TR = record a, b: Integer; end;\nvar W: ComVariant;\nvar r: TR;\n";
  // A whole record is no single value, so the method is not found with these arguments and the
  // script does not compile.
  const ScriptRun ARecord = RunScript(ADecls + "W.Foo(1, r);", &AScript);
  EXPECT_FALSE(ARecord.Compiled);
  EXPECT_NE(ARecord.Messages.find("\"Foo\" not found in connector \"COM Connector 1.0\""), std::string::npos)
      << ARecord.Messages;
  // Only compiling matters here: "if False" keeps the call from being made on the unset W. The
  // record's field r.a counts as a single value.
  EXPECT_TRUE(RunScript(ADecls + "if False then W.Foo(1, r.a, ComOpt).Bar := 'x';", &AScript).Compiled);
}

TEST(BuiltinUnits, RunTimeLibraryErrorsReachScriptsWithTheirClass) {
  TvsScriptComponent AScript;
  TvsUnit AUnit("Host");
  AUnit.SetScript(&AScript);
  // The host function throws a C++ exception; the script catches it as EHostException and finds
  // the original class name in ExceptionClass.
  AUnit.AddFunction("Fail", {}, "", [](TProgramInfo&) { throw EConvertError("kein Wert"); });
  const ScriptRun R = RunScript(
      "try Fail; except on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message); end;", &AScript);
  EXPECT_EQ(R.Output, "EConvertError: kein Wert\r\n");
}

TEST(BuiltinUnits, BadCharacterIndexesFailLikeStringIndexes) {
  // The character of an empty text, one position past the end of 'abc', and position 0, which lies
  // below the first since strings count from 1.
  for (const char* AText : {"PrintLn(Ord(''));", "PrintLn(CharAt('abc', 4));",
                            "var s: String; s := 'ab';\n"
                            "SetCharAt(s, 0, 'x');"}) {
    for (const bool AOptimize : {false, true}) {
      SCOPED_TRACE(std::string(AText) + (AOptimize ? " optimised" : ""));
      TvsScriptComponent AScript;
      if (AOptimize) AScript.Config().CompilerOptions = coOptimize;
      const ScriptRun R = RunScript(AText, &AScript);
      // Folding must not turn the bad index into a compile error, even where the arguments are
      // constants.
      EXPECT_TRUE(R.Compiled);
      EXPECT_NE(R.Messages.find("Runtime Error: "), std::string::npos) << R.Messages;
      // Matches the upper and the lower bound message alike.
      EXPECT_NE(R.Messages.find(" bound exceeded"), std::string::npos) << R.Messages;
    }
  }
}

TEST(BuiltinUnits, FoldingCallsRunTheirTwinsWithTheCallsResultsAndErrors) {
  // Without optimisation a folding built-in runs as its twin: arguments are
  // converted to the parameters' types, results to the function's, and a
  // failure is a script exception at its statement as the call's was.
  const std::string AText =
      "var i: Integer;\nvar x: Float;\nvar s: String;\n"
      "i := 16;\n"
      "x := Sqrt(i) + Sin(0);\n"
      "PrintLn(FloatToStr(x));\n"
      "s := IntToStr(i * 2) + IntToStr(-7);\n"
      "PrintLn(s);\n"
      "PrintLn(UpperCase('abc' + IntToStr(i)));\n"
      "try\n  i := StrToInt('x' + s);\nexcept\n  on E: Exception do PrintLn('caught');\nend;\n"
      "PrintLn(IntToStr(i));\n";
  for (const bool AOptimize : {false, true}) {
    SCOPED_TRACE(AOptimize ? "optimised" : "plain");
    // Sqrt gets the Integer 16 as a Float and gives 4, plus Sin(0). The text s is "32" followed by
    // "-7", so StrToInt sees "x32-7" and fails before the assignment, leaving i at 16.
    EXPECT_EQ(RunText(AText, AOptimize), "4\r\n32-7\r\nABC16\r\ncaught\r\n16\r\n");
  }
  TvsScriptComponent AScript;
  const ScriptRun R = RunScript("var i: Integer;\ni := 1;\ni := StrToInt('y');\nPrintLn('not reached');", &AScript);
  EXPECT_EQ(R.Output, "");
  EXPECT_NE(R.Messages.find("[line: 3"), std::string::npos) << R.Messages;
}

TEST(BuiltinUnits, OptimisingFoldsConstantCallsAndKeepsFailingOnesForTheRun) {
  TvsScriptComponent AScript;
  AScript.Config().CompilerOptions = coOptimize;
  // The program is compiled but never run, as the test looks at the expression tree.
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript,
                                                   "var x: Integer;\n"
                                                   "PrintLn(IntToStr(42));\n"
                                                   "PrintLn(IntToStr(x));\n"
                                                   "PrintLn(StrToInt('x'));\n");
  // StrToInt('x') cannot succeed, yet compiling reports nothing; the error is left to the run.
  ASSERT_EQ(AProg->Msgs->AsInfo(), "");
  auto* ABlock = dynamic_cast<TBlockExpr*>(AProg->Expr);
  ASSERT_NE(ABlock, nullptr);
  // Returns the first argument of a PrintLn. The declaration adds no statement to the block, so
  // index 0 is the line with IntToStr(42).
  auto ArgOf = [&](int AStatement) {
    auto* ACall = dynamic_cast<TFuncExpr*>(ABlock->Statements.Expr(AStatement));
    return ACall ? ACall->Args.Expr(0) : nullptr;
  };
  auto* AFolded = dynamic_cast<TConstExpr*>(ArgOf(0));
  ASSERT_NE(AFolded, nullptr);
  EXPECT_EQ(AFolded->Value().ToString(), "42");
  EXPECT_EQ(dynamic_cast<TConstExpr*>(ArgOf(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TFuncExpr*>(ArgOf(1)), nullptr);  // the twin, no call
  // A call that fails while being folded must not leave a constant behind.
  EXPECT_EQ(dynamic_cast<TConstExpr*>(ArgOf(2)), nullptr);
}

TEST(BuiltinUnits, GlobalVariablesOutliveTheRunAndTheScript) {
  // RunText destroys its component on return, so the value read next cannot come from there. The
  // cleanup in front removes what an earlier test in the same process may have stored.
  RunText("CleanupGlobalVars; WriteGlobalVar('Kept', 'from the first script');");
  EXPECT_EQ(RunText("PrintLn(ReadGlobalVarDef('Kept', 'lost'));", true), "from the first script\r\n");
  RunText("CleanupGlobalVars;");
  EXPECT_EQ(RunText("PrintLn(ReadGlobalVarDef('Kept', 'gone'));"), "gone\r\n");
}

TEST(BuiltinUnits, StringResultHandsWritesAndReadsToItsEvents) {
  TvsScriptComponent AScript;
  TvsStringsUnit AStrings;
  AStrings.SetScript(&AScript);
  TvsStringResultType AType;
  std::string AEvents;
  AType.OnAddString = [&](TvsStringResult*, const std::string& S) { AEvents += "add[" + S + "]"; };
  AType.OnSetString = [&](TvsStringResult*, const std::string& S) { AEvents += "set[" + S + "]"; };
  // The event answers through the reference, and the text it sets becomes the result of ReadLn.
  AType.OnReadLn = [&](TvsStringResult*, std::string& S) { S = "Zeile ä"; };
  AScript.Config().SetResultType(&AType);
  const ScriptRun R = RunScript(
      "WriteStr(1); WriteLn(''); Print('p'); PrintLn(ReadLn + '|' + ReadChar + '|');\n"
      "WriteAll('x'); PrintLn(ReadAll);",
      &AScript);
  EXPECT_EQ(R.Messages, "");
  // WriteLn('') arrives as a bare line end, and WriteAll is the call that leads to set rather than
  // add.
  EXPECT_EQ(AEvents, "add[1]add[\r\n]set[x]");
  // Print writes into the same text, without an event.
  EXPECT_EQ(R.Output, "xx\r\n");
  // The second run starts with an empty text: WriteStr leaves "a", and ReadAll repeats it in front
  // of the first bar.
  const ScriptRun R2 = RunScript("WriteStr('a'); PrintLn(ReadAll + '|' + ReadLn + '|');", &AScript);
  EXPECT_EQ(R2.Output, "aa|Zeile ä|\r\n");
}

namespace {
using namespace vindral::vsHashtables;
}

TEST(Hashtables, GrowAndValidateAsTheirCapacityAndLoadFactorSay) {
  TStringHashTable T(256, 75);
  // The values fit a whole-number division by 100 before multiplying by the load factor: 256 gives
  // 2 * 75 = 150, and 512 gives 5 * 75 = 375.
  EXPECT_EQ(T.Threshold(), 150);
  for (int I = 1; I <= 150; ++I) T.Put("key" + std::to_string(I), I);
  EXPECT_EQ(T.Capacity(), 256);
  // 150 entries just reach the threshold; the next insertion doubles the capacity.
  T.Put("key151", 151);
  EXPECT_EQ(T.Capacity(), 512);
  EXPECT_EQ(T.Threshold(), 375);
  // Every entry must be found again after the move to new buckets, here with the key in the other
  // case.
  for (int I = 1; I <= 151; ++I) ASSERT_EQ(T.Get("KEY" + std::to_string(I)), I);

  struct TBad {
    int32_t Capacity, LoadFactor;
    const char* Message;
  };
  // In the last entry both arguments are wrong, and the capacity is the one reported.
  for (const TBad& B : {TBad{0, 75, "Invalid InitCapacity: 0"}, TBad{536870911, 75, "Invalid InitCapacity: 536870911"},
                        TBad{10, 101, "Invalid LoadFactor: 101"}, TBad{10, 0, "Invalid LoadFactor: 0"},
                        TBad{0, 101, "Invalid InitCapacity: 0"}}) {
    try {
      vsHashtables::TIntegerHashTable ATable(B.Capacity, B.LoadFactor);
      ADD_FAILURE() << B.Message;
    } catch (const EHostError& E) {
      EXPECT_STREQ(E.what(), B.Message);
    }
  }
}

TEST(Hashtables, FindTheNewestOfEqualKeysAlsoAfterGrowing) {
  // Capacity 1 with threshold 0 grows on every insertion.
  TStringHashTable T(1, 100);
  T.Put("abc", 1);
  // Equal to the key above apart from case. Put adds a second entry and does not overwrite the
  // first, so removing the newer one brings the value 1 back.
  T.Put("ABC", 2);
  for (int I = 0; I < 300; ++I) T.Put("abc" + std::to_string(I), 10);
  EXPECT_GE(T.Capacity(), 256);
  EXPECT_EQ(T.Get("abc"), 2);
  EXPECT_EQ(T.RemoveKey("aBc"), 2);
  EXPECT_EQ(T.Get("abc"), 1);
  EXPECT_FALSE(T.HasKey("abcd"));
  // A missing key gives 0 and leaves the count alone.
  EXPECT_EQ(T.RemoveKey("missing"), 0);
  // 302 insertions less one removal.
  EXPECT_EQ(T.Count(), 301);

  vsHashtables::TIntegerHashTable I(7, 75);
  // Negative keys and both ends of the 32-bit range must still lead to a valid bucket.
  for (int32_t K : {-1, -2147483647 - 1, 2147483647, 0, -7}) I.Put(K, K / 2 + 3);
  for (int32_t K : {-1, -2147483647 - 1, 2147483647, 0, -7}) EXPECT_EQ(I.Get(K), K / 2 + 3) << K;
}

TEST(Hashtables, WhatAScriptSeesDependsOnTheKeysAloneNotOnTheHash) {
  // A script reaches a table only through Put, Get, HasKey and RemoveKey:
  // no hash code, no order of entries. Every answer must equal that of a
  // model that knows no hash at all (equal keys: the newest first), through
  // growth from one bucket, duplicates, case variants and removals.
  TStringHashTable T(1, 75);
  // Maps the upper-case key to its values, newest last: Put appends, Get reads the end and
  // RemoveKey takes it off.
  std::map<std::string, std::vector<int32_t>> AModel;
  const auto Upper = [](std::string K) {
    for (char& C : K)
      if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
    return K;
  };
  uint32_t ANext = 12345;  // a fixed start value: the same run every time
  const auto Random = [&](uint32_t N) {
    ANext = ANext * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    return (ANext >> 16) % N;
  };
  for (int AStep = 0; AStep < 20000; ++AStep) {
    std::string AKey = "key_" + std::to_string(Random(400));
    // About half the keys start with a capital, so equal keys keep meeting in different case.
    if (Random(2)) AKey[0] = 'K';
    std::vector<int32_t>& AValues = AModel[Upper(AKey)];
    switch (Random(4)) {
      case 0:
        // One more than the step, so a stored value is never 0, the answer for a missing key.
        T.Put(AKey, AStep + 1);
        AValues.push_back(AStep + 1);
        break;
      case 1:
        ASSERT_EQ(T.Get(AKey), AValues.empty() ? 0 : AValues.back()) << AStep;
        break;
      case 2:
        ASSERT_EQ(T.HasKey(AKey), !AValues.empty()) << AStep;
        break;
      default:
        ASSERT_EQ(T.RemoveKey(AKey), AValues.empty() ? 0 : AValues.back()) << AStep;
        if (!AValues.empty()) AValues.pop_back();
    }
  }
  size_t ACount = 0;
  for (const auto& [AName, AValues] : AModel) ACount += AValues.size();
  EXPECT_EQ(size_t(T.Count()), ACount);
  // Makes sure the run really went through growth and did not stay in a few buckets.
  EXPECT_GT(T.Capacity(), 256);
}

TEST(Hashtables, SpreadKeysWithACommonPrefixOverTheBuckets) {
  // Keys alike in their first characters must not share one chain.
  TStringHashTable T(1024, 75);
  std::vector<int> AUsed(1024);
  TStringHashItem AItem;
  for (int I = 0; I < 700; ++I) {
    AItem.Key = "prefix_" + std::to_string(I);
    // Works out the bucket as for a table of 1024 without building one. The index is valid only as
    // long as HashCode is not negative.
    ++AUsed[size_t(AItem.HashCode() % 1024)];
  }
  // 700 keys in 1024 buckets average less than one each; up to 6 leaves room for ordinary
  // collisions but not for one long chain.
  EXPECT_LE(*std::max_element(AUsed.begin(), AUsed.end()), 6);
}
