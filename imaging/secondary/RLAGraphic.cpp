/*
 * Loads three picture formats that follow one pattern: ReadProperties turns the fixed header into
 * Properties, and LoadFromStream sets the pixel format and, where there is one, the palette,
 * checks the size against the data left and fills the rows. RLA rows are found through a table of
 * offsets and unpacked channel by channel for the colour converter. Autodesk rows are plain
 * palette indices read straight into the bitmap. CUT rows are unpacked one after another from the
 * rest of the stream, with colours from a .pal file beside the picture, so LoadFromFile has to
 * note that name before the load begins.
 */
#include "imaging/secondary/RLAGraphic.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}

// Text of a fixed-size header field: cut at the first zero byte, in lower case and without
// trailing spaces, so "RGB  " gives "rgb". A field filled to its end works too, because c_str()
// adds the closing zero.
std::string FieldText(const uint8_t* P, size_t Size) {
  std::string AText(reinterpret_cast<const char*>(P), Size);
  AText.resize(std::strlen(AText.c_str()));
  for (char& AC : AText)
    if (AC >= 'A' && AC <= 'Z') AC = static_cast<char>(AC - 'A' + 'a');
  while (!AText.empty() && AText.back() == ' ') AText.pop_back();
  return AText;
}

}  // namespace

// ---- RLA ----------------------------------------------------------------------

bool TRLAGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 740) return false;
  uint8_t AH[740];
  bool AResult = false;
  if (Stream.Read(AH, 740) == 740 && BE16(AH + 26) == 0xFFFE) {
    const std::string ASpace = FieldText(AH + 580, 32);
    AResult = ASpace == "rgb" || ASpace == "xyz";
  }
  Stream.SetPosition(APos);
  return AResult;
}

bool TRLAGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[740];
  if (Stream.Read(AH, 740) != 740) return false;
  const std::string ASpace = FieldText(AH + 580, 32);
  // An xyz picture passes IsFormatStream but is refused here, and LoadFromStream turns that into
  // an error.
  if (ASpace == "xyz") return false;
  TImageProperties& AP = Properties;
  AP.Flags |= ifBigEndian;
  // The window's edges are signed and inclusive, so 0 to 639 gives a width of 640.
  const int ALeft = static_cast<int16_t>(BE16(AH + 8)), ARight = static_cast<int16_t>(BE16(AH + 10));
  const int ABottom = static_cast<int16_t>(BE16(AH + 12)), ATop = static_cast<int16_t>(BE16(AH + 14));
  const int AChannels = static_cast<int16_t>(BE16(AH + 20)), AMattes = static_cast<int16_t>(BE16(AH + 22));
  // The matte counts as a sample only when there is exactly one: three channels and one matte make
  // four. Negative sums become 0.
  AP.SamplesPerPixel = static_cast<uint8_t>(std::clamp(AChannels + (AMattes == 1 ? 1 : 0), 0, 255));
  AP.BitsPerSample = static_cast<uint8_t>(std::clamp<int>(static_cast<int16_t>(BE16(AH + 658)), 0, 255));
  AP.BitsPerPixel = static_cast<uint8_t>(std::min(AP.SamplesPerPixel * AP.BitsPerSample, 255));
  AP.Scheme = ASpace == "rgb" ? (AMattes == 1 ? psRGBA : psRGB) : psUnknown;
  const std::string AGamma = FieldText(AH + 28, 16);
  char* AEnd = nullptr;
  const double AValue = std::strtod(AGamma.c_str(), &AEnd);
  // Only a field that is a positive number from end to end counts: "2.2" is taken, "2.2x" gives 1,
  // which LoadFromStream treats as no correction.
  AP.Gamma = !AGamma.empty() && AEnd && *AEnd == '\0' && AValue > 0 ? static_cast<float>(AValue) : 1;
  AP.Compression = ckRLE;
  AP.Width = ARight - ALeft + 1;
  // The edges may come in either order: bottom 0 and top 479 give 480 rows, stored from the bottom
  // up.
  AP.Height = std::abs(ABottom - ATop) + 1;
  AP.BottomUp = ABottom < ATop;
  return true;
}

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  // A header that is no RLA picture is refused, not shown as an empty one.
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {"RLA"});
  StartStage(gesTransfering);
  const TImageProperties& AP = Properties;
  if (AP.BitsPerSample != 8 || AP.SamplesPerPixel < 3) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {"RLA"});
  TColorManager& CM = ColourManager;
  // Colour channels past red, green and blue (and the one matte) are not
  // read, so the converter must not expect them in its planes.
  const int APlaneCount = AP.Scheme == psRGBA ? 4 : 3;
  const uint8_t ACount = static_cast<uint8_t>(APlaneCount);
  CM.SetSourceSampleCount(ACount), CM.SetTargetSampleCount(ACount);
  CM.SetSourceSampleBits(AP.BitsPerSample), CM.SetTargetSampleBits(8);
  CM.SetSourceScheme(AP.Scheme);
  CM.SetTargetScheme(AP.Scheme == psRGBA ? psBGRA : psBGR);
  SetTargetFormat(CM.PixelFormatFor(true));
  if (AP.Gamma != 1) {
    CM.SetGammaValues(AP.Gamma, 2.2f);
    CM.TargetFlags |= cfGamma;
    Properties.Flags |= ifGammaUsed;
  }
  const int W = AP.Width, H = AP.Height;
  // The table of row offsets takes four bytes per row; it must fit in the data left before a
  // buffer is made for it.
  if (W <= 0 || H <= 0 || int64_t(H) * 4 > Stream.Size() - Stream.Position())
    RaiseInvalidGraphicFmt(gesInvalidImage, {"RLA"});
  std::vector<uint8_t> AOffsets(size_t(H) * 4);
  Stream.ReadBuffer(AOffsets.data(), static_cast<int64_t>(AOffsets.size()));
  // Every channel of a row takes its length and at least two bytes for each
  // 128 pixels.
  SetCheckedSize(Stream, W, H, "RLA", int64_t(H) * APlaneCount * (2 + 2 * ((int64_t(W) + 127) / 128)));
  std::vector<std::vector<uint8_t>> APlanes(APlaneCount, std::vector<uint8_t>(W, 0));
  std::vector<uint8_t> APacked;
  TRLADecoder ADecoder;
  for (int AI = 0; AI < H; ++AI) {
    const uint8_t* AO = AOffsets.data() + size_t(AI) * 4;
    // Offsets count from the picture's start, not the stream's. As every row is sought on its own,
    // channels beyond APlaneCount need no skipping.
    const int64_t AOffset = StartPosition + (int64_t(AO[0]) << 24 | int64_t(AO[1]) << 16 | int64_t(AO[2]) << 8 | AO[3]);
    if (AOffset >= Stream.Size()) RaiseInvalidGraphicFmt(gesInvalidImage, {"RLA"});
    Stream.SetPosition(AOffset);
    for (int AC = 0; AC < APlaneCount; ++AC) {
      uint8_t AL[2];
      Stream.ReadBuffer(AL, 2);
      const int ALength = BE16(AL);
      APacked.resize(ALength);
      Stream.ReadBuffer(APacked.data(), ALength);
      // The planes are reused for every row, so clear what a short run would leave of the row
      // before.
      std::fill(APlanes[AC].begin(), APlanes[AC].end(), 0);
      const uint8_t* AS = APacked.data();
      uint8_t* AD = APlanes[AC].data();
      ADecoder.DecodeBlock(AS, AD, ALength, W);
    }
    std::vector<const void*> ASources;
    for (auto& APlane : APlanes) ASources.push_back(APlane.data());
    // In a bottom-up file row 0 goes to H - 1; progress still counts in file order.
    ConvertRow(ASources, AP.BottomUp ? H - 1 - AI : AI, W);
    RowProgress(AI, H);
  }
  EndStage();
}

// ---- Autodesk -------------------------------------------------------------

bool TAutodeskGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 32) return false;
  uint8_t AH[32];
  const bool AResult = Stream.Read(AH, 32) == 32 && LE16(AH) == 0x9119 && AH[10] == 8 && AH[11] == 0;
  Stream.SetPosition(APos);
  return AResult;
}

bool TAutodeskGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[32];
  if (Stream.Read(AH, 32) != 32 || LE16(AH) != 0x9119) return false;
  TImageProperties& AP = Properties;
  AP.Scheme = psIndexed;
  AP.Width = LE16(AH + 2);
  AP.Height = LE16(AH + 4);
  AP.BitsPerSample = 8, AP.SamplesPerPixel = 1, AP.BitsPerPixel = 8;
  AP.Compression = ckNone;
  return true;
}

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {"Autodesk"});
  StartStage(gesTransfering);
  uint8_t APaletteData[768];
  Stream.ReadBuffer(APaletteData, 768);
  TPalette APalette;
  // Palette values have 6 bits: shifting by 2 turns 63 into 252. The mask keeps larger bytes
  // within 8 bits, so 64 wraps to 0.
  for (int AI = 0; AI < 256; ++AI)
    APalette.append(qRgb((APaletteData[AI * 3] << 2) & 255, (APaletteData[AI * 3 + 1] << 2) & 255,
                         (APaletteData[AI * 3 + 2] << 2) & 255));
  SetPixelFormat(pf8bit);
  SetPalette(APalette);
  const int W = Properties.Width, H = Properties.Height;
  SetCheckedSize(Stream, W, H, "Autodesk", int64_t(W) * H);
  for (int AY = 0; AY < H; ++AY) {
    Stream.ReadBuffer(ScanLine(AY), W);
    RowProgress(AY, H);
  }
  EndStage();
}

// ---- Dr. Halo -------------------------------------------------------------

bool TCUTGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  SetPixelFormat(pf8bit);
  uint8_t AH[4];
  // There is no signature to test, so the result is true even when the header is cut short.
  if (Stream.Read(AH, 4) == 4) {
    Properties.Width = LE16(AH);
    Properties.Height = LE16(AH + 2);
  }
  TImageProperties& AP = Properties;
  AP.Scheme = psIndexed;
  AP.BitsPerSample = 8, AP.SamplesPerPixel = 1, AP.BitsPerPixel = 8;
  AP.Compression = ckRLE;
  return true;
}

void TCUTGraphic::LoadFromFile(const std::string& FileName) {
  PaletteFile = std::filesystem::path(FileName).replace_extension(".pal").string();
  TGraphic::LoadFromFile(FileName);
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  ReadProperties(Stream, 0);
  Stream.SetPosition(StartPosition + 6);
  StartStage(gesTransfering);
  SetPixelFormat(pf8bit);
  TPalette APalette;
  std::error_code AError;
  // With an error code the test reports a bad path as false rather than throwing; the gray ramp
  // below then serves as the palette.
  if (!PaletteFile.empty() && std::filesystem::is_regular_file(PaletteFile, AError)) {
    TFileStream APal(PaletteFile, fmOpenRead | fmShareDenyNone);
    uint8_t ABlock[512];
    if (APal.Read(ABlock, 512) == 512) {
      // The field holds the highest index, so 255 means 256 colours.
      const int ACount = std::min(LE16(ABlock + 12) + 1, 256);
      // Entries start at 40 in the first block and take 6 bytes, so 78 fit there (the last at 502)
      // and 85 in each later block.
      int AOffset = 40;
      for (int AI = 0; AI < ACount; ++AI) {
        // An entry that would cross the end of a block starts the next one.
        if (AOffset > 506) {
          if (APal.Read(ABlock, 512) <= 0) break;
          AOffset = 0;
        }
        APalette.append(qRgb(ABlock[AOffset], ABlock[AOffset + 2], ABlock[AOffset + 4]));
        AOffset += 6;
      }
    }
  }
  if (APalette.isEmpty())
    for (int AI = 0; AI < 256; ++AI) APalette.append(qRgb(AI, AI, AI));
  SetPalette(APalette);
  const int W = Properties.Width, H = Properties.Height;
  SetCheckedSize(Stream, W, H, "CUT", int64_t(H) * 3);
  std::vector<uint8_t> AData(static_cast<size_t>(std::max<int64_t>(0, Stream.Size() - Stream.Position())));
  Stream.ReadBuffer(AData.data(), static_cast<int64_t>(AData.size()));
  const uint8_t* AS = AData.data();
  const uint8_t* AEnd = AData.data() + AData.size();
  TCUTRLEDecoder ADecoder;
  // No row position is worked out here: the loop relies on DecodeBlock to move AS on to the next
  // row. If the data ends early, the remaining rows are not written.
  for (int AY = 0; AY < H && AS < AEnd; ++AY) {
    uint8_t* AD = ScanLine(AY);
    ADecoder.DecodeBlock(AS, AD, static_cast<int>(AEnd - AS), W);
    RowProgress(AY, H);
  }
  EndStage();
}

const TGraphicClassInfo TRLAGraphicClass{"TRLAGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TRLAGraphic>()); }};
const TGraphicClassInfo TAutodeskGraphicClass{
    "TAutodeskGraphic", [] { return std::unique_ptr<TGraphic>(std::make_unique<TAutodeskGraphic>()); }};
const TGraphicClassInfo TCUTGraphicClass{"TCUTGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TCUTGraphic>()); }};

}  // namespace vindral
