// Start-up of the main program to its first shown main window, and a
// 24-megapixel JPEG named on the command line to its first painted frame,
// against a program that reads it with QImageReader and paints it with
// QPainter. Both programs report their first paints on a pipe
// (VINDRAL_FIRST_PAINT_FD); each measurement is one fresh process. The
// programs draw offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/imaging/RatioReporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TFolder {
  fs::path Dir;
  fs::path Photo;
  TFolder() {
    char Template[] = "/tmp/vindral-bench-XXXXXX";
    Dir = mkdtemp(Template);
    Photo = Dir / "photo.jpg";
    const std::string Make =
        "convert -size 6000x4000 -seed 7 plasma:fractal -units PixelsPerInch -density 300 "
        "-quality 90 '" +
        Photo.string() + "'";
    if (std::system(Make.c_str()) != 0) std::fprintf(stderr, "bench: ImageMagick could not make the photo\n");
  }
  ~TFolder() {
    std::error_code E;
    fs::remove_all(Dir, E);
  }
};

TFolder& Folder() {
  static TFolder F;
  return F;
}

// The resident and peak resident megabytes of a running process.
struct TMemory {
  double Rss = -1, Peak = -1;
};

TMemory MemoryOf(pid_t Pid) {
  TMemory M;
  std::FILE* F = std::fopen(("/proc/" + std::to_string(Pid) + "/status").c_str(), "r");
  if (!F) return M;
  char Line[256];
  while (std::fgets(Line, sizeof Line, F)) {
    long Kb = 0;
    if (std::sscanf(Line, "VmRSS: %ld", &Kb) == 1) M.Rss = Kb / 1024.0;
    if (std::sscanf(Line, "VmHWM: %ld", &Kb) == 1) M.Peak = Kb / 1024.0;
  }
  std::fclose(F);
  return M;
}

// Starts Program with Args and returns the milliseconds until it reports
// What on its pipe; -1 when it never does. Memory, when given, is what the
// process holds at that moment.
double TimeUntil(const std::string& Program, const std::vector<std::string>& Args, const std::string& What,
                 TMemory* Memory = nullptr, bool RotateUndo = false) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) {
    const std::string V = *E;
    if (V.rfind("VINDRAL_FIRST_PAINT_FD=", 0) != 0 && V.rfind("VINDRAL_REGISTRY=", 0) != 0) Env.push_back(V);
  }
  Env.push_back("VINDRAL_FIRST_PAINT_FD=3");
  if (RotateUndo) Env.push_back("VINDRAL_ROTATE_UNDO_REPORT=1");
  Env.push_back("VINDRAL_REGISTRY=" + (Folder().Dir / "registry.reg").string());
  if (!std::getenv("QT_QPA_PLATFORM")) Env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> EnvP, ArgP;
  for (std::string& S : Env) EnvP.push_back(S.data());
  EnvP.push_back(nullptr);
  std::vector<std::string> All{Program};
  All.insert(All.end(), Args.begin(), Args.end());
  for (std::string& S : All) ArgP.push_back(S.data());
  ArgP.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 3);
  const auto Start = std::chrono::steady_clock::now();
  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, ArgP.data(), EnvP.data());
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  double Ms = -1;
  if (Spawned == 0) {
    std::string Seen;
    char Buffer[256];
    for (;;) {
      const ssize_t N = read(Pipe[0], Buffer, sizeof Buffer);
      if (N <= 0) break;
      Seen.append(Buffer, static_cast<size_t>(N));
      if (Seen.find(What + "\n") != std::string::npos) {
        Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        if (Memory) *Memory = MemoryOf(Pid);
        break;
      }
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  close(Pipe[0]);
  return Ms;
}

// One measurement of each program in turn per round, so a change of the
// machine's load falls on both alike; each benchmark then reports the
// median of its rounds.
constexpr int kRounds = 7;

struct TCase {
  const char* Name;
  std::string Program;
  bool Photo;
  const char* What;
  // After the first paint of the photo: a quarter turn and its undo, the
  // figure taken at the paint that shows the picture upright again.
  bool RotateUndo = false;
  std::vector<double> Ms;
  std::vector<double> Rss, Peak;
};

std::vector<TCase>& Cases() {
  static std::vector<TCase> C = [] {
    std::vector<TCase> L{
        {"BM_StartupToFirstShownWindow", VINDRAL_PROGRAM, false, "window", false, {}, {}, {}},
        {"BM_StartupToFirstShownWindow_PlainQt", REFERENCE_PROGRAM, false, "window", false, {}, {}, {}},
        {"BM_JpegToFirstPaint_Vindral", VINDRAL_PROGRAM, true, "image", false, {}, {}, {}},
        {"BM_JpegToFirstPaint_QImageReader", REFERENCE_PROGRAM, true, "image", false, {}, {}, {}},
        {"BM_RotateUndo_Vindral", VINDRAL_PROGRAM, true, "rotated", true, {}, {}, {}},
        {"BM_RotateUndo_QImageTransformed", REFERENCE_PROGRAM, true, "rotated", true, {}, {}, {}},
    };
    // VINDRAL_BENCH_BASELINE names an earlier build of the program, measured
    // in the same rounds, so a change is seen under the same load.
    if (const char* Baseline = std::getenv("VINDRAL_BENCH_BASELINE"); Baseline && *Baseline)
      L.push_back({"BM_StartupToFirstShownWindow_Baseline", Baseline, false, "window", false, {}, {}, {}});
    return L;
  }();
  return C;
}

double Median(std::vector<double> V) {
  if (V.empty()) return -1;
  std::sort(V.begin(), V.end());
  return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

std::string LoadAverage() {
  std::FILE* F = std::fopen("/proc/loadavg", "r");
  if (!F) return "?";
  char Line[128] = {};
  if (!std::fgets(Line, sizeof Line, F)) Line[0] = 0;
  std::fclose(F);
  std::string S(Line);
  // The one-, five- and fifteen-minute averages.
  size_t End = 0;
  for (int I = 0; I < 3 && End != std::string::npos; ++I) End = S.find(' ', End + 1);
  return S.substr(0, End);
}

void RunRounds(const std::string& Filter) {
  for (int R = 0; R < kRounds; ++R)
    for (TCase& C : Cases()) {
      if (!Filter.empty() && std::string(C.Name).find(Filter) == std::string::npos) continue;
      std::vector<std::string> Args;
      if (C.Photo) Args.push_back(Folder().Photo.string());
      TMemory Memory;
      const double Ms = TimeUntil(C.Program, Args, C.What, &Memory, C.RotateUndo);
      if (Ms >= 0) C.Ms.push_back(Ms);
      if (Ms >= 0 && Memory.Rss >= 0) {
        C.Rss.push_back(Memory.Rss);
        C.Peak.push_back(Memory.Peak);
      }
    }
}

void Report(benchmark::State& State, const TCase& C) {
  for (auto _ : State) {
    if (C.Ms.empty()) {
      State.SkipWithError("the program reported no paint");
      return;
    }
    State.SetIterationTime(Median(C.Ms) / 1000);
  }
  State.counters["rounds"] = static_cast<double>(C.Ms.size());
  State.counters["min_ms"] = *std::min_element(C.Ms.begin(), C.Ms.end());
  State.counters["max_ms"] = *std::max_element(C.Ms.begin(), C.Ms.end());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // "--rounds_only=NAME" measures only the cases whose name holds NAME.
  std::string Filter;
  for (int I = 1; I < argc; ++I)
    if (std::string(argv[I]).rfind("--rounds_only=", 0) == 0) Filter = std::string(argv[I]).substr(14);
  Folder();
  const std::string LoadBefore = LoadAverage();
  RunRounds(Filter);
  const std::string LoadAfter = LoadAverage();
  for (const TCase& C : Cases())
    benchmark::RegisterBenchmark(C.Name, [&C](benchmark::State& S) { Report(S, C); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  vindral::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const double Start = Median(Cases()[0].Ms);
  const double Plain = Median(Cases()[1].Ms);
  const double Ours = Median(Cases()[2].Ms);
  const double Theirs = Median(Cases()[3].Ms);
  std::printf("\nmedian of %d interleaved rounds; load average %s before, %s after\n", kRounds, LoadBefore.c_str(),
              LoadAfter.c_str());
  if (Start > 0 && Plain > 0)
    std::printf(
        "start-up to the first shown main window: %.1f ms (goal: under 300 ms); a plain Qt window: %.1f ms; "
        "ratio %.2f (goal: at most 1.5)\n",
        Start, Plain, Start / Plain);
  if (Ours > 0 && Theirs > 0)
    std::printf(
        "24-megapixel JPEG to its first painted frame: vindral %.1f ms, QImageReader + QPainter %.1f ms, "
        "ratio %.2f (goal: at most 1.0)\n",
        Ours, Theirs, Ours / Theirs);
  // The baseline, when named, is the case after the six fixed ones.
  if (Cases().size() > 6 && Start > 0 && Plain > 0 && Median(Cases()[6].Ms) > 0)
    std::printf("the baseline program (%s): %.1f ms to its first shown main window, ratio %.2f\n",
                Cases()[6].Program.c_str(), Median(Cases()[6].Ms), Median(Cases()[6].Ms) / Plain);
  const double OursRss = Median(Cases()[2].Rss), TheirsRss = Median(Cases()[3].Rss);
  if (OursRss > 0 && TheirsRss > 0)
    std::printf(
        "memory at the first painted frame of the photo (VmRSS, peak VmHWM): vindral %.1f MB (%.1f MB), "
        "QImageReader + QPainter %.1f MB (%.1f MB), ratio %.2f (goal: at most 1.3)\n",
        OursRss, Median(Cases()[2].Peak), TheirsRss, Median(Cases()[3].Peak), OursRss / TheirsRss);
  const double TurnedRss = Median(Cases()[4].Rss), TheirTurnedRss = Median(Cases()[5].Rss);
  if (TurnedRss > 0 && TheirTurnedRss > 0)
    std::printf(
        "memory after a quarter turn and its undo (VmRSS, peak VmHWM): vindral %.1f MB (%.1f MB), "
        "QImage::transformed there and back %.1f MB (%.1f MB), ratio %.2f (goal: at most 1.3)\n",
        TurnedRss, Median(Cases()[4].Peak), TheirTurnedRss, Median(Cases()[5].Peak), TurnedRss / TheirTurnedRss);
  benchmark::Shutdown();
  return 0;
}
