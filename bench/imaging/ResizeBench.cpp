// Resizing a 24-megapixel RGB image to 25 % and 200 % with every filter, and
// the same resize with ImageMagick's convert (the nearest matching filter) in
// the same run. Counters: IM_ms is ImageMagick's time for the resize alone
// (its read of a memory-mapped pixel cache subtracted), ratio is our time
// divided by it. Both sides use the same number of threads: one per
// processor core, or VINDRAL_BENCH_THREADS when set (ImageMagick through
// MAGICK_THREAD_LIMIT, ours through ResampleWorkerCount).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxResample.h"

extern char** environ;

using namespace vindral;

namespace {

constexpr int kWidth = kBenchWidth, kHeight = kBenchHeight;

int Threads() {
  static int threads = [] {
    const char* text = std::getenv("VINDRAL_BENCH_THREADS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : GetProcessorCoreCount();
  }();
  return threads;
}

TPxBitmap& Photo() {
  return BenchPhoto();
}

std::filesystem::path WorkFolder() {
  return MagickWorkFolder("resize");
}

double Run(const std::vector<std::string>& args) {
  return RunMagick(WorkFolder(), Threads(), args);
}

std::string PixelCache() {
  return MagickPixelCache(WorkFolder());
}

double ImageMagickSeconds(const char* filter, int w, int h) {
  static std::map<std::string, double> cache;
  std::string key = std::string(filter) + std::to_string(w);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  static double baseline = Run({kConvert, PixelCache(), "null:"});
  double t = Run({kConvert, PixelCache(), "-filter", filter, "-resize",
                  std::to_string(w) + "x" + std::to_string(h) + "!", "null:"});
  double result = t < 0 ? -1 : std::max(t - baseline, 1e-6);
  cache[key] = result;
  return result;
}

void Resize(benchmark::State& state, TResampleFilter filter, const char* imFilter, int percent) {
  TPxBitmap& photo = Photo();
  const int w = kWidth * percent / 100, h = kHeight * percent / 100;
  TPxBitmap dest(w, h, px24RGB);
  ResampleWorkerCount = Threads();
  double ours = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ResampleImage(photo, dest, filter, nullptr, nullptr);
    benchmark::DoNotOptimize(dest.GetScanline(0));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  double im = ImageMagickSeconds(imFilter, w, h);
  state.counters["IM_ms"] = im * 1000;
  state.counters["ratio"] = im > 0 ? ours / static_cast<double>(runs) / im : 0;
  state.counters["threads"] = Threads();
  state.SetLabel(std::string("ImageMagick -filter ") + imFilter);
}

struct FilterName {
  TResampleFilter Filter;
  const char* Name;
  const char* ImageMagick;
};
const FilterName kFilters[] = {
    {rfTriangle, "Triangle", "Triangle"}, {rfHermite, "Hermite", "Hermite"},   {rfBell, "Bell", "Quadratic"},
    {rfBSpline, "BSpline", "Spline"},     {rfLanczos3, "Lanczos3", "Lanczos"}, {rfMitchell, "Mitchell", "Mitchell"},
    {rfNearest, "Nearest", "Point"},      {rfLinear, "Linear", "Triangle"},    {rfFastLinear, "FastLinear", "Triangle"},
    {rfBilinear, "Bilinear", "Triangle"}, {rfBicubic, "Bicubic", "Catrom"},    {rfProjectBW, "ProjectBW", "Box"},
    {rfProjectWB, "ProjectWB", "Box"},
};

const bool kRegistered = [] {
  for (int percent : {25, 200})
    for (const auto& f : kFilters)
      benchmark::RegisterBenchmark((std::string("Resize/") + f.Name + "/" + std::to_string(percent) + "%").c_str(),
                                   Resize, f.Filter, f.ImageMagick, percent)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  return true;
}();

}  // namespace
