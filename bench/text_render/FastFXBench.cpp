// Turning a 24-megapixel 24-bit bitmap by 30 degrees with the text
// renderer's fixed-point rotation (plain and smoothed) and ImageMagick's
// bilinear distortion of the same photo in the same run, both at one thread
// (ImageMagick through MAGICK_THREAD_LIMIT=1). Counters: IM_ms is
// ImageMagick's time for the turn alone (its read of a memory-mapped pixel
// cache subtracted), ratio is our time divided by it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "script/image_api/FastFX.h"

using namespace vindral;

namespace {

const QImage& Photo() {
  static const QImage APhoto = [] {
    TPxBitmap& ASource = BenchPhotoInMemory();
    QImage A(ASource.Width(), ASource.Height(), QImage::Format_BGR888);
    for (int R = 0; R < A.height(); ++R) std::memcpy(A.scanLine(R), ASource.Scanline(R), size_t(A.width()) * 3);
    return A;
  }();
  return APhoto;
}

double ImageMagickSeconds(const std::vector<std::string>& Operation) {
  const auto AFolder = MagickWorkFolder("text_rotate");
  const std::string ACache = MagickPixelCache(AFolder);
  static double Baseline = [&] {
    double Best = 1e9;
    for (int I = 0; I < 3; ++I) Best = std::min(Best, RunMagick(AFolder, 1, {kConvert, ACache, "null:"}));
    return Best;
  }();
  std::vector<std::string> Args = {kConvert, ACache};
  Args.insert(Args.end(), Operation.begin(), Operation.end());
  Args.push_back("null:");
  double Best = 1e9;
  for (int I = 0; I < 3; ++I) {
    const double T = RunMagick(AFolder, 1, Args);
    if (T < 0) return -1;
    Best = std::min(Best, T);
  }
  return std::max(Best - Baseline, 1e-6);
}

void Turn(benchmark::State& State, bool Smooth) {
  const QImage& ASource = Photo();
  double Ours = 1e9;
  for (auto _ : State) {
    State.PauseTiming();
    QImage ADest;
    RotateSize(ASource, ADest, 30);
    State.ResumeTiming();
    const auto Start = std::chrono::steady_clock::now();
    Rotate(ASource, ADest, Smooth, 30);
    benchmark::DoNotOptimize(ADest.constBits());
    Ours = std::min(Ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  const std::vector<std::string> AOperation =
      Smooth ? std::vector<std::string>{"-filter", "Point", "-interpolate", "Bilinear", "+distort", "SRT", "30"}
             : std::vector<std::string>{"-filter", "Point", "-interpolate", "Integer", "+distort", "SRT", "30"};
  const double Im = ImageMagickSeconds(AOperation);
  State.counters["IM_ms"] = Im * 1000;
  State.counters["ratio"] = Im > 0 ? Ours / Im : 0;
  std::string ALabel = "ImageMagick";
  for (const std::string& A : AOperation) ALabel += " " + A;
  State.SetLabel(ALabel);
}

BENCHMARK_CAPTURE(Turn, Plain, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Turn, Smooth, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
