// The colour manager's converters. Every converter walks the target pixels
// and consumes a source pixel only for those its mask selects, so the
// interlaced readers can feed the pixels of one pass and leave the others.

#include "imaging/secondary/GraphicColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

namespace {

using namespace GraphicStrings;

// The mask repeats every eight pixels with its top bit for pixel 0: 0x88 selects pixels 0, 4, 8,
// 12 and so on, and 0xFF selects the whole row.
inline bool Selected(uint8_t Mask, uint32_t Pixel) {
  return (Mask >> (7 - (Pixel & 7))) & 1;
}

// The shift works in int, and the cast drops the bits above 16: 0x1234 becomes 0x3412.
inline uint16_t Swap16(uint16_t V) {
  return static_cast<uint16_t>(V << 8 | V >> 8);
}

// Copied by memcpy because a sample may lie at an odd address, where a direct 16-bit access is not
// allowed. The value comes in the machine's byte order; callers swap it when cfByteSwap is set.
inline uint16_t Load16(const uint8_t* P) {
  uint16_t V;
  std::memcpy(&V, P, 2);
  return V;
}
inline void Store16(uint8_t* P, uint16_t V) {
  std::memcpy(P, &V, 2);
}

// Round half to even, as the system's rounding does; values past int's
// range stop at its ends (no number gives 0).
inline int RoundEven(double V) {
  // A NaN would pass through the clamp, and casting it to int is undefined. The clamp comes before
  // the cast for the same reason. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(V)) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(V), -2147483648.0, 2147483647.0));
}

// Each of these depths divides a byte evenly, so no sample straddles two bytes. The packed
// converters read and write one byte per sample and depend on that.
bool IsPackedDepth(uint8_t Bits) {
  return Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8;
}
// The converters chosen under this test divide the depth by 8 to get one or two bytes per sample.
bool IsWideDepth(uint8_t Bits) {
  return Bits == 8 || Bits == 16;
}

// Samples of one source row, interleaved or one plane per sample.
struct TSampleReader {
  // Only Planes[0] is used for interleaved data; planar data has one entry per sample, four at
  // most.
  const uint8_t* Planes[4] = {};
  bool Planar = false;
  int Step = 1;
  int Bytes = 1;
  bool Swap = false;

  TSampleReader(const std::vector<const void*>& Sources, int Samples, int PixelStep, int SampleBytes, bool ByteSwap)
      : Step(PixelStep), Bytes(SampleBytes), Swap(ByteSwap) {
    // Planar needs more than one source and at least one per sample. With fewer, the first source
    // is read as interleaved and the rest are ignored.
    Planar = Sources.size() >= static_cast<size_t>(Samples) && Sources.size() > 1;
    if (Planar) {
      for (int AI = 0; AI < Samples && AI < 4; ++AI) Planes[AI] = static_cast<const uint8_t*>(Sources[AI]);
      Step = 1;
    } else {
      Planes[0] = Sources.empty() ? nullptr : static_cast<const uint8_t*>(Sources[0]);
    }
  }
  // Sample K of source pixel N, as stored (swapped when asked for).
  uint16_t Get(uint32_t N, int K) const {
    // N counts the source pixels consumed, not target positions. Interleaved, pixel 2 with Step 3,
    // sample 1 and two bytes per sample starts at byte (2 * 3 + 1) * 2 = 14.
    const uint8_t* AP = Planar ? Planes[K] + size_t(N) * Bytes : Planes[0] + (size_t(N) * Step + K) * Bytes;
    if (Bytes == 1) return *AP;
    const uint16_t AV = Load16(AP);
    return Swap ? Swap16(AV) : AV;
  }
};

}  // namespace

// Fills the gamma table for a display gamma of 2.2 and marks the setup as changed, so that the
// first TransformRow picks a converter.
TColorManager::TColorManager() {
  SetGammaValues(1, 2.2f);
  FChanged = true;
}

// Accepts 1 to 16 and keeps the old depth when it throws. Accepting a depth does not mean it can
// be converted: 3 passes here, but SelectConverter finds no converter for it and TransformRow
// throws. The converter is chosen again only after a real change, so setting the same value for
// each row costs nothing.
void TColorManager::SetSourceSampleBits(uint8_t Value) {
  if (Value == 0 || Value > 16) throw EColorConversionError(gesInvalidSampleDepth);
  if (Value != FSourceBPS) FSourceBPS = Value, FChanged = true;
}
void TColorManager::SetTargetSampleBits(uint8_t Value) {
  if (Value == 0 || Value > 16) throw EColorConversionError(gesInvalidSampleDepth);
  if (Value != FTargetBPS) FTargetBPS = Value, FChanged = true;
}
// One to four samples per pixel. Whether the count suits the scheme is checked in SelectConverter,
// so count and scheme can be set in either order.
void TColorManager::SetSourceSampleCount(uint8_t Value) {
  if (Value == 0 || Value > 4) throw EColorConversionError(gesInvalidPixelDepth);
  if (Value != FSourceSPP) FSourceSPP = Value, FChanged = true;
}
void TColorManager::SetTargetSampleCount(uint8_t Value) {
  if (Value == 0 || Value > 4) throw EColorConversionError(gesInvalidPixelDepth);
  if (Value != FTargetSPP) FTargetSPP = Value, FChanged = true;
}
void TColorManager::SetSourceScheme(TPixelScheme Value) {
  if (Value != FSourceScheme) FSourceScheme = Value, FChanged = true;
}
void TColorManager::SetTargetScheme(TPixelScheme Value) {
  if (Value != FTargetScheme) FTargetScheme = Value, FChanged = true;
}

void TColorManager::TransformRow(const std::vector<const void*>& Sources, void* Target, uint32_t Count, uint8_t Mask) {
  // The setters only mark a change; the choice is made here, once all of them have been called.
  // SelectConverter clears the mark before its checks, so after it throws, later rows fail with
  // the unsupported error below until a setter changes something.
  if (FChanged) SelectConverter();
  if (!FConverter) throw EColorConversionError(gesConversionUnsupported);
  // A missing first source or target leaves the row untouched without an error. This test comes
  // after the converter check, so an unsupported setup is reported even then.
  if (Sources.empty() || !Sources[0] || !Target) return;
  (this->*FConverter)(Sources, static_cast<uint8_t*>(Target), Count, Mask);
}

// A gamma of zero or less is replaced by its default, 1 or 2.2. The table depends on the sample
// depths at the time of the call and the depth setters do not refill it, so set the depths first.
// With 8-bit samples and the defaults the exponent is 1 / 2.2, and entry 128 becomes 186.
void TColorManager::SetGammaValues(float MainGamma, float DisplayGamma) {
  FMainGamma = MainGamma <= 0 ? 1 : MainGamma;
  FDisplayGamma = DisplayGamma <= 0 ? 2.2f : DisplayGamma;
  const float AExponent = 1 / (FMainGamma * FDisplayGamma);
  const int AOut = FTargetBPS >= 8 ? 255 : (1 << FTargetBPS) - 1;
  const int AIn = FSourceBPS >= 8 ? 255 : (1 << FTargetBPS) - 1;
  for (int AI = 0; AI <= AIn && AI < 256; ++AI)
    FGammaTable[AI] = ClampByte(RoundEven(std::pow(double(AI) / AIn, double(AExponent)) * AOut));
}

void TColorManager::SetYCbCrLayout(const std::vector<float>& Coefficients, uint8_t HorzSubsampling,
                                   uint8_t VertSubsampling) {
  // A shorter list leaves the remaining coefficients as they were. BuildYCbCrTables reads them
  // while the converter is being selected, so they have to be set before the first row.
  for (size_t AI = 0; AI < Coefficients.size() && AI < 3; ++AI) FYCbCrCoefficients[AI] = Coefficients[AI];
  auto AValid = [](uint8_t V) { return V == 1 || V == 2 || V == 4; };
  if (!AValid(HorzSubsampling) || !AValid(VertSubsampling)) throw EColorConversionError(gesInvalidSubSampling);
  // Factors 2 and 1 pass, 1 and 2 throw. Both checks come before the two assignments, so a bad
  // pair leaves the earlier subsampling in place.
  if (VertSubsampling > HorzSubsampling) throw EColorConversionError(gesVerticalSubSamplingError);
  FHSubsampling = HorzSubsampling;
  FVSubsampling = VertSubsampling;
}

// Single samples of 2 to 4 bits share pf4bit, and deeper ones, even 16 bits, give pf8bit. Two
// samples per pixel, or four of fewer than 8 bits, have no matching format and give pfCustom.
TPixelFormat TColorManager::PixelFormatFor(bool Target) const {
  const uint8_t ABits = Target ? FTargetBPS : FSourceBPS;
  const uint8_t ACount = Target ? FTargetSPP : FSourceSPP;
  if (ACount == 1) {
    if (ABits == 1) return pf1bit;
    if (ABits <= 4) return pf4bit;
    return pf8bit;
  }
  if (ACount == 3) return ABits <= 5 ? pf15bit : pf24bit;
  if (ACount == 4 && ABits >= 8) return pf32bit;
  return pfCustom;
}

TPalette TColorManager::BuildColorPalette(const std::vector<const void*>& Data, TRawPaletteLayout Layout,
                                          uint32_t ColorCount, bool BGROrder) {
  // Only 256 entries are used, however many the file claims. Without data, or with fewer than
  // three planes for a planar layout, the result is an empty palette.
  const uint32_t ACount = ColorCount > 256 ? 256 : ColorCount;
  TPalette AEntries(256, qRgb(0, 0, 0));
  if (Data.empty() || !Data[0]) return TPalette();
  // Depends on the order of the enumeration: the 16-bit layouts must stand at
  // rpInterleaved16Triple and after it.
  const bool AWide = Layout >= rpInterleaved16Triple;
  const bool APlanar =
      Layout == rpPlanar8Triple || Layout == rpPlanar8Quad || Layout == rpPlanar16Triple || Layout == rpPlanar16Quad;
  if (APlanar && Data.size() < 3) return TPalette();
  // The fourth sample of a quad is stepped over and never read.
  const int AStep = (Layout == rpInterleaved8Quad || Layout == rpInterleaved16Quad) ? 4 : 3;
  auto ASample = [&](const void* P, size_t Index) -> uint8_t {
    if (!AWide) {
      const uint8_t AV = static_cast<const uint8_t*>(P)[Index];
      return (TargetFlags & cfGamma) ? FGammaTable[AV] : AV;
    }
    uint16_t AV = Load16(static_cast<const uint8_t*>(P) + Index * 2);
    if (SourceFlags & cfByteSwap) AV = Swap16(AV);
    // Narrowed to 8 bits before the gamma lookup, because the table is indexed by a byte. The swap
    // has to come first: scaling a value with its bytes reversed would give a different colour.
    const uint8_t AB = static_cast<uint8_t>(MulDiv16(AV, 255, 65535));
    return (TargetFlags & cfGamma) ? FGammaTable[AB] : AB;
  };
  for (uint32_t AI = 0; AI < ACount; ++AI) {
    uint8_t AR, AG, AB;
    if (APlanar) {
      AR = ASample(Data[0], AI), AG = ASample(Data[1], AI), AB = ASample(Data[2], AI);
    } else {
      const uint8_t A0 = ASample(Data[0], size_t(AI) * AStep), A1 = ASample(Data[0], size_t(AI) * AStep + 1),
                    A2 = ASample(Data[0], size_t(AI) * AStep + 2);
      // BGROrder matters only here; planes are taken as red, green, blue whatever it says.
      AR = BGROrder ? A2 : A0, AG = A1, AB = BGROrder ? A0 : A2;
    }
    AEntries[AI] = qRgb(AR, AG, AB);
  }
  uint32_t AResultCount = ACount;
  // A palette for indices scaled to another depth: entry j shows the colour
  // its index had before scaling. Entries the file did not give stay black.
  if (FTargetBPS <= 8 && FSourceBPS != FTargetBPS && FSourceBPS <= 16) {
    const uint32_t AS = (1u << FSourceBPS) - 1, AT = (1u << FTargetBPS) - 1;
    TPalette ARemapped(256, qRgb(0, 0, 0));
    for (uint32_t AJ = 0; AJ <= AT; ++AJ) {
      // Undoes the scaling that the row converters apply to indices. From 4 to 8 bits, index 1 is
      // written as 1 * 255 / 15 = 17, and entry 17 looks up 17 * 15 / 255 = 1. Both sides must
      // scale alike or the picture shows the wrong colours.
      const uint32_t AFrom = MulDiv16(AJ, AS, AT);
      ARemapped[AJ] = AFrom < ACount ? AEntries[AFrom] : qRgb(0, 0, 0);
    }
    AEntries = ARemapped;
    // The remapped palette covers the whole target depth, not just the entries given: 256 for 8
    // bits, 16 for 4.
    AResultCount = AT + 1;
  }
  AEntries.resize(AResultCount);
  return AEntries;
}

TPalette TColorManager::BuildGrayPalette(bool MinimumIsWhite) {
  // Capped at 8 bits, so the palette never has more than 256 entries.
  int ABits = FTargetBPS * FTargetSPP;
  if (ABits > 8) ABits = 8;
  const int ACount = 1 << ABits;
  // Spreads the greys evenly from black: 4 bits give 16 entries 17 apart, from 0 to 255, and 1 bit
  // gives 0 and 255.
  const int AStep = ACount > 1 ? 255 / (ACount - 1) : 255;
  TPalette AResult(ACount);
  for (int AI = 0; AI < ACount; ++AI) {
    int AV = AI * AStep;
    if (TargetFlags & cfGamma) AV = FGammaTable[AV & 255];
    // When the minimum is white the same greys are stored from the far end, so index 0 gets the
    // brightest. Gamma is applied to the grey before that, not to the index.
    AResult[MinimumIsWhite ? ACount - 1 - AI : AI] = qRgb(AV, AV, AV);
  }
  return AResult;
}

// Works out the products for every 8-bit chroma value once, so that RowConvertYCbCr needs only
// additions for each pixel.
void TColorManager::BuildYCbCrTables() {
  FCrToRedTable.assign(256, 0), FCbToBlueTable.assign(256, 0), FCrToGreenTable.assign(256, 0),
      FCbToGreenTable.assign(256, 0), FLumaTable.assign(256, 0);
  if (FSourceScheme == psPhotoYCC) {
    // Photo YCC has chroma around 156 and 137 with weights of its own (the
    // transform the 16-bit samples get, brought back to the 8-bit range by
    // its luma factor 1.3584); the YCbCr weights of the layout would shift
    // every colour.
    for (int AI = 0; AI < 256; ++AI) {
      FLumaTable[AI] = AI;
      FCrToRedTable[AI] = RoundEven(1.8215f / 1.3584f * float(AI - 137));
      FCbToBlueTable[AI] = RoundEven(2.2179f / 1.3584f * float(AI - 156));
      FCrToGreenTable[AI] = -RoundEven(0.9271435f / 1.3584f * float(AI - 137));
      FCbToGreenTable[AI] = -RoundEven(0.4302726f / 1.3584f * float(AI - 156));
    }
    return;
  }
  // Derives the inverse transform from the luma weights; the green weight is a divisor and must
  // not be zero. With 0.299, 0.587 and 0.114 the red factor is 2 - 0.598 = 1.402 and the blue one
  // 1.772, while green takes about 0.714 of Cr and 0.344 of Cb.
  const float AKr = FYCbCrCoefficients[0], AKg = FYCbCrCoefficients[1], AKb = FYCbCrCoefficients[2];
  const float ACr = 2 - 2 * AKr, ACb = 2 - 2 * AKb;
  const float AGr = AKr * ACr / AKg, AGb = AKb * ACb / AKg;
  for (int AI = 0; AI < 256; ++AI) {
    // Chroma is stored around 128, so 128 contributes nothing and neutral colours stay neutral.
    const float ADelta = static_cast<float>(AI - 128);
    FLumaTable[AI] = AI;
    FCrToRedTable[AI] = RoundEven(ACr * ADelta);
    FCbToBlueTable[AI] = RoundEven(ACb * ADelta);
    // The green parts are stored negated, so the row converter adds every term.
    FCrToGreenTable[AI] = -RoundEven(AGr * ADelta);
    FCbToGreenTable[AI] = -RoundEven(AGb * ADelta);
  }
}

// Picks the row converter for the current schemes and depths. It stays null for a pair that none
// of the cases covers, and TransformRow turns that into an error.
void TColorManager::SelectConverter() {
  FConverter = nullptr;
  FChanged = false;
  const bool ASourceIndexed = FSourceScheme == psIndexed || FSourceScheme == psGray || FSourceScheme == psGrayAlpha;
  const bool ATargetIndexed = FTargetScheme == psIndexed || FTargetScheme == psGray;
  // Index and grey sources convert only to index or grey targets, and colour only to colour; there
  // is no path that looks a palette up or reduces colour to grey.
  if (ASourceIndexed != ATargetIndexed) throw EColorConversionError(gesIndexedNotSupported);
  auto AHasAlpha = [](TPixelScheme S) { return S == psGrayAlpha || S == psRGBA || S == psBGRA; };
  // cfAlpha follows from the scheme and overrides whatever the caller put there, while the other
  // flags are kept. The converters use it to size their pixels, so it must agree with the scheme.
  SourceFlags = AHasAlpha(FSourceScheme) ? (SourceFlags | cfAlpha) : (SourceFlags & ~cfAlpha);
  TargetFlags = AHasAlpha(FTargetScheme) ? (TargetFlags | cfAlpha) : (TargetFlags & ~cfAlpha);
  // A converter walks as many samples per pixel as its schemes have; counts
  // that do not cover them would make it read or write past the rows.
  auto ANeeded = [](TPixelScheme S) -> int {
    switch (S) {
      case psRGB:
      case psBGR:
      case psCIELab:
      case psYCbCr:
      case psPhotoYCC:
      case psCMY:
        return 3;
      case psRGBA:
      case psBGRA:
      case psCMYK:
        return 4;
      default:
        return 1;
    }
  };
  if (FSourceSPP < ANeeded(FSourceScheme) || FTargetSPP < ANeeded(FTargetScheme) || (ATargetIndexed && FTargetSPP > 2))
    throw EColorConversionError(gesInvalidPixelDepth);
  const uint8_t AS = FSourceBPS, AT = FTargetBPS;
  const bool ARGBTarget =
      FTargetScheme == psRGB || FTargetScheme == psRGBA || FTargetScheme == psBGR || FTargetScheme == psBGRA;
  const bool AWide = IsWideDepth(AS) && IsWideDepth(AT);
  switch (FSourceScheme) {
    // Splits by where the 16-bit side is, as the packed converters handle fields within one byte
    // and the others two-byte samples. Equal depths of 8 bits or less also go to RowConvertPacked,
    // which can copy them.
    case psIndexed:
      if (AS == 16 && AT == 16)
        FConverter = &TColorManager::RowConvertIndexed16To16;
      else if (AS == 16 && IsPackedDepth(AT))
        FConverter = &TColorManager::RowConvertIndexed16ToPacked;
      else if (IsPackedDepth(AS) && AT == 16)
        FConverter = &TColorManager::RowConvertIndexedPackedTo16;
      else if (IsPackedDepth(AS) && IsPackedDepth(AT))
        FConverter = &TColorManager::RowConvertPacked;
      break;
    case psGray:
      // Grey with 16 bits on one side needs 8 or 16 on the other: 16 to 8 works, 16 to 4 finds no
      // converter.
      if (AS != 16 && AT != 16) {
        if (IsPackedDepth(AS) && IsPackedDepth(AT)) FConverter = &TColorManager::RowConvertPacked;
      } else if (AWide) {
        FConverter = &TColorManager::RowConvertGray;
      }
      break;
    case psGrayAlpha:
      if (AWide) FConverter = &TColorManager::RowConvertGray;
      break;
    case psRGB:
    case psRGBA:
    case psBGR:
    case psBGRA:
      if (ARGBTarget && AWide) FConverter = &TColorManager::RowConvertRGB;
      break;
    case psCMYK:
      if (ARGBTarget && AWide) FConverter = &TColorManager::RowConvertCMYK;
      break;
    case psCIELab:
      if (ARGBTarget && AWide) FConverter = &TColorManager::RowConvertCIELab;
      break;
    case psYCbCr:
    case psPhotoYCC:
      if (ARGBTarget && AWide) {
        // Built at selection because the table contents depend on the source scheme.
        BuildYCbCrTables();
        FConverter = &TColorManager::RowConvertYCbCr;
      }
      break;
    // Schemes without a case, such as psCMY, end here with no converter.
    default:
      break;
  }
}

// ---- packed rows: indexed and grey data of 1, 2, 4 or 8 bits -------------

void TColorManager::RowConvertPacked(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                     uint8_t Mask) {
  const uint8_t* ASource = static_cast<const uint8_t*>(Sources[0]);
  const int AS = FSourceBPS, AT = FTargetBPS;
  // Rounded up to whole bytes: 10 pixels of 1 bit copy 2 bytes, including the unused bits of the
  // last one. A partial mask cannot take this path, as it must leave the other pixels alone.
  if (AS == AT && Mask == 0xFF) {
    std::memcpy(Target, ASource, (size_t(Count) * AS + 7) / 8);
    return;
  }
  const uint32_t AMaxS = (1u << AS) - 1, AMaxT = (1u << AT) - 1;
  const int APerByte = 8 / AT;
  uint32_t ASourceField = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    // Counts only the selected pixels, since the source holds just the pixels of this pass, packed
    // without gaps.
    const uint32_t ABit = ASourceField * AS;
    const uint8_t AByte = ASource[ABit / 8];
    // The first field lies in the highest bits. With 2-bit samples, field 5 starts at bit 10,
    // which is byte 1 shifted right by 8 - 2 - 2 = 4.
    const uint32_t AV = (AByte >> (8 - AS - ABit % 8)) & AMaxS;
    ++ASourceField;
    // Scales full range to full range: from 1 to 8 bits, 1 becomes 255; from 4 to 8 bits, 5
    // becomes 85.
    const uint32_t ANew = AS == AT ? AV : MulDiv16(AV, AMaxT, AMaxS);
    uint8_t& AOut = Target[AI / APerByte];
    const int AShift = 8 - AT - int(AI % APerByte) * AT;
    // Clears and sets only this pixel's bits, because its neighbours in the byte may come from an
    // earlier interlace pass. With 4-bit targets, pixel 3 is the low half of byte 1.
    AOut = static_cast<uint8_t>((AOut & ~(AMaxT << AShift)) | (ANew << AShift));
  }
}

void TColorManager::RowConvertIndexed16ToPacked(const std::vector<const void*>& Sources, uint8_t* Target,
                                                uint32_t Count, uint8_t Mask) {
  const uint8_t* ASource = static_cast<const uint8_t*>(Sources[0]);
  const int AT = FTargetBPS;
  const uint32_t AMaxT = (1u << AT) - 1;
  const int APerByte = 8 / AT;
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    // AN advances only for selected pixels, while the target position follows AI.
    uint16_t AV = Load16(ASource + size_t(AN++) * 2);
    // Swapped before scaling, as the arithmetic needs the real value.
    if (SourceFlags & cfByteSwap) AV = Swap16(AV);
    // Maps 65535 to the highest target index, the scaling that BuildColorPalette reverses for its
    // entries.
    const uint32_t ANew = MulDiv16(AV, AMaxT, 65535);
    uint8_t& AOut = Target[AI / APerByte];
    const int AShift = 8 - AT - int(AI % APerByte) * AT;
    AOut = static_cast<uint8_t>((AOut & ~(AMaxT << AShift)) | (ANew << AShift));
  }
}

void TColorManager::RowConvertIndexedPackedTo16(const std::vector<const void*>& Sources, uint8_t* Target,
                                                uint32_t Count, uint8_t Mask) {
  const uint8_t* ASource = static_cast<const uint8_t*>(Sources[0]);
  const int AS = FSourceBPS;
  const uint32_t AMaxS = (1u << AS) - 1;
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    const uint32_t ABit = AN++ * AS;
    const uint32_t AV = (ASource[ABit / 8] >> (8 - AS - ABit % 8)) & AMaxS;
    // The full range stays full: a 4-bit 5 becomes 5 * 65535 / 15 = 21845, and 15 becomes 65535.
    uint16_t ANew = MulDiv16(AV, 65535, AMaxS);
    // Here the swap follows the scaling, since the packed source has no byte order and cfByteSwap
    // can only affect the 16-bit result.
    if (SourceFlags & cfByteSwap) ANew = Swap16(ANew);
    Store16(Target + size_t(AI) * 2, ANew);
  }
}

void TColorManager::RowConvertIndexed16To16(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                            uint8_t Mask) {
  const uint8_t* ASource = static_cast<const uint8_t*>(Sources[0]);
  // A plain copy is possible only when every pixel is wanted and no bytes need swapping.
  if (!(SourceFlags & cfByteSwap) && Mask == 0xFF) {
    std::memcpy(Target, ASource, size_t(Count) * 2);
    return;
  }
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    uint16_t AV = Load16(ASource + size_t(AN++) * 2);
    if (SourceFlags & cfByteSwap) AV = Swap16(AV);
    Store16(Target + size_t(AI) * 2, AV);
  }
}

// ---- grey, grey with alpha (one target sample) --------------------------

void TColorManager::RowConvertGray(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                   uint8_t Mask) {
  // Grey with alpha is read two samples at a time and only the grey is kept; the target gets one
  // sample per pixel.
  const int AStep = (SourceFlags & cfAlpha) ? 2 : 1;
  // Passing just the first source keeps the reader interleaved, even if the caller supplied more
  // planes.
  const TSampleReader AR({Sources[0]}, 1, AStep, FSourceBPS / 8, (SourceFlags & cfByteSwap) != 0);
  const bool AWideTarget = FTargetBPS == 16;
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    uint16_t AV = AR.Get(AN++, 0);
    // Widening multiplies by 257, so 200 becomes 51400 and 255 becomes 65535. Equal depths need no
    // scaling.
    if (FSourceBPS == 8 && AWideTarget)
      AV = MulDiv16(AV, 65535, 255);
    else if (FSourceBPS == 16 && !AWideTarget)
      AV = MulDiv16(AV, 255, 65535);
    if (AWideTarget)
      Store16(Target + size_t(AI) * 2, AV);
    else
      Target[AI] = static_cast<uint8_t>(AV);
  }
}

// ---- RGB and BGR ---------------------------------------------------------

namespace {

// Writes three colour values (and alpha when asked) into a target pixel in
// the order the target scheme wants.
inline void PutPixel(uint8_t* P, bool Wide, bool Reverse, uint16_t C0, uint16_t C1, uint16_t C2) {
  // C0 and C2 are the outer samples, and whether they mean red or blue is up to the caller, which
  // sets Reverse to match. Alpha is not written here; RowConvertRGB stores it itself.
  if (Reverse) std::swap(C0, C2);
  if (Wide) {
    Store16(P, C0), Store16(P + 2, C1), Store16(P + 4, C2);
  } else {
    P[0] = static_cast<uint8_t>(C0), P[1] = static_cast<uint8_t>(C1), P[2] = static_cast<uint8_t>(C2);
  }
}

bool IsBGRKind(TPixelScheme S) {
  return S == psBGR || S == psBGRA;
}

}  // namespace

void TColorManager::RowConvertRGB(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                  uint8_t Mask) {
  // SelectConverter has set both cfAlpha flags from the schemes, and they decide how many samples
  // are read and how wide a target pixel is.
  const bool ASourceAlpha = SourceFlags & cfAlpha, ATargetAlpha = TargetFlags & cfAlpha;
  const bool ASwapBytes = SourceFlags & cfByteSwap, AGamma = TargetFlags & cfGamma;
  const int ASamples = ASourceAlpha ? 4 : 3;
  const TSampleReader AR(Sources, ASamples, ASamples, FSourceBPS / 8, FSourceBPS == 16 && ASwapBytes);
  const bool AWide = FTargetBPS == 16;
  // Red and blue change places only when one side is BGR and the other is not; BGR to BGRA keeps
  // its order.
  const bool AReverse = IsBGRKind(FSourceScheme) != IsBGRKind(FTargetScheme);
  const size_t APixel = size_t(ATargetAlpha ? 4 : 3) * (AWide ? 2 : 1);
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    uint8_t* AP = Target + AI * APixel;
    if (!Selected(Mask, AI)) continue;
    uint16_t AC[4];
    // Takes the whole source pixel before advancing AN, so all its samples come from the same
    // pixel.
    for (int AK = 0; AK < ASamples; ++AK) AC[AK] = AR.Get(AN, AK);
    ++AN;
    for (int AK = 0; AK < ASamples; ++AK) {
      const bool AIsAlpha = AK == 3;
      uint16_t AV = AC[AK];
      // The gamma table takes 8-bit values, so gamma comes before widening and after narrowing.
      // From 16 to 16 bits no branch applies and the values pass without gamma. Alpha is scaled
      // but never gets gamma, as it is coverage and not brightness.
      if (FSourceBPS == 8 && !AWide) {
        if (AGamma && !AIsAlpha) AV = FGammaTable[AV];
      } else if (FSourceBPS == 8 && AWide) {
        if (AGamma && !AIsAlpha) AV = FGammaTable[AV];
        AV = MulDiv16(AV, 65535, 255);
        if (ASwapBytes) AV = Swap16(AV);
      } else if (FSourceBPS == 16 && !AWide) {
        AV = MulDiv16(AV, 255, 65535);
        if (AGamma && !AIsAlpha) AV = FGammaTable[AV];
      }
      AC[AK] = AV;
    }
    PutPixel(AP, AWide, AReverse, AC[0], AC[1], AC[2]);
    // Alpha is written only when both sides have it. For a target with alpha and a source without,
    // that sample keeps what the row already held.
    if (ASourceAlpha && ATargetAlpha) {
      if (AWide)
        Store16(AP + 6, AC[3]);
      else
        AP[3] = static_cast<uint8_t>(AC[3]);
    }
  }
}

// ---- CMYK ---------------------------------------------------------------

void TColorManager::RowConvertCMYK(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                   uint8_t Mask) {
  // Sixteen-bit ink values are taken in the file's byte order: read in the
  // machine's order they would come out as noise.
  std::vector<const void*> APlanes = Sources.size() == 4 ? Sources : std::vector<const void*>{Sources[0]};
  // Planar reading needs exactly four sources here; any other number makes the first one
  // interleaved CMYK.
  const TSampleReader AR(APlanes, 4, 4, FSourceBPS / 8, FSourceBPS == 16 && (SourceFlags & cfByteSwap));
  const bool AWide = FTargetBPS == 16;
  // Cyan gives red, magenta green and yellow blue, so AOut is in RGB order and is reversed for BGR
  // targets.
  const bool AReverse = IsBGRKind(FTargetScheme);
  const size_t APixel = size_t((TargetFlags & cfAlpha) ? 4 : 3) * (AWide ? 2 : 1);
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    const uint32_t AK = AR.Get(AN, 3);
    uint16_t AOut[3];
    for (int AC = 0; AC < 3; ++AC) {
      const uint32_t AX = AR.Get(AN, AC);
      if (FSourceBPS == 8) {
        // This is (255 - X) * (255 - K) / 255 multiplied out. Ink 51 with black 100 gives 20 - 51
        // - 100 + 255 = 124, and full black gives 0 whatever the ink.
        const uint8_t AV = ClampByte(int(MulDiv16(AX, AK, 255)) - int(AX) - int(AK) + 255);
        AOut[AC] = AWide ? MulDiv16(AV, 65535, 255) : AV;
      } else if (!AWide) {
        // Joins ink and black at full precision first, then narrows and inverts. With both at
        // 65535 the sum is 65535, and the result is 255 - 255 = 0.
        const uint16_t AT = static_cast<uint16_t>(AX + AK - MulDiv16(AX, AK, 65535));
        AOut[AC] = ClampByte(255 - MulDiv16(AT, 255, 65535));
      } else {
        // The unsigned subtraction may wrap below zero, but adding the product brings it back:
        // with both at 65535 it ends at exactly 0.
        AOut[AC] = static_cast<uint16_t>(65535 - AX - AK + MulDiv16(AX, AK, 65535));
      }
    }
    ++AN;
    PutPixel(Target + AI * APixel, AWide, AReverse, AOut[0], AOut[1], AOut[2]);
  }
}

// ---- CIE L*a*b* ------------------------------------------------------------

void TColorManager::RowConvertCIELab(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                     uint8_t Mask) {
  const TSampleReader AR(Sources, 3, 3, FSourceBPS / 8, FSourceBPS == 16 && (SourceFlags & cfByteSwap));
  const bool AWide = FTargetBPS == 16;
  // The colours are worked out in blue, green, red order, so the reversal is for RGB targets, the
  // opposite of the CMYK converter.
  const bool AReverse = !IsBGRKind(FTargetScheme);
  const size_t APixel = size_t((TargetFlags & cfAlpha) ? 4 : 3) * (AWide ? 2 : 1);
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    double AL = AR.Get(AN, 0);
    // Brings a lightness stored as 0 to 255 to the 0 to 100 the formulas expect: 255 / 2.55 = 100.
    if (SourceFlags & cfLabScaledL) AL /= 2.55;
    double AA, AB;
    // The two ways a and b are stored: with an offset, 128 means 0; without it the byte is signed,
    // so 0xFF means -1.
    if (SourceFlags & cfLabOffsetAB) {
      AA = double(AR.Get(AN, 1)) - 128, AB = double(AR.Get(AN, 2)) - 128;
    } else {
      AA = static_cast<int8_t>(AR.Get(AN, 1) & 0xFF), AB = static_cast<int8_t>(AR.Get(AN, 2) & 0xFF);
    }
    ++AN;
    double AX, AY, AZ;
    // Near black the cube is replaced by a straight line. The two meet at the limit: 7.9996 /
    // 903.3 and ((7.9996 + 16) / 116) cubed are both about 0.00886, so there is no step between
    // them.
    if (AL < 7.9996) {
      AY = AL / 903.3, AX = AY + AA / 3893.5, AZ = AY - AB / 1557.4;
    } else {
      const double AF = (AL + 16) / 116;
      AX = std::pow(AF + AA / 500, 3), AY = AF * AF * AF, AZ = std::pow(AF - AB / 200, 3);
    }
    // Lightness 100 with a and b at 0 makes X, Y and Z all 1. Blue and green then come to 1.0 and
    // red to 0.999, which rounds to 255, so white stays white.
    const double ABlue = 0.099 * AX - 0.198 * AY + 1.099 * AZ;
    const double AGreen = -0.952 * AX + 1.893 * AY + 0.059 * AZ;
    const double ARed = 2.998 * AX - 1.458 * AY - 0.541 * AZ;
    // Many Lab colours lie outside RGB and give values below 0 or above 1, hence the clamp before
    // storing.
    uint16_t AOut[3] = {uint16_t(ClampByte(RoundEven(ABlue * 255))), uint16_t(ClampByte(RoundEven(AGreen * 255))),
                        uint16_t(ClampByte(RoundEven(ARed * 255)))};
    // Results are always worked out in 8 bits, so a 16-bit target gets 256 levels spread over its
    // range.
    if (AWide)
      for (auto& AV : AOut) AV = MulDiv16(AV, 65535, 255);
    // AOut is in blue, green, red order.
    PutPixel(Target + AI * APixel, AWide, AReverse, AOut[0], AOut[1], AOut[2]);
  }
}

// ---- YCbCr and Photo YCC -------------------------------------------------

void TColorManager::RowConvertYCbCr(const std::vector<const void*>& Sources, uint8_t* Target, uint32_t Count,
                                    uint8_t Mask) {
  const TSampleReader AR(Sources, 3, 3, FSourceBPS / 8, FSourceBPS == 16 && (SourceFlags & cfByteSwap));
  const bool AWide = FTargetBPS == 16;
  // AOut is filled blue first here as well, so RGB targets need the reversal.
  const bool AReverse = !IsBGRKind(FTargetScheme);
  const size_t APixel = size_t((TargetFlags & cfAlpha) ? 4 : 3) * (AWide ? 2 : 1);
  uint32_t AN = 0;
  for (uint32_t AI = 0; AI < Count; ++AI) {
    if (!Selected(Mask, AI)) continue;
    uint32_t AY = AR.Get(AN, 0), ACb = AR.Get(AN, 1), ACr = AR.Get(AN, 2);
    ++AN;
    uint16_t AOut[3];
    if (FSourceBPS == 16 && AWide) {
      // The centres are those of the Photo YCC tables at 16 bits: 156 * 257 = 40092 and 137 * 257
      // = 35209. This path works directly on the samples and does not use the tables.
      const float AL = 1.3584f * float(AY), AC1 = float(ACb) - 40092, AC2 = float(ACr) - 35209;
      auto AClamp = [](float V) -> uint16_t {
        // The sums can leave the 16-bit range on both sides, and a plain cast would wrap a bright
        // value round to a dark one.
        const int AV = RoundEven(V);
        return static_cast<uint16_t>(AV < 0 ? 0 : AV > 65535 ? 65535 : AV);
      };
      AOut[0] = AClamp(AL + 2.2179f * AC1);
      AOut[1] = AClamp(AL - 0.4302726f * AC1 - 0.9271435f * AC2);
      AOut[2] = AClamp(AL + 1.8215f * AC2);
    } else {
      // The tables have 256 entries, so 16-bit samples have to be narrowed before they can serve
      // as indices.
      if (FSourceBPS == 16)
        AY = MulDiv16(AY, 255, 65535), ACb = MulDiv16(ACb, 255, 65535), ACr = MulDiv16(ACr, 255, 65535);
      // With weights 0.299, 0.587 and 0.114, Y 100, Cb 128 and Cr 228 give red 100 + 140 = 240,
      // green 100 - 71 = 29 and blue 100.
      const int AL = FLumaTable[AY];
      AOut[0] = ClampByte(AL + FCbToBlueTable[ACb]);
      AOut[1] = ClampByte(AL + FCbToGreenTable[ACb] + FCrToGreenTable[ACr]);
      AOut[2] = ClampByte(AL + FCrToRedTable[ACr]);
      if (AWide)
        for (auto& AV : AOut) AV = MulDiv16(AV, 65535, 255);
    }
    PutPixel(Target + AI * APixel, AWide, AReverse, AOut[0], AOut[1], AOut[2]);
  }
}

}  // namespace vindral
