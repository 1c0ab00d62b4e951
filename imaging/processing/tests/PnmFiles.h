#pragma once
// Test helper: reads and writes the binary PNM and PAM files the ImageMagick
// comparisons exchange (PBM, PGM and PPM at 8 or 16 bits, PAM RGB_ALPHA),
// and runs ImageMagick's convert and compare on them.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "imaging/model/PxBitmap.h"

namespace vindral::testing {

inline std::string FixturePath(const std::string& Name) {
  return std::string(VINDRAL_TEST_SOURCE_DIR) + "/data/" + Name;
}

// The image of a PNM/PAM file; px1g, px8g, px16g, px24RGB (with alpha for
// PAM) or pxRGB48. False for anything else.
inline bool ReadPnm(const std::string& FileName, TPxBitmap& Bitmap) {
  std::ifstream In(FileName, std::ios::binary);
  std::string Magic;
  In >> Magic;
  int W = 0, H = 0, Max = 1, Depth = 0;
  if (Magic == "P7") {
    std::string Key;
    while (In >> Key && Key != "ENDHDR") {
      if (Key == "WIDTH")
        In >> W;
      else if (Key == "HEIGHT")
        In >> H;
      else if (Key == "DEPTH")
        In >> Depth;
      else if (Key == "MAXVAL")
        In >> Max;
      else
        std::getline(In, Key);
    }
    if (Depth != 4 || Max != 255) return false;
  } else {
    In >> W >> H;
    if (Magic != "P4") In >> Max;
  }
  In.get();
  if (!In || W <= 0 || H <= 0) return false;
  const bool Wide = Max > 255;
  TPxPixelFormat F = Magic == "P4"   ? px1g
                     : Magic == "P5" ? (Wide ? px16g : px8g)
                     : Magic == "P6" ? (Wide ? pxRGB48 : px24RGB)
                                     : px24RGB;
  if (!Bitmap.Allocate(W, H, F)) return false;
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (F == px1g) {
      // PBM: 1 is black; ours: a set bit is white.
      const int Bytes = (W + 7) / 8;
      In.read(reinterpret_cast<char*>(Row), Bytes);
      for (int I = 0; I < Bytes; ++I) Row[I] = static_cast<uint8_t>(~Row[I]);
    } else if (Magic == "P7") {
      for (int X = 0; X < W; ++X) {
        uint8_t P[4];
        In.read(reinterpret_cast<char*>(P), 4);
        Bitmap.SetRGB(X, Y, TRGB{P[2], P[1], P[0]});
        Bitmap.SetAlpha(X, Y, P[3]);
      }
    } else {
      const int Samples = W * (F == px16g || F == px8g ? 1 : 3);
      for (int I = 0; I < Samples; ++I) {
        if (Wide) {
          uint8_t B[2];
          In.read(reinterpret_cast<char*>(B), 2);
          const uint16_t V = static_cast<uint16_t>(B[0] << 8 | B[1]);
          // PPM is red, green, blue; TRGB48 too.
          reinterpret_cast<uint16_t*>(Row)[I] = V;
        } else {
          uint8_t V;
          In.read(reinterpret_cast<char*>(&V), 1);
          // PPM is red, green, blue; TRGB is blue, green, red.
          Row[F == px24RGB ? (I / 3) * 3 + 2 - I % 3 : I] = V;
        }
      }
    }
  }
  return static_cast<bool>(In);
}

inline bool WritePnm(const std::string& FileName, TPxBitmap& Bitmap) {
  std::ofstream Out(FileName, std::ios::binary);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const TPxPixelFormat F = Bitmap.PixelFormat();
  const bool Alpha = Bitmap.HasAlphaChannel() && F == px24RGB;
  if (Alpha)
    Out << "P7\nWIDTH " << W << "\nHEIGHT " << H << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  else if (F == px1g)
    Out << "P4\n" << W << " " << H << "\n";
  else if (F == px8g || F == px16g)
    Out << "P5\n" << W << " " << H << "\n" << (F == px16g ? 65535 : 255) << "\n";
  else if (F == px24RGB || F == pxRGB48)
    Out << "P6\n" << W << " " << H << "\n" << (F == pxRGB48 ? 65535 : 255) << "\n";
  else
    return false;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Bitmap.GetScanline(Y);
    if (F == px1g) {
      for (int I = 0; I < (W + 7) / 8; ++I) Out.put(static_cast<char>(~Row[I]));
    } else if (Alpha) {
      for (int X = 0; X < W; ++X) {
        TRGB C = Bitmap.GetRGB(X, Y);
        Out.put(static_cast<char>(C.r)).put(static_cast<char>(C.g)).put(static_cast<char>(C.b));
        Out.put(static_cast<char>(Bitmap.GetAlpha(X, Y)));
      }
    } else {
      const int Samples = W * (F == px16g || F == px8g ? 1 : 3);
      for (int I = 0; I < Samples; ++I) {
        if (F == px16g || F == pxRGB48) {
          const uint16_t V = reinterpret_cast<const uint16_t*>(Row)[I];
          Out.put(static_cast<char>(V >> 8)).put(static_cast<char>(V & 255));
        } else {
          Out.put(static_cast<char>(Row[F == px24RGB ? (I / 3) * 3 + 2 - I % 3 : I]));
        }
      }
    }
  }
  return static_cast<bool>(Out);
}

// Runs a command line of the test's own making; its standard error and
// output together, and the exit status.
inline std::string RunCommand(const std::string& Command, int* Status = nullptr) {
  std::string Output;
  FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
  if (!Pipe) return "popen failed";
  char Buffer[512];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Output.append(Buffer, N);
  const int Rc = pclose(Pipe);
  if (Status) *Status = WIFEXITED(Rc) ? WEXITSTATUS(Rc) : -1;
  return Output;
}

// A folder of this process's own for the files the comparisons exchange:
// other builds' test runs may use the temporary folder at the same time.
inline std::string ScratchFolder() {
  static const std::string Folder = [] {
    static const std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("vindral-proc-" + std::to_string(getpid()));
    std::filesystem::create_directories(Path);
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Path, Ec);
    });
    return Path.string();
  }();
  // Each test may get a temporary folder of its own that goes with it.
  std::error_code Ec;
  std::filesystem::create_directories(Folder, Ec);
  return Folder;
}

inline bool HaveImageMagick() {
  int Status = -1;
  RunCommand("command -v compare && command -v convert", &Status);
  return Status == 0;
}

}  // namespace vindral::testing
