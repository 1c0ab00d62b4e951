// Building the show data of a project of large JPEGs (each shrunk to
// 800 × 600 with Mitchell, written as a progressive float-DCT JPEG with
// optimal Huffman tables, deflated at level 9, plus its thumbnail) against
// ImageMagick's convert doing the same shrinking and JPEG writing per file,
// and zlib level 9 of its results. Both run with one thread.
//
//   VINDRAL_BENCH_PICTURES=100 bench_player_designer
//
// The pictures (6000 × 4000) are made once by ImageMagick in
// $TMPDIR/vindral-designer-bench and kept for later runs.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/processing/PxResample.h"
#include "player/designer/ShowData.h"
#include "player/designer/SlideProject.h"

extern char** environ;

namespace vindral {
namespace {

int Run(const std::vector<std::string>& Argv) {
  std::vector<char*> Args;
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  pid_t Pid;
  if (posix_spawnp(&Pid, Args[0], nullptr, nullptr, Args.data(), environ) != 0) return -1;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::filesystem::path Folder() {
  const char* Tmp = std::getenv("TMPDIR");
  return std::filesystem::path(Tmp && *Tmp ? Tmp : "/tmp") / "vindral-designer-bench";
}

int PictureCount() {
  const char* N = std::getenv("VINDRAL_BENCH_PICTURES");
  return N && std::atoi(N) > 0 ? std::atoi(N) : 100;
}

const std::vector<std::string>& Pictures() {
  static const std::vector<std::string> Files = [] {
    std::filesystem::create_directories(Folder());
    std::vector<std::string> F;
    for (int I = 0; I < PictureCount(); ++I) {
      const std::string Name = (Folder() / ("bild" + std::to_string(I) + ".jpg")).string();
      if (!std::filesystem::exists(Name))
        Run({"convert", "-size", "6000x4000", "gradient:orange-navy", "-attenuate", "0.3", "+noise", "Uniform",
             "-quality", "90", Name});
      F.push_back(Name);
    }
    return F;
  }();
  return Files;
}

void BM_BuildShowData(benchmark::State& State) {
  ResampleWorkerCount = 1;
  TSlideProject P;
  P.Images = Pictures();
  P.ImageSizeX = 800;
  P.ImageSizeY = 600;
  P.Quality = true;
  P.Compression = 75;
  const std::string Project = (Folder() / "show.vss").string();
  TShowBuildOptions Options;
  Options.ProgramFolder = Folder().string();
  std::ofstream(Folder() / "Aqua.set").flush();  // an empty button set
  for (auto _ : State)
    if (!BuildShowData(P, Project, Options)) State.SkipWithError("build failed");
  State.counters["pictures"] = static_cast<double>(P.Images.size());
}

void BM_ImageMagickAndZlib(benchmark::State& State) {
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  const std::string Out = (Folder() / "magick.jpg").string();
  for (auto _ : State) {
    for (const std::string& In : Pictures()) {
      if (Run({"convert", In, "-filter", "Mitchell", "-resize", "800x600", "-quality", "75", "-interlace", "JPEG",
               "-define", "jpeg:dct-method=float", "-define", "jpeg:optimize-coding=true", Out}) != 0) {
        State.SkipWithError("convert failed");
        return;
      }
      std::ifstream F(Out, std::ios::binary);
      const std::string Bytes((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
      uLongf Size = compressBound(Bytes.size());
      std::string Packed(Size, '\0');
      compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, reinterpret_cast<const Bytef*>(Bytes.data()),
                Bytes.size(), 9);
      benchmark::DoNotOptimize(Packed.data());
    }
  }
  State.counters["pictures"] = static_cast<double>(Pictures().size());
}

BENCHMARK(BM_BuildShowData)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImageMagickAndZlib)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace vindral

BENCHMARK_MAIN();
