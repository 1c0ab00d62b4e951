// Runs small programs in the script engine and, in the same run, in Python 3
// (/usr/bin/python3) and Lua 5.4 (lua5.4), then prints the ratio of our time
// to theirs; the programs of the built-in units (strings, dates, the Classes
// library's hash table) are compared with Python's str, datetime and dict.
//
// Two harnesses: in-process (the engine runs a compiled program in this
// process; the other interpreters time the work themselves, so their
// start-up does not count) and whole-process (vsrun, lua5.4 and python3 each
// run the program once as a process of its own, start-up included). All
// figures are processor time, which a machine busy with other work disturbs
// far less than the wall clock; the whole-process runs also give their wall
// time, and --callgrind adds the instructions of one whole-process run of
// each under valgrind's callgrind, which a loaded machine does not change
// at all. After Google Benchmark's own runs, the
// summary takes --rounds=N rounds (default 5) in which every program runs
// once in every interpreter and harness in turn, so that a change of the
// machine's load hits all of them alike; it prints medians and spreads.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsProgram.h"

using namespace vindral;

namespace {

// One row of the comparison, the same work written for each interpreter. Script runs at its top
// level, while the Python and Lua texts just define run(); the harnesses append the lines that
// call it, so each text must end with a newline and leave run() visible at the outermost level.
struct Program {
  // Serves as the prefix of the benchmark's name, the key of the summary's lookup and the base of
  // the temporary file names, so it must be unique and usable as a file name.
  const char* Name;
  const char* Script;     // the engine's
  const char* Python;     // a function run()
  const char* Lua;        // a function run(); none: compared with Python only
  // Must reach both ways of running the engine: coOptimize for the in-process compiler and
  // --optimize for vsrun.
  bool Optimize = false;  // compiled with optimisation (the built-ins' twins)
};

// What run() returns is not compared with the engine's result, so a changed loop count has to be
// carried into every twin by hand. The twins also even out differences in counting: Python's find
// gives -1 for an absent text and 0 for the first place, hence the + 1, and isoweekday() % 7 + 1
// turns Sunday's 7 into 1 and Saturday's 6 into 7.
const Program kPrograms[] = {
    {"IntegerLoop",
     "var s, i: Integer;\n"
     "s := 0;\n"
     "for i := 1 to 3000000 do s := (s + i * 3) mod 1000003;\n",
     "def run():\n"
     "    s = 0\n"
     "    for i in range(1, 3000001):\n"
     "        s = (s + i * 3) % 1000003\n"
     "    return s\n",
     "local function run()\n"
     "  local s = 0\n"
     "  for i = 1, 3000000 do s = (s + i * 3) % 1000003 end\n"
     "  return s\n"
     "end\n"},
    {"Fibonacci",
     "function Fib(n: Integer): Integer;\n"
     "begin\n"
     "  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\n"
     "end;\n"
     "var r: Integer;\n"
     "r := Fib(27);\n",
     "def fib(n):\n"
     "    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
     "def run():\n"
     "    return fib(27)\n",
     "local function fib(n)\n"
     "  if n < 2 then return n end\n"
     "  return fib(n - 1) + fib(n - 2)\n"
     "end\n"
     "local function run() return fib(27) end\n"},
    {"StringBuilding",
     "var s: String;\n"
     "var i: Integer;\n"
     "s := '';\n"
     "for i := 1 to 1000000 do s := s + 'ab';\n",
     "def run():\n"
     "    s = ''\n"
     "    for i in range(1000000):\n"
     "        s += 'ab'\n"
     "    return len(s)\n",
     // Lua's idiom for building a string piece by piece is a table.
     "local function run()\n"
     "  local t = {}\n"
     "  for i = 1, 1000000 do t[#t + 1] = 'ab' end\n"
     "  return #table.concat(t)\n"
     "end\n"},
    // The common idiom s := s + a + b; Lua's and Python's twins build the
    // same way (each concatenation copies there).
    {"StrConcat20k",
     "var s: String;\n"
     "var i: Integer;\n"
     "s := '';\n"
     "for i := 1 to 20000 do s := s + IntToStr(i) + ',';\n",
     "def run():\n"
     "    s = ''\n"
     "    for i in range(1, 20001):\n"
     "        s = s + str(i) + ','\n"
     "    return len(s)\n",
     "local function run()\n"
     "  local s = ''\n"
     "  for i = 1, 20000 do s = s .. tostring(i) .. ',' end\n"
     "  return #s\n"
     "end\n"},
    // The common idiom s := s + a + b; Lua's and Python's twins build the
    // same way (each concatenation copies there).
    {"StrConcat80k",
     "var s: String;\n"
     "var i: Integer;\n"
     "s := '';\n"
     "for i := 1 to 80000 do s := s + IntToStr(i) + ',';\n",
     "def run():\n"
     "    s = ''\n"
     "    for i in range(1, 80001):\n"
     "        s = s + str(i) + ','\n"
     "    return len(s)\n",
     "local function run()\n"
     "  local s = ''\n"
     "  for i = 1, 80000 do s = s .. tostring(i) .. ',' end\n"
     "  return #s\n"
     "end\n"},
    {"MethodCalls",
     "type TCounter = class\n"
     "  FCount: Integer;\n"
     "  procedure Add(d: Integer);\n"
     "end;\n"
     "procedure TCounter.Add(d: Integer);\n"
     "begin\n"
     "  FCount := FCount + d;\n"
     "end;\n"
     "var c: TCounter;\n"
     "var i: Integer;\n"
     "c := TCounter.Create;\n"
     "for i := 1 to 1000000 do c.Add(1);\n"
     "c.Free;\n",
     "class Counter:\n"
     "    def __init__(self):\n"
     "        self.count = 0\n"
     "    def add(self, d):\n"
     "        self.count += d\n"
     "def run():\n"
     "    c = Counter()\n"
     "    for i in range(1000000):\n"
     "        c.add(1)\n"
     "    return c.count\n",
     "local Counter = {}\n"
     "Counter.__index = Counter\n"
     "function Counter.new() return setmetatable({count = 0}, Counter) end\n"
     "function Counter:add(d) self.count = self.count + d end\n"
     "local function run()\n"
     "  local c = Counter.new()\n"
     "  for i = 1, 1000000 do c:add(1) end\n"
     "  return c.count\n"
     "end\n"},
    // A million objects of a small class: created, one method called, freed.
    {"Objects1M",
     "type TPoint = class\n"
     "  FX, FY: Integer;\n"
     "  constructor Create(AX, AY: Integer);\n"
     "  function Sum: Integer;\n"
     "end;\n"
     "constructor TPoint.Create(AX, AY: Integer);\n"
     "begin\n"
     "  FX := AX;\n"
     "  FY := AY;\n"
     "end;\n"
     "function TPoint.Sum: Integer;\n"
     "begin\n"
     "  Result := FX + FY;\n"
     "end;\n"
     "var p: TPoint;\n"
     "var i, s: Integer;\n"
     "s := 0;\n"
     "for i := 1 to 1000000 do begin\n"
     "  p := TPoint.Create(i, 1);\n"
     "  s := (s + p.Sum) mod 1000003;\n"
     "  p.Free;\n"
     "end;\n",
     "class Point:\n"
     "    def __init__(self, x, y):\n"
     "        self.x = x\n"
     "        self.y = y\n"
     "    def sum(self):\n"
     "        return self.x + self.y\n"
     "def run():\n"
     "    s = 0\n"
     "    for i in range(1, 1000001):\n"
     "        p = Point(i, 1)\n"
     "        s = (s + p.sum()) % 1000003\n"
     "        del p\n"
     "    return s\n",
     "local Point = {}\n"
     "Point.__index = Point\n"
     "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
     "function Point:sum() return self.x + self.y end\n"
     "local function run()\n"
     "  local s = 0\n"
     "  for i = 1, 1000000 do\n"
     "    local p = Point.new(i, 1)\n"
     "    s = (s + p:sum()) % 1000003\n"
     "    p = nil\n"
     "  end\n"
     "  return s\n"
     "end\n"},
    {"FloatMath",
     "var i: Integer;\n"
     "var x, s: Float;\n"
     "s := 0;\n"
     "for i := 1 to 1000000 do begin\n"
     "  x := i * 0.001;\n"
     "  s := s + Sqrt(x) * Sin(x) + x / (1 + x * x);\n"
     "end;\n",
     "import math\n"
     "def run():\n"
     "    s = 0.0\n"
     "    for i in range(1, 1000001):\n"
     "        x = i * 0.001\n"
     "        s = s + math.sqrt(x) * math.sin(x) + x / (1 + x * x)\n"
     "    return s\n",
     "local function run()\n"
     "  local s = 0.0\n"
     "  for i = 1, 1000000 do\n"
     "    local x = i * 0.001\n"
     "    s = s + math.sqrt(x) * math.sin(x) + x / (1 + x * x)\n"
     "  end\n"
     "  return s\n"
     "end\n"},
    // The Classes library's table against the interpreters' own tables.
    {"Hash100k",
     "var H: TStringHashtable;\n"
     "var i, n: Integer;\n"
     "H := TStringHashtable.Create;\n"
     "for i := 1 to 100000 do H.Put('key_' + IntToStr(i), H);\n"
     "n := 0;\n"
     "for i := 1 to 100000 do if H.Get('key_' + IntToStr(i)) = H then n := n + 1;\n"
     "H.Free;\n",
     "def run():\n"
     "    h = {}\n"
     "    for i in range(1, 100001):\n"
     "        h['key_' + str(i)] = h\n"
     "    n = 0\n"
     "    for i in range(1, 100001):\n"
     "        if h.get('key_' + str(i)) is h:\n"
     "            n += 1\n"
     "    return n\n",
     "local function run()\n"
     "  local h = {}\n"
     "  for i = 1, 100000 do h['key_' .. tostring(i)] = h end\n"
     "  local n = 0\n"
     "  for i = 1, 100000 do if h['key_' .. tostring(i)] == h then n = n + 1 end end\n"
     "  return n\n"
     "end\n"},
    // Six parameters, 2^21 calls.
    {"Recur6",
     "function R(a, b, c, d, e, f: Integer): Integer;\n"
     "begin\n"
     "  if a = 0 then Result := b + c + d + e + f\n"
     "  else Result := R(a - 1, b + 1, c, d, e, f) + R(a - 1, b, c + 1, d, e, f);\n"
     "end;\n"
     "var v: Integer;\n"
     "v := R(20, 0, 0, 0, 0, 0);\n",
     "def r(a, b, c, d, e, f):\n"
     "    if a == 0:\n"
     "        return b + c + d + e + f\n"
     "    return r(a - 1, b + 1, c, d, e, f) + r(a - 1, b, c + 1, d, e, f)\n"
     "def run():\n"
     "    return r(20, 0, 0, 0, 0, 0)\n",
     "local function r(a, b, c, d, e, f)\n"
     "  if a == 0 then return b + c + d + e + f end\n"
     "  return r(a - 1, b + 1, c, d, e, f) + r(a - 1, b, c + 1, d, e, f)\n"
     "end\n"
     "local function run() return r(20, 0, 0, 0, 0, 0) end\n"},
    {"ArrayFillSum",
     "var a: array [0..99999] of Integer;\n"
     "var i, r, s: Integer;\n"
     "for r := 1 to 10 do begin\n"
     "  for i := 0 to 99999 do a[i] := i;\n"
     "  s := 0;\n"
     "  for i := 0 to 99999 do s := s + a[i];\n"
     "end;\n",
     "def run():\n"
     "    a = [0] * 100000\n"
     "    s = 0\n"
     "    for r in range(10):\n"
     "        for i in range(100000):\n"
     "            a[i] = i\n"
     "        s = 0\n"
     "        for i in range(100000):\n"
     "            s += a[i]\n"
     "    return s\n",
     "local function run()\n"
     "  local a = {}\n"
     "  local s = 0\n"
     "  for r = 1, 10 do\n"
     "    for i = 0, 99999 do a[i] = i end\n"
     "    s = 0\n"
     "    for i = 0, 99999 do s = s + a[i] end\n"
     "  end\n"
     "  return s\n"
     "end\n"},
    {"StringBuiltins",
     "var i, n: Integer;\n"
     "var s, t: String;\n"
     "n := 0;\n"
     "for i := 1 to 200000 do begin\n"
     "  s := UpperCase('abc' + IntToStr(i));\n"
     "  t := Trim('  ' + s + ' ');\n"
     "  n := n + Length(t) + Pos('1', s) + StrToInt(IntToStr(i)) mod 7;\n"
     "end;\n",
     "def run():\n"
     "    n = 0\n"
     "    for i in range(1, 200001):\n"
     "        s = ('abc' + str(i)).upper()\n"
     "        t = ('  ' + s + ' ').strip()\n"
     "        n += len(t) + s.find('1') + 1 + int(str(i)) % 7\n"
     "    return n\n",
     nullptr, true},
    {"DateBuiltins",
     "var i, n, y, m, d: Integer;\n"
     "var v: DateTime;\n"
     "var s: String;\n"
     "n := 0;\n"
     "for i := 1 to 100000 do begin\n"
     "  v := EncodeDate(1950 + i mod 100, i mod 12 + 1, i mod 28 + 1);\n"
     "  DecodeDate(v, y, m, d);\n"
     "  s := DateToStr(v);\n"
     "  n := n + DayOfWeek(v) + d + Length(s);\n"
     "end;\n",
     "import datetime\n"
     "def run():\n"
     "    n = 0\n"
     "    for i in range(1, 100001):\n"
     "        v = datetime.date(1950 + i % 100, i % 12 + 1, i % 28 + 1)\n"
     "        y, m, d = v.year, v.month, v.day\n"
     "        s = v.strftime('%d.%m.%Y')\n"
     "        n += v.isoweekday() % 7 + 1 + d + len(s)\n"
     "    return n\n",
     nullptr, true},
    {"StringHashtable",
     "var H: TStringHashtable;\n"
     "var i, n: Integer;\n"
     "H := TStringHashtable.Create;\n"
     "for i := 1 to 100000 do H.Put('prefix_' + IntToStr(i), H);\n"
     "n := 0;\n"
     "for i := 1 to 100000 do if H.Get('PREFIX_' + IntToStr(i)) = H then n := n + 1;\n"
     "H.Free;\n",
     "def run():\n"
     "    h = {}\n"
     "    for i in range(1, 100001):\n"
     "        h[('prefix_' + str(i)).upper()] = h\n"
     "    n = 0\n"
     "    for i in range(1, 100001):\n"
     "        if h.get(('PREFIX_' + str(i)).upper()) is h:\n"
     "            n += 1\n"
     "    return n\n",
     nullptr, true},
};

// Filled by RatioReporter and read by main after the benchmarks. The key is the library's full run
// name, which for the interpreters carries further suffixes; a key that was never stored reads as
// 0 through operator[].
std::map<std::string, double> gSeconds;  // "Name/engine" -> seconds per run
std::map<std::string, bool> gMedian;     // the figure is a median of repetitions

// Compiles once outside the timed loop and then executes the same program object in each
// iteration, so the figure holds execution without compilation.
void RunEngine(benchmark::State& AState, const Program* P) {
  TvsScriptComponent AScript;
  TvsClassesLib AClasses;
  // The library is attached before the compilation because scripts such as Hash100k name its class
  // TStringHashtable. Being declared after the script component, it is also destroyed before it.
  AClasses.SetScript(&AScript);
  if (P->Optimize) AScript.Config().CompilerOptions = coOptimize;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, P->Script);
  // Any message counts as a failure here, whatever its kind, so a script that compiles with a mere
  // remark is skipped too.
  if (AProg->Msgs->GetMsgCount() > 0) {
    AState.SkipWithError(AProg->Msgs->AsInfo().c_str());
    return;
  }
  for (auto _ : AState) {
    // Messages are looked at after each execution, since a run-time error shows up there and would
    // otherwise be timed as a short, successful run.
    AProg->Execute();
    if (AProg->Msgs->GetMsgCount() > 0) {
      AState.SkipWithError(AProg->Msgs->AsInfo().c_str());
      return;
    }
  }
}

// Runs the interpreter once with enough repetitions timed inside it and
// reports the time of one run.
double TimeExternal(const std::string& Tool, const std::string& Code, bool Python) {
  // The timing code is joined to the program in one text, which Lua needs: its run is a local
  // function and would be out of reach from a second chunk. The first run() warms up, three more
  // are timed, and the mean is the one thing printed. With 0.6 s for the three, the output is 0.2.
  std::string AScript;
  if (Python)
    AScript =
        Code +
        "import time\nrun()\nt = time.process_time()\nfor _ in range(3): run()\nprint((time.process_time() - t) / 3)\n";
  else
    AScript = Code + "run()\nlocal t = os.clock()\nfor _ = 1, 3 do run() end\nprint((os.clock() - t) / 3)\n";
  // The program travels as a command-line argument, so no file is needed here.
  const auto AResult = vindral::testing::RunProcess({Tool, Python ? "-c" : "-e", AScript});
  // A negative time marks failure, as a real one cannot be below zero; both callers test for it.
  if (AResult.ExitCode != 0) return -1;
  return std::atof(AResult.Output.c_str());
}

// Starts a fresh interpreter per iteration and hands the library the time the interpreter measured
// itself. This works only for benchmarks registered with UseManualTime, as main does.
void RunExternal(benchmark::State& AState, const Program* P, bool Python) {
  const std::string Tool = Python ? "/usr/bin/python3" : vindral::testing::ToolPath("lua5.4");
  // Can only be true for Lua, whose path is looked up; Python's path is a constant.
  if (Tool.empty()) {
    AState.SkipWithError("interpreter not installed");
    return;
  }
  for (auto _ : AState) {
    // P->Lua may be null, and building a std::string from null is undefined, so main registers the
    // Lua variant just for programs that have one.
    const double Seconds = TimeExternal(Tool, Python ? P->Python : P->Lua, Python);
    if (Seconds < 0) {
      AState.SkipWithError("interpreter failed");
      return;
    }
    // Replaces the library's own measurement, which would include spawning the process and the
    // warm-up run.
    AState.SetIterationTime(Seconds);
  }
}

// Picks the figures for main's ratio table out of the reports on their way to the console. It has
// to be the reporter passed to RunSpecifiedBenchmarks, or gSeconds stays empty.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    // One figure per benchmark: the median when repetitions are asked for,
    // else the single run.
    for (const Run& ARun : Runs) {
      // A skipped benchmark leaves no entry and so appears as 0.00 in the table; the test on
      // iterations also protects the division below.
      if (ARun.error_occurred || ARun.iterations <= 0) continue;
      const bool Median = ARun.run_type == Run::RT_Aggregate && ARun.aggregate_name == "median";
      // Mean, deviation and the other aggregates share the run name with the single runs and would
      // overwrite their figure.
      if (ARun.run_type == Run::RT_Aggregate && !Median) continue;
      // The run name has no aggregate suffix, so the repetitions and their median fall on the same
      // key.
      const std::string AName = ARun.run_name.str();
      // The engine's own figure is its processor time; the interpreters'
      // manual times already are.
      const bool Manual = AName.find("manual_time") != std::string::npos;
      const double Seconds = Manual ? ARun.real_accumulated_time : ARun.cpu_accumulated_time;
      // Until a median arrives each repetition replaces the one before it; afterwards single runs
      // no longer touch the entry. The accumulated time covers all iterations: 1.8 s over 12 of
      // them is stored as 0.15.
      if (Median || !gMedian[AName]) gSeconds[AName] = Seconds / double(ARun.iterations);
      if (Median) gMedian[AName] = true;
    }
    // The base class does the console output, which would vanish without this call.
    ConsoleReporter::ReportRuns(Runs);
  }
};

// ---- the interleaved summary ----

double ThreadSeconds() {
  // Processor time of the calling thread alone, so waiting for the processor and work on other
  // threads are not counted. Only the difference of two calls means anything.
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Both fields keep -1 unless the child ran and exited with 0. They are set together, so callers
// need to test only Seconds before using either.
struct ProcessRun {
  double Seconds = -1;  // processor time of the child, user and system
  double Wall = -1;     // wall time from the spawn to the child's end
};

// The monotonic clock does not jump when the system time is set, which makes it fit for
// differences but not for telling the time of day.
double WallSeconds() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Runs Argv with its output discarded and takes the child's own figures.
ProcessRun RunMeasured(const std::vector<std::string>& Argv) {
  // The spawn call wants a null-terminated array of char pointers. These point into Argv's
  // strings, which must stay unchanged until the child has been started.
  std::vector<char*> AArgs;
  for (const std::string& A : Argv) AArgs.push_back(const_cast<char*>(A.c_str()));
  AArgs.push_back(nullptr);
  posix_spawn_file_actions_t AActions;
  posix_spawn_file_actions_init(&AActions);
  // Descriptors 1 and 2 go to /dev/null in the child, which keeps its output out of our tables;
  // standard input is inherited.
  posix_spawn_file_actions_addopen(&AActions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&AActions, 2, "/dev/null", O_WRONLY, 0);
  pid_t APid = 0;
  ProcessRun ARun;
  // Taken before the spawn, so that the wall time includes creating the process.
  const double AStart = WallSeconds();
  // A name without a slash is searched for in PATH. The call returns an error number rather than
  // -1, hence the comparison with 0.
  if (posix_spawnp(&APid, AArgs[0], &AActions, nullptr, AArgs.data(), environ) == 0) {
    int AStatus = 0;
    rusage AUsage{};
    // wait4 reports the usage of this one child, where the RUSAGE_CHILDREN totals would add up all
    // the children waited for so far. A signal or a nonzero exit code leaves the result at -1.
    if (wait4(APid, &AStatus, 0, &AUsage) == APid && WIFEXITED(AStatus) && WEXITSTATUS(AStatus) == 0) {
      ARun.Wall = WallSeconds() - AStart;
      // Seconds and microseconds are summed apart and then joined: 0 s 700000 µs user and 0 s
      // 500000 µs system give 1.2. The microseconds may pass a million, which does no harm in a
      // double.
      ARun.Seconds = double(AUsage.ru_utime.tv_sec + AUsage.ru_stime.tv_sec) +
                     double(AUsage.ru_utime.tv_usec + AUsage.ru_stime.tv_usec) * 1e-6;
    }
  }
  posix_spawn_file_actions_destroy(&AActions);
  return ARun;
}

// Peak resident memory of Argv in MB, taken by GNU time: a child spawned
// straight from this large process would inherit its high-water mark.
double PeakMemoryMB(const std::vector<std::string>& Argv) {
  const std::string ATime = "/usr/bin/time";
  // Without GNU time there is no figure; -1 makes the summary leave the memory out.
  if (!std::filesystem::exists(ATime)) return -1;
  const std::filesystem::path AOut = std::filesystem::temp_directory_path() / "vindral-bench-peak.txt";
  // The %M figure is in kilobytes. It goes to a file through -o because RunMeasured throws away
  // the error output, where time would print it.
  std::vector<std::string> AArgv{ATime, "-f", "%M", "-o", AOut.string()};
  AArgv.insert(AArgv.end(), Argv.begin(), Argv.end());
  // GNU time passes on the exit code of the program it ran, so a failure of Argv itself ends up
  // here as well.
  if (RunMeasured(AArgv).Seconds < 0) return -1;
  double AKilobytes = -1;
  // If the file cannot be opened the value stays -1, and if it holds no number it becomes 0; the
  // test for > 0 below rejects both.
  std::ifstream(AOut) >> AKilobytes;
  std::error_code AError;
  std::filesystem::remove(AOut, AError);
  // 5120 KB are returned as 5.
  return AKilobytes > 0 ? AKilobytes / 1024 : -1;
}

// One value in seconds for each round that succeeded. Failed rounds add nothing, so two columns of
// a row may rest on different numbers of samples.
struct Samples {
  std::vector<double> Values;
  // Sorts a copy, which leaves Values in the order of the rounds. An empty list gives 0, so
  // callers that must tell this from a measured 0 check Values themselves.
  double Median() const {
    if (Values.empty()) return 0;
    std::vector<double> V = Values;
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    // An odd count takes the middle value, so 3, 1, 2 gives 2; an even count takes the mean of the
    // middle two, so 4, 1, 3, 2 gives 2.5.
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
  }
  // The half range around the median, in percent of it.
  double SpreadPercent() const {
    // A single sample has no range, so it is shown with a spread of 0.
    if (Values.size() < 2) return 0;
    const auto [Lo, Hi] = std::minmax_element(Values.begin(), Values.end());
    const double M = Median();
    // Samples of 9, 10 and 12 give (12 - 9) / 2 / 10 * 100 = 15 percent. A median of 0 would
    // divide by zero.
    return M > 0 ? (*Hi - *Lo) / 2 / M * 100 : 0;
  }
};

// Turns seconds into milliseconds for a table cell: a median of 0.0123 with a spread of 5 percent
// reads "12.30 ±5%". A dash means that no round succeeded.
std::string Cell(const Samples& S) {
  if (S.Values.empty()) return "-";
  char ABuffer[64];
  std::snprintf(ABuffer, sizeof ABuffer, "%.2f ±%.0f%%", S.Median() * 1e3, S.SpreadPercent());
  return ABuffer;
}

std::string Ratio(const Samples& A, const Samples& B) {
  if (A.Values.empty() || B.Values.empty() || B.Median() <= 0) return "-";
  char ABuffer[32];
  std::snprintf(ABuffer, sizeof ABuffer, "%.2fx", A.Median() / B.Median());
  return ABuffer;
}

std::filesystem::path ProgramFolder() {
  char ABuffer[4096];
  // readlink does not terminate the text, so one byte of the buffer is held back for the zero
  // written below.
  const ssize_t N = readlink("/proc/self/exe", ABuffer, sizeof ABuffer - 1);
  if (N <= 0) return {};
  ABuffer[N] = 0;
  return std::filesystem::path(ABuffer).parent_path();
}

// The instructions callgrind counts for one run of Argv, or -1.
double Instructions(const std::string& AValgrind, const std::vector<std::string>& Argv) {
  // The profile itself is discarded; only the total that callgrind prints at its end is wanted.
  std::vector<std::string> AArgv{AValgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"};
  AArgv.insert(AArgv.end(), Argv.begin(), Argv.end());
  const auto AResult = vindral::testing::RunProcess(AArgv);
  if (AResult.ExitCode != 0) return -1;
  // Valgrind writes its report to the error output, and the total follows this label.
  const size_t APos = AResult.Errors.find("Collected : ");
  if (APos == std::string::npos) return -1;
  // 12 is the length of the label searched for above, so the two must change together.
  return std::atof(AResult.Errors.c_str() + APos + 12);
}

// Prepares files and compiled programs once, collects samples round by round, and prints only when
// all rounds are done. The callgrind and memory runs follow the rounds, so they do not disturb the
// timings.
void Interleaved(int Rounds, bool Callgrind) {
  const std::string Vsrun = (ProgramFolder() / "vsrun").string();
  const std::string Lua = vindral::testing::ToolPath("lua5.4");
  const std::string Python = "/usr/bin/python3";
  if (!std::filesystem::exists(Vsrun)) std::printf("(vsrun not found beside the benchmark: no whole-process runs)\n");
  // Must be a writable array, because mkdtemp replaces the X's in place with the name it chose.
  char ATemplate[] = "/tmp/vindral-bench-XXXXXX";
  const char* AFolderName = mkdtemp(ATemplate);
  if (!AFolderName) return;
  const std::filesystem::path AFolder(AFolderName);
  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // before a child process opens it. Returns the full path for the command line.
  const auto Write = [&](const std::string& AName, const std::string& AText) {
    std::ofstream(AFolder / AName) << AText;
    return (AFolder / AName).string();
  };
  // An empty script leaves only vsrun's start-up to measure.
  const std::string AEmpty = Write("empty.vs", "");

  struct Row {
    const Program* P;
    // Held by pointer so that the addresses survive when a Row is moved into the vector: Classes
    // was given the address of this component. Members are destroyed in reverse order, thus Prog
    // first, then Classes, then Script.
    std::unique_ptr<TvsScriptComponent> Script;
    std::unique_ptr<TvsClassesLib> Classes;
    // Null when the program gave messages on compiling; the engine's in-process column then shows
    // a dash.
    std::unique_ptr<TProgram> Prog;
    // LuaFile stays empty for a program without a Lua twin, and the later steps test for that.
    std::string VsFile, PyFile, LuaFile;
    // In are the times taken inside the interpreter, Whole the processor times of entire
    // processes, and Wall the wall times of those same processes.
    Samples Engine, PyIn, LuaIn, VsWhole, PyWhole, LuaWhole, VsWall, PyWall, LuaWall;
    double VsInstr = -1, PyInstr = -1, LuaInstr = -1;
  };
  std::vector<Row> ARows;
  for (const Program& P : kPrograms) {
    Row R;
    R.P = &P;
    R.Script = std::make_unique<TvsScriptComponent>();
    R.Classes = std::make_unique<TvsClassesLib>();
    R.Classes->SetScript(R.Script.get());
    if (P.Optimize) R.Script->Config().CompilerOptions = coOptimize;
    // Done before the rounds, so compilation is missing from the in-process figures, whereas vsrun
    // receives the source text on each run.
    R.Prog = CompileProgram(*R.Script, P.Script);
    if (R.Prog->Msgs->GetMsgCount() > 0) R.Prog.reset();
    R.VsFile = Write(std::string(P.Name) + ".vs", P.Script);
    // The twins only define run(), so the call is added here. It runs once with no warm-up, unlike
    // in TimeExternal.
    R.PyFile = Write(std::string(P.Name) + ".py", std::string(P.Python) + "run()\n");
    if (P.Lua) R.LuaFile = Write(std::string(P.Name) + ".lua", std::string(P.Lua) + "run()\n");
    // A Row owns unique pointers and cannot be copied.
    ARows.push_back(std::move(R));
  }
  Samples AStartup;
  const bool Whole = std::filesystem::exists(Vsrun);
  for (int ARound = 0; ARound < Rounds; ++ARound) {
    if (Whole) {
      // Sampled once per round, so that the start-up figure sees the same changes of load as the
      // programs.
      const ProcessRun E = RunMeasured({Vsrun, AEmpty});
      if (E.Seconds >= 0) AStartup.Values.push_back(E.Seconds);
    }
    for (Row& R : ARows) {
      if (R.Prog) {
        // As the other interpreters time themselves: one run to warm up,
        // then the mean of three.
        R.Prog->Execute();
        const double T0 = ThreadSeconds();
        for (int I = 0; I < 3; ++I) R.Prog->Execute();
        const double T1 = ThreadSeconds();
        // Checked after the clock is read, so the check costs no measured time. A round that left
        // messages gives no sample.
        if (R.Prog->Msgs->GetMsgCount() == 0) R.Engine.Values.push_back((T1 - T0) / 3);
      }
      // A failed run is dropped rather than stored as -1, which would pull the median down.
      if (const double S = TimeExternal(Python, R.P->Python, true); S >= 0) R.PyIn.Values.push_back(S);
      if (R.P->Lua && !Lua.empty())
        if (const double S = TimeExternal(Lua, R.P->Lua, false); S >= 0) R.LuaIn.Values.push_back(S);
      if (Whole) {
        std::vector<std::string> AArgv{Vsrun};
        // Keeps vsrun's compilation in line with the in-process one, so both tables describe the
        // same settings.
        if (R.P->Optimize) AArgv.push_back("--optimize");
        AArgv.push_back(R.VsFile);
        // Processor and wall time enter together, so the two lists have equal length and matching
        // rounds.
        if (const ProcessRun E = RunMeasured(AArgv); E.Seconds >= 0) {
          R.VsWhole.Values.push_back(E.Seconds);
          R.VsWall.Values.push_back(E.Wall);
        }
      }
      if (const ProcessRun E = RunMeasured({Python, R.PyFile}); E.Seconds >= 0) {
        R.PyWhole.Values.push_back(E.Seconds);
        R.PyWall.Values.push_back(E.Wall);
      }
      if (!R.LuaFile.empty() && !Lua.empty())
        if (const ProcessRun E = RunMeasured({Lua, R.LuaFile}); E.Seconds >= 0) {
          R.LuaWhole.Values.push_back(E.Seconds);
          R.LuaWall.Values.push_back(E.Wall);
        }
    }
  }
  std::printf("\n%d interleaved rounds: processor ms per run, median ±half the range in %% of it\n", Rounds);
  std::printf("\nin-process\n%-16s %16s %16s %16s %9s %9s\n", "program", "engine", "python3", "lua5.4", "vs python",
              "vs lua");
  for (const Row& R : ARows)
    std::printf("%-16s %16s %16s %16s %9s %9s\n", R.P->Name, Cell(R.Engine).c_str(), Cell(R.PyIn).c_str(),
                Cell(R.LuaIn).c_str(), Ratio(R.Engine, R.PyIn).c_str(), Ratio(R.Engine, R.LuaIn).c_str());
  std::printf("\nwhole-process (start-up included)\n%-16s %16s %16s %16s %9s %9s\n", "program", "vsrun", "python3",
              "lua5.4", "vs python", "vs lua");
  for (const Row& R : ARows)
    std::printf("%-16s %16s %16s %16s %9s %9s\n", R.P->Name, Cell(R.VsWhole).c_str(), Cell(R.PyWhole).c_str(),
                Cell(R.LuaWhole).c_str(), Ratio(R.VsWhole, R.PyWhole).c_str(), Ratio(R.VsWhole, R.LuaWhole).c_str());
  std::printf("\nwhole-process wall time\n%-16s %16s %16s %16s %9s %9s\n", "program", "vsrun", "python3", "lua5.4",
              "vs python", "vs lua");
  for (const Row& R : ARows)
    std::printf("%-16s %16s %16s %16s %9s %9s\n", R.P->Name, Cell(R.VsWall).c_str(), Cell(R.PyWall).c_str(),
                Cell(R.LuaWall).c_str(), Ratio(R.VsWall, R.PyWall).c_str(), Ratio(R.VsWall, R.LuaWall).c_str());
  if (Callgrind) {
    // Instructions do not change with the machine's load: one run each.
    const std::string AValgrind = vindral::testing::ToolPath("valgrind");
    if (AValgrind.empty()) {
      std::printf("\n(valgrind not installed: no instruction counts)\n");
    } else {
      for (Row& R : ARows) {
        // Without vsrun there is nothing to set the others against, so the slow valgrind runs are
        // spared; all counts stay -1 and print as dashes.
        if (!Whole) break;
        std::vector<std::string> AArgv{Vsrun};
        if (R.P->Optimize) AArgv.push_back("--optimize");
        AArgv.push_back(R.VsFile);
        R.VsInstr = Instructions(AValgrind, AArgv);
        R.PyInstr = Instructions(AValgrind, {Python, R.PyFile});
        if (!R.LuaFile.empty() && !Lua.empty()) R.LuaInstr = Instructions(AValgrind, {Lua, R.LuaFile});
      }
      std::printf("\nwhole-process instructions (callgrind), millions\n%-16s %12s %12s %12s %9s %9s\n", "program",
                  "vsrun", "python3", "lua5.4", "vs python", "vs lua");
      // Cuts to whole millions: 2500000 becomes "2", and a count below a million becomes "0". The
      // dash stands for the -1 of a run that failed or did not take place.
      const auto M = [](double V) { return V > 0 ? std::to_string(int64_t(V / 1e6)) : std::string("-"); };
      // The counterpart of Ratio for single counts, where -1 rather than an empty list means
      // missing.
      const auto Q = [](double A, double B) {
        if (A <= 0 || B <= 0) return std::string("-");
        char ABuffer[32];
        std::snprintf(ABuffer, sizeof ABuffer, "%.2fx", A / B);
        return std::string(ABuffer);
      };
      for (const Row& R : ARows)
        std::printf("%-16s %12s %12s %12s %9s %9s\n", R.P->Name, M(R.VsInstr).c_str(), M(R.PyInstr).c_str(),
                    M(R.LuaInstr).c_str(), Q(R.VsInstr, R.PyInstr).c_str(), Q(R.VsInstr, R.LuaInstr).c_str());
    }
  }
  // Empty when vsrun is absent or failed in each round, so the memory runs below start only after
  // it has worked at least once.
  if (!AStartup.Values.empty()) {
    std::printf("\nvsrun, empty script: %.2f ms processor time ±%.0f%%", AStartup.Median() * 1e3,
                AStartup.SpreadPercent());
    if (const double AMB = PeakMemoryMB({Vsrun, AEmpty}); AMB > 0) std::printf(", peak memory %.1f MB", AMB);
    if (!Lua.empty()) {
      const std::string ALuaEmpty = Write("empty.lua", "");
      if (const double AMB = PeakMemoryMB({Lua, ALuaEmpty}); AMB > 0) std::printf(" (lua5.4: %.1f MB)", AMB);
    }
    std::printf("\n");
  }
  std::printf("(ratio = engine time / other time; below 1 is faster)\n");
  // The folder goes last because the callgrind and memory runs still read files from it. With the
  // error code, a failed removal does not throw.
  std::error_code AError;
  std::filesystem::remove_all(AFolder, AError);
}

}  // namespace

// Takes its own switches out of argv, registers the programs, lets the library run them, and
// prints first the table from gSeconds and then the interleaved summary.
int main(int argc, char** argv) {
  int Rounds = 5;
  bool Callgrind = false;
  for (int I = 1; I < argc; ++I) {
    const bool ARounds = std::strncmp(argv[I], "--rounds=", 9) == 0;
    const bool ACallgrind = std::strcmp(argv[I], "--callgrind") == 0;
    if (!ARounds && !ACallgrind) continue;
    // The number starts after the 9 characters of "--rounds=". Zero, a negative number or text
    // that is no number, which atoi reads as 0, turns the interleaved summary off.
    if (ARounds) Rounds = std::atoi(argv[I] + 9);
    if (ACallgrind) Callgrind = true;
    for (int J = I; J + 1 < argc; ++J) argv[J] = argv[J + 1];
    --argc;
    --I;
  }
  for (const Program& P : kPrograms) {
    // The benchmark keeps the address of the table's row, which stays valid because kPrograms
    // lives as long as the process.
    benchmark::RegisterBenchmark((std::string(P.Name) + "/engine").c_str(), RunEngine, &P)
        ->Unit(benchmark::kMillisecond);
    // One iteration is enough, since TimeExternal already averages three runs; otherwise the
    // library would start interpreters until its minimum time was reached.
    benchmark::RegisterBenchmark((std::string(P.Name) + "/python3").c_str(), RunExternal, &P, true)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    if (P.Lua)
      benchmark::RegisterBenchmark((std::string(P.Name) + "/lua5.4").c_str(), RunExternal, &P, false)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::printf("\nprocessor time per run\n%-16s %12s %12s %12s %10s %10s\n", "program", "engine ms", "python3 ms",
              "lua5.4 ms", "vs python", "vs lua");
  for (const Program& P : kPrograms) {
    const std::string AName = P.Name;
    // UseManualTime and Iterations(1) add these suffixes to the run names. If the registration
    // above changes, the keys must follow, or the lookups silently give 0.
    const double E = gSeconds[AName + "/engine"], Py = gSeconds[AName + "/python3/iterations:1/manual_time"],
                 Lua = gSeconds[AName + "/lua5.4/iterations:1/manual_time"];
    // A missing figure is 0, so the ratio is printed as 0.00x instead of dividing by zero. That is
    // the case for Lua in programs without a twin.
    std::printf("%-16s %12.2f %12.2f %12.2f %9.2fx %9.2fx\n", P.Name, E * 1e3, Py * 1e3, Lua * 1e3,
                Py > 0 ? E / Py : 0.0, Lua > 0 ? E / Lua : 0.0);
  }
  std::printf("(ratio = engine time / other time; below 1 is faster)\n");
  if (Rounds > 0) Interleaved(Rounds, Callgrind);
  return 0;
}
