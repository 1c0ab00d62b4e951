#pragma once
// Shared helpers of the JPEG tests: test pictures, PNM files, the
// independent JPEG tools and our decoder on a file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/model/PxBitmap.h"
#include "platform/testing/TestSupport.h"

namespace vindral::jpegtest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

struct TPnm {
  int Width = 0, Height = 0, Channels = 0;
  Bytes Pixels;  // rows top-down, R, G, B (or gray)
};

// A picture with smooth areas, edges and noise, so the DCT has work to do.
inline TPnm TestPicture(int Width, int Height, int Channels = 3) {
  TPnm AP{Width, Height, Channels, Bytes(static_cast<size_t>(Width) * Height * Channels)};
  uint32_t State = 12345;
  for (int AY = 0; AY < Height; ++AY)
    for (int AX = 0; AX < Width; ++AX)
      for (int AC = 0; AC < Channels; ++AC) {
        State = State * 1103515245u + 12345u;
        int AV = (AX * 255 / std::max(1, Width - 1)) * (AC == 0) + (AY * 255 / std::max(1, Height - 1)) * (AC == 1) +
                 ((AX / 8 + AY / 8) % 2 ? 200 : 40) * (AC == 2 || Channels == 1);
        AV = (AV + static_cast<int>((State >> 16) % 31)) % 256;
        AP.Pixels[(static_cast<size_t>(AY) * Width + AX) * Channels + AC] = static_cast<uint8_t>(AV);
      }
  return AP;
}

inline std::string PnmBytes(const TPnm& P) {
  std::string AS =
      (P.Channels == 1 ? "P5\n" : "P6\n") + std::to_string(P.Width) + " " + std::to_string(P.Height) + "\n255\n";
  AS.append(reinterpret_cast<const char*>(P.Pixels.data()), P.Pixels.size());
  return AS;
}

inline TPnm ParsePnm(const std::string& S) {
  TPnm AP;
  size_t APos = 0;
  auto AToken = [&]() {
    while (APos < S.size() && (isspace(static_cast<unsigned char>(S[APos])) || S[APos] == '#')) {
      if (S[APos] == '#')
        while (APos < S.size() && S[APos] != '\n') ++APos;
      else
        ++APos;
    }
    size_t AStart = APos;
    while (APos < S.size() && !isspace(static_cast<unsigned char>(S[APos]))) ++APos;
    return S.substr(AStart, APos - AStart);
  };
  std::string AMagic = AToken();
  if (AMagic != "P5" && AMagic != "P6") return AP;
  AP.Channels = AMagic == "P5" ? 1 : 3;
  AP.Width = std::stoi(AToken());
  AP.Height = std::stoi(AToken());
  AToken();
  ++APos;
  AP.Pixels.assign(S.begin() + static_cast<ptrdiff_t>(APos), S.end());
  return AP;
}

// Runs a tool from /usr/bin and fails the test when it does not exit 0.
inline std::string RunTool(const std::vector<std::string>& Argv, const std::string& Input = {}) {
  std::vector<std::string> AArgv = Argv;
  AArgv[0] = testing::ToolPath(AArgv[0]);
  auto AR = testing::RunProcess(AArgv, Input);
  EXPECT_EQ(AR.ExitCode, 0) << Argv[0] << ": " << AR.Errors;
  return AR.Output;
}

inline fs::path TestFile(const std::string& Name) {
  return testing::TestFolder() / Name;
}

inline fs::path WriteFile(const std::string& Name, const std::string& Content) {
  fs::path AP = TestFile(Name);
  testing::WriteFileBytes(AP, Content);
  return AP;
}

// The bitmap's pixels in PNM order (R, G, B from a TRGB row; gray as is).
inline Bytes BitmapPixels(TPxBitmap& B) {
  Bytes AOut;
  int AChannels = B.PixelFormat() == px8g ? 1 : (B.PixelFormat() == pxCMYK ? 4 : 3);
  for (int AY = 0; AY < B.Height(); ++AY) {
    const uint8_t* ARow = B.GetScanline(AY);
    for (int AX = 0; AX < B.Width(); ++AX) {
      if (AChannels == 3) {
        AOut.push_back(ARow[AX * 3 + 2]);
        AOut.push_back(ARow[AX * 3 + 1]);
        AOut.push_back(ARow[AX * 3]);
      } else {
        for (int AC = 0; AC < AChannels; ++AC) AOut.push_back(ARow[AX * AChannels + AC]);
      }
    }
  }
  return AOut;
}

// The largest difference between two byte strings of equal length (256 when
// the lengths differ).
inline int MaxDifference(const Bytes& A, const Bytes& B) {
  if (A.size() != B.size()) return 256;
  int AD = 0;
  for (size_t AI = 0; AI < A.size(); ++AI) AD = std::max(AD, std::abs(A[AI] - B[AI]));
  return AD;
}

// The mean absolute difference (1000 when the lengths differ).
inline double MeanDifference(const Bytes& A, const Bytes& B) {
  if (A.size() != B.size() || A.empty()) return 1000;
  double Sum = 0;
  for (size_t AI = 0; AI < A.size(); ++AI) Sum += std::abs(A[AI] - B[AI]);
  return Sum / static_cast<double>(A.size());
}

// Decodes a file with our decoder.
inline int DecodeFile(const fs::path& File, TPxBitmap& Bitmap, TPxJPEGDecodeRequest Request,
                      TPxJPEGDecodeResult& Result, bool& Aborted) {
  TFileStream AIn(File.string(), fmOpenRead);
  Aborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &Aborted;
  return JPEGDecodeStream(AIn, &Bitmap, Request, Result, AProgress);
}

}  // namespace vindral::jpegtest

namespace vindral::jpegtest {

struct TSegmentInfo {
  uint8_t Code = 0;
  std::string Data;  // after the length field
};

// The marker segments of a JPEG up to its first scan (SOI excluded).
inline std::vector<TSegmentInfo> SegmentsOf(const std::string& JPEG) {
  std::vector<TSegmentInfo> AOut;
  size_t AP = 2;
  while (AP + 4 <= JPEG.size() && static_cast<uint8_t>(JPEG[AP]) == 0xFF) {
    uint8_t ACode = static_cast<uint8_t>(JPEG[AP + 1]);
    size_t ALength = (static_cast<uint8_t>(JPEG[AP + 2]) << 8) | static_cast<uint8_t>(JPEG[AP + 3]);
    AOut.push_back({ACode, JPEG.substr(AP + 4, ALength - 2)});
    if (ACode == 0xDA) break;
    AP += ALength + 2;
  }
  return AOut;
}

inline int CountSegments(const std::string& JPEG, uint8_t Code) {
  int AN = 0;
  for (const auto& AS : SegmentsOf(JPEG)) AN += AS.Code == Code;
  return AN;
}

// The decoded pixels of a JPEG file by djpeg.
inline TPnm Djpeg(const fs::path& File, std::vector<std::string> Options = {}) {
  std::vector<std::string> AArgv = {"djpeg", "-pnm"};
  AArgv.insert(AArgv.end(), Options.begin(), Options.end());
  AArgv.push_back(File.string());
  return ParsePnm(RunTool(AArgv));
}

}  // namespace vindral::jpegtest
