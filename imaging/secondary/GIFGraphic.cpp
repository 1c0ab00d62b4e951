/*
 * Loads the first image of a GIF stream into an 8-bit paletted bitmap. LoadFromStream has
 * ReadProperties parse the header and image descriptor into Properties, then rewinds to
 * StartPosition and walks the same bytes again for the palette and pixels. Both walks reach the
 * image through SkipExtensions, so they must step over the header and global palette alike. The
 * compressed data is measured before the bitmap gets its size, then gathered, decoded in one call
 * and copied row by row.
 */
#include "imaging/secondary/GIFGraphic.h"

#include <cstring>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "GIF";

// False at the end of the stream, which is how the loops below stop on a file cut short.
bool ReadByte(TStream& Stream, uint8_t& B) {
  return Stream.Read(&B, 1) == 1;
}

// Passes over data sub-blocks up to the terminating zero length.
void SkipSubBlocks(TStream& Stream) {
  uint8_t ALength;
  while (ReadByte(Stream, ALength) && ALength != 0) Stream.Seek(ALength, soCurrent);
}

// Entries are three bytes in red, green, blue order, so 256 colours take 768 bytes.
TPalette ReadColourTable(TStream& Stream, int Count, TColorManager& CM) {
  std::vector<uint8_t> ATable(size_t(Count) * 3);
  Stream.ReadBuffer(ATable.data(), static_cast<int64_t>(ATable.size()));
  TPalette AP;
  for (int AI = 0; AI < Count; ++AI) AP.append(qRgb(ATable[AI * 3], ATable[AI * 3 + 1], ATable[AI * 3 + 2]));
  (void)CM;
  return AP;
}

}  // namespace

// Needs at least 23 bytes from the current position and puts the position back after looking.
// Clearing bit 0x20 folds case: 'g' (0x67) becomes 'G' (0x47).
bool TGIFGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 22) return false;
  char AS[3];
  const bool AResult =
      Stream.Read(AS, 3) == 3 && (AS[0] & ~0x20) == 'G' && (AS[1] & ~0x20) == 'I' && (AS[2] & ~0x20) == 'F';
  Stream.SetPosition(APos);
  return AResult;
}

// Bytes that start nothing known are passed over one at a time. On return the stream stands just
// behind the byte given, so after 0x2C the next read gets the image descriptor.
uint8_t TGIFGraphic::SkipExtensions(TStream& Stream) {
  uint8_t AB;
  while (ReadByte(Stream, AB)) {
    if (AB == 0x2C || AB == 0x3B) return AB;
    if (AB != 0x21) continue;
    uint8_t ALabel;
    if (!ReadByte(Stream, ALabel)) return 0;
    switch (ALabel) {
      case 0x01:
      case 0xF9: {
        // These blocks open with a part of stated length; data sub-blocks may follow up to the
        // zero length.
        uint8_t ASize;
        if (!ReadByte(Stream, ASize)) return 0;
        Stream.Seek(ASize, soCurrent);
        SkipSubBlocks(Stream);
        break;
      }
      case 0xFE:
      case 0xFF:
        SkipSubBlocks(Stream);
        break;
      default:
        break;
    }
  }
  return 0;
}

bool TGIFGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[13];
  if (Stream.Read(AH, 13) != 13 || std::memcmp(AH, "GIF", 3) != 0) return false;
  if (AH[3] < '0' || AH[3] > '9' || AH[4] < '0' || AH[4] > '9') return false;
  TImageProperties& AP = Properties;
  // The digits were checked above, so '8' and '9' give 8 * 10 + 9 = 89.
  AP.FormatVersion = uint32_t((AH[3] - '0') * 10 + (AH[4] - '0'));
  AP.Scheme = psIndexed;
  AP.SamplesPerPixel = 1;
  AP.BitsPerSample = 8;
  AP.Compression = ckLZW;
  const int AScreenW = AH[6] | AH[7] << 8, AScreenH = AH[8] | AH[9] << 8;
  if (AH[10] & 0x80) {
    AP.BitsPerSample = static_cast<uint8_t>((AH[10] & 7) + 1);
    Stream.Seek(3 * (2 << (AH[10] & 7)), soCurrent);
  }
  if (SkipExtensions(Stream) == 0x2C) {
    uint8_t AD[9];
    if (Stream.Read(AD, 9) == 9) {
      AP.Width = AD[4] | AD[5] << 8;
      AP.Height = AD[6] | AD[7] << 8;
      AP.LocalColourTable = (AD[8] & 0x80) != 0;
      AP.Interlaced = (AD[8] & 0x40) != 0;
      if (AP.LocalColourTable) AP.BitsPerSample = static_cast<uint8_t>((AD[8] & 7) + 1);
    }
  }
  // A zero size, or no image found at all, falls back to the screen size from the header.
  if (AP.Width == 0) AP.Width = AScreenW;
  if (AP.Height == 0) AP.Height = AScreenH;
  AP.BitsPerPixel = AP.BitsPerSample;
  return true;
}

void TGIFGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  Stream.SetPosition(StartPosition);
  StartStage(gesPreparing);
  uint8_t AH[13];
  Stream.ReadBuffer(AH, 13);
  SetPixelFormat(pf8bit);
  if (AH[10] & 0x80) SetPalette(ReadColourTable(Stream, 2 << (AH[10] & 7), ColourManager));
  const uint8_t AIntroducer = SkipExtensions(Stream);
  EndStage();
  if (AIntroducer != 0x2C) return;

  StartStage(gesLoadingData);
  uint8_t AD[9];
  Stream.ReadBuffer(AD, 9);
  const int W = Properties.Width, H = Properties.Height;
  // A local table replaces the global palette set above.
  if (AD[8] & 0x80) SetPalette(ReadColourTable(Stream, 2 << (AD[8] & 7), ColourManager));
  uint8_t ACodeSize = 0;
  Stream.ReadBuffer(&ACodeSize, 1);
  // The sub-blocks, in one piece; a stream cut short ends the scan.
  const int64_t ADataStart = Stream.Position();
  int64_t ASum = 0;
  uint8_t ALength;
  while (ReadByte(Stream, ALength) && ALength != 0) {
    const int64_t ARead = Stream.Seek(ALength, soCurrent);
    // ARead - ALength is the position before the seek, so only bytes really present count: a block
    // announcing 255 with 10 left adds 10.
    ASum += std::min<int64_t>(ALength, std::max<int64_t>(0, Stream.Size() - (ARead - ALength)));
    if (ARead >= Stream.Size()) break;
  }
  // LZW packs at most a few thousand pixels into a byte.
  // Checked before the bitmap is made, so a few bytes cannot claim one.
  if (int64_t(W) * H / 4096 > ASum + 16) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  SetCheckedSize(Stream, W, H, kName, 0);
  std::vector<uint8_t> AData;
  AData.reserve(static_cast<size_t>(ASum));
  Stream.SetPosition(ADataStart);
  while (ReadByte(Stream, ALength) && ALength != 0) {
    uint8_t ABlock[256];
    const int64_t AGot = Stream.Read(ABlock, ALength);
    AData.insert(AData.end(), ABlock, ABlock + std::max<int64_t>(AGot, 0));
    if (AGot < ALength) break;
  }
  // Zero-filled, so pixels that short data never reaches show palette entry 0.
  std::vector<uint8_t> APixels(size_t(W) * (H + 1), 0);
  TGIFLZWDecoder ADecoder(ACodeSize);
  const uint8_t* AS = AData.data();
  uint8_t* ADst = APixels.data();
  ADecoder.DecodeBlock(AS, ADst, static_cast<int>(AData.size()), W * H);
  EndStage();

  StartStage(gesTransfering);
  const uint8_t* ASource = APixels.data();
  if (Properties.Interlaced) {
    // Rows arrive in pass order. With H = 10 the passes fill rows 0, 8, then 4, then 2, 6, then 1,
    // 3, 5, 7, 9.
    static const int First[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int APass = 0; APass < 4; ++APass)
      for (int AY = First[APass]; AY < H; AY += Step[APass]) {
        std::memcpy(ScanLine(AY), ASource, W);
        ASource += W;
        // Only in the last pass are all rows up to AY complete.
        if (APass == 3) RowProgress(AY, H);
      }
  } else {
    for (int AY = 0; AY < H; ++AY, ASource += W) {
      std::memcpy(ScanLine(AY), ASource, W);
      RowProgress(AY, H);
    }
  }
  EndStage();
}

const TGraphicClassInfo TGIFGraphicClass{"TGIFGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TGIFGraphic>()); }};

}  // namespace vindral
