// Resizing the 24-megapixel photo to 25 % and 200 % with every filter, one
// thread and every core. Each case runs its contestants in turn, round after
// round (VINDRAL_BENCH_REPS rounds, at least 5), so a busy machine slows all
// of them alike; the figures are medians with the fastest and slowest round
// beside them:
// - ours, and the kernels as they were before vectorising (the "before"
//   column; VINDRAL_BENCH_BEFORE=0 leaves them out),
// - a memcpy of the source: the memory limit, printed as ours / memcpy,
// - Pillow in one Python process, timing resize alone; it has one thread,
//   so it races only the one-thread rows,
// - ImageMagick with MAGICK_THREAD_LIMIT equal to our thread count, reading
//   its memory-mapped pixel cache; the same command without the resize runs
//   in each round and is subtracted (start-up and reading).
// Peers run the filter with the same kernel; a row without one says so.
// VINDRAL_BENCH_THREADS lists the thread counts (default: 1 and the cores).
//
// The thread-scaling table ("Scaling/..." cases) races libvips, linked into
// this program, with Lanczos3 to 25 % of 1, 24 and 64 megapixels on 1, 2, 4
// and 8 threads (VINDRAL_BENCH_SCALING_THREADS), the two in turn in every
// round and the first of them changing from round to round; it prints the
// load average before and after, as only the ratios of one run count on a
// shared machine, and the ratios by wall time and by the processor time of
// all the side's threads (on a machine whose cores are all busy the wall
// time of several threads is mostly the scheduler's).
// --benchmark_filter=Scaling runs it alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "bench/imaging/PillowBench.h"
#include "bench/imaging/VipsBench.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxResample.h"

using namespace vindral;

// The kernels as they were before vectorising, compiled into this program
// from the resampler's tests (see CMakeLists.txt), for the "before" column.
namespace vindral::reference {
extern int ResampleWorkerCount;
void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress);
}  // namespace vindral::reference

namespace {

constexpr int kWidth = kBenchWidth, kHeight = kBenchHeight;

int Rounds() {
  const char* Text = std::getenv("VINDRAL_BENCH_REPS");
  return std::max(5, Text ? std::atoi(Text) : 5);
}

bool WithBefore() {
  const char* Text = std::getenv("VINDRAL_BENCH_BEFORE");
  return !Text || std::string(Text) != "0";
}

std::vector<int> ThreadCounts() {
  std::vector<int> Counts;
  if (const char* Text = std::getenv("VINDRAL_BENCH_THREADS")) {
    std::stringstream In(Text);
    std::string Item;
    while (std::getline(In, Item, ','))
      if (std::atoi(Item.c_str()) > 0) Counts.push_back(std::atoi(Item.c_str()));
  }
  if (Counts.empty()) {
    Counts.push_back(1);
    if (GetProcessorCoreCount() > 1) Counts.push_back(GetProcessorCoreCount());
  }
  return Counts;
}

struct Filter {
  TResampleFilter Kind;
  const char* Name;
  std::vector<std::string> Magick;  // -filter arguments; empty: no peer
  const char* Pillow;               // PIL.Image.Resampling name; nullptr: no peer
};

const std::vector<Filter>& Filters() {
  static const std::vector<Filter> List = {
      {rfTriangle, "Triangle", {"-filter", "Triangle"}, "BILINEAR"},
      {rfHermite, "Hermite", {"-filter", "Hermite"}, nullptr},
      {rfBell, "Bell", {"-filter", "Quadratic"}, nullptr},
      {rfBSpline, "BSpline", {"-filter", "Spline"}, nullptr},
      {rfLanczos3, "Lanczos3", {"-filter", "Lanczos"}, "LANCZOS"},
      {rfMitchell, "Mitchell", {"-filter", "Mitchell"}, nullptr},
      {rfNearest, "Nearest", {"-filter", "Box"}, "BOX"},
      {rfLinear, "Linear", {"-filter", "Triangle"}, "BILINEAR"},
      {rfFastLinear, "FastLinear", {}, nullptr},
      // Area averaging of linear or cubic (a = -1) samples: the triangle and
      // the Keys cubic with c = 1 are the kernels it comes nearest to.
      {rfBilinear, "Bilinear", {"-filter", "Triangle"}, "BILINEAR"},
      {rfBicubic, "Bicubic", {"-filter", "Cubic", "-define", "filter:b=0", "-define", "filter:c=1"}, nullptr},
      {rfProjectBW, "ProjectBW", {}, nullptr},
      {rfProjectWB, "ProjectWB", {}, nullptr},
  };
  return List;
}

// The medians and spreads of one case, for the table at the end.
struct Figure {
  double Median = -1, Low = -1, High = -1;
};
Figure Summarise(std::vector<double> Times) {
  Figure F;
  Times.erase(std::remove_if(Times.begin(), Times.end(), [](double T) { return T < 0; }), Times.end());
  if (Times.empty()) return F;
  std::sort(Times.begin(), Times.end());
  const size_t N = Times.size();
  F.Median = N % 2 ? Times[N / 2] : (Times[N / 2 - 1] + Times[N / 2]) / 2;
  F.Low = Times.front();
  F.High = Times.back();
  return F;
}

struct Row {
  std::string Name;
  int Threads;
  Figure Ours, Before, Memcpy, Pillow, Magick;
  bool HasPillow, HasMagick;
};
std::vector<Row>& Table() {
  static std::vector<Row> Rows;
  return Rows;
}

std::filesystem::path WorkFolder() {
  return MagickWorkFolder("resize");
}

TPillow& Pillow() {
  static TPillow Peer(WorkFolder() / "photo.ppm");
  return Peer;
}

template <typename F>
double Seconds(F&& Body) {
  const auto Start = std::chrono::steady_clock::now();
  Body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void Resize(benchmark::State& State, const Filter& F, int Percent, int Threads) {
  TPxBitmap& Photo = BenchPhotoInMemory();
  const int W = kWidth * Percent / 100, H = kHeight * Percent / 100;
  TPxBitmap Dest;
  KeepInMemory(Dest);
  Dest.Allocate(W, H, px24RGB);
  std::vector<uint8_t> Copy(static_cast<size_t>(Photo.RowLen()) * kHeight, 1);
  const bool Pil = F.Pillow && Threads == 1 && Pillow().Available();
  const bool Magick = !F.Magick.empty();
  const std::string Cache = Magick ? MagickPixelCache(WorkFolder()) : std::string();
  std::vector<std::string> MagickResize = {kConvert, Cache};
  MagickResize.insert(MagickResize.end(), F.Magick.begin(), F.Magick.end());
  MagickResize.insert(MagickResize.end(), {"-resize", std::to_string(W) + "x" + std::to_string(H) + "!", "null:"});
  const std::vector<std::string> MagickBaseline = {kConvert, Cache, "null:"};
  if (Magick) RunMagick(WorkFolder(), Threads, MagickBaseline);  // warms the pixel cache
  std::vector<double> Ours, Before, Memcpy, PillowTimes, MagickTimes;
  for (auto _ : State) {
    for (int R = 0; R < Rounds(); ++R) {
      Memcpy.push_back(Seconds([&] {
        for (int Y = 0; Y < kHeight; ++Y)
          std::memcpy(Copy.data() + static_cast<size_t>(Y) * Photo.RowLen(), Photo.GetScanline(Y),
                      static_cast<size_t>(Photo.RowLen()));
      }));
      benchmark::DoNotOptimize(Copy.data());
      ResampleWorkerCount = Threads;
      Dest.Allocate(W, H, px24RGB);  // each contestant starts from the same destination
      Ours.push_back(Seconds([&] { ResampleImage(Photo, Dest, F.Kind, nullptr, nullptr); }));
      benchmark::DoNotOptimize(Dest.GetScanline(0));
      if (WithBefore()) {
        reference::ResampleWorkerCount = Threads;
        Dest.Allocate(W, H, px24RGB);
        Before.push_back(Seconds([&] { reference::ResampleImage(Photo, Dest, F.Kind, nullptr, nullptr); }));
        benchmark::DoNotOptimize(Dest.GetScanline(0));
      }
      if (Pil) PillowTimes.push_back(Pillow().Resize(W, H, F.Pillow));
      if (Magick) {
        const double Base = RunMagick(WorkFolder(), Threads, MagickBaseline);
        const double Full = RunMagick(WorkFolder(), Threads, MagickResize);
        MagickTimes.push_back(Base < 0 || Full < 0 ? -1 : std::max(Full - Base, 1e-6));
      }
    }
  }
  Row ARow{std::string(F.Name) + " " + std::to_string(Percent) + "%",
           Threads,
           Summarise(Ours),
           Summarise(Before),
           Summarise(Memcpy),
           Summarise(PillowTimes),
           Summarise(MagickTimes),
           Pil,
           Magick};
  State.SetIterationTime(ARow.Ours.Median);
  State.counters["ours_ms"] = ARow.Ours.Median * 1000;
  State.counters["x_memcpy"] = ARow.Ours.Median / ARow.Memcpy.Median;
  if (ARow.Before.Median > 0) State.counters["before_ms"] = ARow.Before.Median * 1000;
  if (ARow.Pillow.Median > 0) State.counters["x_pillow"] = ARow.Ours.Median / ARow.Pillow.Median;
  if (ARow.Magick.Median > 0) State.counters["x_magick"] = ARow.Ours.Median / ARow.Magick.Median;
  State.counters["threads"] = Threads;
  Table().push_back(ARow);
}

typedef float BenchF8 __attribute__((vector_size(32)));

// Multiply-adds on eight independent vectors, as the resampler's kernels do:
// what limits them is the processor's vector units, which virtual processors
// sharing a core share too.
[[gnu::target_clones("avx2", "default")]] float VectorSpin() {
  BenchF8 A[8];
  for (int I = 0; I < 8; ++I)
    for (int L = 0; L < 8; ++L) A[I][L] = 1.0f + 0.001f * static_cast<float>(I + L);
  volatile float Factor = 0.9999999f;
  const float M = Factor, C = 1e-7f;
  for (int K = 0; K < 30000000; ++K)
    for (auto& V : A) V = V * M + C;
  float Sum = 0;
  for (const auto& V : A) Sum += V[0];
  return Sum;
}

// How much work Threads threads get done on this machine against one: the
// same pure computation on each, timed as a whole. On a shared machine this
// is the ceiling of any speed-up; Vector takes the vector spin above instead
// of a chain of scalar multiply-adds.
double ParallelCapacity(int Threads, bool Vector = false) {
  auto Spin = [Vector] {
    if (Vector) {
      volatile float Sink = VectorSpin();
      (void)Sink;
      return;
    }
    volatile double Sink = 1;
    double X = Sink;
    for (int K = 0; K < 100000000; ++K) X = X * 1.0000001 + 1e-9;
    Sink = X;
  };
  const double One = Seconds(Spin);
  const double Many = Seconds([&] {
    std::vector<std::thread> Pool;
    for (int T = 0; T < Threads; ++T) Pool.emplace_back(Spin);
    for (auto& T : Pool) T.join();
  });
  return Threads * One / Many;
}

struct ScalingSize {
  const char* Name;
  int Width, Height;
};
const ScalingSize kScalingSizes[] = {{"1 MP", 1224, 816}, {"24 MP", 6000, 4000}, {"64 MP", 9798, 6532}};

std::vector<int> ScalingThreadCounts() {
  std::vector<int> Counts;
  std::stringstream In(std::getenv("VINDRAL_BENCH_SCALING_THREADS") ? std::getenv("VINDRAL_BENCH_SCALING_THREADS")
                                                                    : "1,2,4,8");
  std::string Item;
  while (std::getline(In, Item, ','))
    if (std::atoi(Item.c_str()) > 0) Counts.push_back(std::atoi(Item.c_str()));
  return Counts;
}

// The photo repeated over the size, as our bitmap and packed for libvips.
struct ScalingPicture {
  TPxBitmap Bitmap;
  std::vector<uint8_t> Packed;
};
ScalingPicture& ScalingSource(const ScalingSize& Size) {
  static std::map<std::string, std::unique_ptr<ScalingPicture>> Made;
  auto& Slot = Made[Size.Name];
  if (!Slot) {
    Slot = std::make_unique<ScalingPicture>();
    TPxBitmap& Photo = BenchPhotoInMemory();
    KeepInMemory(Slot->Bitmap);
    Slot->Bitmap.Allocate(Size.Width, Size.Height, px24RGB);
    const size_t Packed = static_cast<size_t>(Size.Width) * 3;
    Slot->Packed.resize(Packed * static_cast<size_t>(Size.Height));
    for (int Y = 0; Y < Size.Height; ++Y) {
      const uint8_t* From = Photo.GetScanline(Y % kHeight);
      uint8_t* To = Slot->Bitmap.GetScanline(Y);
      for (int X = 0; X < Size.Width; X += kWidth)
        std::memcpy(To + 3 * static_cast<size_t>(X), From, 3 * static_cast<size_t>(std::min(kWidth, Size.Width - X)));
      std::memcpy(Slot->Packed.data() + Packed * static_cast<size_t>(Y), To, Packed);
    }
  }
  return *Slot;
}

struct ScalingRow {
  std::string Size;
  double Megapixels;
  int Threads;
  Figure Ours, Vips;
  Figure OursCpu, VipsCpu;  // processor seconds of all threads of the side
};

// Processor seconds this process has used so far, all threads.
double ProcessorSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}
std::vector<ScalingRow>& ScalingTable() {
  static std::vector<ScalingRow> Rows;
  return Rows;
}

std::string LoadAverage() {
  std::ifstream In("/proc/loadavg");
  double One = -1, Five = -1, Fifteen = -1;
  In >> One >> Five >> Fifteen;
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.2f %.2f %.2f", One, Five, Fifteen);
  return Text;
}

std::string& LoadBeforeScaling() {
  static std::string Load;
  return Load;
}

void Scaling(benchmark::State& State, const ScalingSize& Size, int Threads) {
  if (LoadBeforeScaling().empty()) LoadBeforeScaling() = LoadAverage();
  ScalingPicture& Picture = ScalingSource(Size);
  const int W = Size.Width * 25 / 100, H = Size.Height * 25 / 100;
  TPxBitmap Dest;
  KeepInMemory(Dest);
  Dest.Allocate(W, H, px24RGB);
  std::vector<double> Ours, Vips, OursCpu, VipsCpu;
  const bool HasVips = VipsAvailable();
  for (auto _ : State) {
    for (int R = 0; R < Rounds(); ++R) {
      auto RunOurs = [&] {
        ResampleWorkerCount = Threads;
        Dest.Allocate(W, H, px24RGB);
        const double Cpu = ProcessorSeconds();
        Ours.push_back(Seconds([&] { ResampleImage(Picture.Bitmap, Dest, rfLanczos3, nullptr, nullptr); }));
        OursCpu.push_back(ProcessorSeconds() - Cpu);
        benchmark::DoNotOptimize(Dest.GetScanline(0));
      };
      auto RunVips = [&] {
        if (!HasVips) return;
        const double Cpu = ProcessorSeconds();
        Vips.push_back(VipsResize(Picture.Packed.data(), Size.Width, Size.Height, 0.25, Threads));
        VipsCpu.push_back(ProcessorSeconds() - Cpu);
      };
      if (R % 2) {
        RunVips();
        RunOurs();
      } else {
        RunOurs();
        RunVips();
      }
    }
  }
  ResampleWorkerCount = 0;
  ScalingRow Row{Size.Name,         Size.Width * static_cast<double>(Size.Height) / 1e6,
                 Threads,           Summarise(Ours),
                 Summarise(Vips),   Summarise(OursCpu),
                 Summarise(VipsCpu)};
  State.SetIterationTime(Row.Ours.Median);
  State.counters["ours_ms"] = Row.Ours.Median * 1000;
  State.counters["ms_per_MP"] = Row.Ours.Median * 1000 / Row.Megapixels;
  if (Row.Vips.Median > 0) State.counters["x_vips"] = Row.Ours.Median / Row.Vips.Median;
  State.counters["threads"] = Threads;
  ScalingTable().push_back(Row);
}

std::string Ms(const Figure& F) {
  if (F.Median < 0) return "-";
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.1f (%.1f-%.1f)", F.Median * 1000, F.Low * 1000, F.High * 1000);
  return Text;
}

std::string Ratio(const Figure& Ours, const Figure& Peer, bool Has, const char* Missing) {
  if (!Has) return Missing;
  if (Peer.Median <= 0) return "failed";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.2f", Ours.Median / Peer.Median);
  return Text;
}

void PrintTable() {
  std::printf("\nResize of %d x %d RGB, %d rounds: median ms (fastest-slowest); ratios are ours / peer\n", kWidth,
              kHeight, Rounds());
  for (int Threads : ThreadCounts())
    if (Threads > 1)
      std::printf(
          "Parallel capacity now: %d threads do %.1f times the scalar work and %.1f times the vector work of one\n",
          Threads, ParallelCapacity(Threads), ParallelCapacity(Threads, true));
  std::printf("%-16s %3s %24s %24s %7s %22s %6s %24s %8s %24s %8s\n", "case", "thr", "ours", "before", "speedup",
              "memcpy", "/mem", "Pillow", "/Pillow", "ImageMagick", "/IM");
  for (const Row& R : Table()) {
    char Speedup[16] = "-";
    if (R.Before.Median > 0) std::snprintf(Speedup, sizeof Speedup, "%.1fx", R.Before.Median / R.Ours.Median);
    char Mem[16];
    std::snprintf(Mem, sizeof Mem, "%.1f", R.Ours.Median / R.Memcpy.Median);
    const bool PillowKernel = R.Threads == 1 && R.HasPillow;
    std::printf("%-16s %3d %24s %24s %7s %22s %6s %24s %8s %24s %8s\n", R.Name.c_str(), R.Threads, Ms(R.Ours).c_str(),
                Ms(R.Before).c_str(), Speedup, Ms(R.Memcpy).c_str(), Mem, Ms(R.Pillow).c_str(),
                Ratio(R.Ours, R.Pillow, PillowKernel, R.Threads == 1 ? "no peer" : "1 thread").c_str(),
                Ms(R.Magick).c_str(), Ratio(R.Ours, R.Magick, R.HasMagick, "no peer").c_str());
  }
  std::fflush(stdout);
}

void PrintScalingTable() {
  if (ScalingTable().empty()) return;
  const std::string LoadAfter = LoadAverage();
  std::printf(
      "\nThread scaling: Lanczos3 to 25 %%, %d rounds, ours and libvips in turn: median ms (fastest-slowest);"
      " speedup against the same side's 1-thread row; cpu: processor ms of all the side's threads\n",
      Rounds());
  std::printf("Load average (1, 5, 15 min) before: %s, after: %s\n", LoadBeforeScaling().c_str(), LoadAfter.c_str());
  for (int Threads : ScalingThreadCounts())
    if (Threads > 1)
      std::printf("Parallel capacity now: %d threads do %.1f times the vector work of one\n", Threads,
                  ParallelCapacity(Threads, true));
  std::printf("%-6s %3s %24s %7s %7s %7s %24s %7s %7s %7s %7s %9s\n", "size", "thr", "ours", "ms/MP", "speedup",
              "cpu ms", "libvips", "ms/MP", "speedup", "cpu ms", "/vips", "cpu/vips");
  auto OneThread = [](const ScalingRow& R, bool Vips) {
    for (const ScalingRow& O : ScalingTable())
      if (O.Size == R.Size && O.Threads == 1) return Vips ? O.Vips.Median : O.Ours.Median;
    return -1.0;
  };
  auto Speedup = [](double One, double Now) {
    char Text[16] = "-";
    if (One > 0 && Now > 0) std::snprintf(Text, sizeof Text, "%.2fx", One / Now);
    return std::string(Text);
  };
  auto PerMegapixel = [](const Figure& F, double Megapixels) {
    char Text[16] = "-";
    if (F.Median > 0) std::snprintf(Text, sizeof Text, "%.2f", F.Median * 1000 / Megapixels);
    return std::string(Text);
  };
  for (const ScalingRow& R : ScalingTable()) {
    std::printf("%-6s %3d %24s %7s %7s %7.1f %24s %7s %7s %7.1f %7s %9s\n", R.Size.c_str(), R.Threads,
                Ms(R.Ours).c_str(), PerMegapixel(R.Ours, R.Megapixels).c_str(),
                Speedup(OneThread(R, false), R.Ours.Median).c_str(), R.OursCpu.Median * 1000, Ms(R.Vips).c_str(),
                PerMegapixel(R.Vips, R.Megapixels).c_str(), Speedup(OneThread(R, true), R.Vips.Median).c_str(),
                R.VipsCpu.Median * 1000, Ratio(R.Ours, R.Vips, VipsAvailable(), "no peer").c_str(),
                Ratio(R.OursCpu, R.VipsCpu, VipsAvailable(), "no peer").c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int Percent : {25, 200})
    for (const Filter& F : Filters())
      for (int Threads : ThreadCounts())
        benchmark::RegisterBenchmark(
            ("Resize/" + std::string(F.Name) + "/" + std::to_string(Percent) + "%/threads:" + std::to_string(Threads))
                .c_str(),
            [&F, Percent, Threads](benchmark::State& State) { Resize(State, F, Percent, Threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
  for (const ScalingSize& Size : kScalingSizes)
    for (int Threads : ScalingThreadCounts())
      benchmark::RegisterBenchmark(
          ("Scaling/Lanczos3/" + std::string(Size.Name).substr(0, std::string(Size.Name).find(' ')) +
           "MP/threads:" + std::to_string(Threads))
              .c_str(),
          [&Size, Threads](benchmark::State& State) { Scaling(State, Size, Threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!Table().empty()) PrintTable();
  PrintScalingTable();
  return 0;
}
