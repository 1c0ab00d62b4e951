// Converting a 24-megapixel image between the common pixel formats, in
// megapixels per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "imaging/model/PxBitmap.h"

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 megapixels

TPxBitmap& Source(TPxPixelFormat Format) {
  static std::unique_ptr<TPxBitmap> images[kPixelFormatCount];
  auto& image = images[Format];
  if (!image) {
    image = std::make_unique<TPxBitmap>(kWidth, kHeight, px24RGB);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->GetScanline(y);
      for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) ^ (x >> 5));
    }
    image->SetPixelFormat(Format);
  }
  return *image;
}

void Convert(benchmark::State& state, TPxPixelFormat From, TPxPixelFormat To) {
  TPxBitmap& source = Source(From);
  TPxBitmap dest(kWidth, kHeight, To);
  // The first pass touches the fresh pages; it is not part of the figure.
  dest.CopyAndConvertFormat(source);
  for (auto _ : state) {
    dest.CopyAndConvertFormat(source);
    benchmark::DoNotOptimize(dest.GetScanline(0));
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// SetPixelFormat on a fresh copy: the whole conversion with its allocation,
// and for pairs that pass through 24-bit RGB both passes.
void ConvertInPlace(benchmark::State& state, TPxPixelFormat From, TPxPixelFormat To) {
  TPxBitmap& source = Source(From);
  TPxBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(source);
    state.ResumeTiming();
    work.SetPixelFormat(To);
    benchmark::DoNotOptimize(work.GetScanline(0));
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_CAPTURE(Convert, RGB24_to_Gray8, px24RGB, px8g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, Gray8_to_RGB24, px8g, px24RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, RGB24_to_RGB32, px24RGB, px32RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, RGB32_to_RGB24, px32RGB, px24RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, Gray8_to_RGB32, px8g, px32RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, RGB24_to_Bilevel_threshold, px24RGB, px1g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, Gray8_to_Bilevel_threshold, px8g, px1g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, Bilevel_to_RGB24, px1g, px24RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, Bilevel_to_Gray8, px1g, px8g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ConvertInPlace, RGB24_to_Gray8, px24RGB, px8g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ConvertInPlace, RGB32_to_Gray8, px32RGB, px8g)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ConvertInPlace, RGB24_to_Bilevel_threshold, px24RGB, px1g)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
