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

// Starts Program with Args and returns the milliseconds until it reports
// What on its pipe; -1 when it never does.
double TimeUntil(const std::string& Program, const std::vector<std::string>& Args, const std::string& What) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) {
    const std::string V = *E;
    if (V.rfind("VINDRAL_FIRST_PAINT_FD=", 0) != 0 && V.rfind("VINDRAL_REGISTRY=", 0) != 0) Env.push_back(V);
  }
  Env.push_back("VINDRAL_FIRST_PAINT_FD=3");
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
        break;
      }
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  close(Pipe[0]);
  return Ms;
}

void Measure(benchmark::State& State, const std::string& Program, const std::vector<std::string>& Args,
             const std::string& What) {
  for (auto _ : State) {
    const double Ms = TimeUntil(Program, Args, What);
    if (Ms < 0) {
      State.SkipWithError("the program reported no paint");
      return;
    }
    State.SetIterationTime(Ms / 1000);
  }
}

void BM_StartupToFirstShownWindow(benchmark::State& State) {
  Measure(State, VINDRAL_PROGRAM, {}, "window");
}

// The bare cost of a Qt program's first window on this machine, beside it.
void BM_StartupToFirstShownWindow_PlainQt(benchmark::State& State) {
  Measure(State, REFERENCE_PROGRAM, {}, "window");
}

void BM_JpegToFirstPaint_Vindral(benchmark::State& State) {
  Measure(State, VINDRAL_PROGRAM, {Folder().Photo.string()}, "image");
}

void BM_JpegToFirstPaint_QImageReader(benchmark::State& State) {
  Measure(State, REFERENCE_PROGRAM, {Folder().Photo.string()}, "image");
}

BENCHMARK(BM_StartupToFirstShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_StartupToFirstShownWindow_PlainQt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(BM_JpegToFirstPaint_Vindral)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_JpegToFirstPaint_QImageReader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Folder();
  vindral::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const double Start = vindral::TRatioReporter::Find(Reporter.RealMilliseconds, "BM_StartupToFirstShownWindow/");
  const double Plain = vindral::TRatioReporter::Find(Reporter.RealMilliseconds, "BM_StartupToFirstShownWindow_PlainQt");
  const double Ours = vindral::TRatioReporter::Find(Reporter.RealMilliseconds, "BM_JpegToFirstPaint_Vindral");
  const double Theirs = vindral::TRatioReporter::Find(Reporter.RealMilliseconds, "BM_JpegToFirstPaint_QImageReader");
  std::printf("\nstart-up to the first shown main window: %.1f ms (goal: under 300 ms); a plain Qt window: %.1f ms\n",
              Start, Plain);
  if (Ours > 0 && Theirs > 0)
    std::printf(
        "24-megapixel JPEG to its first painted frame: vindral %.1f ms, QImageReader + QPainter %.1f ms, "
        "ratio %.2f (goal: at most 1.3)\n",
        Ours, Theirs, Ours / Theirs);
  benchmark::Shutdown();
  return 0;
}
