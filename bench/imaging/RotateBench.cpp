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

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/RasterProc.h"

extern char** environ;

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

void KeepInMemory(TPxBitmap& Bitmap) {
  Bitmap.SetMemoryThreshold(INT64_MAX);
  Bitmap.SetLocation(pxMemory);
}

TPxBitmap& Photo() {
  static std::unique_ptr<TPxBitmap> Image;
  if (!Image) {
    Image = std::make_unique<TPxBitmap>();
    KeepInMemory(*Image);
    Image->Allocate(kWidth, kHeight, px24RGB);
    uint32_t State = 1;
    for (int Y = 0; Y < kHeight; ++Y) {
      uint8_t* Row = Image->GetScanline(Y);
      for (int X = 0; X < kWidth; ++X) {
        State = State * 1664525u + 1013904223u;
        const int Noise = static_cast<int>(State >> 28) - 8;
        Row[3 * X] = static_cast<uint8_t>(std::clamp(X * 255 / kWidth + Noise, 0, 255));
        Row[3 * X + 1] = static_cast<uint8_t>(std::clamp(Y * 255 / kHeight + Noise, 0, 255));
        Row[3 * X + 2] = static_cast<uint8_t>(std::clamp(((X / 40 + Y / 40) % 2) * 200 + Noise, 0, 255));
      }
    }
  }
  return *Image;
}

std::filesystem::path WorkFolder() {
  static std::filesystem::path Dir = [] {
    auto D = std::filesystem::temp_directory_path() / ("vindral-rotate-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(D);
    static const std::filesystem::path Remove = D;
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Remove, Ec);
    });
    // Debian's policy caps ImageMagick below a 24-megapixel picture's needs.
    std::ofstream(D / "policy.xml") << "<policymap>\n"
                                       "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                                       "</policymap>\n";
    std::ofstream Ppm(D / "photo.ppm", std::ios::binary);
    Ppm << "P6 " << kWidth << " " << kHeight << " 255\n";
    TPxBitmap& Image = Photo();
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
    return D;
  }();
  return Dir;
}

// Wall seconds of one run of the program (argument vector, no shell), -1
// when it failed.
double RunProgram(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::string Config = "MAGICK_CONFIGURE_PATH=" + WorkFolder().string();
  std::string Threads = "MAGICK_THREAD_LIMIT=1";
  std::vector<char*> Env;
  for (char** E = environ; *E; ++E)
    if (std::string(*E).rfind("MAGICK_THREAD_LIMIT=", 0) != 0) Env.push_back(*E);
  Env.push_back(Config.data());
  Env.push_back(Threads.data());
  Env.push_back(nullptr);
  const auto Start = std::chrono::steady_clock::now();
  pid_t Pid;
  if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), Env.data()) != 0) return -1;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Seconds : -1;
}

const char* kConvert = "/usr/bin/convert";

std::string PixelCache() {
  static std::string Cache = [] {
    std::string Mpc = (WorkFolder() / "photo.mpc").string();
    RunProgram({kConvert, (WorkFolder() / "photo.ppm").string(), Mpc});
    return Mpc;
  }();
  return Cache;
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
