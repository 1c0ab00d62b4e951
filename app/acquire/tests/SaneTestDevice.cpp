#include "SaneTestDevice.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/testing/TestSupport.h"

namespace vindral::testing {

void UseSaneTestDevice(const std::string& Picture) {
  // SANE reads its configuration folder once a process, so the folder
  // outlives the test that made it: one per process in the build tree.
  static const std::filesystem::path Dir = [] {
    const std::filesystem::path D =
        std::filesystem::path(VINDRAL_BINARY_DIR) / "app/acquire" / ("sane-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(D);
    static const std::filesystem::path Remove = D;
    std::atexit([] {
      std::error_code E;
      std::filesystem::remove_all(Remove, E);
    });
    return D;
  }();
  std::ofstream(Dir / "dll.conf") << "test\n";
  std::ofstream(Dir / "test.conf") << "number_of_devices 2\n"
                                      "mode Gray\ndepth 8\nresolution_min 1.0\nresolution_max 1200.0\n"
                                      "resolution_quant 1.0\nresolution 50.0\n"
                                      "test-picture \""
                                   << Picture
                                   << "\"\n"
                                      "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
                                      "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
  ::setenv("SANE_CONFIG_DIR", Dir.c_str(), 1);
}

bool ParsePnm(const std::string& Bytes, TPnm& Image) {
  std::istringstream In(Bytes);
  std::string Magic;
  In >> Magic;
  auto Number = [&In](int& V) {
    In >> std::ws;
    while (In.peek() == '#') {
      std::string Comment;
      std::getline(In, Comment);
      In >> std::ws;
    }
    return static_cast<bool>(In >> V);
  };
  int Max = 1;
  if (!Number(Image.Width) || !Number(Image.Height)) return false;
  if (Magic == "P4") {
    Image.Channels = 1;
    Image.Depth = 1;
  } else if (Magic == "P5" || Magic == "P6") {
    if (!Number(Max) || Max != 255) return false;
    Image.Channels = Magic == "P5" ? 1 : 3;
    Image.Depth = 8;
  } else {
    return false;
  }
  In.get();  // the one white-space byte before the samples
  const size_t Size = static_cast<size_t>(Image.RowBytes()) * Image.Height;
  Image.Data.resize(Size);
  In.read(reinterpret_cast<char*>(Image.Data.data()), static_cast<std::streamsize>(Size));
  return static_cast<size_t>(In.gcount()) == Size;
}

bool UseGermanNumericLocale() {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  const char* Tmp = std::getenv("TMPDIR");
  const std::filesystem::path Dir = std::filesystem::path(Tmp && *Tmp ? Tmp : "/tmp") / "locales";
  std::filesystem::create_directories(Dir);
  const std::string Localedef = ToolPath("localedef");
  if (Localedef.empty()) return false;
  RunProcess({Localedef, "-i", "de_DE", "-f", "UTF-8", (Dir / "de_DE.UTF-8").string()});
  ::setenv("LOCPATH", Dir.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

bool Scanimage(const std::string& Device, const std::vector<std::string>& Arguments, TPnm& Image) {
  // Bound at load: SANE's test device cancels its reader thread, and a
  // thread cancelled inside a lazy symbol lookup dies holding the loader's
  // lock, on which scanimage's closing dlclose then waits for ever.
  std::vector<std::string> Argv = {ToolPath("env"), "LD_BIND_NOW=1", ToolPath("scanimage"), "-d",
                                   Device,          "--format=pnm"};
  Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
  const ProcessResult R = RunProcess(Argv);
  return R.ExitCode == 0 && ParsePnm(R.Output, Image);
}

}  // namespace vindral::testing
