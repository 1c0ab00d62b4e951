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
  TPnm p{Width, Height, Channels, Bytes(static_cast<size_t>(Width) * Height * Channels)};
  uint32_t seed = 12345;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int c = 0; c < Channels; ++c) {
        seed = seed * 1103515245u + 12345u;
        int v = (x * 255 / std::max(1, Width - 1)) * (c == 0) + (y * 255 / std::max(1, Height - 1)) * (c == 1) +
                ((x / 8 + y / 8) % 2 ? 200 : 40) * (c == 2 || Channels == 1);
        v = (v + static_cast<int>((seed >> 16) % 31)) % 256;
        p.Pixels[(static_cast<size_t>(y) * Width + x) * Channels + c] = static_cast<uint8_t>(v);
      }
  return p;
}

inline std::string PnmBytes(const TPnm& P) {
  std::string s =
      (P.Channels == 1 ? "P5\n" : "P6\n") + std::to_string(P.Width) + " " + std::to_string(P.Height) + "\n255\n";
  s.append(reinterpret_cast<const char*>(P.Pixels.data()), P.Pixels.size());
  return s;
}

inline TPnm ParsePnm(const std::string& S) {
  TPnm p;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < S.size() && (isspace(static_cast<unsigned char>(S[pos])) || S[pos] == '#')) {
      if (S[pos] == '#')
        while (pos < S.size() && S[pos] != '\n') ++pos;
      else
        ++pos;
    }
    size_t start = pos;
    while (pos < S.size() && !isspace(static_cast<unsigned char>(S[pos]))) ++pos;
    return S.substr(start, pos - start);
  };
  std::string magic = token();
  if (magic != "P5" && magic != "P6") return p;
  p.Channels = magic == "P5" ? 1 : 3;
  p.Width = std::stoi(token());
  p.Height = std::stoi(token());
  token();
  ++pos;
  p.Pixels.assign(S.begin() + static_cast<ptrdiff_t>(pos), S.end());
  return p;
}

// Runs a tool from /usr/bin and fails the test when it does not exit 0.
inline std::string RunTool(const std::vector<std::string>& Argv, const std::string& Input = {}) {
  std::vector<std::string> argv = Argv;
  argv[0] = testing::ToolPath(argv[0]);
  auto r = testing::RunProcess(argv, Input);
  EXPECT_EQ(r.ExitCode, 0) << Argv[0] << ": " << r.Errors;
  return r.Output;
}

inline fs::path TestFile(const std::string& Name) {
  return testing::TestFolder() / Name;
}

inline fs::path WriteFile(const std::string& Name, const std::string& Content) {
  fs::path p = TestFile(Name);
  testing::WriteFileBytes(p, Content);
  return p;
}

// The bitmap's pixels in PNM order (R, G, B from a TRGB row; gray as is).
inline Bytes BitmapPixels(TPxBitmap& B) {
  Bytes out;
  int channels = B.PixelFormat() == px8g ? 1 : (B.PixelFormat() == pxCMYK ? 4 : 3);
  for (int y = 0; y < B.Height(); ++y) {
    const uint8_t* row = B.GetScanline(y);
    for (int x = 0; x < B.Width(); ++x) {
      if (channels == 3) {
        out.push_back(row[x * 3 + 2]);
        out.push_back(row[x * 3 + 1]);
        out.push_back(row[x * 3]);
      } else {
        for (int c = 0; c < channels; ++c) out.push_back(row[x * channels + c]);
      }
    }
  }
  return out;
}

// The largest difference between two byte strings of equal length (256 when
// the lengths differ).
inline int MaxDifference(const Bytes& A, const Bytes& B) {
  if (A.size() != B.size()) return 256;
  int d = 0;
  for (size_t i = 0; i < A.size(); ++i) d = std::max(d, std::abs(A[i] - B[i]));
  return d;
}

// The mean absolute difference (1000 when the lengths differ).
inline double MeanDifference(const Bytes& A, const Bytes& B) {
  if (A.size() != B.size() || A.empty()) return 1000;
  double sum = 0;
  for (size_t i = 0; i < A.size(); ++i) sum += std::abs(A[i] - B[i]);
  return sum / static_cast<double>(A.size());
}

// Decodes a file with our decoder.
inline int DecodeFile(const fs::path& File, TPxBitmap& Bitmap, TPxJPEGDecodeRequest Request,
                      TPxJPEGDecodeResult& Result, bool& Aborted) {
  TFileStream in(File.string(), fmOpenRead);
  Aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &Aborted;
  return JPEGDecodeStream(in, &Bitmap, Request, Result, progress);
}

}  // namespace vindral::jpegtest

namespace vindral::jpegtest {

struct TSegmentInfo {
  uint8_t Code = 0;
  std::string Data;  // after the length field
};

// The marker segments of a JPEG up to its first scan (SOI excluded).
inline std::vector<TSegmentInfo> SegmentsOf(const std::string& JPEG) {
  std::vector<TSegmentInfo> out;
  size_t p = 2;
  while (p + 4 <= JPEG.size() && static_cast<uint8_t>(JPEG[p]) == 0xFF) {
    uint8_t code = static_cast<uint8_t>(JPEG[p + 1]);
    size_t length = (static_cast<uint8_t>(JPEG[p + 2]) << 8) | static_cast<uint8_t>(JPEG[p + 3]);
    out.push_back({code, JPEG.substr(p + 4, length - 2)});
    if (code == 0xDA) break;
    p += length + 2;
  }
  return out;
}

inline int CountSegments(const std::string& JPEG, uint8_t Code) {
  int n = 0;
  for (const auto& s : SegmentsOf(JPEG)) n += s.Code == Code;
  return n;
}

// The decoded pixels of a JPEG file by djpeg.
inline TPnm Djpeg(const fs::path& File, std::vector<std::string> Options = {}) {
  std::vector<std::string> argv = {"djpeg", "-pnm"};
  argv.insert(argv.end(), Options.begin(), Options.end());
  argv.push_back(File.string());
  return ParsePnm(RunTool(argv));
}

}  // namespace vindral::jpegtest
