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
  auto AR = RunProcess(Argv);
  if (AR.ExitCode != 0) {
    ADD_FAILURE() << Argv[0] << " failed: " << AR.Errors.substr(0, 300);
    return false;
  }
  if (Output) *Output = AR.Output;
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
  TDecoded AD;
  std::string ABytes = ReadFileBytes(File);
  vindral::TBytesStream AS(ABytes);
  vindral::TProgressRec AProgress;
  AProgress.AbortFlag = &AD.Aborted;
  Options.ImageIndex = Index;
  Options.NativePixelFormat = Native;
  Options.Mode = {.RelativeOffsets = true};
  vindral::TIFFReadPage(AD.Bitmap.get(), AS, AD.PageCount, Options, AD.Page, AProgress, AD.Mask);
  return AD;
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
  TSamples AS;
  const int AW = B.Width(), AH = B.Height();
  for (int AY = 0; AY < AH; ++AY) {
    const uint8_t* ARow = B.GetScanline(AY);
    for (int AX = 0; AX < AW; ++AX) {
      switch (B.PixelFormat()) {
        case px1g:
          AS.Map = "gray";
          AS.Bytes.push_back((ARow[AX / 8] & (0x80 >> (AX % 8))) ? 255 : 0);
          break;
        case px8g:
          AS.Map = "gray";
          AS.Bytes.push_back(ARow[AX]);
          break;
        case px16g:
          AS.Map = "gray", AS.Depth = 16;
          AS.Bytes.push_back(ARow[AX * 2]), AS.Bytes.push_back(ARow[AX * 2 + 1]);
          break;
        case pxRGB48:
          AS.Map = "rgb", AS.Depth = 16;
          AS.Bytes.insert(AS.Bytes.end(), ARow + AX * 6, ARow + AX * 6 + 6);
          break;
        case pxCMYK:
          AS.Map = "cmyk";
          for (int AK = 0; AK < 4; ++AK) AS.Bytes.push_back(static_cast<uint8_t>(255 - ARow[AX * 4 + AK]));
          break;
        default: {
          TRGB AC = B.GetPixelAsRGB(AX, AY);
          AS.Map = "rgb";
          AS.Bytes.push_back(AC.r), AS.Bytes.push_back(AC.g), AS.Bytes.push_back(AC.b);
        }
      }
    }
  }
  return AS;
}

// ImageMagick's decode of page Index with the map and depth (16-bit values
// little-endian, as ours).
inline std::vector<uint8_t> MagickSamples(const std::string& File, int Index, const std::string& Map, int Depth) {
  std::string AOut;
  RunTool({"convert", File + "[" + std::to_string(Index) + "]", "-depth", std::to_string(Depth), "-endian", "LSB",
           Map + ":-"},
          &AOut);
  return std::vector<uint8_t>(AOut.begin(), AOut.end());
}

inline std::vector<uint8_t> MagickAlpha(const std::string& File, int Index) {
  std::string AOut;
  RunTool({"convert", File + "[" + std::to_string(Index) + "]", "-alpha", "extract", "-depth", "8", "gray:-"}, &AOut);
  return std::vector<uint8_t>(AOut.begin(), AOut.end());
}

inline std::vector<uint8_t> MaskBytes(vindral::TPxMask& M) {
  std::vector<uint8_t> AOut;
  for (int AY = 0; AY < M.Height(); ++AY) {
    const uint8_t* ARow = M.GetScanline(AY);
    AOut.insert(AOut.end(), ARow, ARow + M.Width());
  }
  return AOut;
}

// The largest difference of two sample arrays of equal length (-1 when the
// lengths differ).
inline int MaxDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int Depth = 8) {
  if (A.size() != B.size()) return -1;
  int Worst = 0;
  if (Depth == 16) {
    for (size_t AI = 0; AI + 1 < A.size(); AI += 2)
      Worst = std::max(Worst, std::abs((A[AI] | (A[AI + 1] << 8)) - (B[AI] | (B[AI + 1] << 8))));
  } else {
    for (size_t AI = 0; AI < A.size(); ++AI) Worst = std::max(Worst, std::abs(int(A[AI]) - int(B[AI])));
  }
  return Worst;
}

}  // namespace tifftest
