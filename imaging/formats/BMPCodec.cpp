/*
 * Reads and writes BMP images and plugs both into the codec framework. Reading follows the file
 * order of headers, masks and colour table and fills Params on the way; it then picks a pixel
 * format, allocates the bitmap and either hands the data to the RLE decoder or runs ReadRows with
 * a converter for the depth. Writing needs a seekable stream, since both headers go out first with
 * gaps and are patched once the sizes are known. Failure is signalled through the abort flag of
 * Progress, not through a return value.
 */
#include "imaging/formats/BMPCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/BMPRLE.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRLE8 = 1;
constexpr uint32_t kCompressionRLE4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
// The four-mask variant (alpha mask included) of some Windows CE files.
constexpr uint32_t kCompressionAlphaBitFields = 6;

// Header facts gathered by ReadBMPStream and passed on to ReadRows. Height is kept as a positive
// number; the sign from the file survives only in TopDown.
struct BMPInfo {
  // Position of the file header, or of the info header in a packed DIB. The pixel offset and the
  // size of the BMP count from here, so a BMP may sit in the middle of a stream.
  int64_t Start = 0;
  uint32_t HeaderSize = 0;
  int Width = 0, Height = 0;
  bool TopDown = false;
  int Bits = 0;
  uint32_t Compression = 0;
  uint32_t ImageSize = 0;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool HasAlphaMask = false;
};

// One colour channel taken out of a bit-field pixel, kept to 8 bits. The
// low bits are not filled: 5-bit white reads as 248.
struct MaskChannel {
  uint32_t Mask = 0;
  int Shift = 0;  // to the lowest set bit
  int Width = 0;
  explicit MaskChannel(uint32_t M) : Mask(M) {
    if (M == 0) return;
    // The early return above matters because __builtin_ctz is undefined for 0. Example: 0x7C00
    // gives a shift of 10 and a width of 5.
    Shift = __builtin_ctz(M);
    Width = BitFieldWidth(M);
  }
  uint8_t Get(uint32_t Pixel) const {
    if (Width == 0) return 0;
    uint32_t AV = (Pixel & Mask) >> Shift;
    // Wide channels lose their low bits: a 10-bit 1023 becomes 1023 >> 2 = 255. Narrow ones move
    // up instead, so a 5-bit 16 becomes 16 << 3 = 128.
    if (Width >= 8) return static_cast<uint8_t>(AV >> (Width - 8));
    return static_cast<uint8_t>(AV << (8 - Width));
  }
};

bool IsBlack(TRGB C) {
  return C.r == 0 && C.g == 0 && C.b == 0;
}
bool IsWhite(TRGB C) {
  return C.r == 255 && C.g == 255 && C.b == 255;
}

// Reads the rows of uncompressed pixel data, bottom-up or top-down, and
// hands each stored row to Convert (stored row, image row).
template <typename Convert>
void ReadRows(TPxBufferedReadStream& In, TPxBitmap& Bitmap, const BMPInfo& Info, int64_t StoredRowLength,
              const TProgressRec& Progress, bool Direct, Convert&& ConvertRow) {
  // AK runs down from the last row, which matches the bottom-up file order; a top-down file turns
  // it round. With 10 rows the first stored row goes to image row 9, or to row 0 when TopDown is
  // set.
  const int AHeight = Info.Height;
  const double APercentPerRow = 100.0 / AHeight;
  TPercentReporter Reporter(Progress);
  // Direct skips the copy and needs stored rows as long as the bitmap's scanlines, since a whole
  // stored row is read straight into the scanline.
  std::vector<uint8_t> ABuffer(Direct ? 0 : static_cast<size_t>(StoredRowLength));
  for (int AK = AHeight - 1; AK >= 0; --AK) {
    Reporter.Report(static_cast<int>((AHeight - 1 - AK) * APercentPerRow));
    if (Progress.Aborting()) break;
    if (In.Remaining() <= 0) break;
    const int ARow = Info.TopDown ? AHeight - 1 - AK : AK;
    uint8_t* ALine = Bitmap.Scanline(ARow);
    if (!ALine) break;
    if (Direct) {
      In.Read(ALine, StoredRowLength);
      // Source and target are the same memory here, so converters used with Direct compare the two
      // pointers before copying.
      ConvertRow(ALine, ALine, ARow);
    } else {
      int64_t Got = In.Read(ABuffer.data(), StoredRowLength);
      // Zeros replace what a short read did not fill; otherwise the tail of the previous row would
      // show up in this one. std::max covers a negative result of Read.
      if (Got < StoredRowLength) std::fill(ABuffer.begin() + std::max<int64_t>(Got, 0), ABuffer.end(), 0);
      ConvertRow(ABuffer.data(), ALine, ARow);
    }
  }
}

}  // namespace

void ReadBMPStream(TStream& Stream, TPxBitmap& Bitmap, int64_t BitmapSize, bool IgnoreAlpha,
                   std::unique_ptr<TPxMask>& AlphaMask, bool NoFileHeader, bool ParamsOnly,
                   const TProgressRec& Progress, TIOParamsVals& Params) {
  BMPInfo AInfo;
  AInfo.Start = Stream.Position();
  const bool ANoFileHeader = NoFileHeader || Params.IsResource;
  uint32_t FileSize = 0, PixelOffset = 0;
  if (ANoFileHeader) {
    FileSize = static_cast<uint32_t>(std::min<int64_t>(Stream.Size(), UINT32_MAX));
  } else {
    uint8_t FileHeader[14];
    if (!ReadExact(Stream, FileHeader, 14) || FileHeader[0] != 'B' || FileHeader[1] != 'M') {
      Progress.SetAborting();
      return;
    }
    FileSize = GetLE32(FileHeader + 2);
    PixelOffset = GetLE32(FileHeader + 10);
  }
  if (FileSize > 0 && BitmapSize < 1) BitmapSize = FileSize;

  uint8_t SizeField[4];
  if (!ReadExact(Stream, SizeField, 4)) {
    Progress.SetAborting();
    return;
  }
  // The size field belongs to the header, so step back and let the branches below read the header
  // whole, at its documented offsets.
  Stream.Seek(-4, soCurrent);
  AInfo.HeaderSize = GetLE32(SizeField);
  // Drops a map left from an earlier image; the code below takes its colours from Params and would
  // otherwise use it for a file without a colour table.
  Params.FreeColorMap();
  // Accepts 12 and anything from 16 up to the bytes left. The upper limit lets the 12-byte read go
  // unchecked and keeps the seek past byte 64 inside the stream.
  if (AInfo.HeaderSize < 12 || (AInfo.HeaderSize > 12 && AInfo.HeaderSize < 16) ||
      AInfo.HeaderSize > BytesLeft(Stream)) {
    Progress.SetAborting();
    return;
  }

  int ADpiX = DefaultDPIX, ADpiY = DefaultDPIY;
  if (AInfo.HeaderSize == 12) {
    uint8_t Core[12];
    ReadExact(Stream, Core, 12);
    Params.BMP_Version = ioBMP_BMOS2V1;
    AInfo.Width = GetLE16(Core + 4);
    AInfo.Height = GetLE16(Core + 6);
    AInfo.Bits = GetLE16(Core + 10);
    if (AInfo.Bits <= 8) {
      const int ACount = 1 << AInfo.Bits;
      TRGB* AMap = NewColorMap(Params, ACount);
      // Entries of three bytes, already blue, green, red.
      Stream.Read(AMap, 3 * static_cast<int64_t>(ACount));
    }
  } else {
    // Zeros stand for fields that a short header lacks. A 16-byte header ends after the bit count,
    // so compression reads as none, the resolution falls back to the default and the colour count
    // is derived from the depth.
    uint8_t AHeader[64] = {};
    Stream.Read(AHeader, std::min<uint32_t>(64, AInfo.HeaderSize));
    if (AInfo.HeaderSize > 64) Stream.Seek(AInfo.HeaderSize - 64, soCurrent);
    Params.BMP_Version = AInfo.HeaderSize == 64 ? ioBMP_BMOS2V2 : AInfo.HeaderSize == 40 ? ioBMP_BM3 : ioBMP_BM;
    const int32_t AWidth = GetLE32s(AHeader + 4);
    int32_t AHeight = GetLE32s(AHeader + 8);
    // INT32_MIN has no positive counterpart, so the negation below would overflow.
    if (AWidth < 0 || AHeight == INT32_MIN) {
      Progress.SetAborting();
      return;
    }
    // A negative height marks top-down rows: -480 becomes 480 with TopDown set.
    if (AHeight < 0) {
      AHeight = -AHeight;
      AInfo.TopDown = true;
    }
    AInfo.Width = AWidth;
    AInfo.Height = AHeight;
    AInfo.Bits = GetLE16(AHeader + 14);
    AInfo.Compression = GetLE32(AHeader + 16);
    AInfo.ImageSize = GetLE32(AHeader + 20);
    ADpiX = PixelsPerMetreToDpi(GetLE32s(AHeader + 24));
    ADpiY = PixelsPerMetreToDpi(GetLE32s(AHeader + 28));
    if (ADpiX == 0) ADpiX = DefaultDPIX;
    if (ADpiY == 0) ADpiY = DefaultDPIY;
    uint32_t AColorsUsed = GetLE32(AHeader + 32);
    // More than 256 colours count as no statement at all. An 8-bit file claiming 300 ends up with
    // 1 << 8 = 256, a 24-bit file with no table.
    if (AColorsUsed >= 257) AColorsUsed = 0;
    if (AColorsUsed == 0 && AInfo.Bits <= 8) AColorsUsed = 1u << AInfo.Bits;
    if (AInfo.Compression == kCompressionBitFields || AInfo.Compression == kCompressionAlphaBitFields) {
      const bool WithAlpha = AInfo.Compression == kCompressionAlphaBitFields;
      if (AInfo.HeaderSize >= 52) {
        // The longer headers hold the masks themselves.
        for (int AI = 0; AI < 3; ++AI) AInfo.Masks[AI] = GetLE32(AHeader + 40 + 4 * AI);
        if (AInfo.HeaderSize >= 56) {
          AInfo.Masks[3] = GetLE32(AHeader + 52);
          AInfo.HasAlphaMask = true;
        }
      } else {
        // After a 40-byte header the masks come first in the colour table.
        uint8_t AMasks[16] = {};
        // This read has to come before that of the colour table, which starts right behind the
        // masks. Reading three masks leaves the fourth at 0.
        Stream.Read(AMasks, WithAlpha ? 16 : 12);
        for (int AI = 0; AI < 4; ++AI) AInfo.Masks[AI] = GetLE32(AMasks + 4 * AI);
        AInfo.HasAlphaMask = WithAlpha;
      }
    }
    if (AColorsUsed != 0) {
      std::vector<uint8_t> ATable(4 * static_cast<size_t>(AColorsUsed), 0);
      Stream.Read(ATable.data(), static_cast<int64_t>(ATable.size()));
      TRGB* AMap = NewColorMap(Params, static_cast<int>(AColorsUsed));
      for (uint32_t AI = 0; AI < AColorsUsed; ++AI)
        AMap[AI] = TRGB{ATable[4 * AI], ATable[4 * AI + 1], ATable[4 * AI + 2]};
    }
  }
  Params.SetDpiX(ADpiX);
  Params.SetDpiY(ADpiY);
  Params.Width = Params.OriginalWidth = AInfo.Width;
  Params.Height = Params.OriginalHeight = AInfo.Height;
  Params.ImageCount = 1;
  if (AInfo.Compression == kCompressionNone || AInfo.Compression == kCompressionBitFields)
    Params.BMP_Compression = ioBMP_UNCOMPRESSED;
  else if (AInfo.Compression == kCompressionRLE8 || AInfo.Compression == kCompressionRLE4)
    Params.BMP_Compression = ioBMP_RLE;

  if (PixelOffset != 0) Stream.SetPosition(AInfo.Start + PixelOffset);
  // Bytes left for pixels, counted from the current position, so it has to follow the seek above.
  // A BMP of 1000 bytes starting at 200, with the stream now at 254, leaves 200 + 1000 - 254 =
  // 946. A result that is not positive or runs past the stream gives way to what the stream really
  // holds.
  int64_t CompressedSize =
      BitmapSize >= 1 ? AInfo.Start + BitmapSize - Stream.Position() : static_cast<int64_t>(AInfo.ImageSize);
  const int64_t DataLeft = BytesLeft(Stream);
  if (CompressedSize <= 0 || CompressedSize > DataLeft) CompressedSize = DataLeft;

  // WriteBMPStream picks its depth from these two fields: the 5 and 3 of a 16-bit file lead to 24
  // or 32 bits when the same Params is used for writing.
  switch (AInfo.Bits) {
    case 1:
      Params.BitsPerSample = 1, Params.SamplesPerPixel = 1;
      break;
    case 4:
      Params.BitsPerSample = 4, Params.SamplesPerPixel = 1;
      break;
    case 8:
      Params.BitsPerSample = 8, Params.SamplesPerPixel = 1;
      break;
    case 16:
      Params.BitsPerSample = 5, Params.SamplesPerPixel = 3;
      break;
    case 24:
      Params.BitsPerSample = 8, Params.SamplesPerPixel = 3;
      break;
    case 32:
      Params.BitsPerSample = 8, Params.SamplesPerPixel = 4;
      break;
    default:
      break;
  }
  if (ParamsOnly || AInfo.Width == 0 || AInfo.Height == 0) return;

  const TRGB* AColorMap = Params.ColorMap.data();
  const int AColorCount = Params.ColorMapCount();
  // Two-colour files keep the bilevel format only for a black and white
  // table; any other pair of colours is kept as colours.
  const bool ABilevel = AInfo.Bits == 1 && !(AColorCount == 2 && !((IsBlack(AColorMap[0]) && IsWhite(AColorMap[1])) ||
                                                                   (IsWhite(AColorMap[0]) && IsBlack(AColorMap[1]))));
  const bool ColouredBilevel = AInfo.Bits == 1 && !ABilevel;
  const bool Paletted = AInfo.Bits == 4 || AInfo.Bits == 8 || ColouredBilevel;
  TPxPixelFormat AFormat = px24RGB;
  if (AInfo.Bits == 1 && ABilevel)
    AFormat = px1g;
  else if (Paletted && Params.IsNativePixelFormat)
    AFormat = px8p;

  const bool Rle = (AInfo.Bits == 8 && AInfo.Compression == kCompressionRLE8) ||
                   (AInfo.Bits == 4 && AInfo.Compression == kCompressionRLE4);
  const int TargetBits = PixelFormatBits[AFormat];
  // The most target bytes one data byte may turn into. A two-byte run yields up to 255 pixels,
  // about 128 per byte, times 3 for 24-bit targets. Uncompressed data gives the rounded-up ratio
  // of depths, as in (24 + 4 - 1) / 4 = 6 from 4 bits to 24.
  const int64_t Expansion = Rle ? 128 * std::max(1, TargetBits / 8)
                                : std::max<int64_t>(1, (TargetBits + AInfo.Bits - 1) / std::max(AInfo.Bits, 1));
  if (!PixelCountAllowed(Progress, AInfo.Width, AInfo.Height) ||
      !PixelMemoryFitsData(AInfo.Width, AInfo.Height, TargetBits, CompressedSize, Expansion) ||
      !Bitmap.Allocate(AInfo.Width, AInfo.Height, AFormat)) {
    Progress.SetAborting();
    return;
  }
  if (AFormat == px8p) {
    for (int AI = 0; AI < AColorCount && AI < 256; ++AI) Bitmap.SetPaletteEntry(AI, AColorMap[AI]);
    Bitmap.SetPaletteUsed(AInfo.Bits == 1 ? 2 : AInfo.Bits == 4 ? 16 : 256);
  }
  // A table may be shorter than the depth allows, for instance 100 entries with 8 bits; indexes
  // from 100 up then give a default TRGB instead of reading past the map.
  auto Lookup = [&](unsigned Index) { return Index < static_cast<unsigned>(AColorCount) ? AColorMap[Index] : TRGB{}; };

  if (Rle) {
    std::vector<uint8_t> ABlock(static_cast<size_t>(CompressedSize));
    const int64_t Got = std::max<int64_t>(Stream.Read(ABlock.data(), CompressedSize), 0);
    // Offset 0 leaves stored rows where they are, Height - 1 mirrors them: with 10 rows, stored
    // row 9 lands on |9 - 9| = 0.
    DecodeRLEBitmap(Bitmap, ABlock.data(), Got, AInfo.TopDown ? AInfo.Height - 1 : 0, Progress, AColorMap, AColorCount,
                    AInfo.Bits == 4);
    return;
  }

  // Rows are padded to 32 bits: 3 pixels of 24 bits are 9 bytes, stored as 12.
  const int64_t AStoredRowLength = AlignedRowLength64(AInfo.Width, AInfo.Bits, 32);
  // A short file is only warned about; ReadRows keeps what there is. Double avoids an integer
  // overflow in the product.
  if (static_cast<double>(AStoredRowLength) * AInfo.Height > static_cast<double>(DataLeft))
    Progress.Warn(kMsgTruncatedFile);
  const int AWidth = AInfo.Width;
  const bool Plain = AInfo.Compression == kCompressionNone;
  const bool BitFields = AInfo.Compression == kCompressionBitFields || AInfo.Compression == kCompressionAlphaBitFields;
  TPxBufferedReadStream AIn(Stream, 65536, false);
  // The buffered reader may read ahead, so the stream can stand beyond the rows used; this puts it
  // back right behind them.
  auto AFinish = [&] { Stream.SetPosition(AIn.Position()); };

  switch (AInfo.Bits) {
    case 1: {
      if (!Plain) break;
      if (AFormat == px1g) {
        // In px1g a set bit is white, as the writer below also assumes. A table with white first
        // means the opposite, so the bytes are flipped: 0xF0 becomes 0x0F.
        const bool Invert = AColorCount == 2 && IsWhite(AColorMap[0]) && IsBlack(AColorMap[1]);
        const int64_t ARowBytes = Bitmap.RowLen();
        ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, ARowBytes == AStoredRowLength,
                 [&](const uint8_t* ASrc, uint8_t* ADst, int) {
                   if (ASrc != ADst)
                     std::memcpy(ADst, ASrc, static_cast<size_t>(std::min(ARowBytes, AStoredRowLength)));
                   if (Invert)
                     for (int64_t AI = 0; AI < ARowBytes; ++AI) ADst[AI] = static_cast<uint8_t>(~ADst[AI]);
                 });
      } else {
        ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, false, [&](const uint8_t* ASrc, uint8_t* ADst, int) {
          for (int AX = 0; AX < AWidth; ++AX) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, bit 7 - 2 = 5.
            const unsigned AIndex = (ASrc[AX >> 3] >> (7 - (AX & 7))) & 1;
            if (AFormat == px8p)
              ADst[AX] = static_cast<uint8_t>(AIndex);
            else
              reinterpret_cast<TRGB*>(ADst)[AX] = Lookup(AIndex);
          }
        });
      }
      break;
    }
    case 4: {
      if (!Plain) break;
      ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, false, [&](const uint8_t* ASrc, uint8_t* ADst, int) {
        for (int AX = 0; AX < AWidth; ++AX) {
          // The even pixel of a pair sits in the high half: 0x3A is index 3, then index 10.
          const unsigned AIndex = (AX & 1) ? ASrc[AX >> 1] & 0x0F : ASrc[AX >> 1] >> 4;
          if (AFormat == px8p)
            ADst[AX] = static_cast<uint8_t>(AIndex);
          else
            reinterpret_cast<TRGB*>(ADst)[AX] = Lookup(AIndex);
        }
      });
      break;
    }
    case 8: {
      if (!Plain) break;
      if (AFormat == px8p) {
        ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, Bitmap.RowLen() == AStoredRowLength,
                 [&](const uint8_t* ASrc, uint8_t* ADst, int) {
                   if (ASrc != ADst) std::memcpy(ADst, ASrc, static_cast<size_t>(AWidth));
                 });
      } else {
        // Filling all 256 entries once, with the bounds check of Lookup, lets the inner loop index
        // by any byte without a check.
        TRGB ATable[256];
        for (int AI = 0; AI < 256; ++AI) ATable[AI] = Lookup(static_cast<unsigned>(AI));
        ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, false, [&](const uint8_t* ASrc, uint8_t* ADst, int) {
          auto* AOut = reinterpret_cast<TRGB*>(ADst);
          for (int AX = 0; AX < AWidth; ++AX) AOut[AX] = ATable[ASrc[AX]];
        });
      }
      break;
    }
    case 16: {
      if (!Plain && !BitFields) break;
      // Uncompressed 16-bit pixels are 5-5-5 with the top bit unused: 0x7C00 has just the red bits
      // set and gives 31 << 3 = 248 in red.
      const MaskChannel Red(Plain ? 0x7C00 : AInfo.Masks[0]), Green(Plain ? 0x03E0 : AInfo.Masks[1]),
          Blue(Plain ? 0x001F : AInfo.Masks[2]);
      ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, false, [&](const uint8_t* ASrc, uint8_t* ADst, int) {
        for (int AX = 0; AX < AWidth; ++AX, ASrc += 2, ADst += 3) {
          const uint32_t AP = GetLE16(ASrc);
          ADst[0] = Blue.Get(AP);
          ADst[1] = Green.Get(AP);
          ADst[2] = Red.Get(AP);
        }
      });
      break;
    }
    case 24: {
      if (!Plain && !BitFields) break;
      ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, Bitmap.RowLen() == AStoredRowLength,
               [&](const uint8_t* ASrc, uint8_t* ADst, int) {
                 if (ASrc != ADst) std::memcpy(ADst, ASrc, static_cast<size_t>(AWidth) * 3);
               });
      break;
    }
    case 32: {
      if (!Plain && !BitFields) break;
      // Bit fields other than the usual byte layout are taken apart by mask.
      const bool ByMask =
          BitFields && !(AInfo.Masks[0] == 0x00FF0000 && AInfo.Masks[1] == 0x0000FF00 && AInfo.Masks[2] == 0x000000FF);
      // In the usual layout the fourth byte counts as alpha even without an alpha mask. Whether
      // the result is kept is decided after the rows are read.
      const bool AlphaByte = !ByMask;
      const bool WantAlpha = !IgnoreAlpha && (AlphaByte || (AInfo.HasAlphaMask && AInfo.Masks[3] != 0));
      const MaskChannel RedChannel(AInfo.Masks[0]), GreenChannel(AInfo.Masks[1]), BlueChannel(AInfo.Masks[2]),
          AlphaChannel(AInfo.Masks[3]);
      TPxMask* AMask = nullptr;
      if (WantAlpha) {
        if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
        AMask = AlphaMask.get();
        AMask->AllocateBits(AInfo.Width, AInfo.Height, 8);
        // Opaque to begin with, so that rows not reached after an abort or at the end of short
        // data do not turn transparent.
        AMask->Fill(255);
      }
      // Both flags start true and a pixel can only clear them; a single alpha of 128 clears both
      // and keeps the mask.
      bool AllZero = true, AllOpaque = true;
      ReadRows(AIn, Bitmap, AInfo, AStoredRowLength, Progress, false,
               [&](const uint8_t* ASrc, uint8_t* ADst, int ARow) {
                 uint8_t* AlphaRow = AMask ? AMask->GetScanline(ARow) : nullptr;
                 for (int AX = 0; AX < AWidth; ++AX, ASrc += 4, ADst += 3) {
                   uint8_t AA;
                   if (ByMask) {
                     const uint32_t AP = GetLE32(ASrc);
                     ADst[0] = BlueChannel.Get(AP);
                     ADst[1] = GreenChannel.Get(AP);
                     ADst[2] = RedChannel.Get(AP);
                     AA = AlphaChannel.Get(AP);
                   } else {
                     ADst[0] = ASrc[0];
                     ADst[1] = ASrc[1];
                     ADst[2] = ASrc[2];
                     AA = ASrc[3];
                   }
                   if (AlphaRow) {
                     AlphaRow[AX] = AA;
                     AllZero &= AA == 0;
                     AllOpaque &= AA == 255;
                   }
                 }
               });
      // A plain 32-bit file (fourth bytes all 0 or all 255) has no alpha.
      if (AMask && (AllZero || AllOpaque))
        AlphaMask.reset();
      else if (AMask)
        AMask->SetFull(false);
      break;
    }
    default:
      break;
  }
  AFinish();
}

void WriteBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool SaveAlpha,
                    const TProgressRec& Progress) {
  const int64_t AStart = Stream.Position();
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  int ABits;
  if (Params.BitsPerSample == 1 || Params.BitsPerSample == 4)
    ABits = Params.BitsPerSample;
  else if (Params.SamplesPerPixel == 1)
    ABits = 8;
  else if (Bitmap.HasAlphaChannel())
    ABits = 32;
  else
    ABits = 24;
  const bool Core = Params.BMP_Version == ioBMP_BMOS2V1;
  if (Core && (AWidth > 65535 || AHeight > 65535)) {
    // The core header has no room for such a size.
    Progress.SetAborting();
    return;
  }
  // The core header has no compression field, so RLE is dropped there without notice, as it is for
  // depths other than 4 and 8.
  const bool Rle = !Core && Params.BMP_Compression == ioBMP_RLE && (ABits == 4 || ABits == 8);

  uint8_t FileHeader[14] = {'B', 'M'};
  CodecWrite(Stream, Progress, FileHeader, 14);
  uint8_t AHeader[64] = {};
  const uint32_t AHeaderSize = Core ? 12 : Params.BMP_Version == ioBMP_BMOS2V2 ? 64 : 40;
  PutLE32(AHeader, AHeaderSize);
  if (Core) {
    PutLE16(AHeader + 4, static_cast<uint32_t>(AWidth));
    PutLE16(AHeader + 6, static_cast<uint32_t>(AHeight));
    PutLE16(AHeader + 8, 1);
  } else {
    PutLE32(AHeader + 4, static_cast<uint32_t>(AWidth));
    // The height stays positive, which marks bottom-up rows; the row loops below therefore run
    // from the last row to the first.
    PutLE32(AHeader + 8, static_cast<uint32_t>(AHeight));
    PutLE16(AHeader + 12, 1);
    PutLE32(AHeader + 16, Rle ? (ABits == 4 ? kCompressionRLE4 : kCompressionRLE8) : kCompressionNone);
    PutLE32(AHeader + 24, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiX)));
    PutLE32(AHeader + 28, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiY)));
    PutLE32(AHeader + 32, ABits <= 8 ? 1u << ABits : 0);
    // The count of important colours. The remainder keeps the shift below 32, where it would be
    // undefined: 8 bits give 256, 24 give 16777216, 32 give 1.
    PutLE32(AHeader + 36, 1u << (ABits % 32));
  }
  const int64_t HeaderPos = Stream.Position();
  CodecWrite(Stream, Progress, AHeader, AHeaderSize);

  // Sources in other formats than the three the rows are written from go
  // through a colour copy.
  std::unique_ptr<TPxBitmap> ATemp;
  TPxBitmap* ASource = &Bitmap;
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  // The conversion works on a copy, so the caller's bitmap keeps its format. ATemp owns the copy
  // until the function ends, while ASource merely points.
  auto ColourCopy = [&] {
    ATemp = std::make_unique<TPxBitmap>();
    ATemp->Assign(Bitmap);
    ATemp->SetPixelFormat(px24RGB);
    ASource = ATemp.get();
  };
  // Writes straight to Stream, past the buffer of AOut. It must therefore run before the first
  // APut, as must the reading of PixelStart, or the order of table and pixels would break.
  auto WriteTable = [&](const TRGB* Colors, int Count) {
    std::vector<uint8_t> ATable;
    for (int AI = 0; AI < Count; ++AI) {
      ATable.push_back(Colors[AI].b);
      ATable.push_back(Colors[AI].g);
      ATable.push_back(Colors[AI].r);
      if (!Core) ATable.push_back(0);
    }
    CodecWrite(Stream, Progress, ATable.data(), static_cast<int64_t>(ATable.size()));
  };

  const double APercentPerRow = AHeight > 0 ? 100.0 / AHeight : 0;
  TPercentReporter Reporter(Progress);
  const int64_t ARowLength = AlignedRowLength64(AWidth, ABits, 32);
  std::vector<uint8_t> ARow(static_cast<size_t>(std::max<int64_t>(ARowLength, AWidth)) + 4, 0);
  int64_t PixelStart = 0;
  {
    TPxBufferedWriteStream AOut(Stream, 65536);
    const TProgressRec& P = Progress;
    auto APut = [&](const void* Data, int64_t Count) { CodecWrite(AOut, P, Data, Count); };

    if (ABits == 4 || ABits == 8) {
      if (AFormat != px8p && AFormat != px24RGB) ColourCopy();
      const int Colours = 1 << ABits;
      TRGB* AMap = NewColorMap(Params, Colours);
      TPxQuantizer AQuantizer(*ASource, AMap, Colours, true);
      WriteTable(AMap, Colours);
      PixelStart = Stream.Position();
      const bool PaletteSource = ASource->PixelFormat() == px8p;
      std::vector<uint8_t> AIndexes(static_cast<size_t>(std::max<int64_t>(ARowLength, AWidth)) + 1, 0);
      // Ample room: EncodeRow needs at most two bytes per pixel and two for the end of line, 2 *
      // 100 + 2 = 202 for 100 pixels, where this gives 1016.
      std::vector<uint8_t> Coded(Rle ? static_cast<size_t>(AWidth) * 10 + 16 : 0);
      for (int AY = AHeight - 1; AY >= 0; --AY) {
        ReportPercent(Progress, static_cast<int>((AHeight - 1 - AY) * APercentPerRow));
        if (Progress.Aborting()) break;
        const uint8_t* ALine = ASource->Scanline(AY);
        if (PaletteSource) {
          for (int AX = 0; AX < AWidth; ++AX) {
            const uint8_t AV = ALine[AX];
            // An index that fits the target depth is kept. When saving 4 bits, index 7 stays 7,
            // while index 20 goes through its palette colour to an index of the new map.
            AIndexes[AX] = AV < Colours ? AV : static_cast<uint8_t>(AQuantizer.RGBIndex(ASource->GetPaletteEntry(AV)));
          }
        } else {
          const TRGB* Px = reinterpret_cast<const TRGB*>(ALine);
          for (int AX = 0; AX < AWidth; ++AX) AIndexes[AX] = static_cast<uint8_t>(AQuantizer.RGBIndex(Px[AX]));
        }
        if (Rle) {
          const int AN = ABits == 8 ? EncodeRLE8Row(AIndexes.data(), AWidth, Coded.data())
                                    : EncodeRLE4Row(AIndexes.data(), AWidth, Coded.data());
          APut(Coded.data(), AN);
        } else {
          // The nibbles below are merged with |=, so bits of the previous row must be gone.
          std::fill(ARow.begin(), ARow.end(), 0);
          if (ABits == 8) {
            std::memcpy(ARow.data(), AIndexes.data(), static_cast<size_t>(AWidth));
          } else {
            for (int AX = 0; AX < AWidth; ++AX)
              ARow[AX >> 1] |= static_cast<uint8_t>((AX & 1) ? AIndexes[AX] & 0x0F : AIndexes[AX] << 4);
          }
          APut(ARow.data(), ARowLength);
        }
      }
      if (Rle) {
        const uint8_t EndOfBitmap[2] = {0, 1};
        APut(EndOfBitmap, 2);
      }
    } else if (ABits == 1) {
      TRGB* AMap = NewColorMap(Params, 2);
      std::unique_ptr<TPxBitmap> ABilevel;
      if (AFormat == px1g) {
        AMap[0] = TRGB{0, 0, 0};
        AMap[1] = TRGB{255, 255, 255};
      } else {
        TRGB Color0, Color1;
        ABilevel = MakeBilevelFromTwoColors(Bitmap, Color0, Color1);
        // The two colours found are stored as the table, so the image keeps them. On a null result
        // it is converted to px1g instead, with a black and white table.
        if (ABilevel) {
          AMap[0] = Color0;
          AMap[1] = Color1;
        } else {
          ABilevel = std::make_unique<TPxBitmap>();
          ABilevel->Assign(Bitmap);
          ABilevel->SetPixelFormat(px1g);
          AMap[0] = TRGB{0, 0, 0};
          AMap[1] = TRGB{255, 255, 255};
        }
        ASource = ABilevel.get();
      }
      WriteTable(AMap, 2);
      PixelStart = Stream.Position();
      const int64_t ACopy = std::min<int64_t>(ARowLength, ASource->RowLen());
      for (int AY = AHeight - 1; AY >= 0; --AY) {
        Reporter.Report(static_cast<int>((AHeight - 1 - AY) * APercentPerRow));
        if (Progress.Aborting()) break;
        std::fill(ARow.begin(), ARow.end(), 0);
        std::memcpy(ARow.data(), ASource->Scanline(AY), static_cast<size_t>(ACopy));
        // Bits past the width stay 0.
        if (AWidth & 7) ARow[AWidth >> 3] &= static_cast<uint8_t>(0xFF00 >> (AWidth & 7));
        APut(ARow.data(), ARowLength);
      }
    } else if (ABits == 24) {
      if (AFormat != px24RGB) ColourCopy();
      PixelStart = Stream.Position();
      const bool ADirect = ASource->RowLen() == ARowLength;
      for (int AY = AHeight - 1; AY >= 0; --AY) {
        ReportPercent(Progress, static_cast<int>((AHeight - 1 - AY) * APercentPerRow));
        if (Progress.Aborting()) break;
        if (ADirect) {
          APut(ASource->Scanline(AY), ARowLength);
        } else {
          std::memcpy(ARow.data(), ASource->Scanline(AY), static_cast<size_t>(AWidth) * 3);
          APut(ARow.data(), ARowLength);
        }
      }
    } else {
      if (AFormat != px24RGB) ColourCopy();
      PixelStart = Stream.Position();
      // Alpha comes from the original bitmap, since ASource may be the colour copy. With SaveAlpha
      // off the depth stays 32 and the fourth byte is 255.
      TPxBitmap* AAlpha = SaveAlpha && Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
      for (int AY = AHeight - 1; AY >= 0; --AY) {
        ReportPercent(Progress, static_cast<int>((AHeight - 1 - AY) * APercentPerRow));
        if (Progress.Aborting()) break;
        const uint8_t* Px = ASource->Scanline(AY);
        const uint8_t* AA = AAlpha ? AAlpha->Scanline(AY) : nullptr;
        uint8_t* AO = ARow.data();
        for (int AX = 0; AX < AWidth; ++AX, Px += 3, AO += 4) {
          AO[0] = Px[0];
          AO[1] = Px[1];
          AO[2] = Px[2];
          AO[3] = AA ? AA[AX] : 255;
        }
        APut(ARow.data(), ARowLength);
      }
    }
    // Must precede the patching: bytes still in the buffer would be missing from AEnd and would be
    // written at the wrong place.
    if (!AOut.Flush()) Progress.SetAborting();
  }
  if (Progress.Aborting()) return;

  // The sizes are known now.
  const int64_t AEnd = Stream.Position();
  PutLE32(FileHeader + 2, static_cast<uint32_t>(AEnd - AStart));
  PutLE32(FileHeader + 10, static_cast<uint32_t>(PixelStart - AStart));
  Stream.SetPosition(AStart);
  CodecWrite(Stream, Progress, FileHeader, 14);
  if (Core) {
    PutLE16(AHeader + 10, static_cast<uint32_t>(ABits));
  } else {
    PutLE16(AHeader + 14, static_cast<uint32_t>(ABits));
    // Holds the real data length, which a reader cannot work out from the dimensions when rows are
    // RLE coded.
    PutLE32(AHeader + 20, static_cast<uint32_t>(AEnd - PixelStart));
  }
  Stream.SetPosition(HeaderPos);
  CodecWrite(Stream, Progress, AHeader, AHeaderSize);
  // Leaves the stream behind the image, so that whatever is written next does not overwrite it.
  Stream.SetPosition(AEnd);
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// 32-bit alpha is kept on reading and writing when BMP_HandleTransparency says so.
class TBMPCodec : public TPxImageCodec {
 public:
  TBMPCodec() : TPxImageCodec(ioBMP) {}
  bool CanWrite() const override { return true; }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    // Indexed by BMP_Version, so the order must match the values of the constants, with
    // ioBMP_BMOS2V2 as the last. Later values get no suffix.
    static const char* const KNames[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
    return Params.BMP_Version <= ioBMP_BMOS2V2 ? KNames[Params.BMP_Version] : "";
  }
  void Read(TPxReadJob& Job) override {
    // A size of 0 makes the reader take it from the file header. The transparency flag is turned
    // round because the parameter asks for ignoring alpha.
    ReadBMPStream(Job.Stream, *Job.Bitmap, 0, !Job.Params.BMP_HandleTransparency, Job.AlphaMask, false, Job.ParamsOnly,
                  Job.Progress, Job.Params);
  }
  void Write(TPxWriteJob& Job) override {
    WriteBMPStream(Job.Stream, Job.Bitmap, Job.Params, Job.Params.BMP_HandleTransparency, Job.Progress);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewBMPCodec() {
  return std::make_unique<TBMPCodec>();
}

}  // namespace vindral
