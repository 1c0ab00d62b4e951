// The Fourier transform of a 4096 x 4096 RGB picture: BuildSpectrum with
// three planes and RenderInverse, against numpy's fft2 and ifft2 of the same
// three padded, normalised and centred planes in the same run. Both run on
// one thread (numpy with OMP_NUM_THREADS, OPENBLAS_NUM_THREADS and
// MKL_NUM_THREADS at 1); numpy's clock covers its transforms alone, inside
// one Python process. Counters: best_ms is our best time, numpy_ms numpy's
// best time for the three planes, ratio the first divided by the second (the
// goal is at most 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxFtImage.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

constexpr int kSide = 4096;

TPxBitmap& Picture() {
  static TPxBitmap* Picture = [] {
    auto* P = new TPxBitmap(kSide, kSide, px24RGB);
    uint32_t Noise = 12345;
    for (int Y = 0; Y < kSide; ++Y) {
      uint8_t* Row = P->Scanline(Y);
      for (int X = 0; X < kSide; ++X) {
        Noise = Noise * 1103515245u + 12345u;
        const int N = static_cast<int>(Noise >> 27);
        Row[3 * X] = static_cast<uint8_t>((X * 255 / kSide + N) & 0xFF);
        Row[3 * X + 1] = static_cast<uint8_t>((Y * 255 / kSide + N) & 0xFF);
        Row[3 * X + 2] = static_cast<uint8_t>(((X + Y) / 64 * 16 + N) & 0xFF);
      }
    }
    return P;
  }();
  return *Picture;
}

// Best seconds of three runs: "fft2" of the three input planes, "ifft2" of
// their three spectra.
const char* kNumpyScript = R"(
import sys, time, numpy as np
n = int(sys.argv[2])
px = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(n, n, 3)
i, j = np.indices((n, n))
sign = np.where((i + j) % 2 == 1, -1.0, 1.0)
planes = []
for c in (2, 1, 0):
    x = px[:, :, c].astype(np.float64)
    planes.append(x / max(x.max(), 1) * sign)
del i, j, sign
best_f = best_i = 1e9
for _ in range(3):
    tf = ti = 0.0
    for p in planes:
        t = time.perf_counter()
        s = np.fft.fft2(p, norm="ortho")
        tf += time.perf_counter() - t
        t = time.perf_counter()
        b = np.fft.ifft2(s, norm="ortho")
        ti += time.perf_counter() - t
        del s, b
    best_f, best_i = min(best_f, tf), min(best_i, ti)
print(best_f, best_i)
)";

struct TNumpyTimes {
  double Forward = -1, Inverse = -1;
};

const TNumpyTimes& NumpyTimes() {
  static TNumpyTimes Times = [] {
    TNumpyTimes T;
    const auto Raw = std::filesystem::temp_directory_path() / ("vindral-fftbench-" + std::to_string(getpid()));
    std::string Bytes(static_cast<size_t>(kSide) * kSide * 3, '\0');
    for (int Y = 0; Y < kSide; ++Y)
      std::copy_n(Picture().Scanline(Y), kSide * 3, &Bytes[static_cast<size_t>(Y) * kSide * 3]);
    vindral::testing::WriteFileBytes(Raw, Bytes);
    auto R = vindral::testing::RunProcess({"/usr/bin/env", "OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1",
                                           "MKL_NUM_THREADS=1", "/usr/bin/python3", "-c", kNumpyScript, Raw.string(),
                                           std::to_string(kSide)});
    std::filesystem::remove(Raw);
    if (R.ExitCode != 0 || std::sscanf(R.Output.c_str(), "%lf %lf", &T.Forward, &T.Inverse) != 2)
      std::fprintf(stderr, "numpy did not run: %s\n", R.Errors.c_str());
    return T;
  }();
  return Times;
}

void Report(benchmark::State& State, double Ours, double Numpy) {
  State.counters["best_ms"] = Ours * 1000;
  State.counters["numpy_ms"] = Numpy * 1000;
  State.counters["ratio"] = Numpy > 0 ? Ours / Numpy : 0;
}

void BuildSpectrumRGB(benchmark::State& State) {
  TPxBitmap& Image = Picture();
  double Best = 1e9;
  for (auto _ : State) {
    TPxFtImage Ft;
    const auto Start = std::chrono::steady_clock::now();
    Ft.BuildSpectrum(Image, ftkRGB);
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    benchmark::DoNotOptimize(Ft.Plane(ftpRed));
  }
  Report(State, Best, NumpyTimes().Forward);
  State.SetLabel("numpy fft2 of 3 planes");
}

void RenderInverseRGB(benchmark::State& State) {
  TPxFtImage Ft;
  Ft.BuildSpectrum(Picture(), ftkRGB);
  double Best = 1e9;
  for (auto _ : State) {
    TPxBitmap Out;
    Out.SetMemoryThreshold(INT64_MAX);
    const auto Start = std::chrono::steady_clock::now();
    Ft.RenderInverse(Out);
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    benchmark::DoNotOptimize(Out.GetScanline(0));
  }
  Report(State, Best, NumpyTimes().Inverse);
  State.SetLabel("numpy ifft2 of 3 planes");
}

BENCHMARK(BuildSpectrumRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RenderInverseRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
