/*
 * Loads PNG pictures chunk by chunk. ReadChunkHeader leaves a header pending until ReadChunkData
 * or SkipChunkData consumes the rest of the chunk, and FRawBuffer holds the data of the latest
 * chunk read. LoadFromStream gathers palette, gamma, background and transparency until the first
 * IDAT, then hands over to ReadImageData, which has InflateRow deliver filtered rows, undoes the
 * filter and converts them. InflateRow reads one header ahead to find the end of the image data,
 * so that header is still pending when control returns to LoadFromStream.
 */
#include "imaging/secondary/PNGGraphic.h"

#include <zlib.h>
#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "PNG";
const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};

// High byte first. The casts come before the shifts so that a top byte of 0x80 or more does not
// shift into the sign of an int.
uint32_t BE32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}
uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}

// Picks whichever of left (A), above (B) and above left (C) is closest to A + B - C; ties go to A,
// then B. With A = 10, B = 20, C = 10 the target is 20, so B is chosen.
int PaethPredictor(int A, int B, int C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return A;
  return PB <= PC ? B : C;
}

// Undoes a row filter in place. Row and Previous start behind the filter byte, and Previous must
// hold the row above already unfiltered, or zeros for a first row. Bpp is the distance to the
// matching byte of the pixel on the left. The sums wrap at 256 as the format demands: 200 + 100
// gives 44.
void Unfilter(uint8_t Filter, uint8_t* Row, const uint8_t* Previous, int Count, int Bpp) {
  switch (Filter) {
    case 1:
      // The first pixel has no left neighbour, so its bytes stand as they are.
      for (int AI = Bpp; AI < Count; ++AI) Row[AI] = static_cast<uint8_t>(Row[AI] + Row[AI - Bpp]);
      break;
    case 2:
      for (int AI = 0; AI < Count; ++AI) Row[AI] = static_cast<uint8_t>(Row[AI] + Previous[AI]);
      break;
    case 3:
      // Left and above are added as int before halving, so the sum does not wrap: (200 + 100) / 2
      // = 150.
      for (int AI = 0; AI < Count; ++AI)
        Row[AI] = static_cast<uint8_t>(Row[AI] + ((AI >= Bpp ? Row[AI - Bpp] : 0) + Previous[AI]) / 2);
      break;
    case 4:
      for (int AI = 0; AI < Count; ++AI)
        Row[AI] = static_cast<uint8_t>(
            Row[AI] + PaethPredictor(AI >= Bpp ? Row[AI - Bpp] : 0, Previous[AI], AI >= Bpp ? Previous[AI - Bpp] : 0));
      break;
    // Filter 0 means unfiltered; unknown values are treated the same way.
    default:
      break;
  }
}

}  // namespace

bool TPNGGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 8) return false;
  uint8_t AS[8];
  const bool AResult = Stream.Read(AS, 8) == 8 && std::memcmp(AS, Signature, 8) == 0;
  Stream.SetPosition(APos);
  return AResult;
}

// Setting bit 0x20 on both sides compares the letters without regard to case.
bool TPNGGraphic::IsChunk(const char* Type) const {
  for (int AI = 0; AI < 4; ++AI)
    if ((FChunkType[AI] | 0x20) != (Type[AI] | 0x20)) return false;
  return true;
}

void TPNGGraphic::ReadChunkHeader() {
  uint8_t AH[8];
  Source->ReadBuffer(AH, 8);
  FChunkLength = BE32(AH);
  std::memcpy(FChunkType, AH + 4, 4);
  // Tells InflateRow and LoadFromStream that the chunk named in FChunkType still has its data
  // ahead in the stream.
  FHeaderPending = true;
}

void TPNGGraphic::ReadChunkData() {
  // A length beyond the data is a damaged file, not a reason to allocate.
  if (FChunkLength > uint64_t(std::max<int64_t>(0, Source->Size() - Source->Position())))
    RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  FRawBuffer.resize(FChunkLength);
  Source->ReadBuffer(FRawBuffer.data(), FChunkLength);
  uint8_t ACRC[4];
  Source->ReadBuffer(ACRC, 4);
  // The checksum covers the four type letters and the data, but not the length.
  uLong AC = crc32(0, reinterpret_cast<const Bytef*>(FChunkType), 4);
  AC = crc32(AC, FRawBuffer.data(), static_cast<uInt>(FRawBuffer.size()));
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  if (AC != BE32(ACRC)) RaiseInvalidGraphicFmt(gesInvalidCRC, {kName});
#else
  // Mutated chunks keep their old checksums; fuzzing is about what lies behind them.
  (void)AC;
#endif
  FHeaderPending = false;
}

void TPNGGraphic::SkipChunkData() {
  // The extra 4 steps over the checksum, which is not verified for skipped chunks.
  Source->Seek(int64_t(FChunkLength) + 4, soCurrent);
  FHeaderPending = false;
}

bool TPNGGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  Source = &Stream;
  uint8_t AS[8];
  if (Stream.Read(AS, 8) != 8 || std::memcmp(AS, Signature, 8) != 0) return false;
  ReadChunkHeader();
  // The header must be the first chunk and exactly 13 bytes long; the fixed offsets up to 12 below
  // depend on it.
  if (!IsChunk("IHDR") || FChunkLength != 13) return false;
  ReadChunkData();
  const uint8_t* AH = FRawBuffer.data();
  TImageProperties& AP = Properties;
  AP.Flags |= ifBigEndian;
  AP.Width = static_cast<int32_t>(BE32(AH));
  AP.Height = static_cast<int32_t>(BE32(AH + 4));
  // A size with the top bit set has become negative by the cast and is refused here along with
  // zero.
  if (AP.Width <= 0 || AP.Height <= 0) return false;
  AP.BitsPerSample = AH[8];
  AP.Compression = AH[10] == 0 ? ckDeflate : ckUnknown;
  switch (AH[9]) {
    case 0:
      AP.Scheme = psGray, AP.SamplesPerPixel = 1;
      break;
    case 2:
      AP.Scheme = psRGB, AP.SamplesPerPixel = 3;
      break;
    case 3:
      AP.Scheme = psIndexed, AP.SamplesPerPixel = 1;
      break;
    case 4:
      AP.Scheme = psGrayAlpha, AP.SamplesPerPixel = 1;
      break;
    case 6:
      AP.Scheme = psRGBA, AP.SamplesPerPixel = 4;
      break;
    default:
      AP.Scheme = psUnknown, AP.SamplesPerPixel = 1;
      break;
  }
  AP.BitsPerPixel = static_cast<uint8_t>(AP.BitsPerSample * AP.SamplesPerPixel);
  AP.FilterMethod = AH[11];
  AP.Interlaced = AH[12] != 0;
  AP.AlphaPresent = AP.Scheme == psGrayAlpha || AP.Scheme == psRGBA;
  // Looks on for a gamma chunk and stops at the first one, at the end chunk or at the end of the
  // stream. The stream is left wherever that happens, so LoadFromStream repositions it.
  while (Stream.Position() < Stream.Size()) {
    ReadChunkHeader();
    if (IsChunk("IEND")) break;
    if (IsChunk("gAMA") && FChunkLength == 4) {
      ReadChunkData();
      // The file stores gamma times 100000: 45455 stands for 0.45455.
      AP.Gamma = static_cast<float>(BE32(FRawBuffer.data()) / 100000.0);
      break;
    }
    SkipChunkData();
  }
  return true;
}

// Checks that the depth is allowed for the colour type, sets up source and target of the
// conversion and returns the bytes per pixel that Unfilter needs, at least 1. Gray types also get
// their palette here, while an indexed picture gets its own from PLTE.
int TPNGGraphic::SetupColourDepth(int ColourType, int BitDepth) {
  TColorManager& CM = ColourManager;
  auto AInvalid = [] { RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName}); };
  FColourSet = true;
  FColourType = ColourType, FBitDepth = BitDepth;
  switch (ColourType) {
    case 0:
      if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8 && BitDepth != 16) AInvalid();
      CM.SetSourceScheme(psGray), CM.SetTargetScheme(psGray);
      CM.SetSourceSampleCount(1), CM.SetTargetSampleCount(1);
      CM.SetSourceSampleBits(static_cast<uint8_t>(BitDepth));
      // Depths 2 and 4 are widened to a byte and 16 is reduced to one; only 1 bit stays as it is.
      CM.SetTargetSampleBits(BitDepth == 1 ? 1 : 8);
      SetTargetFormat(CM.PixelFormatFor(true));
      FPalette = CM.BuildGrayPalette(false);
      // Depths below 8 round up to 1, and 16 gives 2.
      return (BitDepth + 7) / 8;
    case 2:
      if (BitDepth != 8 && BitDepth != 16) AInvalid();
      CM.SetSourceScheme(psRGB), CM.SetTargetScheme(psBGR);
      CM.SetSourceSampleCount(3), CM.SetTargetSampleCount(3);
      CM.SetSourceSampleBits(static_cast<uint8_t>(BitDepth)), CM.SetTargetSampleBits(8);
      SetTargetFormat(pf24bit);
      // 8 bits give 3 bytes, 16 bits give 6.
      return 3 * BitDepth / 8;
    case 3:
      if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8) AInvalid();
      CM.SetSourceScheme(psIndexed), CM.SetTargetScheme(psIndexed);
      CM.SetSourceSampleCount(1), CM.SetTargetSampleCount(1);
      CM.SetSourceSampleBits(static_cast<uint8_t>(BitDepth));
      CM.SetTargetSampleBits(BitDepth == 1 ? 1 : 8);
      SetTargetFormat(CM.PixelFormatFor(true));
      return 1;
    case 4:
      if (BitDepth != 8 && BitDepth != 16) AInvalid();
      CM.SetSourceScheme(psGrayAlpha), CM.SetTargetScheme(psIndexed);
      CM.SetSourceSampleCount(1), CM.SetTargetSampleCount(1);
      CM.SetSourceSampleBits(static_cast<uint8_t>(BitDepth)), CM.SetTargetSampleBits(8);
      // The rows end up as one byte a pixel, an index into the gray ramp.
      SetTargetFormat(pf8bit);
      FPalette = CM.BuildGrayPalette(false);
      return 2 * BitDepth / 8;
    case 6:
      if (BitDepth != 8 && BitDepth != 16) AInvalid();
      CM.SetSourceScheme(psRGBA), CM.SetTargetScheme(psBGRA);
      CM.SetSourceSampleCount(4), CM.SetTargetSampleCount(4);
      CM.SetSourceSampleBits(static_cast<uint8_t>(BitDepth)), CM.SetTargetSampleBits(8);
      SetTargetFormat(pf32bit);
      return 4 * BitDepth / 8;
    default:
      AInvalid();
  }
  return 0;
}

// Fills Target with exactly Count bytes, going on into further IDAT chunks where needed. Returns
// false when the image data runs out first, and raises when it is damaged. Unused input stays in
// FRawBuffer for the next call.
bool TPNGGraphic::InflateRow(uint8_t* Target, int Count) {
  int AProduced = 0;
  while (AProduced < Count) {
    if (FIDATPosition >= FIDATSize) {
      // Relies on the header behind the current chunk having been read already: it alone shows
      // whether more image data follows.
      if (!FHeaderPending || !IsChunk("IDAT")) return false;
      ReadChunkData();
      FIDATPosition = 0, FIDATSize = FRawBuffer.size();
      ReadChunkHeader();
      // Starts over rather than falling through, because an IDAT chunk may be empty.
      continue;
    }
    const uint8_t* AS = FRawBuffer.data() + FIDATPosition;
    uint8_t* AD = Target + AProduced;
    FDecoder->DecodeBlock(AS, AD, static_cast<int>(FIDATSize - FIDATPosition), Count - AProduced);
    // DecodeBlock moves both pointers along; how far they went is the input used and the output
    // made.
    const size_t AUsed = static_cast<size_t>(AS - (FRawBuffer.data() + FIDATPosition));
    const int AMade = static_cast<int>(AD - (Target + AProduced));
    FIDATPosition += AUsed, AProduced += AMade;
    const int AResult = FDecoder->ZLibResult();
    if (AResult == Z_STREAM_END) {
      // The stream may end only with the row complete and the chunk used up.
      if (AProduced < Count || FIDATPosition < FIDATSize) RaiseInvalidGraphicFmt(gesExtraCompressedData, {kName});
      return true;
    }
    if (AResult < 0) RaiseInvalidGraphicFmt(gesDecompression, {kName});
    // Inflate took nothing and gave nothing: the data cannot go on.
    if (AUsed == 0 && AMade == 0) RaiseInvalidGraphicFmt(gesDecompression, {kName});
  }
  return true;
}

void TPNGGraphic::ReadImageData() {
  StartStage(gesTransfering);
  // An indexed picture with a palette was set up when PLTE was met; other types are set up here.
  const int ABpp = FColourSet ? FBytesPerPixel : (FBytesPerPixel = SetupColourDepth(FColourType, FBitDepth));
  const int ADepth = FBitDepth;
  // Samples per pixel, from the bytes per pixel: 16-bit RGB gives 6 / 2 = 3. Ten such pixels take
  // (160 + 7) / 8 × 3 = 60 bytes a row, ten 1-bit gray pixels (10 + 7) / 8 × 1 = 2.
  const int ASamples = ADepth == 16 ? ABpp / 2 : ABpp;
  const int W = Properties.Width, H = Properties.Height;
  if (!FPalette.isEmpty()) SetPalette(FPalette);
  // Deflate packs at most about a thousand bytes into one.
  const int64_t ARowBytes = (int64_t(W) * ADepth + 7) / 8 * ASamples;
  // In floating point: the product of the largest sizes a header may claim
  // overflows 64 bits.
  SetCheckedSize(*Source, W, H, kName, static_cast<int64_t>(std::min(double(ARowBytes) * H / 1032, 9.0e18)));
  // Fills the picture with the background first, so that pixels which truncated data does not
  // reach show it. The lowest byte is blue.
  if (PixelFormat() == pf24bit || PixelFormat() == pf32bit) {
    for (int AY = 0; AY < H; ++AY) {
      uint8_t* AL = ScanLine(AY);
      for (int AX = 0; AX < W; ++AX) {
        uint8_t* AP = AL + AX * (PixelFormat() == pf24bit ? 3 : 4);
        AP[0] = uint8_t(FBackgroundColour), AP[1] = uint8_t(FBackgroundColour >> 8),
        AP[2] = uint8_t(FBackgroundColour >> 16);
      }
    }
  }
  // One byte more than the pixels, for the filter type in front of each row.
  std::vector<uint8_t> ARow(static_cast<size_t>(ARowBytes) + 1, 0), APrevious(ARow.size(), 0);
  if (!Properties.Interlaced) {
    for (int AY = 0; AY < H; ++AY) {
      // Missing data ends the loop without an error, and the rows done so far are kept.
      if (!InflateRow(ARow.data(), static_cast<int>(ARowBytes) + 1)) break;
      Unfilter(ARow[0], ARow.data() + 1, APrevious.data() + 1, static_cast<int>(ARowBytes), ABpp);
      ConvertRow(ARow.data() + 1, AY, W);
      RowProgress(AY, H);
      // The row just unfiltered becomes the row above for the next one; the other buffer is
      // overwritten.
      std::swap(ARow, APrevious);
    }
  } else {
    // Each pass takes every ColumnStep-th pixel of every RowStep-th row.
    static const int FirstColumn[7] = {0, 4, 0, 2, 0, 1, 0}, ColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int FirstRow[7] = {0, 0, 4, 0, 2, 0, 1}, RowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    // One bit per column in a group of eight, leftmost on top: the third pass has columns 0 and 4,
    // which is 0x80 | 0x08 = 0x88.
    static const uint8_t Masks[7] = {0x80, 0x08, 0x88, 0x22, 0xAA, 0x55, 0xFF};
    bool AComplete = true;
    for (int APass = 0; APass < 7 && AComplete; ++APass) {
      // A pass without columns has no bytes in the stream, not even filter bytes. At width 4 this
      // drops the second pass, which starts at column 4.
      if (FirstColumn[APass] >= W) continue;
      // Rounds up the columns left from the first one: at width 10 the fourth pass has (10 + 4 - 2
      // - 1) / 4 = 2 pixels, columns 2 and 6.
      const int APixels = (W + ColumnStep[APass] - FirstColumn[APass] - 1) / ColumnStep[APass];
      const int ALength = static_cast<int>((int64_t(APixels) * ADepth + 7) / 8 * ASamples);
      // Each pass is filtered like a picture of its own, so its first row must see zeros above it.
      std::fill(APrevious.begin(), APrevious.end(), 0);
      for (int AY = FirstRow[APass]; AY < H; AY += RowStep[APass]) {
        if (!InflateRow(ARow.data(), ALength + 1)) {
          AComplete = false;
          break;
        }
        Unfilter(ARow[0], ARow.data() + 1, APrevious.data() + 1, ALength, ABpp);
        ConvertRow(ARow.data() + 1, AY, W, Masks[APass]);
        if (APass == 6) RowProgress(AY, H);
        std::swap(ARow, APrevious);
      }
    }
  }
  // The image data that follows the picture is passed over.
  while (FHeaderPending && IsChunk("IDAT")) {
    // On leaving the loop the header of the first chunk that is not IDAT is pending for
    // LoadFromStream.
    ReadChunkData();
    ReadChunkHeader();
  }
}

void TPNGGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  // Back to just behind the signature, because ReadProperties has run on through the chunks.
  Stream.SetPosition(StartPosition + 8);
  StartStage(gesPreparing);
  FPalette.clear();
  FBackgroundColour = 0xFFFFFF;
  FTransparentColour = -1;
  FColourSet = false;
  FIDATPosition = FIDATSize = 0;
  ReadChunkHeader();
  ReadChunkData();
  FColourType = FRawBuffer[9];
  FBitDepth = FRawBuffer[8];
  ColourManager.SourceFlags = cfByteSwap;
  if (Properties.Compression != ckDeflate) RaiseInvalidGraphicFmt(gesImageNotSupported, {gesCompression, kName});
  FDecoder = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
  // Ends decoding and frees the buffers however the function is left, by exception too. Errors are
  // swallowed because one leaving a destructor during unwinding would end the program.
  struct TRelease {
    TPNGGraphic* G;
    ~TRelease() {
      try {
        G->FDecoder->EndDecoding();
      } catch (...) {
      }
      G->FDecoder.reset();
      G->FRawBuffer.clear();
      G->FRawBuffer.shrink_to_fit();
    }
  } ARelease{this};
  FDecoder->BeginDecoding();
  auto AScaled = [&](uint32_t V) -> uint32_t {
    // Brings 16-bit values into the range of a byte by the ratio 255 / 65535.
    if (FBitDepth == 16) return MulDiv16(V, 255, 65535);
    if (FBitDepth == 2) return MulDiv16(V, 15, 3);
    return V & 255;
  };
  bool AEnd = false;
  while (!AEnd && Stream.Position() < Stream.Size()) {
    ReadChunkHeader();
    for (;;) {
      if (IsChunk("IDAT")) {
        // Closes the preparing stage before ReadImageData opens its own, which the EndStage at the
        // bottom closes.
        EndStage();
        ReadImageData();
        // The chunk after the image data: skipped, or the end.
      } else if (IsChunk("PLTE")) {
        // Entries are three bytes each, so 768 bytes make 256 colours.
        if (FChunkLength % 3 != 0) RaiseInvalidGraphicFmt(gesInvalidPalette, {kName});
        ReadChunkData();
        // In other colour types the chunk is read, and so verified, but its colours are not used.
        if (FColourType == 3) {
          FBytesPerPixel = SetupColourDepth(FColourType, FBitDepth);
          FPalette = ColourManager.BuildColorPalette({FRawBuffer.data()}, rpInterleaved8Triple,
                                                     static_cast<uint32_t>(FRawBuffer.size() / 3), false);
        }
        break;
      } else if (IsChunk("gAMA")) {
        ReadChunkData();
        if (FRawBuffer.size() >= 4) {
          ColourManager.SetGammaValues(static_cast<float>(BE32(FRawBuffer.data()) / 100000.0), 2.2f);
          ColourManager.TargetFlags |= cfGamma;
          Properties.Flags |= ifGammaUsed;
        }
        break;
      } else if (IsChunk("bKGD")) {
        ReadChunkData();
        const size_t AN = FRawBuffer.size();
        if ((FColourType == 0 || FColourType == 4) && AN >= 2) {
          const uint32_t AV = AScaled(BE16(FRawBuffer.data()));
          // Repeats the gray value in three bytes: 0x80 becomes 0x808080.
          FBackgroundColour = AV * 0x010101;
        } else if ((FColourType == 2 || FColourType == 6) && AN >= 6) {
          // Packed as 0xRRGGBB, the order in which ReadImageData takes it apart.
          FBackgroundColour = AScaled(BE16(FRawBuffer.data())) << 16 | AScaled(BE16(FRawBuffer.data() + 2)) << 8 |
                              AScaled(BE16(FRawBuffer.data() + 4));
        }
        break;
      } else if (IsChunk("tRNS")) {
        ReadChunkData();
        const size_t AN = FRawBuffer.size();
        // Same packing as the background; -1, set at the start, means there is no such colour. For
        // other colour types the data is read but not kept.
        if (FColourType == 0 && AN >= 2) FTransparentColour = AScaled(BE16(FRawBuffer.data())) * 0x010101;
        if (FColourType == 2 && AN >= 6)
          FTransparentColour = AScaled(BE16(FRawBuffer.data())) << 16 | AScaled(BE16(FRawBuffer.data() + 2)) << 8 |
                               AScaled(BE16(FRawBuffer.data() + 4));
        break;
      }
      // Any other chunk.
      if (IsChunk("IEND")) {
        AEnd = true;
        break;
      }
      // A capital first letter marks a chunk that a reader must understand, so an unknown one is
      // refused; lower case may be skipped.
      if (!(FChunkType[0] & 0x20)) RaiseInvalidGraphic(gesUnknownCriticalChunk);
      SkipChunkData();
      break;
    }
  }
  EndStage();
}

const TGraphicClassInfo TPNGGraphicClass{"TPNGGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPNGGraphic>()); }};

}  // namespace vindral
