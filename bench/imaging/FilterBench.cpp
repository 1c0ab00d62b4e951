// The colour and filter operations of the processing component on a
// 24-megapixel RGB photo, and ImageMagick's matching commands in the same
// run, both at one thread (ImageMagick through MAGICK_THREAD_LIMIT=1; the
// operations have no workers of their own). Counters: IM_ms is ImageMagick's
// time for the operation alone (its read of a memory-mapped pixel cache
// subtracted), ratio is our time divided by it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;

namespace {

TPxBitmap& Photo() {
  return BenchPhotoInMemory();
}

std::filesystem::path WorkFolder() {
  return MagickWorkFolder("filter");
}

double RunProgram(const std::vector<std::string>& Args) {
  return RunMagick(WorkFolder(), 1, Args);
}

// The best of three runs, the read of the pixel cache subtracted. The read
// alone is timed beside each run, so that a change of the machine's load
// between the two does not swallow a short operation.
double ImageMagickSeconds(const std::vector<std::string>& Operation) {
  const std::vector<std::string> ReadOnly = {kConvert, MagickPixelCache(WorkFolder()), "null:"};
  std::vector<std::string> Args = {kConvert, MagickPixelCache(WorkFolder())};
  Args.insert(Args.end(), Operation.begin(), Operation.end());
  Args.push_back("null:");
  double Best = 1e9, Baseline = 1e9;
  for (int I = 0; I < 3; ++I) {
    Baseline = std::min(Baseline, RunProgram(ReadOnly));
    const double T = RunProgram(Args);
    if (T < 0) return -1;
    Best = std::min(Best, T);
  }
  return std::max(Best - Baseline, 1e-6);
}

TPxFilterKernel LowPass2() {
  TPxFilterKernel K;
  const int32_t W[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (int I = 0; I < 9; ++I) K.Values[I / 3][I % 3] = W[I];
  K.Divisor = 16;
  return K;
}

void Operation(benchmark::State& State, std::function<void(TRasterProc&)> Ours, std::vector<std::string> ImageMagick,
               std::string Label) {
  TPxBitmap& Image = Photo();
  double Best = 1e9;
  for (auto _ : State) {
    State.PauseTiming();
    TPxBitmap Work;
    KeepInMemory(Work);
    Work.Assign(Image);
    auto Proc = TRasterProc::CreateFromBitmap(&Work);
    State.ResumeTiming();
    const auto Start = std::chrono::steady_clock::now();
    Ours(*Proc);
    benchmark::DoNotOptimize(Work.GetScanline(0));
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  const double Im = ImageMagickSeconds(ImageMagick);
  State.counters["ours_ms"] = Best * 1000;
  State.counters["IM_ms"] = Im * 1000;
  State.counters["ratio"] = Im > 0 ? Best / Im : 0;
  State.SetLabel("ImageMagick " + Label);
}

const bool kRegistered = [] {
  struct Case {
    const char* Name;
    std::function<void(TRasterProc&)> Ours;
    std::vector<std::string> ImageMagick;
  };
  const std::string Kernel = "3x3:0.0625,0.125,0.0625,0.125,0.25,0.125,0.0625,0.125,0.0625";
  const Case Cases[] = {
      {"ApplyFilter", [](TRasterProc& P) { P.ApplyFilter(LowPass2()); }, {"-morphology", "Convolve", Kernel}},
      {"Blur2", [](TRasterProc& P) { P.Blur(2); }, {"-blur", "0x2"}},
      {"Blur10", [](TRasterProc& P) { P.Blur(10); }, {"-blur", "0x10"}},
      {"GammaCorrect", [](TRasterProc& P) { P.GammaCorrect(1.8, 7); }, {"-gamma", "1.8"}},
      {"HSLvar", [](TRasterProc& P) { P.HSLvar(60, 0, 0); }, {"-modulate", "100,100,133.3333333"}},
      {"ConvertToGray",
       [](TRasterProc& P) { P.ConvertToGray(); },
       {"-color-matrix", "0.21,0.71,0.08,0.21,0.71,0.08,0.21,0.71,0.08"}},
      {"IntensityRGBall", [](TRasterProc& P) { P.IntensityRGBall(20, 20, 20); }, {"-evaluate", "add", "7.8431373%"}},
  };
  for (const Case& C : Cases) {
    std::string Label;
    for (const std::string& A : C.ImageMagick) Label += (Label.empty() ? "" : " ") + A;
    benchmark::RegisterBenchmark((std::string("Filter/") + C.Name).c_str(), Operation, C.Ours, C.ImageMagick, Label)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
