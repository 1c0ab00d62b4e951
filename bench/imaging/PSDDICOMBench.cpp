// Decoding a 24-megapixel PackBits RGB Photoshop file and a 16-bit
// 4096 x 4096 DICOM image: our readers against ImageMagick's "convert FILE
// null:" in the same run (ImageMagick with as many threads as the machine
// has; our readers run on one), and for DICOM dcmtk's dcm2pnm. Counters:
// IM_ms and dcm2pnm_ms are the programs' wall times, the ratios our time
// divided by theirs; the goal is below 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/formats/DICOMCodec.h"
#include "imaging/formats/PSDCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

namespace {

std::filesystem::path Folder() {
  return MagickWorkFolder("psd-dicom");
}

const std::string& PSDFile() {
  static const std::string AFile = [] {
    TMemoryStream AOut;
    TIOParamsVals AParams;
    AParams.DpiX = AParams.DpiY = 300;
    TProgressRec AProgress;
    WritePSDStream(AOut, AParams, AProgress, nullptr, &BenchPhoto());
    std::string AS(static_cast<const char*>(AOut.Memory()), size_t(AOut.Size()));
    std::ofstream(Folder() / "photo.psd", std::ios::binary) << AS;
    return AS;
  }();
  return AFile;
}

// An explicit little-endian file of 4096 x 4096 16-bit samples (12 stored),
// a smooth ramp with a little noise.
const std::string& DICOMFile() {
  static const std::string AFile = [] {
    constexpr int N = 4096;
    std::string AS(128, '\0');
    AS += "DICM";
    auto AElement = [&](uint16_t G, uint16_t E, const char* VR, const std::string& V) {
      AS.append(reinterpret_cast<const char*>(&G), 2);
      AS.append(reinterpret_cast<const char*>(&E), 2);
      AS.append(VR, 2);
      const bool ALong = !std::strcmp(VR, "OW") || !std::strcmp(VR, "OB");
      if (ALong) {
        const uint32_t L = uint32_t(V.size());
        AS.append(2, '\0');
        AS.append(reinterpret_cast<const char*>(&L), 4);
      } else {
        const uint16_t L = uint16_t(V.size());
        AS.append(reinterpret_cast<const char*>(&L), 2);
      }
      AS += V;
    };
    auto AUS = [](uint16_t V) { return std::string(reinterpret_cast<const char*>(&V), 2); };
    AElement(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
    AElement(0x0008, 0x0016, "UI", std::string("1.2.840.10008.5.1.4.1.1.7") + '\0');
    AElement(0x0028, 0x0002, "US", AUS(1));
    AElement(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    AElement(0x0028, 0x0010, "US", AUS(N));
    AElement(0x0028, 0x0011, "US", AUS(N));
    AElement(0x0028, 0x0100, "US", AUS(16));
    AElement(0x0028, 0x0101, "US", AUS(12));
    AElement(0x0028, 0x0102, "US", AUS(11));
    AElement(0x0028, 0x0103, "US", AUS(0));
    std::string APixels(size_t(N) * N * 2, '\0');
    uint32_t ANoise = 1;
    auto* AP = reinterpret_cast<uint16_t*>(APixels.data());
    for (int Y = 0; Y < N; ++Y)
      for (int X = 0; X < N; ++X) {
        ANoise = ANoise * 1103515245u + 12345u;
        AP[size_t(Y) * N + X] = uint16_t(((X + Y) / 2 + (ANoise >> 28)) & 0x0FFF);
      }
    AElement(0x7FE0, 0x0010, "OW", APixels);
    std::ofstream(Folder() / "image.dcm", std::ios::binary) << AS;
    return AS;
  }();
  return AFile;
}

// The best of three runs of a program, in milliseconds; -1 when it fails.
double ProgramMs(const std::vector<std::string>& Args) {
  double ABest = 1e9;
  for (int AI = 0; AI < 3; ++AI) {
    const double AT = RunMagick(Folder(), int(std::max(1u, std::thread::hardware_concurrency())), Args);
    if (AT < 0) return -1;
    ABest = std::min(ABest, AT);
  }
  return ABest * 1000;
}

void Compare(benchmark::State& State, std::chrono::steady_clock::time_point Start, const std::string& Name) {
  const double AOurs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count() /
                       double(State.iterations());
  const double AIM = ProgramMs({kConvert, (Folder() / Name).string(), "null:"});
  State.counters["IM_ms"] = AIM;
  State.counters["ratio"] = AIM > 0 ? AOurs / AIM : 0;
  // ImageMagick 6.9.11 as Debian ships it reads no DICOM file at all; dcmtk's
  // converter (decode, minimum-maximum window, 8-bit PGM) stands beside it.
  if (Name.ends_with(".dcm")) {
    const double ADcmtk =
        ProgramMs({"/usr/bin/dcm2pnm", "+Wm", (Folder() / Name).string(), (Folder() / "out.pgm").string()});
    State.counters["dcm2pnm_ms"] = ADcmtk;
    State.counters["ratio_dcm2pnm"] = ADcmtk > 0 ? AOurs / ADcmtk : 0;
  }
}

void BM_PSDDecode_Ours(benchmark::State& State) {
  const std::string& AFile = PSDFile();
  TPxBitmap ABitmap;
  const auto AStart = std::chrono::steady_clock::now();
  for (auto _ : State) {
    TPxMemStream AIn(AFile.data(), int64_t(AFile.size()));
    TIOParamsVals AParams;
    TProgressRec AProgress;
    ReadPSDStream(AIn, &ABitmap, AParams, AProgress, false, nullptr);
    benchmark::DoNotOptimize(ABitmap.Scanline(0));
  }
  Compare(State, AStart, "photo.psd");
}

void BM_DICOMDecode_Ours(benchmark::State& State) {
  const std::string& AFile = DICOMFile();
  TPxBitmap ABitmap;
  const auto AStart = std::chrono::steady_clock::now();
  for (auto _ : State) {
    TPxMemStream AIn(AFile.data(), int64_t(AFile.size()));
    TIOParamsVals AParams;
    TProgressRec AProgress;
    ReadDICOMStream(AIn, AParams, &ABitmap, AProgress, false);
    benchmark::DoNotOptimize(ABitmap.Scanline(0));
  }
  Compare(State, AStart, "image.dcm");
}

BENCHMARK(BM_PSDDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DICOMDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
