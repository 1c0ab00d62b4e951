/*
 * Loads the merged picture of a PSD or PDD stream into the bitmap. ReadProperties fills Properties
 * from the fixed header and then jumps over the sections behind it to learn the compression;
 * LoadFromStream goes back to the end of the header and walks the same sections again, this time
 * taking the palette. Gray and indexed pictures are converted row by row as they are read, while
 * colour pictures need their planes in memory first, because the file stores one whole channel
 * after another and a row takes a piece of each.
 */
#include "imaging/secondary/PSDGraphic.h"

#include <cstring>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "PSD or PDD";

uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
uint32_t BE32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}
uint32_t ReadBE32(TStream& Stream) {
  uint8_t AB[4];
  Stream.ReadBuffer(AB, 4);
  return BE32(AB);
}

}  // namespace

// Looks at the header without using it up: the position is put back whatever the result. A stream
// with 26 bytes or less left is refused, as a picture must follow the header.
bool TPSDGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 26) return false;
  uint8_t AH[26];
  bool AResult = Stream.Read(AH, 26) == 26 && BE16(AH + 4) == 1;
  // Clearing bit 0x20 lets the letters match in either case; the digit needs the plain comparison,
  // since '8' (0x38) would become 0x18.
  for (int AI = 0; AI < 4 && AResult; ++AI) AResult = (AH[AI] & ~0x20) == "8BPS"[AI] || AH[AI] == "8BPS"[AI];
  Stream.SetPosition(APos);
  return AResult;
}

bool TPSDGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[26];
  if (Stream.Read(AH, 26) != 26 || std::memcmp(AH, "8BPS", 4) != 0) return false;
  TImageProperties& AP = Properties;
  AP.Flags |= ifBigEndian;
  AP.ChannelCount = static_cast<uint8_t>(std::min<int>(BE16(AH + 12), 255));
  AP.Height = static_cast<int32_t>(BE32(AH + 14));
  AP.Width = static_cast<int32_t>(BE32(AH + 18));
  AP.BitsPerSample = static_cast<uint8_t>(std::min<int>(BE16(AH + 22), 255));
  // At most four samples count for a pixel, however many channels the file holds; ChannelCount
  // keeps the number (up to 255) that LoadFromStream needs to size the row table.
  AP.SamplesPerPixel = std::min<uint8_t>(AP.ChannelCount, 4);
  AP.BitsPerPixel = static_cast<uint8_t>(std::min(AP.BitsPerSample * AP.SamplesPerPixel, 255));
  switch (BE16(AH + 24)) {
    case 0:
      AP.Scheme = psGray, AP.Flags |= ifMinIsWhite;
      break;
    case 1:
    case 8:
      AP.Scheme = psGray;
      break;
    case 2:
      AP.Scheme = psIndexed;
      break;
    case 3:
    case 7:
      // Any channel count but three makes this RGBA. Five channels still load with the first four,
      // while two are refused in LoadFromStream, which needs four planes.
      AP.Scheme = AP.ChannelCount == 3 ? psRGB : psRGBA;
      break;
    case 4:
      AP.Scheme = psCMYK;
      break;
    case 9:
      AP.Scheme = psCIELab;
      break;
    default:
      AP.Scheme = psUnknown;
      break;
  }
  // Three sections follow, each led by its own length; the compression word stands behind the
  // last.
  for (int AI = 0; AI < 3; ++AI) {
    const uint32_t ALength = ReadBE32(Stream);
    Stream.Seek(ALength, soCurrent);
  }
  uint8_t AC[2];
  Stream.ReadBuffer(AC, 2);
  AP.Compression = BE16(AC) == 1 ? ckPackBits : ckNone;
  return true;
}

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  Stream.SetPosition(StartPosition + 26);
  StartStage(gesPreparing);
  const TImageProperties& AP = Properties;
  TColorManager& CM = ColourManager;
  CM.SourceFlags = cfByteSwap;
  const int ABits = AP.BitsPerSample;
  if (ABits != 1 && ABits != 8 && ABits != 16) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  const bool AIndexed = AP.Scheme == psIndexed || AP.Scheme == psGray;
  if (AIndexed && ABits == 16 && AP.Scheme == psIndexed) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  CM.SetSourceSampleBits(static_cast<uint8_t>(ABits));
  CM.SetTargetSampleBits(static_cast<uint8_t>(ABits == 16 ? 8 : ABits));
  CM.SetSourceSampleCount(AIndexed ? 1 : std::max<uint8_t>(AP.SamplesPerPixel, 1));
  CM.SetTargetSampleCount(AIndexed ? 1 : AP.Scheme == psCMYK ? 3 : std::max<uint8_t>(AP.SamplesPerPixel, 1));
  CM.SetSourceScheme(AP.Scheme);
  switch (AP.Scheme) {
    case psIndexed:
    case psGray:
      CM.SetTargetScheme(AP.Scheme);
      break;
    case psRGBA:
      CM.SetTargetScheme(psBGRA);
      break;
    case psCIELab:
      CM.SetTargetScheme(psBGR);
      CM.SourceFlags |= cfLabScaledL | cfLabOffsetAB;
      break;
    default:
      CM.SetTargetScheme(psBGR);
      break;
  }
  SetTargetFormat(CM.PixelFormatFor(true));
  const int W = AP.Width, H = AP.Height;
  // The colour mode data: a palette for indexed files (room for 256
  // colours), passed over for the others.
  const uint32_t AModeLength = ReadBE32(Stream);
  if (AP.Scheme == psIndexed) {
    // The palette is planar: all reds, then all greens, then all blues. With 768 bytes AColours is
    // 256 and the three parts start at 0, 256 and 512.
    std::vector<uint8_t> AMap(std::min<uint32_t>(AModeLength, 768));
    Stream.ReadBuffer(AMap.data(), static_cast<int64_t>(AMap.size()));
    Stream.Seek(AModeLength - AMap.size(), soCurrent);
    const size_t AColours = AMap.size() / 3;
    if (AColours)
      SetPalette(CM.BuildColorPalette({AMap.data(), AMap.data() + AColours, AMap.data() + 2 * AColours},
                                      rpPlanar8Triple, static_cast<uint32_t>(AColours), false));
  } else {
    Stream.Seek(AModeLength, soCurrent);
  }
  if (AP.Scheme == psGray) SetPalette(CM.BuildGrayPalette((AP.Flags & ifMinIsWhite) != 0));
  // The length is read before the seek starts, so each jump counts from behind the length field.
  // The last two bytes are the compression word, known from ReadProperties.
  Stream.Seek(ReadBE32(Stream), soCurrent);
  Stream.Seek(ReadBE32(Stream), soCurrent);
  Stream.Seek(2, soCurrent);
  const int AChannels = AP.ChannelCount;
  const int64_t ARowBytes = (int64_t(W) * ABits + 7) / 8;
  const bool APacked = AP.Compression == ckPackBits;
  const int APlaneCount = AIndexed ? 1 : AChannels;
  const int64_t ALeft = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  // Checked before the row and plane buffers are sized. The limit of 2^30 pixels also keeps the
  // 64-bit products below from overflowing.
  if (W <= 0 || H <= 0 || AChannels <= 0 || int64_t(W) * H > (int64_t(1) << 30))
    RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  // The planes must be ones the data can fill: PackBits needs a byte for
  // every 128 at least, and the table of row lengths comes first.
  const int64_t ANeeded =
      APacked ? int64_t(H) * AChannels * 2 + ARowBytes * H * APlaneCount / 128 : ARowBytes * H * APlaneCount;
  // For 256 x 100 pixels in three 8-bit channels, plain data needs 76800 bytes; packed data needs
  // 600 for the table and 600 for the rows.
  if (ANeeded > ALeft) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  SetCheckedSize(Stream, W, H, kName, 0);
  std::vector<uint32_t> ARowLengths;
  if (APacked) {
    // The table has one entry per row for every channel, also those not shown, channel after
    // channel: with 100 rows, row 5 of channel 2 is entry 205.
    std::vector<uint8_t> ATable(size_t(H) * AChannels * 2);
    Stream.ReadBuffer(ATable.data(), static_cast<int64_t>(ATable.size()));
    for (size_t AI = 0; AI < ATable.size() / 2; ++AI) ARowLengths.push_back(BE16(ATable.data() + AI * 2));
  }
  EndStage();
  TPackbitsRLEDecoder ADecoder;
  if (AIndexed) {
    StartStage(gesTransfering);
    std::vector<uint8_t> ARow(static_cast<size_t>(ARowBytes));
    std::vector<uint8_t> APackedRow;
    for (int AY = 0; AY < H; ++AY) {
      if (APacked) {
        APackedRow.resize(ARowLengths[AY]);
        Stream.ReadBuffer(APackedRow.data(), ARowLengths[AY]);
        // A packed row that ends early leaves zeros, not pixels of the row before.
        std::fill(ARow.begin(), ARow.end(), 0);
        const uint8_t* AS = APackedRow.data();
        uint8_t* AD = ARow.data();
        ADecoder.DecodeBlock(AS, AD, static_cast<int>(APackedRow.size()), static_cast<int>(ARowBytes));
      } else {
        Stream.ReadBuffer(ARow.data(), ARowBytes);
      }
      ConvertRow(ARow.data(), AY, W);
      RowProgress(AY, H);
    }
    EndStage();
    return;
  }
  StartStage(gesLoadingData);
  const int64_t APlane = ARowBytes * H;
  // Only the planes the picture shows are kept; further channels are passed over.
  const int AUsed = std::min(AChannels, AP.Scheme == psRGB || AP.Scheme == psCIELab ? 3 : 4);
  std::vector<uint8_t> APlanes(static_cast<size_t>(APlane * AUsed), 0);
  if (APacked) {
    uint8_t* AD = APlanes.data();
    std::vector<uint8_t> APackedRow;
    for (int AC = 0; AC < AUsed; ++AC)
      for (int AY = 0; AY < H; ++AY) {
        const uint32_t ALength = ARowLengths[size_t(AC) * H + AY];
        APackedRow.resize(ALength);
        Stream.ReadBuffer(APackedRow.data(), ALength);
        const uint8_t* AS = APackedRow.data();
        // Each row starts at its own offset, so one that unpacks short cannot shift the rows after
        // it.
        uint8_t* ARowStart = APlanes.data() + AC * APlane + AY * ARowBytes;
        AD = ARowStart;
        ADecoder.DecodeBlock(AS, AD, static_cast<int>(ALength), static_cast<int>(ARowBytes));
      }
  } else {
    Stream.ReadBuffer(APlanes.data(), static_cast<int64_t>(APlanes.size()));
  }
  EndStage();
  StartStage(gesTransfering);
  // CMYK files store 255 for no ink.
  if (AP.Scheme == psCMYK)
    for (uint8_t& AB : APlanes) AB = static_cast<uint8_t>(255 - AB);
  const int ASources = AP.Scheme == psRGB || AP.Scheme == psCIELab ? 3 : 4;
  // The loop below takes a pointer into each of ASources planes, and APlanes holds only AUsed of
  // them.
  if (AUsed < ASources) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  for (int AY = 0; AY < H; ++AY) {
    std::vector<const void*> ARow;
    for (int AC = 0; AC < ASources; ++AC) ARow.push_back(APlanes.data() + AC * APlane + AY * ARowBytes);
    ConvertRow(ARow, AY, W);
    RowProgress(AY, H);
  }
  EndStage();
}

const TGraphicClassInfo TPSDGraphicClass{"TPSDGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPSDGraphic>()); }};

}  // namespace vindral
