// Converting a 24-megapixel image between the common pixel formats, one
// thread, against Pillow doing the same conversion in the same run: each
// iteration times ours and then Pillow's (one Python process that times only
// convert), so a busy machine slows both alike. Counters: ours_ms and
// pillow_ms are medians with their fastest and slowest iteration, x_pillow
// is ours / Pillow. Pillow's "1" is its plain threshold at 128; ours first
// finds the mean threshold of the picture, as the program does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/PillowBench.h"
#include "imaging/model/PxBitmap.h"

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 megapixels

TPxBitmap& Source(TPxPixelFormat Format) {
  static std::unique_ptr<TPxBitmap> images[kPixelFormatCount];
  auto& image = images[Format];
  if (!image) {
    image = std::make_unique<TPxBitmap>();
    image->SetMemoryThreshold(INT64_MAX);
    image->SetLocation(pxMemory);
    image->Allocate(kWidth, kHeight, px24RGB);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->GetScanline(y);
      for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) ^ (x >> 5));
    }
    image->SetPixelFormat(Format);
  }
  return *image;
}

// The 24-bit source as a PPM in a folder of its own (removed at exit).
std::filesystem::path SourcePpm() {
  static std::filesystem::path File = [] {
    auto Dir = std::filesystem::temp_directory_path() / ("vindral-convert-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    static const std::filesystem::path Remove = Dir;
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Remove, Ec);
    });
    std::ofstream Ppm(Dir / "source.ppm", std::ios::binary);
    Ppm << "P6 " << kWidth << " " << kHeight << " 255\n";
    TPxBitmap& Image = Source(px24RGB);
    std::vector<char> Row(static_cast<size_t>(kWidth) * 3);
    for (int Y = 0; Y < kHeight; ++Y) {
      const uint8_t* S = Image.GetScanline(Y);
      for (int X = 0; X < kWidth; ++X) {
        Row[3 * static_cast<size_t>(X)] = static_cast<char>(S[3 * X + 2]);
        Row[3 * static_cast<size_t>(X) + 1] = static_cast<char>(S[3 * X + 1]);
        Row[3 * static_cast<size_t>(X) + 2] = static_cast<char>(S[3 * X]);
      }
      Ppm.write(Row.data(), static_cast<std::streamsize>(Row.size()));
    }
    return Dir / "source.ppm";
  }();
  return File;
}

TPillow& Pillow() {
  static TPillow Peer(SourcePpm());
  return Peer;
}

const char* PillowMode(TPxPixelFormat Format) {
  switch (Format) {
    case px1g:
      return "1";
    case px8g:
      return "L";
    case px24RGB:
      return "RGB";
    case px32RGB:
      return "RGBA";
    default:
      return nullptr;
  }
}

struct Spread {
  double Median, Low, High;
};
Spread SpreadOf(std::vector<double> T) {
  std::sort(T.begin(), T.end());
  if (T.empty()) return {0, 0, 0};
  const size_t N = T.size();
  return {N % 2 ? T[N / 2] : (T[N / 2 - 1] + T[N / 2]) / 2, T.front(), T.back()};
}

void Report(benchmark::State& state, const std::vector<double>& Ours, const std::vector<double>& Peer) {
  const Spread O = SpreadOf(Ours);
  state.counters["ours_ms"] = O.Median * 1000;
  state.counters["ours_min"] = O.Low * 1000;
  state.counters["ours_max"] = O.High * 1000;
  if (!Peer.empty()) {
    const Spread P = SpreadOf(Peer);
    state.counters["pillow_ms"] = P.Median * 1000;
    state.counters["pillow_min"] = P.Low * 1000;
    state.counters["pillow_max"] = P.High * 1000;
    state.counters["x_pillow"] = O.Median / P.Median;
  }
  state.counters["MP/s"] = static_cast<double>(kWidth) * kHeight / 1e6 / O.Median;
}

void Convert(benchmark::State& state, TPxPixelFormat From, TPxPixelFormat To) {
  TPxBitmap& source = Source(From);
  TPxBitmap dest;
  dest.SetMemoryThreshold(INT64_MAX);
  dest.SetLocation(pxMemory);
  dest.Allocate(kWidth, kHeight, To);
  // The first pass touches the fresh pages; it is not part of the figure.
  dest.CopyAndConvertFormat(source);
  const char *PeerFrom = PillowMode(From), *PeerTo = PillowMode(To);
  const bool Peer = PeerFrom && PeerTo && Pillow().Available();
  std::vector<double> Ours, Theirs;
  for (auto _ : state) {
    const auto Start = std::chrono::steady_clock::now();
    dest.CopyAndConvertFormat(source);
    benchmark::DoNotOptimize(dest.GetScanline(0));
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    state.SetIterationTime(Seconds);
    Ours.push_back(Seconds);
    if (Peer) {
      const double T = Pillow().Convert(PeerFrom, PeerTo);
      if (T >= 0) Theirs.push_back(T);
    }
  }
  Report(state, Ours, Theirs);
}

// SetPixelFormat on a fresh copy: the whole conversion with its allocation,
// and for pairs that pass through 24-bit RGB both passes.
void ConvertInPlace(benchmark::State& state, TPxPixelFormat From, TPxPixelFormat To) {
  TPxBitmap& source = Source(From);
  TPxBitmap work;
  std::vector<double> Ours;
  for (auto _ : state) {
    work.Assign(source);
    const auto Start = std::chrono::steady_clock::now();
    work.SetPixelFormat(To);
    benchmark::DoNotOptimize(work.GetScanline(0));
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    state.SetIterationTime(Seconds);
    Ours.push_back(Seconds);
  }
  Report(state, Ours, {});
}

}  // namespace

#define VINDRAL_CONVERT(Kind, Name, From, To) \
  BENCHMARK_CAPTURE(Kind, Name, From, To)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9)

VINDRAL_CONVERT(Convert, RGB24_to_Gray8, px24RGB, px8g);
VINDRAL_CONVERT(Convert, Gray8_to_RGB24, px8g, px24RGB);
VINDRAL_CONVERT(Convert, RGB24_to_RGB32, px24RGB, px32RGB);
VINDRAL_CONVERT(Convert, RGB32_to_RGB24, px32RGB, px24RGB);
VINDRAL_CONVERT(Convert, Gray8_to_RGB32, px8g, px32RGB);
VINDRAL_CONVERT(Convert, RGB24_to_Bilevel_threshold, px24RGB, px1g);
VINDRAL_CONVERT(Convert, Gray8_to_Bilevel_threshold, px8g, px1g);
VINDRAL_CONVERT(Convert, Bilevel_to_RGB24, px1g, px24RGB);
VINDRAL_CONVERT(Convert, Bilevel_to_Gray8, px1g, px8g);
VINDRAL_CONVERT(ConvertInPlace, RGB24_to_Gray8, px24RGB, px8g);
VINDRAL_CONVERT(ConvertInPlace, RGB32_to_Gray8, px32RGB, px8g);
VINDRAL_CONVERT(ConvertInPlace, RGB24_to_Bilevel_threshold, px24RGB, px1g);
