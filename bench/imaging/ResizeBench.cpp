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

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxResample.h"

extern char** environ;

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

int Threads() {
  static int threads = [] {
    const char* text = std::getenv("VINDRAL_BENCH_THREADS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : GetProcessorCoreCount();
  }();
  return threads;
}

TPxBitmap& Photo() {
  static std::unique_ptr<TPxBitmap> image;
  if (!image) {
    image = std::make_unique<TPxBitmap>(kWidth, kHeight, px24RGB);
    uint32_t state = 1;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->GetScanline(y);
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        int noise = static_cast<int>(state >> 28) - 8;
        row[3 * x] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        row[3 * x + 2] = static_cast<uint8_t>(std::clamp(((x / 40 + y / 40) % 2) * 200 + noise, 0, 255));
      }
    }
  }
  return *image;
}

std::filesystem::path WorkFolder() {
  static std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vindral-resize-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    static const std::filesystem::path remove = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(remove, ec);
    });
    // Debian's policy caps ImageMagick far below a 96-megapixel result.
    std::ofstream(d / "policy.xml") << "<policymap>\n"
                                       "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                                       "</policymap>\n";
    std::ofstream ppm(d / "photo.ppm", std::ios::binary);
    ppm << "P6 " << kWidth << " " << kHeight << " 255\n";
    TPxBitmap& photo = Photo();
    std::vector<char> row(static_cast<size_t>(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* s = photo.GetScanline(y);
      for (int x = 0; x < kWidth; ++x) {
        row[3 * static_cast<size_t>(x)] = static_cast<char>(s[3 * x + 2]);
        row[3 * static_cast<size_t>(x) + 1] = static_cast<char>(s[3 * x + 1]);
        row[3 * static_cast<size_t>(x) + 2] = static_cast<char>(s[3 * x]);
      }
      ppm.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return d;
  }();
  return dir;
}

// Wall seconds of one run of the program (argument vector, no shell).
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string config = "MAGICK_CONFIGURE_PATH=" + WorkFolder().string();
  std::string threads = "MAGICK_THREAD_LIMIT=" + std::to_string(Threads());
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("MAGICK_THREAD_LIMIT=", 0) != 0) env.push_back(*e);
  env.push_back(config.data());
  env.push_back(threads.data());
  env.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

const char* kConvert = "/usr/bin/convert";

std::string PixelCache() {
  static std::string cache = [] {
    std::string mpc = (WorkFolder() / "photo.mpc").string();
    Run({kConvert, (WorkFolder() / "photo.ppm").string(), mpc});
    return mpc;
  }();
  return cache;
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
