// Turning a 24-megapixel RGB image by 30 degrees with the three methods of
// the processing component (shear, bilinear, bicubic), and ImageMagick's
// matching commands in the same run, both at one thread (ImageMagick through
// MAGICK_THREAD_LIMIT=1; the rotation has no workers of its own). Counters:
// IM_ms is ImageMagick's time for the turn alone (its read of a
// memory-mapped pixel cache subtracted), ratio is our time divided by it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/processing/RasterProc.h"

extern char** environ;

using namespace vindral;

namespace {

TPxBitmap& Photo() {
  return BenchPhotoInMemory();
}

std::filesystem::path WorkFolder() {
  return MagickWorkFolder("rotate");
}

double RunProgram(const std::vector<std::string>& Args) {
  return RunMagick(WorkFolder(), 1, Args);
}

std::string PixelCache() {
  return MagickPixelCache(WorkFolder());
}

// The best of three runs, the read of the pixel cache subtracted.
double ImageMagickSeconds(const std::vector<std::string>& Operation) {
  static double Baseline = [] {
    double Best = 1e9;
    for (int I = 0; I < 3; ++I) Best = std::min(Best, RunProgram({kConvert, PixelCache(), "null:"}));
    return Best;
  }();
  std::vector<std::string> Args = {kConvert, PixelCache()};
  Args.insert(Args.end(), Operation.begin(), Operation.end());
  Args.push_back("null:");
  double Best = 1e9;
  for (int I = 0; I < 3; ++I) {
    const double T = RunProgram(Args);
    if (T < 0) return -1;
    Best = std::min(Best, T);
  }
  return std::max(Best - Baseline, 1e-6);
}

void Rotate(benchmark::State& State, uint8_t Mode, std::vector<std::string> ImageMagick, std::string Label) {
  TPxBitmap& Image = Photo();
  double Ours = 1e9;
  for (auto _ : State) {
    State.PauseTiming();
    TPxBitmap Work;
    KeepInMemory(Work);
    Work.Assign(Image);
    auto Proc = TRasterProc::CreateFromBitmap(&Work);
    State.ResumeTiming();
    const auto Start = std::chrono::steady_clock::now();
    Proc->Rotate(30, true, Mode);
    benchmark::DoNotOptimize(Work.GetScanline(0));
    Ours = std::min(Ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  const double Im = ImageMagickSeconds(ImageMagick);
  State.counters["IM_ms"] = Im * 1000;
  State.counters["ratio"] = Im > 0 ? Ours / Im : 0;
  State.SetLabel("ImageMagick " + Label);
}

const bool kRegistered = [] {
  struct Method {
    const char* Name;
    uint8_t Mode;
    std::vector<std::string> ImageMagick;
    const char* Label;
  };
  const Method Methods[] = {
      {"Shear", 0, {"-rotate", "-30"}, "-rotate -30"},
      {"Bilinear",
       1,
       {"-filter", "Point", "-interpolate", "Bilinear", "+distort", "SRT", "-30"},
       "-filter Point -interpolate Bilinear +distort SRT -30"},
      {"Bicubic",
       2,
       {"-filter", "Point", "-interpolate", "Catrom", "+distort", "SRT", "-30"},
       "-filter Point -interpolate Catrom +distort SRT -30"},
  };
  for (const Method& M : Methods)
    benchmark::RegisterBenchmark((std::string("Rotate30/") + M.Name).c_str(), Rotate, M.Mode, M.ImageMagick,
                                 std::string(M.Label))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  return true;
}();

}  // namespace
