// A folder of 200 24-megapixel JPEGs and 800 small PNGs, all made with
// ImageMagick (four distinct photos and four distinct small pictures, copied
// under new names):
// - FirstVisit: the picture list with no cache file, every thumbnail made
//   from its picture, on N worker threads;
// - Mogrify: ImageMagick's "mogrify -define jpeg:size=160x160 -thumbnail
//   80x80" over copies of the same files, split over N processes of one
//   thread each (MAGICK_THREAD_LIMIT=1) at the nice value of our workers,
//   the copying not timed;
// - SecondVisit: the list again with the cache file the first visit wrote;
// - WindowFirstVisit: the browser window (offscreen) on the folder without
//   its cache, reporting the longest wait of its event loop, the longest
//   event and the most processor time one event took.
// Goals: SecondVisit < 1 s; FirstVisit/N <= Mogrify/N; event waits <= 100 ms.
// Beside the wall-clock times each side's processor time is reported (our
// process's, the peer's processes'), which other programs on a busy machine
// disturb far less.
// The folder is kept in VINDRAL_BENCH_DIR (default build/bench-data/browse).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../imaging/RatioReporter.h"
#include "app/browse/BrowseCache.h"
#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/browse/PictureList.h"

extern char** environ;

using namespace vindral;
namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 200, kSmall = 800;
// The nice value the picture list's thumbnail workers run at.
constexpr int kWorkerNice = 3;

double CpuMs(const rusage& U) {
  return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e3 + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e3;
}

double ProcessCpuMs() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return CpuMs(U);
}

double ThreadCpuMs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// Processor time of the work itself (all threads, or all processes of the
// peer): what a machine busy with other programs disturbs least.
std::map<std::string, double> GWorkCpuMs;

// Cpu: the processor time the process used, when asked for.
int Run(const std::vector<std::string>& Args, const std::vector<std::string>& Env = {}, double* Cpu = nullptr) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<std::string> EnvText;
  for (char** E = environ; *E; ++E) EnvText.push_back(*E);
  EnvText.insert(EnvText.end(), Env.begin(), Env.end());
  std::vector<char*> EnvP;
  for (std::string& E : EnvText) EnvP.push_back(E.data());
  EnvP.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), EnvP.data()) != 0) return -1;
  int Status = 0;
  rusage Usage{};
  wait4(Pid, &Status, 0, &Usage);
  if (Cpu) *Cpu = CpuMs(Usage);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

fs::path Folder() {
  const char* Env = std::getenv("VINDRAL_BENCH_DIR");
  return (Env ? fs::path(Env) : fs::path(VINDRAL_BINARY_DIR) / "bench-data") / "browse" / "pictures";
}

std::vector<std::string> PictureNames() {
  std::vector<std::string> N;
  for (int I = 0; I < kPhotos; ++I) N.push_back("photo" + std::to_string(1000 + I) + ".jpg");
  for (int I = 0; I < kSmall; ++I) N.push_back("small" + std::to_string(1000 + I) + ".png");
  return N;
}

// Made once and kept: four photos and four small pictures by ImageMagick,
// copied under the other names.
bool MakeFolder() {
  const fs::path Dir = Folder();
  if (fs::exists(Dir / "complete")) return true;
  fs::create_directories(Dir);
  const char* Colours[] = {"red-blue", "green-yellow", "gray20-white", "orange-navy"};
  for (int K = 0; K < 4; ++K) {
    const std::string Name = (Dir / ("photo" + std::to_string(1000 + K) + ".jpg")).string();
    if (Run({"/usr/bin/convert", "-size", "6000x4000", std::string("gradient:") + Colours[K], "-attenuate", "0.3",
             "+noise", "Gaussian", "-quality", "90", Name}) != 0)
      return false;
    const std::string Small = (Dir / ("small" + std::to_string(1000 + K) + ".png")).string();
    if (Run({"/usr/bin/convert", "-size", "320x240", std::string("plasma:") + Colours[K], Small}) != 0) return false;
  }
  for (int I = 4; I < kPhotos; ++I)
    fs::copy_file(Dir / ("photo" + std::to_string(1000 + I % 4) + ".jpg"),
                  Dir / ("photo" + std::to_string(1000 + I) + ".jpg"), fs::copy_options::overwrite_existing);
  for (int I = 4; I < kSmall; ++I)
    fs::copy_file(Dir / ("small" + std::to_string(1000 + I % 4) + ".png"),
                  Dir / ("small" + std::to_string(1000 + I) + ".png"), fs::copy_options::overwrite_existing);
  std::FILE* F = std::fopen((Dir / "complete").c_str(), "w");
  if (F) std::fclose(F);
  return true;
}

void FirstVisit(benchmark::State& State) {
  if (!MakeFolder()) return State.SkipWithError("ImageMagick could not make the pictures");
  const int Threads = static_cast<int>(State.range(0));
  double Cpu = 0;
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove(Folder() / kBrowseCacheName);
    State.ResumeTiming();
    const double Before = ProcessCpuMs();
    TPictureList L;
    L.LoadFolder(Folder().string(), {.Threads = Threads});
    benchmark::DoNotOptimize(L.Count());
    Cpu += ProcessCpuMs() - Before;
    State.PauseTiming();
    if (L.Count() != kPhotos + kSmall || L.Item(0)->Width != 6000) State.SkipWithError("wrong list");
    L.SaveCache(Folder().string());
    State.ResumeTiming();
  }
  State.counters["WorkCpuMs"] = GWorkCpuMs["FirstVisit/" + std::to_string(Threads)] = Cpu / State.iterations();
}

void Mogrify(benchmark::State& State) {
  if (!MakeFolder()) return State.SkipWithError("ImageMagick could not make the pictures");
  const int Processes = static_cast<int>(State.range(0));
  const fs::path Copies = Folder().parent_path() / "mogrify";
  const std::vector<std::string> Names = PictureNames();
  double Cpu = 0;
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(Copies);
    fs::create_directories(Copies);
    for (const std::string& N : Names) fs::copy_file(Folder() / N, Copies / N);
    std::vector<std::vector<std::string>> Parts(Processes);
    // At the priority our thumbnail workers take, so that on a busy machine
    // both get the same share of it.
    for (auto& P : Parts)
      P = {"/usr/bin/nice", "-n",   std::to_string(kWorkerNice), "/usr/bin/mogrify", "-define", "jpeg:size=160x160",
           "-thumbnail",    "80x80"};
    for (size_t I = 0; I < Names.size(); ++I) Parts[I % Processes].push_back((Copies / Names[I]).string());
    State.ResumeTiming();
    std::vector<std::thread> Workers;
    std::vector<int> Codes(Processes, -1);
    std::vector<double> Used(Processes, 0);
    for (int P = 0; P < Processes; ++P)
      Workers.emplace_back([&, P] {
        Codes[P] = Run(Parts[P], {"MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1"}, &Used[P]);
      });
    for (std::thread& T : Workers) T.join();
    for (int C : Codes)
      if (C != 0) State.SkipWithError("mogrify failed");
    for (double U : Used) Cpu += U;
  }
  fs::remove_all(Copies);
  State.counters["WorkCpuMs"] = GWorkCpuMs["Mogrify/" + std::to_string(Processes)] = Cpu / State.iterations();
}

void SecondVisit(benchmark::State& State) {
  if (!MakeFolder()) return State.SkipWithError("ImageMagick could not make the pictures");
  {
    TPictureList L;
    L.LoadFolder(Folder().string());
    L.SaveCache(Folder().string());
  }
  for (auto _ : State) {
    TPictureList L;
    L.LoadFolder(Folder().string());
    bool All = L.Count() == kPhotos + kSmall;
    for (int I = 0; All && I < L.Count(); ++I) All = L.Done(I);
    if (!All) State.SkipWithError("not every thumbnail came from the cache");
  }
}

// The longest handling of one event in the window's thread while a visit
// runs: the part of a wait that is the program's own, apart from what a busy
// machine adds by running other processes.
double GMaxEventMs = 0, GMaxEventCpuMs = 0;
std::string GMaxEventWhat;
bool GTimingEvents = false;

struct TTimedApplication : QApplication {
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override {
    if (!GTimingEvents) return QApplication::notify(Receiver, Event);
    QElapsedTimer T;
    T.start();
    const double Cpu = ThreadCpuMs();
    const int Type = Event->type();
    const std::string Class = Receiver->metaObject()->className();
    const bool Result = QApplication::notify(Receiver, Event);
    const double Ms = static_cast<double>(T.nsecsElapsed()) / 1e6;
    if (Ms > GMaxEventMs) {
      GMaxEventMs = Ms;
      GMaxEventWhat = Class + " event " + std::to_string(Type);
    }
    GMaxEventCpuMs = std::max(GMaxEventCpuMs, ThreadCpuMs() - Cpu);
    return Result;
  }
};

// The browser window on the folder without its cache: a timer every 10 ms
// measures how late the event loop comes round.
void WindowFirstVisit(benchmark::State& State) {
  if (!MakeFolder()) return State.SkipWithError("ImageMagick could not make the pictures");
  double MaxWait = 0;
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove(Folder() / kBrowseCacheName);
    QMdiArea Area;
    Area.resize(1000, 700);
    Area.show();
    TBrowserHost Host;
    Host.MdiArea = [&Area] { return &Area; };
    std::function<void(const std::string&)> Open;
    std::function<bool()> IsOpen;
    RegisterBrowseServices(Host, Open, IsOpen);
    State.ResumeTiming();
    QElapsedTimer Clock;
    Clock.start();
    qint64 Last = 0;
    QTimer Tick;
    Tick.setInterval(10);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
      const qint64 Now = Clock.elapsed();
      MaxWait = std::max(MaxWait, static_cast<double>(Now - Last));
      Last = Now;
    });
    Tick.start();
    GTimingEvents = true;
    Open(Folder().string());
    TVindral_Browser* B = FindBrowser();
    while (B && B->Loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    State.PauseTiming();
    GTimingEvents = false;
    Tick.stop();
    if (B) B->close();
    QCoreApplication::processEvents();
    State.ResumeTiming();
  }
  State.counters["MaxEventWaitMs"] = MaxWait;
  State.counters["MaxEventMs"] = GMaxEventMs;
  State.counters["MaxEventCpuMs"] = GMaxEventCpuMs;
}

}  // namespace

BENCHMARK(FirstVisit)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Mogrify)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SecondVisit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WindowFirstVisit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TTimedApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  for (int N : {1, 4}) {
    const std::string Suffix = "/" + std::to_string(N);
    const double Ours = TRatioReporter::Find(Reporter.RealMilliseconds, "FirstVisit" + Suffix);
    const double Peer = TRatioReporter::Find(Reporter.RealMilliseconds, "Mogrify" + Suffix);
    if (Ours > 0 && Peer > 0)
      std::printf("first visit at %d thread(s): %.0f ms, mogrify %.0f ms, ratio %.2f (goal <= 1.00)\n", N, Ours, Peer,
                  Ours / Peer);
    const double OursCpu = GWorkCpuMs["FirstVisit" + Suffix], PeerCpu = GWorkCpuMs["Mogrify" + Suffix];
    if (OursCpu > 0 && PeerCpu > 0)
      std::printf("  processor time: %.0f ms, mogrify %.0f ms, ratio %.2f\n", OursCpu, PeerCpu, OursCpu / PeerCpu);
  }
  const double Second = TRatioReporter::Find(Reporter.RealMilliseconds, "SecondVisit");
  if (Second > 0) std::printf("second visit: %.0f ms (goal < 1000 ms)\n", Second);
  if (!GMaxEventWhat.empty())
    std::printf("longest event: %.1f ms, %s; most processor time in one event: %.1f ms\n", GMaxEventMs,
                GMaxEventWhat.c_str(), GMaxEventCpuMs);
  benchmark::Shutdown();
  return 0;
}
