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
#include <map>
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
    // VINDRAL_BENCH_KEEP keeps the pictures and both videos for a look.
    if (!std::getenv("VINDRAL_BENCH_KEEP"))
      std::atexit([] {
        std::error_code Ec;
        std::filesystem::remove_all(Remove, Ec);
      });
    else
      std::printf("files in %s\n", P.c_str());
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

// The peer as named; from PNG it chooses 4:4:4 chroma. With Chroma420 it
// is told the 4:2:0 the export writes, so both do the same work.
void FFmpegMJPEG(benchmark::State& State, bool Chroma420) {
  if (Pictures().empty()) return State.SkipWithError("ffmpeg could not make the pictures");
  const std::string T = std::to_string(gThreads);
  const std::string Out = (Folder() / "peer.avi").string();
  std::vector<std::string> Args = {"ffmpeg",
                                   "-v",
                                   "error",
                                   "-y",
                                   "-threads",
                                   T,
                                   "-filter_threads",
                                   T,
                                   "-framerate",
                                   "30",
                                   "-i",
                                   (Folder() / "%03d.png").string(),
                                   "-c:v",
                                   "mjpeg",
                                   "-q:v",
                                   kPeerQuantiser,
                                   "-threads",
                                   T};
  if (Chroma420) Args.insert(Args.end(), {"-pix_fmt", "yuvj420p"});
  Args.push_back(Out);
  const double Cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : State)
    if (Run(Args) != 0) return State.SkipWithError("ffmpeg failed");
  State.counters["cpu_s"] = CpuSeconds(RUSAGE_CHILDREN) - Cpu;
  State.counters["MB"] = static_cast<double>(std::filesystem::file_size(Out)) / 1e6;
}

void BM_FFmpegMJPEG(benchmark::State& State) {
  FFmpegMJPEG(State, false);
}

void BM_FFmpegMJPEG420(benchmark::State& State) {
  FFmpegMJPEG(State, true);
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
    benchmark::RegisterBenchmark(("FFmpeg420_MJPEG_AVI/rep" + std::to_string(R)).c_str(), vindral::BM_FFmpegMJPEG420)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&Argc, Rest.data());
  vindral::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::map<std::string, std::vector<double>> Times;
  for (const auto& [Name, Ms] : Reporter.RealMilliseconds) Times[Name.substr(0, Name.find('/'))].push_back(Ms);
  auto Median = [](std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.empty() ? 0.0 : V[V.size() / 2];
  };
  const double Ours = Median(Times["Vindral_MJPEG_AVI"]);
  for (const char* Peer : {"FFmpeg_MJPEG_AVI", "FFmpeg420_MJPEG_AVI"}) {
    const double P = Median(Times[Peer]);
    if (Ours > 0 && P > 0)
      std::printf("%d frames of 1920 x 1080, %d threads: ours %.0f ms, %s %.0f ms (medians of %zu), ratio %.2f\n",
                  vindral::gFrames, vindral::gThreads, Ours, Peer, P, Times[Peer].size(), Ours / P);
  }
  benchmark::Shutdown();
  return 0;
}
