#pragma once
// What the reader tests share: our pictures as plain RGBA for comparison
// with the tools' decodes, loading through TPicture by extension, and the
// builders of the formats no Debian tool writes.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/secondary/GraphicKit.h"

namespace vindral::testing {

inline RGBAImage ToRGBA(const TBitmap& Bitmap) {
  RGBAImage AR;
  const QImage AI = Bitmap.Image().convertToFormat(QImage::Format_RGBA8888);
  AR.Width = AI.width(), AR.Height = AI.height();
  for (int AY = 0; AY < AI.height(); ++AY) {
    const uint8_t* AP = AI.constScanLine(AY);
    AR.Pixels.insert(AR.Pixels.end(), AP, AP + size_t(AI.width()) * 4);
  }
  return AR;
}

// The largest channel difference between two images of one size (-1 when
// the sizes differ).
inline int PeakDifference(const RGBAImage& A, const RGBAImage& B) {
  if (A.Width != B.Width || A.Height != B.Height) return -1;
  int AMax = 0;
  for (size_t AI = 0; AI < A.Pixels.size(); ++AI) {
    if (AI % 4 == 3) continue;
    AMax = std::max(AMax, std::abs(int(A.Pixels[AI]) - int(B.Pixels[AI])));
  }
  return AMax;
}

// A file's picture, loaded through the picture class of its extension.
inline RGBAImage LoadThroughPicture(const std::filesystem::path& File) {
  TPicture APicture;
  APicture.LoadFromFile(File.string());
  return ToRGBA(*APicture.Graphic()->AsBitmap());
}

// A file loaded through the picture class of its extension.
struct TLoaded {
  TPicture Picture;
  TBitmap* Bitmap() const { return Picture.Graphic() ? Picture.Graphic()->AsBitmap() : nullptr; }
};

class TKitScope {
 public:
  TKitScope() { InitializeGraphicKit(); }
  ~TKitScope() { FinalizeGraphicKit(); }
};

// Little-endian and big-endian byte writers for the builders.
struct TByteWriter {
  std::string Data;
  void U8(uint32_t V) { Data.push_back(static_cast<char>(V)); }
  void LE16(uint32_t V) { U8(V), U8(V >> 8); }
  void LE32(uint32_t V) { LE16(V), LE16(V >> 16); }
  void BE16(uint32_t V) { U8(V >> 8), U8(V); }
  void BE32(uint32_t V) { BE16(V >> 16), BE16(V); }
  void Bytes(const std::string& S) { Data += S; }
  void Bytes(const std::vector<uint8_t>& B) { Data.append(B.begin(), B.end()); }
  void Zeros(size_t N) { Data.append(N, '\0'); }
  size_t Size() const { return Data.size(); }
  void PatchLE32(size_t At, uint32_t V) {
    for (int AI = 0; AI < 4; ++AI) Data[At + AI] = static_cast<char>(V >> (8 * AI));
  }
};

}  // namespace vindral::testing
