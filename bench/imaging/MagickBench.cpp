/*
 * Builds one synthetic photo per process and hands it to ImageMagick runs that are timed from
 * outside. The picture, the work folder and the pixel cache are function-local statics, so each is
 * made on first use and later calls get the same one. MagickWorkFolder writes the photo and the
 * policy file, and RunMagick points the child process at that folder through its environment.
 * MagickPixelCache reads photo.ppm, so the folder it gets must already have been filled.
 */
#include "bench/imaging/MagickBench.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

extern char** environ;

namespace vindral {

TPxBitmap& BenchPhoto() {
  static std::unique_ptr<TPxBitmap> Image;
  if (!Image) {
    Image = std::make_unique<TPxBitmap>();
    Image->Allocate(kBenchWidth, kBenchHeight, px24RGB);
    // The fixed seed gives the same noise, and so the same pixels, in every run.
    uint32_t State = 1;
    for (int Y = 0; Y < kBenchHeight; ++Y) {
      uint8_t* Row = Image->GetScanline(Y);
      for (int X = 0; X < kBenchWidth; ++X) {
        State = State * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so the noise runs from -8 to 7.
        const int Noise = static_cast<int>(State >> 28) - 8;
        Row[3 * X] = static_cast<uint8_t>(std::clamp(X * 255 / kBenchWidth + Noise, 0, 255));
        Row[3 * X + 1] = static_cast<uint8_t>(std::clamp(Y * 255 / kBenchHeight + Noise, 0, 255));
        // Squares are 40 pixels wide: at X = 40, Y = 0 the sum is 1 and the base value 200, at X =
        // 40, Y = 40 it is 2 and the base 0. The clamp stops negative noise on 0 from wrapping
        // round to about 250.
        Row[3 * X + 2] = static_cast<uint8_t>(std::clamp(((X / 40 + Y / 40) % 2) * 200 + Noise, 0, 255));
      }
    }
  }
  return *Image;
}

void KeepInMemory(TPxBitmap& Bitmap) {
  Bitmap.SetMemoryThreshold(INT64_MAX);
  Bitmap.SetLocation(pxMemory);
}

TPxBitmap& BenchPhotoInMemory() {
  static TPxBitmap& Image = []() -> TPxBitmap& {
    KeepInMemory(BenchPhoto());
    return BenchPhoto();
  }();
  return Image;
}

std::filesystem::path MagickWorkFolder(const std::string& Name) {
  static std::filesystem::path Dir = [&] {
    auto D = std::filesystem::temp_directory_path() / ("vindral-" + Name + "-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(D);
    // The exit handler captures nothing, so it needs a static path. Being constructed before the
    // handler is registered, the path is destroyed only after the handler has run.
    static const std::filesystem::path Remove = D;
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Remove, Ec);
    });
    // Debian's policy caps ImageMagick far below what a 24-megapixel picture
    // and its 96-megapixel enlargement need.
    std::ofstream(D / "policy.xml") << "<policymap>\n"
                                       "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                       "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                                       "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                                       "</policymap>\n";
    std::ofstream Ppm(D / "photo.ppm", std::ios::binary);
    Ppm << "P6 " << kBenchWidth << " " << kBenchHeight << " 255\n";
    TPxBitmap& Image = BenchPhoto();
    std::vector<char> Row(static_cast<size_t>(kBenchWidth) * 3);
    for (int Y = 0; Y < kBenchHeight; ++Y) {
      const uint8_t* S = Image.GetScanline(Y);
      for (int X = 0; X < kBenchWidth; ++X) {
        // PPM wants red first while the bitmap's rows hold blue first, so the outer two bytes
        // change places.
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

double RunMagick(const std::filesystem::path& Folder, int Threads, const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::string Config = "MAGICK_CONFIGURE_PATH=" + Folder.string();
  std::string ThreadLimit = "MAGICK_THREAD_LIMIT=" + std::to_string(Threads);
  std::vector<char*> Env;
  // An inherited thread limit is dropped, so that the one added below is the only entry of that
  // name.
  for (char** E = environ; *E; ++E)
    if (std::string(*E).rfind("MAGICK_THREAD_LIMIT=", 0) != 0) Env.push_back(*E);
  Env.push_back(Config.data());
  Env.push_back(ThreadLimit.data());
  Env.push_back(nullptr);
  const auto Start = std::chrono::steady_clock::now();
  pid_t Pid;
  // posix_spawn doesn't search PATH, so the first argument must be the program's path. The
  // measured time includes process start and exit.
  if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), Env.data()) != 0) return -1;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Seconds : -1;
}

std::string MagickPixelCache(const std::filesystem::path& Folder) {
  static std::string Cache = [&] {
    std::string Mpc = (Folder / "photo.mpc").string();
    RunMagick(Folder, 1, {kConvert, (Folder / "photo.ppm").string(), Mpc});
    return Mpc;
  }();
  return Cache;
}

}  // namespace vindral
