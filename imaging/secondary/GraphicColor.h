#pragma once
// TColorManager: turns rows of raw samples, as a reader finds them in a file,
// into rows of a bitmap, and builds the palettes of indexed and grey
// pictures. A reader describes its source and the target it wants, then
// calls TransformRow once per row (or once per interlace pass of a row); the
// converter for that pair is chosen on the first call after a change.
//
// Depths the converters cannot handle (3, 5 to 7, 9 to 15 bits) pass the
// setters but find no converter, so TransformRow refuses them instead of
// leaving rows unwritten.

#include <QList>
#include <QRgb>
#include <cstdint>
#include <vector>

#include "imaging/model/PxHelpers.h"  // ClampByte
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

class EColorConversionError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EColorConversionError"; }
};

enum TPixelScheme : uint8_t {
  psUnknown,
  psIndexed,
  psGray,
  psGrayAlpha,
  psRGB,
  psRGBA,
  psBGR,
  psBGRA,
  psCMY,
  psCMYK,
  psCIELab,
  psYCbCr,
  psPhotoYCC
};

using TConversionFlags = uint8_t;
constexpr TConversionFlags cfAlpha = 1 << 0, cfGamma = 1 << 1, cfByteSwap = 1 << 2, cfLabScaledL = 1 << 3,
                           cfLabOffsetAB = 1 << 4;

enum TRawPaletteLayout : uint8_t {
  rpInterleaved8Triple,
  rpInterleaved8Quad,
  rpPlanar8Triple,
  rpPlanar8Quad,
  rpInterleaved16Triple,
  rpInterleaved16Quad,
  rpPlanar16Triple,
  rpPlanar16Quad
};

// A palette as the bitmap takes it (0xAARRGGBB entries).
using TPalette = QList<QRgb>;

inline uint16_t MulDiv16(uint32_t Number, uint32_t Numerator, uint32_t Denominator) {
  return static_cast<uint16_t>((Number & 0xFFFF) * (Numerator & 0xFFFF) / (Denominator & 0xFFFF));
}

class TColorManager {
 public:
  TColorManager();

  uint8_t SourceSampleBits() const { return FSourceBPS; }
  void SetSourceSampleBits(uint8_t Value);
  uint8_t TargetSampleBits() const { return FTargetBPS; }
  void SetTargetSampleBits(uint8_t Value);
  uint8_t SourceSampleCount() const { return FSourceSPP; }
  void SetSourceSampleCount(uint8_t Value);
  uint8_t TargetSampleCount() const { return FTargetSPP; }
  void SetTargetSampleCount(uint8_t Value);
  TPixelScheme SourceScheme() const { return FSourceScheme; }
  void SetSourceScheme(TPixelScheme Value);
  TPixelScheme TargetScheme() const { return FTargetScheme; }
  void SetTargetScheme(TPixelScheme Value);

  TConversionFlags SourceFlags = 0;
  TConversionFlags TargetFlags = 0;

  // One source: interleaved samples; more: one plane per sample.
  void TransformRow(const std::vector<const void*>& Sources, void* Target, uint32_t Count, uint8_t Mask);
  void TransformRow(const void* Source, void* Target, uint32_t Count, uint8_t Mask = 0xFF) {
    TransformRow(std::vector<const void*>{Source}, Target, Count, Mask);
  }
  void SetGammaValues(float MainGamma, float DisplayGamma);
  float MainGamma() const { return FMainGamma; }
  float DisplayGamma() const { return FDisplayGamma; }
  uint8_t GammaTable(int Index) const { return FGammaTable[Index & 255]; }
  void SetYCbCrLayout(const std::vector<float>& Coefficients, uint8_t HorzSubsampling, uint8_t VertSubsampling);
  TPixelFormat PixelFormatFor(bool Target) const;
  TPalette BuildColorPalette(const std::vector<const void*>& Data, TRawPaletteLayout Layout, uint32_t ColorCount,
                             bool BGROrder);
  TPalette BuildGrayPalette(bool MinimumIsWhite);
  void SelectConverter();
  bool HasConverter() const { return FConverter != nullptr; }

 private:
  using TConverter = void (TColorManager::*)(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void BuildYCbCrTables();
  void RowConvertIndexed16To16(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertIndexed16ToPacked(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertIndexedPackedTo16(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertPacked(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertGray(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertRGB(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertCMYK(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertCIELab(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);
  void RowConvertYCbCr(const std::vector<const void*>&, uint8_t*, uint32_t, uint8_t);

  bool FChanged = true;
  uint8_t FSourceBPS = 8, FTargetBPS = 8, FSourceSPP = 3, FTargetSPP = 3;
  float FMainGamma = 1, FDisplayGamma = 2.2f;
  uint8_t FGammaTable[256] = {};
  float FYCbCrCoefficients[3] = {0.299f, 0.587f, 0.114f};
  uint8_t FHSubsampling = 1, FVSubsampling = 1;
  std::vector<int> FCrToRedTable, FCbToBlueTable, FCrToGreenTable, FCbToGreenTable, FLumaTable;
  TPixelScheme FSourceScheme = psRGB, FTargetScheme = psBGR;
  TConverter FConverter = nullptr;
};

}  // namespace vindral
