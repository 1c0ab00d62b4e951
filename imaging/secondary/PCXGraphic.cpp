/*
 * Loads PCX pictures and the portable maps P1 to P6. The PCX loader takes its layout from a
 * 128-byte header, chooses a palette, unpacks the whole picture into one zeroed buffer and then
 * converts it row by row. The portable map loader pulls header and samples through one buffered
 * character reader, so the stream position runs ahead of what has been parsed. In both,
 * LoadFromStream first calls ReadProperties, then goes back to StartPosition and reads the header
 * again for the values it needs itself.
 */
#include "imaging/secondary/PCXGraphic.h"

#include <cstring>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "PCX";

// The 16 colours of the system palette.
const QRgb SystemColours[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                                qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                                qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                                qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}

}  // namespace

bool TPCXGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  // A stream with a header and nothing behind it is not accepted.
  if (Stream.Size() - APos <= 128) return false;
  uint8_t AH[128];
  const bool AResult = Stream.Read(AH, 128) == 128 && (AH[0] == 10 || AH[0] == 12) &&
                       (AH[1] == 0 || AH[1] == 2 || AH[1] == 3 || AH[1] == 5) && AH[2] <= 1;
  Stream.SetPosition(APos);
  return AResult;
}

bool TPCXGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[128];
  if (Stream.Read(AH, 128) != 128 || (AH[0] != 10 && AH[0] != 205)) return false;
  TImageProperties& AP = Properties;
  // The header holds the first and last column and row, both inclusive, hence the + 1: 0 to 639 is
  // 640 wide. A reversed pair gives zero or less and fails the test at the end.
  AP.Width = int(LE16(AH + 8)) - int(LE16(AH + 4)) + 1;
  AP.Height = int(LE16(AH + 10)) - int(LE16(AH + 6)) + 1;
  AP.SamplesPerPixel = AH[65];
  AP.BitsPerSample = AH[3];
  AP.BitsPerPixel = static_cast<uint8_t>(AP.SamplesPerPixel * AP.BitsPerSample);
  // Four planes of 1 bit make 4 bits a pixel and so count as indexed; three planes of 8 bits make
  // 24 and count as RGB.
  AP.Scheme = AP.BitsPerPixel > 8 ? psRGB : psIndexed;
  AP.Compression = AH[2] == 1 ? ckRLE : ckNone;
  AP.ResolutionX = LE16(AH + 12);
  AP.ResolutionY = LE16(AH + 14);
  AP.FormatVersion = AH[1];
  // A header whose sizes do not fit its own line length is no picture.
  const int ABytesPerLine = LE16(AH + 66);
  // The line length is that of a single plane, so it is held against the bits of one plane: 100
  // pixels of 1 bit need 13 bytes, as 13 × 8 = 104. The row loops in LoadFromStream index by width
  // and rely on this to stay inside a plane.
  return AP.Width > 0 && AP.Height > 0 && AP.SamplesPerPixel > 0 && AP.BitsPerSample > 0 &&
         int64_t(ABytesPerLine) * 8 >= int64_t(AP.Width) * AP.BitsPerSample;
}

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  StartStage(gesPreparing);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  // The header is read a second time, because the palette, the palette type and the line length
  // are not kept in Properties.
  Stream.SetPosition(StartPosition);
  uint8_t AH[128];
  Stream.ReadBuffer(AH, 128);
  const int64_t AStreamSize = Stream.Size(), ADataStart = Stream.Position();
  const TImageProperties& AP = Properties;
  const int APlanes = AP.SamplesPerPixel, ABits = AP.BitsPerSample;
  const bool AFourPlanes = APlanes == 4 && ABits == 1;
  const bool ARGB = APlanes == 3 && ABits == 8;
  // The layouts PCX files have: one plane of 1, 2, 4 or 8 bits, three
  // planes of 8 bits, four planes of 1 bit.
  if (!(APlanes == 1 && (ABits == 1 || ABits == 2 || ABits == 4 || ABits == 8)) && !AFourPlanes && !ARGB)
    RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  TColorManager& CM = ColourManager;
  CM.SetSourceScheme(AP.Scheme);
  CM.SetSourceSampleBits(static_cast<uint8_t>(ABits));
  CM.SetSourceSampleCount(static_cast<uint8_t>(APlanes));
  CM.SetTargetScheme(ARGB ? psBGR : psIndexed);
  // Pixels of 2 and 4 bits are widened to a byte each; 1 and 8 bits keep their depth.
  CM.SetTargetSampleBits(static_cast<uint8_t>(ABits == 2 || ABits == 4 ? 8 : ABits));
  CM.SetTargetSampleCount(static_cast<uint8_t>(APlanes));
  // Four-plane pixels are put together by hand further down, one index byte each, so their format
  // does not come from the colour manager.
  SetTargetFormat(AFourPlanes ? pf8bit : CM.PixelFormatFor(true));

  const int ABitsPerPixel = AP.BitsPerPixel;
  const int APaletteType = LE16(AH + 68);
  if (!ARGB) {
    TPalette APalette;
    // Version 3 takes the fixed system colours and looks neither at the header's entries nor at a
    // palette behind the data. A 1-bit picture is left to the black and white branch below.
    if (AP.FormatVersion == 3 && ABitsPerPixel != 1) {
      for (QRgb AC : SystemColours) APalette.append(AC);
      if (ABitsPerPixel == 2 || ABitsPerPixel == 4) {
        std::vector<uint8_t> AEntries;
        for (QRgb AC : SystemColours)
          AEntries.insert(AEntries.end(), {uint8_t(qRed(AC)), uint8_t(qGreen(AC)), uint8_t(qBlue(AC))});
        if (!AFourPlanes) APalette = CM.BuildColorPalette({AEntries.data()}, rpInterleaved8Triple, 16, false);
      }
    } else if (ABitsPerPixel == 1) {
      APalette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (ABitsPerPixel == 2 || ABitsPerPixel == 4) {
      if (APaletteType == 2) {
        CM.SetTargetSampleBits(8), CM.SetTargetSampleCount(1);
        APalette = CM.BuildGrayPalette(false);
      } else if (AFourPlanes) {
        // Sixteen entries of three bytes fill header bytes 16 to 63.
        for (int AI = 0; AI < 16; ++AI) APalette.append(qRgb(AH[16 + AI * 3], AH[17 + AI * 3], AH[18 + AI * 3]));
      } else {
        // 2 bits give 1 << 2 = 4 entries, 4 bits give 16.
        APalette = CM.BuildColorPalette({AH + 16}, rpInterleaved8Triple, 1u << ABitsPerPixel, false);
      }
    } else if (ABitsPerPixel == 8) {
      uint8_t AMarker = 0;
      // A 256-colour palette sits at the very end: a marker byte of 12 and 768 bytes of entries,
      // 769 together. In a file of 10000 bytes the marker is at 9231. The test keeps the look-back
      // from landing in the header.
      if (AStreamSize - 769 >= ADataStart) {
        Stream.SetPosition(AStreamSize - 769);
        Stream.ReadBuffer(&AMarker, 1);
      }
      if (AMarker == 12) {
        uint8_t AEntries[768];
        // The stream already stands just behind the marker, where the entries begin.
        Stream.ReadBuffer(AEntries, 768);
        APalette = CM.BuildColorPalette({AEntries}, rpInterleaved8Triple, 256, false);
      } else if (APaletteType == 2) {
        APalette = CM.BuildGrayPalette(false);
      }
      Stream.SetPosition(ADataStart);
    }
    // The gray branch above may have set one sample of 8 bits; four-plane pictures get their own
    // layout back here.
    if (AFourPlanes) CM.SetTargetSampleCount(4), CM.SetTargetSampleBits(1);
    SetPalette(APalette);
  }
  const int W = AP.Width, H = AP.Height;
  const int ABytesPerLine = LE16(AH + 66);
  // The planes of a row lie one after the other, each ABytesPerLine long.
  const int64_t ARowLength = int64_t(APlanes) * ABytesPerLine;
  int64_t ADataSize = AStreamSize - ADataStart - (ABitsPerPixel == 8 ? 769 : 0);
  if (ADataSize < 0) ADataSize = 0;
  // The last argument is the least data such a picture can take. A run spends two bytes on at most
  // 63, so dividing by 64 stays below the true need.
  SetCheckedSize(Stream, W, H, kName, AP.Compression == ckRLE ? ARowLength * H / 64 : ARowLength * H);
  // Zeroed, so that rows which short data does not reach have defined contents.
  std::vector<uint8_t> AData(static_cast<size_t>(ARowLength * H), 0);
  {
    std::vector<uint8_t> APacked(static_cast<size_t>(ADataSize));
    Stream.SetPosition(ADataStart);
    const int64_t AGot = Stream.Read(APacked.data(), ADataSize);
    // Read may deliver less than asked; the buffer is cut to what came, and a negative result
    // counts as nothing.
    APacked.resize(static_cast<size_t>(std::max<int64_t>(AGot, 0)));
    if (AP.Compression == ckRLE) {
      TPCXRLEDecoder ADecoder;
      const uint8_t* AS = APacked.data();
      uint8_t* AD = AData.data();
      ADecoder.DecodeBlock(AS, AD, static_cast<int>(APacked.size()), static_cast<int>(AData.size()));
    } else {
      // Surplus data is dropped, and short data leaves the rest of the buffer at zero.
      if (!APacked.empty()) std::memcpy(AData.data(), APacked.data(), std::min(APacked.size(), AData.size()));
    }
  }
  EndStage();
  StartStage(gesTransfering);
  for (int AY = 0; AY < H; ++AY) {
    const uint8_t* ARow = AData.data() + size_t(AY) * ARowLength;
    if (AFourPlanes) {
      uint8_t* AOut = ScanLine(AY);
      for (int AX = 0; AX < W; ++AX) {
        int AV = 0;
        // Plane 0 supplies bit 0 of the index and plane 3 bit 3, with the leftmost pixel in the
        // top bit of its byte. A pixel set in planes 0 and 2 gets index 1 + 4 = 5.
        for (int AP2 = 0; AP2 < 4; ++AP2)
          AV |= ((ARow[size_t(AP2) * ABytesPerLine + AX / 8] >> (7 - AX % 8)) & 1) << AP2;
        AOut[AX] = static_cast<uint8_t>(AV);
      }
    } else if (ARGB) {
      ConvertRow({ARow, ARow + ABytesPerLine, ARow + 2 * ABytesPerLine}, AY, W);
    } else {
      ConvertRow(ARow, AY, W);
    }
    RowProgress(AY, H);
  }
  EndStage();
}

// ---- portable maps -----------------------------------------------------------

uint8_t TPPMGraphic::NextChar() {
  // Refills the buffer once it is used up. The end of the stream raises, and this is what ends the
  // open loops in ReadLine, ReadNumber and ReadBit on truncated files.
  if (FIndex >= FFilled) {
    const int64_t AGot = Source->Read(FBuffer, sizeof FBuffer);
    if (AGot <= 0) RaiseInvalidGraphicFmt(gesStreamReadError, {"PPM"});
    FFilled = static_cast<int>(AGot), FIndex = 0;
  }
  return FBuffer[FIndex++];
}

// Looks only at what is already buffered and never reads from the stream; 0 means nothing is left
// there.
uint8_t TPPMGraphic::PeekChar() {
  return FIndex < FFilled ? FBuffer[FIndex] : 0;
}

std::string TPPMGraphic::ReadLine() {
  std::string ALine;
  for (;;) {
    const uint8_t AC = NextChar();
    if (AC == '\r') {
      if (PeekChar() == '\n') NextChar();
      break;
    }
    if (AC == '\n') break;
    ALine += static_cast<char>(AC);
    // Binary data may hold no line end for a long time, so the line is cut off once it passes 4096
    // characters.
    if (ALine.size() > 4096) break;
  }
  const size_t AHash = ALine.find('#');
  if (AHash != std::string::npos) ALine.erase(AHash);
  return ALine;
}

// Skips to the next digit, passing over comments up to their line end, and reads the digits that
// follow. It also takes exactly one character behind the number; after the last header number that
// is the separator, so binary samples start with the next NextChar.
uint32_t TPPMGraphic::ReadNumber() {
  uint8_t AC = NextChar();
  while (AC < '0' || AC > '9') {
    if (AC == '#')
      while (AC != '\n' && AC != '\r') AC = NextChar();
    AC = NextChar();
  }
  uint64_t AV = 0;
  while (AC >= '0' && AC <= '9') {
    // Stops at the 32-bit maximum instead of wrapping round; ten times that value still fits 64
    // bits.
    AV = std::min<uint64_t>(AV * 10 + (AC - '0'), 0xFFFFFFFF);
    AC = NextChar();
  }
  return static_cast<uint32_t>(AV);
}

uint32_t TPPMGraphic::ReadBit() {
  // The digits of a plain bitmap need no space between them.
  uint8_t AC = NextChar();
  while (AC != '0' && AC != '1') {
    if (AC == '#')
      while (AC != '\n' && AC != '\r') AC = NextChar();
    AC = NextChar();
  }
  return AC == '1' ? 1 : 0;
}

bool TPPMGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 10) return false;
  char AM[2];
  const bool AResult = Stream.Read(AM, 2) == 2 && AM[0] == 'P' && AM[1] >= '1' && AM[1] <= '6';
  Stream.SetPosition(APos);
  return AResult;
}

bool TPPMGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  Source = &Stream;
  ResetBuffer();
  std::string ALine;
  try {
    // Only a failure in this first line is turned into false; a stream that ends among the numbers
    // below raises.
    ALine = ReadLine();
  } catch (const EInvalidGraphic&) {
    return false;
  }
  while (!ALine.empty() && (ALine.back() == ' ' || ALine.back() == '\t')) ALine.pop_back();
  if (ALine.size() != 2 || ALine[0] != 'P') return false;
  TImageProperties& AP = Properties;
  AP.Compression = ckNone;
  const char AMagic = ALine[1];
  // P0 and P7 to P9 pass without a size, and LoadFromStream then returns without a picture.
  if (AMagic < '1' || AMagic > '6') return AMagic >= '0' && AMagic <= '9';
  // The cap of 1073741824 keeps the value positive as a signed 32-bit number.
  AP.Width = static_cast<int32_t>(std::min<uint32_t>(ReadNumber(), 1u << 30));
  AP.Height = static_cast<int32_t>(std::min<uint32_t>(ReadNumber(), 1u << 30));
  if (AMagic == '1' || AMagic == '4') {
    AP.Scheme = psIndexed, AP.SamplesPerPixel = 1, AP.BitsPerSample = 1;
  } else {
    // The maximum has to be consumed but is not kept; LoadFromStream reads it again.
    ReadNumber();
    AP.Scheme = AMagic == '3' || AMagic == '6' ? psRGB : psIndexed;
    AP.SamplesPerPixel = AP.Scheme == psRGB ? 3 : 1;
    AP.BitsPerSample = 8;
  }
  AP.BitsPerPixel = static_cast<uint8_t>(AP.SamplesPerPixel * AP.BitsPerSample);
  return true;
}

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {"PBM, PGM or PPM"});
  Stream.SetPosition(StartPosition);
  StartStage(gesTransfering);
  // ReadProperties buffered a block ahead, so moving the stream back is not enough: the old bytes
  // must be dropped too.
  ResetBuffer();
  const std::string ALine = ReadLine();
  const char AMagic = ALine.size() >= 2 ? ALine[1] : '0';
  if (AMagic < '1' || AMagic > '6') {
    EndStage();
    return;
  }
  // The declarators are evaluated in order, so the width is read before the height. A value above
  // 2147483647 turns negative here and is refused below.
  const int W = static_cast<int>(ReadNumber()), H = static_cast<int>(ReadNumber());
  const bool ABitmap = AMagic == '1' || AMagic == '4';
  const bool AColour = AMagic == '3' || AMagic == '6';
  const bool ABinary = AMagic >= '4';
  uint32_t AMax = ABitmap ? 1 : ReadNumber();
  // A maximum of zero would make AScale divide by zero.
  if (AMax == 0 || AMax > 65535) RaiseInvalidGraphicFmt(gesInvalidImage, {"PBM, PGM or PPM"});
  const int ASampleBytes = AMax > 255 ? 2 : 1;
  const int ASamples = AColour ? 3 : 1;
  // Data the header's size needs at least: a byte a sample in text, the
  // samples themselves in binary files.
  const int64_t ALeft = (FFilled - FIndex) + std::max<int64_t>(0, Stream.Size() - Stream.Position());
  // A P4 picture of 10 × 4 needs (10 + 7) / 8 × 4 = 8 bytes, a P6 picture of 100 × 50 with maximum
  // 65535 needs 100 × 50 × 3 × 2 = 30000. ALeft counts the unread part of the buffer as well as
  // the stream.
  const int64_t ANeeded =
      ABitmap && ABinary ? (int64_t(W) + 7) / 8 * H : int64_t(W) * H * ASamples * (ABinary ? ASampleBytes : 1);
  if (W <= 0 || H <= 0 || ANeeded > ALeft) RaiseInvalidGraphicFmt(gesInvalidImage, {"PBM, PGM or PPM"});
  if (ABitmap) {
    SetPixelFormat(pf1bit);
    // In these files a 1 is black, so entry 0 is white, and P4 rows can be copied bit for bit.
    SetPalette({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  } else if (!AColour) {
    SetPixelFormat(pf8bit);
    ColourManager.SetTargetSampleBits(8), ColourManager.SetTargetSampleCount(1);
    SetPalette(ColourManager.BuildGrayPalette(false));
  } else {
    SetPixelFormat(pf24bit);
  }
  SetCheckedSize(Stream, W, H, "PBM, PGM or PPM", 0);
  // Samples scaled from the file's maximum to 255.
  auto AScale = [AMax](uint32_t V) -> uint8_t {
    // Adding half the maximum rounds to nearest: 50 of 100 gives (12750 + 50) / 100 = 128. Samples
    // above the maximum count as the maximum.
    if (V > AMax) V = AMax;
    return static_cast<uint8_t>((uint64_t(V) * 255 + AMax / 2) / AMax);
  };
  auto ASample = [&]() -> uint32_t {
    if (!ABinary) return ReadNumber();
    uint32_t AV = NextChar();
    // Two-byte samples come high byte first.
    if (ASampleBytes == 2) AV = AV << 8 | NextChar();
    return AV;
  };
  for (int AY = 0; AY < H; ++AY) {
    uint8_t* AL = ScanLine(AY);
    if (AMagic == '1') {
      // The loop only sets bits, so the row must start out clear. Pixel 10 is bit 0x80 >> 2 = 0x20
      // of byte 1.
      std::memset(AL, 0, (W + 7) / 8);
      for (int AX = 0; AX < W; ++AX)
        if (ReadBit()) AL[AX / 8] |= static_cast<uint8_t>(0x80 >> (AX % 8));
    } else if (AMagic == '4') {
      for (int AX = 0; AX < (W + 7) / 8; ++AX) AL[AX] = NextChar();
    } else if (!AColour) {
      for (int AX = 0; AX < W; ++AX) AL[AX] = AScale(ASample());
    } else {
      for (int AX = 0; AX < W; ++AX) {
        // Separate declarators keep the reads in file order, red, green, blue; as arguments of one
        // call their order would be open. The row itself is stored as BGR.
        const uint8_t AR = AScale(ASample()), AG = AScale(ASample()), AB = AScale(ASample());
        AL[AX * 3] = AB, AL[AX * 3 + 1] = AG, AL[AX * 3 + 2] = AR;
      }
    }
    RowProgress(AY, H);
  }
  EndStage();
}

const TGraphicClassInfo TPCXGraphicClass{"TPCXGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPCXGraphic>()); }};
const TGraphicClassInfo TPPMGraphicClass{"TPPMGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPPMGraphic>()); }};

}  // namespace vindral
