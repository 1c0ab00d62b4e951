// A magic-wand click on the 24-megapixel bench photo: the outline of one
// chessboard square of the photo (tolerance 15), and of the whole picture
// (tolerance 255, the largest box there is). Counter: peak_MB is how far the
// click raised the process's peak resident size (run one benchmark per
// process, --benchmark_filter, for a clean figure).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/processing/PxMagicWand.h"

using namespace vindral;

namespace {

double PeakMegabytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss / 1024.0;
}

void Click(benchmark::State& State, int Tolerance) {
  TPxBitmap& Photo = BenchPhoto();
  Photo.SetMemoryThreshold(INT64_MAX);
  Photo.SetLocation(pxMemory);
  const double Before = PeakMegabytes();
  size_t Points = 0;
  for (auto _ : State) {
    std::vector<TPoint> Outline = MagicWandPolygon(Photo, 3000, 2000, false, Tolerance);
    Points = Outline.size();
    benchmark::DoNotOptimize(Outline.data());
  }
  State.counters["peak_MB"] = PeakMegabytes() - Before;
  State.counters["points"] = static_cast<double>(Points);
}

BENCHMARK_CAPTURE(Click, Square, 15)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Click, WholePicture, 255)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
