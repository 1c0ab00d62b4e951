#pragma once
// Helpers of the TIFF tests: independent tools, our decode of a file as
// plain samples, and ImageMagick's decode of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/testing/TestSupport.h"

namespace tifftest {

using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::ToolPath;

inline std::string Tool(const std::string& Name) {
  return ToolPath(Name);
}

// Runs a tool; fails the test with its errors when it does not succeed.
inline bool RunTool(std::vector<std::string> Argv, std::string* Output = nullptr) {
  Argv[0] = Tool(Argv[0]);
  auto r = RunProcess(Argv);
  if (r.ExitCode != 0) {
    ADD_FAILURE() << Argv[0] << " failed: " << r.Errors.substr(0, 300);
    return false;
  }
  if (Output) *Output = r.Output;
  return true;
}

inline std::string Path(const std::string& Name) {
  return (TestFolder() / Name).string();
}

struct TDecoded {
  std::unique_ptr<vindral::TPxBitmap> Bitmap = std::make_unique<vindral::TPxBitmap>();
  std::unique_ptr<vindral::TPxMask> Mask;
  vindral::TTIFFPage Page;
  int PageCount = 0;
  bool Aborted = false;
};

inline TDecoded ReadOurs(const std::string& File, int Index, bool Native,
                         vindral::TTIFFReadOptions Options = vindral::TTIFFReadOptions()) {
  TDecoded d;
  std::string bytes = ReadFileBytes(File);
  vindral::TBytesStream s(bytes);
  vindral::TProgressRec progress;
  progress.AbortFlag = &d.Aborted;
  Options.ImageIndex = Index;
  Options.NativePixelFormat = Native;
  Options.Mode = {.RelativeOffsets = true};
  vindral::TIFFReadPage(d.Bitmap.get(), s, d.PageCount, Options, d.Page, progress, d.Mask);
  return d;
}

// The bitmap as plain samples: "gray" (8 or 16 bits), "rgb" (8 or 16) or
// "cmyk" (0 = no ink), with the map name ImageMagick writes the same with.
struct TSamples {
  std::string Map;
  int Depth = 8;
  std::vector<uint8_t> Bytes;
};

inline TSamples PlainSamples(vindral::TPxBitmap& B) {
  using namespace vindral;
  TSamples s;
  const int w = B.Width(), h = B.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = B.GetScanline(y);
    for (int x = 0; x < w; ++x) {
      switch (B.PixelFormat()) {
        case px1g:
          s.Map = "gray";
          s.Bytes.push_back((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0);
          break;
        case px8g:
          s.Map = "gray";
          s.Bytes.push_back(row[x]);
          break;
        case px16g:
          s.Map = "gray", s.Depth = 16;
          s.Bytes.push_back(row[x * 2]), s.Bytes.push_back(row[x * 2 + 1]);
          break;
        case pxRGB48:
          s.Map = "rgb", s.Depth = 16;
          s.Bytes.insert(s.Bytes.end(), row + x * 6, row + x * 6 + 6);
          break;
        case pxCMYK:
          s.Map = "cmyk";
          for (int k = 0; k < 4; ++k) s.Bytes.push_back(static_cast<uint8_t>(255 - row[x * 4 + k]));
          break;
        default: {
          TRGB c = B.GetPixelAsRGB(x, y);
          s.Map = "rgb";
          s.Bytes.push_back(c.r), s.Bytes.push_back(c.g), s.Bytes.push_back(c.b);
        }
      }
    }
  }
  return s;
}

// ImageMagick's decode of page Index with the map and depth (16-bit values
// little-endian, as ours).
inline std::vector<uint8_t> MagickSamples(const std::string& File, int Index, const std::string& Map, int Depth) {
  std::string out;
  RunTool({"convert", File + "[" + std::to_string(Index) + "]", "-depth", std::to_string(Depth), "-endian", "LSB",
           Map + ":-"},
          &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline std::vector<uint8_t> MagickAlpha(const std::string& File, int Index) {
  std::string out;
  RunTool({"convert", File + "[" + std::to_string(Index) + "]", "-alpha", "extract", "-depth", "8", "gray:-"}, &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline std::vector<uint8_t> MaskBytes(vindral::TPxMask& M) {
  std::vector<uint8_t> out;
  for (int y = 0; y < M.Height(); ++y) {
    const uint8_t* row = M.GetScanline(y);
    out.insert(out.end(), row, row + M.Width());
  }
  return out;
}

// The largest difference of two sample arrays of equal length (-1 when the
// lengths differ).
inline int MaxDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int Depth = 8) {
  if (A.size() != B.size()) return -1;
  int worst = 0;
  if (Depth == 16) {
    for (size_t i = 0; i + 1 < A.size(); i += 2)
      worst = std::max(worst, std::abs((A[i] | (A[i + 1] << 8)) - (B[i] | (B[i + 1] << 8))));
  } else {
    for (size_t i = 0; i < A.size(); ++i) worst = std::max(worst, std::abs(int(A[i]) - int(B[i])));
  }
  return worst;
}

}  // namespace tifftest
