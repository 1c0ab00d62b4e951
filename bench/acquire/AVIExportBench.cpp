// 300 pictures of 1920 x 1080 to an MJPEG AVI: our export against
// `ffmpeg -framerate 30 -i %03d.png -c:v mjpeg` on the same PNG files, at
// the same thread count and the same fixed quantiser, interleaved in one run.
//
//   bench_acquire_avi [--threads=N] [--frames=N] [benchmark flags]

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/acquire/AVIWriter.h"
#include "bench/imaging/RatioReporter.h"

extern char** environ;

namespace vindral {
namespace {

int gThreads = 4;
int gFrames = 300;
// Quality 89 is the fixed quantiser 5 of the export, the peer gets -q:v 5.
constexpr int kQuality = 89;
constexpr const char* kPeerQuantiser = "5";

std::filesystem::path Folder() {
  static const std::filesystem::path D = [] {
    auto P = std::filesystem::temp_directory_path() / ("vindral-avi-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(P);
    static const std::filesystem::path Remove = P;
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Remove, Ec);
    });
    return P;
  }();
  return D;
}

// Processor seconds of this process's threads, or of its finished children.
double CpuSeconds(int Who) {
  rusage U{};
  getrusage(Who, &U);
  return U.ru_utime.tv_sec + U.ru_stime.tv_sec + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

int Run(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// The pictures, made once by ffmpeg's own test source.
const std::vector<std::string>& Pictures() {
  static const std::vector<std::string> P = [] {
    const std::string Pattern = (Folder() / "%03d.png").string();
    if (Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
             std::to_string(gFrames), "-start_number", "0", Pattern}) != 0)
      return std::vector<std::string>();
    std::vector<std::string> Names;
    for (int I = 0; I < gFrames; ++I) {
      char B[16];
      std::snprintf(B, sizeof(B), "%03d.png", I);
      Names.push_back((Folder() / B).string());
    }
    return Names;
  }();
  return P;
}

void BM_VindralExportAVI(benchmark::State& State) {
  if (Pictures().empty()) return State.SkipWithError("ffmpeg could not make the pictures");
  TAVIExportOptions O;
  O.Width = 1920;
  O.Height = 1080;
  O.FramesPerSecond = 30;
  O.Compression.Codec = "mjpeg";
  O.Compression.Quality = kQuality;
  O.Compression.Threads = gThreads;
  const std::string Out = (Folder() / "ours.avi").string();
  const double Cpu = CpuSeconds(RUSAGE_SELF);
  for (auto _ : State) {
    const TAVIResult R = WriteAVI(Pictures(), O, Out);
    if (!R.Ok) return State.SkipWithError(R.Message.c_str());
  }
  // All threads' processor time: what a busy machine makes everyone share.
  State.counters["cpu_s"] = CpuSeconds(RUSAGE_SELF) - Cpu;
  State.counters["MB"] = static_cast<double>(std::filesystem::file_size(Out)) / 1e6;
}

void BM_FFmpegMJPEG(benchmark::State& State) {
  if (Pictures().empty()) return State.SkipWithError("ffmpeg could not make the pictures");
  const std::string T = std::to_string(gThreads);
  const std::string Out = (Folder() / "peer.avi").string();
  const double Cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : State)
    if (Run({"ffmpeg", "-v", "error", "-y", "-threads", T, "-filter_threads", T, "-framerate", "30", "-i",
             (Folder() / "%03d.png").string(), "-c:v", "mjpeg", "-q:v", kPeerQuantiser, "-threads", T, Out}) != 0)
      return State.SkipWithError("ffmpeg failed");
  State.counters["cpu_s"] = CpuSeconds(RUSAGE_CHILDREN) - Cpu;
  State.counters["MB"] = static_cast<double>(std::filesystem::file_size(Out)) / 1e6;
}

}  // namespace
}  // namespace vindral

int main(int argc, char** argv) {
  std::vector<char*> Rest;
  for (int I = 0; I < argc; ++I) {
    if (std::strncmp(argv[I], "--threads=", 10) == 0)
      vindral::gThreads = std::max(1, std::atoi(argv[I] + 10));
    else if (std::strncmp(argv[I], "--frames=", 9) == 0)
      vindral::gFrames = std::max(1, std::atoi(argv[I] + 9));
    else
      Rest.push_back(argv[I]);
  }
  int Argc = static_cast<int>(Rest.size());
  // Interleaved repetitions, so that a busy spell of the machine hits both.
  for (int R = 0; R < 5; ++R) {
    benchmark::RegisterBenchmark(("Vindral_MJPEG_AVI/rep" + std::to_string(R)).c_str(), vindral::BM_VindralExportAVI)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FFmpeg_MJPEG_AVI/rep" + std::to_string(R)).c_str(), vindral::BM_FFmpegMJPEG)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&Argc, Rest.data());
  vindral::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::vector<double> Ours, Peer;
  for (const auto& [Name, Ms] : Reporter.RealMilliseconds) {
    if (Name.rfind("Vindral_", 0) == 0) Ours.push_back(Ms);
    if (Name.rfind("FFmpeg_", 0) == 0) Peer.push_back(Ms);
  }
  auto Median = [](std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
  };
  if (!Ours.empty() && !Peer.empty())
    std::printf(
        "%d frames of 1920 x 1080, %d threads: ours %.0f ms, ffmpeg %.0f ms (median of %zu), ratio %.2f; "
        "best %.0f / %.0f ms, ratio %.2f\n",
        vindral::gFrames, vindral::gThreads, Median(Ours), Median(Peer), Ours.size(), Median(Ours) / Median(Peer),
        *std::min_element(Ours.begin(), Ours.end()), *std::min_element(Peer.begin(), Peer.end()),
        *std::min_element(Ours.begin(), Ours.end()) / *std::min_element(Peer.begin(), Peer.end()));
  benchmark::Shutdown();
  return 0;
}
