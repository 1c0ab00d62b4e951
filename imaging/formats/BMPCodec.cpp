#include "imaging/formats/BMPCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/formats/BMPRLE.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ImageCodec.h"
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

struct BMPInfo {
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
    Shift = __builtin_ctz(M);
    Width = BitFieldWidth(M);
  }
  uint8_t Get(uint32_t Pixel) const {
    if (Width == 0) return 0;
    uint32_t v = (Pixel & Mask) >> Shift;
    if (Width >= 8) return static_cast<uint8_t>(v >> (Width - 8));
    return static_cast<uint8_t>(v << (8 - Width));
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
  const int height = Info.Height;
  const double percentPerRow = 100.0 / height;
  TPercentReporter reporter(Progress);
  std::vector<uint8_t> buffer(Direct ? 0 : static_cast<size_t>(StoredRowLength));
  for (int k = height - 1; k >= 0; --k) {
    reporter.Report(static_cast<int>((height - 1 - k) * percentPerRow));
    if (Progress.Aborting()) break;
    if (In.Remaining() <= 0) break;
    const int row = Info.TopDown ? height - 1 - k : k;
    uint8_t* line = Bitmap.Scanline(row);
    if (!line) break;
    if (Direct) {
      In.Read(line, StoredRowLength);
      ConvertRow(line, line, row);
    } else {
      int64_t got = In.Read(buffer.data(), StoredRowLength);
      if (got < StoredRowLength) std::fill(buffer.begin() + std::max<int64_t>(got, 0), buffer.end(), 0);
      ConvertRow(buffer.data(), line, row);
    }
  }
}

}  // namespace

void ReadBMPStream(TStream& Stream, TPxBitmap& Bitmap, int64_t BitmapSize, bool IgnoreAlpha,
                   std::unique_ptr<TPxMask>& AlphaMask, bool NoFileHeader, bool ParamsOnly,
                   const TProgressRec& Progress, TIOParamsVals& Params) {
  BMPInfo info;
  info.Start = Stream.Position();
  const bool noFileHeader = NoFileHeader || Params.IsResource;
  uint32_t fileSize = 0, pixelOffset = 0;
  if (noFileHeader) {
    fileSize = static_cast<uint32_t>(std::min<int64_t>(Stream.Size(), UINT32_MAX));
  } else {
    uint8_t fileHeader[14];
    if (!ReadExact(Stream, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M') {
      Progress.SetAborting();
      return;
    }
    fileSize = GetLE32(fileHeader + 2);
    pixelOffset = GetLE32(fileHeader + 10);
  }
  if (fileSize > 0 && BitmapSize < 1) BitmapSize = fileSize;

  uint8_t sizeField[4];
  if (!ReadExact(Stream, sizeField, 4)) {
    Progress.SetAborting();
    return;
  }
  Stream.Seek(-4, soCurrent);
  info.HeaderSize = GetLE32(sizeField);
  Params.FreeColorMap();
  if (info.HeaderSize < 12 || (info.HeaderSize > 12 && info.HeaderSize < 16) || info.HeaderSize > BytesLeft(Stream)) {
    Progress.SetAborting();
    return;
  }

  int dpiX = DefaultDPIX, dpiY = DefaultDPIY;
  if (info.HeaderSize == 12) {
    uint8_t core[12];
    ReadExact(Stream, core, 12);
    Params.BMP_Version = ioBMP_BMOS2V1;
    info.Width = GetLE16(core + 4);
    info.Height = GetLE16(core + 6);
    info.Bits = GetLE16(core + 10);
    if (info.Bits <= 8) {
      const int count = 1 << info.Bits;
      TRGB* map = NewColorMap(Params, count);
      // Entries of three bytes, already blue, green, red.
      Stream.Read(map, 3 * static_cast<int64_t>(count));
    }
  } else {
    uint8_t header[64] = {};
    Stream.Read(header, std::min<uint32_t>(64, info.HeaderSize));
    if (info.HeaderSize > 64) Stream.Seek(info.HeaderSize - 64, soCurrent);
    Params.BMP_Version = info.HeaderSize == 64 ? ioBMP_BMOS2V2 : info.HeaderSize == 40 ? ioBMP_BM3 : ioBMP_BM;
    const int32_t width = GetLE32s(header + 4);
    int32_t height = GetLE32s(header + 8);
    if (width < 0 || height == INT32_MIN) {
      Progress.SetAborting();
      return;
    }
    if (height < 0) {
      height = -height;
      info.TopDown = true;
    }
    info.Width = width;
    info.Height = height;
    info.Bits = GetLE16(header + 14);
    info.Compression = GetLE32(header + 16);
    info.ImageSize = GetLE32(header + 20);
    dpiX = PixelsPerMetreToDpi(GetLE32s(header + 24));
    dpiY = PixelsPerMetreToDpi(GetLE32s(header + 28));
    if (dpiX == 0) dpiX = DefaultDPIX;
    if (dpiY == 0) dpiY = DefaultDPIY;
    uint32_t colorsUsed = GetLE32(header + 32);
    if (colorsUsed >= 257) colorsUsed = 0;
    if (colorsUsed == 0 && info.Bits <= 8) colorsUsed = 1u << info.Bits;
    if (info.Compression == kCompressionBitFields || info.Compression == kCompressionAlphaBitFields) {
      const bool withAlpha = info.Compression == kCompressionAlphaBitFields;
      if (info.HeaderSize >= 52) {
        // The longer headers hold the masks themselves.
        for (int i = 0; i < 3; ++i) info.Masks[i] = GetLE32(header + 40 + 4 * i);
        if (info.HeaderSize >= 56) {
          info.Masks[3] = GetLE32(header + 52);
          info.HasAlphaMask = true;
        }
      } else {
        // After a 40-byte header the masks come first in the colour table.
        uint8_t masks[16] = {};
        Stream.Read(masks, withAlpha ? 16 : 12);
        for (int i = 0; i < 4; ++i) info.Masks[i] = GetLE32(masks + 4 * i);
        info.HasAlphaMask = withAlpha;
      }
    }
    if (colorsUsed != 0) {
      std::vector<uint8_t> table(4 * static_cast<size_t>(colorsUsed), 0);
      Stream.Read(table.data(), static_cast<int64_t>(table.size()));
      TRGB* map = NewColorMap(Params, static_cast<int>(colorsUsed));
      for (uint32_t i = 0; i < colorsUsed; ++i) map[i] = TRGB{table[4 * i], table[4 * i + 1], table[4 * i + 2]};
    }
  }
  Params.SetDpiX(dpiX);
  Params.SetDpiY(dpiY);
  Params.Width = Params.OriginalWidth = info.Width;
  Params.Height = Params.OriginalHeight = info.Height;
  Params.ImageCount = 1;
  if (info.Compression == kCompressionNone || info.Compression == kCompressionBitFields)
    Params.BMP_Compression = ioBMP_UNCOMPRESSED;
  else if (info.Compression == kCompressionRLE8 || info.Compression == kCompressionRLE4)
    Params.BMP_Compression = ioBMP_RLE;

  if (pixelOffset != 0) Stream.SetPosition(info.Start + pixelOffset);
  int64_t compressedSize =
      BitmapSize >= 1 ? info.Start + BitmapSize - Stream.Position() : static_cast<int64_t>(info.ImageSize);
  const int64_t dataLeft = BytesLeft(Stream);
  if (compressedSize <= 0 || compressedSize > dataLeft) compressedSize = dataLeft;

  switch (info.Bits) {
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
  if (ParamsOnly || info.Width == 0 || info.Height == 0) return;

  const TRGB* colorMap = Params.ColorMap.data();
  const int colorCount = Params.ColorMapCount();
  // Two-colour files keep the bilevel format only for a black and white
  // table; any other pair of colours is kept as colours.
  const bool bilevel = info.Bits == 1 && !(colorCount == 2 && !((IsBlack(colorMap[0]) && IsWhite(colorMap[1])) ||
                                                                (IsWhite(colorMap[0]) && IsBlack(colorMap[1]))));
  const bool colouredBilevel = info.Bits == 1 && !bilevel;
  const bool paletted = info.Bits == 4 || info.Bits == 8 || colouredBilevel;
  TPxPixelFormat format = px24RGB;
  if (info.Bits == 1 && bilevel)
    format = px1g;
  else if (paletted && Params.IsNativePixelFormat)
    format = px8p;

  const bool rle = (info.Bits == 8 && info.Compression == kCompressionRLE8) ||
                   (info.Bits == 4 && info.Compression == kCompressionRLE4);
  const int targetBits = PixelFormatBits[format];
  const int64_t expansion = rle ? 128 * std::max(1, targetBits / 8)
                                : std::max<int64_t>(1, (targetBits + info.Bits - 1) / std::max(info.Bits, 1));
  if (!PixelMemoryFitsData(info.Width, info.Height, targetBits, compressedSize, expansion) ||
      !Bitmap.Allocate(info.Width, info.Height, format)) {
    Progress.SetAborting();
    return;
  }
  if (format == px8p) {
    for (int i = 0; i < colorCount && i < 256; ++i) Bitmap.SetPaletteEntry(i, colorMap[i]);
    Bitmap.SetPaletteUsed(info.Bits == 1 ? 2 : info.Bits == 4 ? 16 : 256);
  }
  auto lookup = [&](unsigned Index) { return Index < static_cast<unsigned>(colorCount) ? colorMap[Index] : TRGB{}; };

  if (rle) {
    std::vector<uint8_t> block(static_cast<size_t>(compressedSize));
    const int64_t got = std::max<int64_t>(Stream.Read(block.data(), compressedSize), 0);
    DecodeRLEBitmap(Bitmap, block.data(), got, info.TopDown ? info.Height - 1 : 0, Progress, colorMap, colorCount,
                    info.Bits == 4);
    return;
  }

  const int64_t storedRowLength = AlignedRowLength64(info.Width, info.Bits, 32);
  const int width = info.Width;
  const bool plain = info.Compression == kCompressionNone;
  const bool bitFields = info.Compression == kCompressionBitFields || info.Compression == kCompressionAlphaBitFields;
  TPxBufferedReadStream in(Stream, 65536, false);
  auto finish = [&] { Stream.SetPosition(in.Position()); };

  switch (info.Bits) {
    case 1: {
      if (!plain) break;
      if (format == px1g) {
        const bool invert = colorCount == 2 && IsWhite(colorMap[0]) && IsBlack(colorMap[1]);
        const int64_t rowBytes = Bitmap.RowLen();
        ReadRows(in, Bitmap, info, storedRowLength, Progress, rowBytes == storedRowLength,
                 [&](const uint8_t* src, uint8_t* dst, int) {
                   if (src != dst) std::memcpy(dst, src, static_cast<size_t>(std::min(rowBytes, storedRowLength)));
                   if (invert)
                     for (int64_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
                 });
      } else {
        ReadRows(in, Bitmap, info, storedRowLength, Progress, false, [&](const uint8_t* src, uint8_t* dst, int) {
          for (int x = 0; x < width; ++x) {
            const unsigned index = (src[x >> 3] >> (7 - (x & 7))) & 1;
            if (format == px8p)
              dst[x] = static_cast<uint8_t>(index);
            else
              reinterpret_cast<TRGB*>(dst)[x] = lookup(index);
          }
        });
      }
      break;
    }
    case 4: {
      if (!plain) break;
      ReadRows(in, Bitmap, info, storedRowLength, Progress, false, [&](const uint8_t* src, uint8_t* dst, int) {
        for (int x = 0; x < width; ++x) {
          const unsigned index = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
          if (format == px8p)
            dst[x] = static_cast<uint8_t>(index);
          else
            reinterpret_cast<TRGB*>(dst)[x] = lookup(index);
        }
      });
      break;
    }
    case 8: {
      if (!plain) break;
      if (format == px8p) {
        ReadRows(in, Bitmap, info, storedRowLength, Progress, Bitmap.RowLen() == storedRowLength,
                 [&](const uint8_t* src, uint8_t* dst, int) {
                   if (src != dst) std::memcpy(dst, src, static_cast<size_t>(width));
                 });
      } else {
        TRGB table[256];
        for (int i = 0; i < 256; ++i) table[i] = lookup(static_cast<unsigned>(i));
        ReadRows(in, Bitmap, info, storedRowLength, Progress, false, [&](const uint8_t* src, uint8_t* dst, int) {
          auto* out = reinterpret_cast<TRGB*>(dst);
          for (int x = 0; x < width; ++x) out[x] = table[src[x]];
        });
      }
      break;
    }
    case 16: {
      if (!plain && !bitFields) break;
      const MaskChannel red(plain ? 0x7C00 : info.Masks[0]), green(plain ? 0x03E0 : info.Masks[1]),
          blue(plain ? 0x001F : info.Masks[2]);
      ReadRows(in, Bitmap, info, storedRowLength, Progress, false, [&](const uint8_t* src, uint8_t* dst, int) {
        for (int x = 0; x < width; ++x, src += 2, dst += 3) {
          const uint32_t p = GetLE16(src);
          dst[0] = blue.Get(p);
          dst[1] = green.Get(p);
          dst[2] = red.Get(p);
        }
      });
      break;
    }
    case 24: {
      if (!plain && !bitFields) break;
      ReadRows(in, Bitmap, info, storedRowLength, Progress, Bitmap.RowLen() == storedRowLength,
               [&](const uint8_t* src, uint8_t* dst, int) {
                 if (src != dst) std::memcpy(dst, src, static_cast<size_t>(width) * 3);
               });
      break;
    }
    case 32: {
      if (!plain && !bitFields) break;
      // Bit fields other than the usual byte layout are taken apart by mask.
      const bool byMask =
          bitFields && !(info.Masks[0] == 0x00FF0000 && info.Masks[1] == 0x0000FF00 && info.Masks[2] == 0x000000FF);
      const bool alphaByte = !byMask;
      const bool wantAlpha = !IgnoreAlpha && (alphaByte || (info.HasAlphaMask && info.Masks[3] != 0));
      const MaskChannel red(info.Masks[0]), green(info.Masks[1]), blue(info.Masks[2]), alpha(info.Masks[3]);
      TPxMask* mask = nullptr;
      if (wantAlpha) {
        if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
        mask = AlphaMask.get();
        mask->AllocateBits(info.Width, info.Height, 8);
        mask->Fill(255);
      }
      bool allZero = true, allOpaque = true;
      ReadRows(in, Bitmap, info, storedRowLength, Progress, false, [&](const uint8_t* src, uint8_t* dst, int row) {
        uint8_t* alphaRow = mask ? mask->GetScanline(row) : nullptr;
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
          uint8_t a;
          if (byMask) {
            const uint32_t p = GetLE32(src);
            dst[0] = blue.Get(p);
            dst[1] = green.Get(p);
            dst[2] = red.Get(p);
            a = alpha.Get(p);
          } else {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            a = src[3];
          }
          if (alphaRow) {
            alphaRow[x] = a;
            allZero &= a == 0;
            allOpaque &= a == 255;
          }
        }
      });
      // A plain 32-bit file (fourth bytes all 0 or all 255) has no alpha.
      if (mask && (allZero || allOpaque))
        AlphaMask.reset();
      else if (mask)
        mask->SetFull(false);
      break;
    }
    default:
      break;
  }
  finish();
}

void WriteBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool SaveAlpha,
                    const TProgressRec& Progress) {
  const int64_t start = Stream.Position();
  const int width = Bitmap.Width(), height = Bitmap.Height();
  int bits;
  if (Params.BitsPerSample == 1 || Params.BitsPerSample == 4)
    bits = Params.BitsPerSample;
  else if (Params.SamplesPerPixel == 1)
    bits = 8;
  else if (Bitmap.HasAlphaChannel())
    bits = 32;
  else
    bits = 24;
  const bool core = Params.BMP_Version == ioBMP_BMOS2V1;
  if (core && (width > 65535 || height > 65535)) {
    // The core header has no room for such a size.
    Progress.SetAborting();
    return;
  }
  const bool rle = !core && Params.BMP_Compression == ioBMP_RLE && (bits == 4 || bits == 8);

  uint8_t fileHeader[14] = {'B', 'M'};
  CodecWrite(Stream, Progress, fileHeader, 14);
  uint8_t header[64] = {};
  const uint32_t headerSize = core ? 12 : Params.BMP_Version == ioBMP_BMOS2V2 ? 64 : 40;
  PutLE32(header, headerSize);
  if (core) {
    PutLE16(header + 4, static_cast<uint32_t>(width));
    PutLE16(header + 6, static_cast<uint32_t>(height));
    PutLE16(header + 8, 1);
  } else {
    PutLE32(header + 4, static_cast<uint32_t>(width));
    PutLE32(header + 8, static_cast<uint32_t>(height));
    PutLE16(header + 12, 1);
    PutLE32(header + 16, rle ? (bits == 4 ? kCompressionRLE4 : kCompressionRLE8) : kCompressionNone);
    PutLE32(header + 24, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiX)));
    PutLE32(header + 28, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiY)));
    PutLE32(header + 32, bits <= 8 ? 1u << bits : 0);
    PutLE32(header + 36, 1u << (bits % 32));
  }
  const int64_t headerPos = Stream.Position();
  CodecWrite(Stream, Progress, header, headerSize);

  // Sources in other formats than the three the rows are written from go
  // through a colour copy.
  std::unique_ptr<TPxBitmap> temp;
  TPxBitmap* source = &Bitmap;
  const TPxPixelFormat format = Bitmap.PixelFormat();
  auto colourCopy = [&] {
    temp = std::make_unique<TPxBitmap>();
    temp->Assign(Bitmap);
    temp->SetPixelFormat(px24RGB);
    source = temp.get();
  };
  auto writeTable = [&](const TRGB* Colors, int Count) {
    std::vector<uint8_t> table;
    for (int i = 0; i < Count; ++i) {
      table.push_back(Colors[i].b);
      table.push_back(Colors[i].g);
      table.push_back(Colors[i].r);
      if (!core) table.push_back(0);
    }
    CodecWrite(Stream, Progress, table.data(), static_cast<int64_t>(table.size()));
  };

  const double percentPerRow = height > 0 ? 100.0 / height : 0;
  TPercentReporter reporter(Progress);
  const int64_t rowLength = AlignedRowLength64(width, bits, 32);
  std::vector<uint8_t> row(static_cast<size_t>(std::max<int64_t>(rowLength, width)) + 4, 0);
  int64_t pixelStart = 0;
  {
    TPxBufferedWriteStream out(Stream, 65536);
    const TProgressRec& P = Progress;
    auto put = [&](const void* Data, int64_t Count) { CodecWrite(out, P, Data, Count); };

    if (bits == 4 || bits == 8) {
      if (format != px8p && format != px24RGB) colourCopy();
      const int colours = 1 << bits;
      TRGB* map = NewColorMap(Params, colours);
      TPxQuantizer quantizer(*source, map, colours);
      writeTable(map, colours);
      pixelStart = Stream.Position();
      const bool paletteSource = source->PixelFormat() == px8p;
      std::vector<uint8_t> indexes(static_cast<size_t>(std::max<int64_t>(rowLength, width)) + 1, 0);
      std::vector<uint8_t> coded(rle ? static_cast<size_t>(width) * 10 + 16 : 0);
      for (int y = height - 1; y >= 0; --y) {
        ReportPercent(Progress, static_cast<int>((height - 1 - y) * percentPerRow));
        if (Progress.Aborting()) break;
        const uint8_t* line = source->Scanline(y);
        if (paletteSource) {
          for (int x = 0; x < width; ++x) {
            const uint8_t v = line[x];
            indexes[x] = v < colours ? v : static_cast<uint8_t>(quantizer.RGBIndex(source->GetPaletteEntry(v)));
          }
        } else {
          const TRGB* px = reinterpret_cast<const TRGB*>(line);
          for (int x = 0; x < width; ++x) indexes[x] = static_cast<uint8_t>(quantizer.RGBIndex(px[x]));
        }
        if (rle) {
          const int n = bits == 8 ? EncodeRLE8Row(indexes.data(), width, coded.data())
                                  : EncodeRLE4Row(indexes.data(), width, coded.data());
          put(coded.data(), n);
        } else {
          std::fill(row.begin(), row.end(), 0);
          if (bits == 8) {
            std::memcpy(row.data(), indexes.data(), static_cast<size_t>(width));
          } else {
            for (int x = 0; x < width; ++x)
              row[x >> 1] |= static_cast<uint8_t>((x & 1) ? indexes[x] & 0x0F : indexes[x] << 4);
          }
          put(row.data(), rowLength);
        }
      }
      if (rle) {
        const uint8_t endOfBitmap[2] = {0, 1};
        put(endOfBitmap, 2);
      }
    } else if (bits == 1) {
      TRGB* map = NewColorMap(Params, 2);
      std::unique_ptr<TPxBitmap> bilevel;
      if (format == px1g) {
        map[0] = TRGB{0, 0, 0};
        map[1] = TRGB{255, 255, 255};
      } else {
        TRGB color0, color1;
        bilevel = MakeBilevelFromTwoColors(Bitmap, color0, color1);
        if (bilevel) {
          map[0] = color0;
          map[1] = color1;
        } else {
          bilevel = std::make_unique<TPxBitmap>();
          bilevel->Assign(Bitmap);
          bilevel->SetPixelFormat(px1g);
          map[0] = TRGB{0, 0, 0};
          map[1] = TRGB{255, 255, 255};
        }
        source = bilevel.get();
      }
      writeTable(map, 2);
      pixelStart = Stream.Position();
      const int64_t copy = std::min<int64_t>(rowLength, source->RowLen());
      for (int y = height - 1; y >= 0; --y) {
        reporter.Report(static_cast<int>((height - 1 - y) * percentPerRow));
        if (Progress.Aborting()) break;
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), source->Scanline(y), static_cast<size_t>(copy));
        // Bits past the width stay 0.
        if (width & 7) row[width >> 3] &= static_cast<uint8_t>(0xFF00 >> (width & 7));
        put(row.data(), rowLength);
      }
    } else if (bits == 24) {
      if (format != px24RGB) colourCopy();
      pixelStart = Stream.Position();
      const bool direct = source->RowLen() == rowLength;
      for (int y = height - 1; y >= 0; --y) {
        ReportPercent(Progress, static_cast<int>((height - 1 - y) * percentPerRow));
        if (Progress.Aborting()) break;
        if (direct) {
          put(source->Scanline(y), rowLength);
        } else {
          std::memcpy(row.data(), source->Scanline(y), static_cast<size_t>(width) * 3);
          put(row.data(), rowLength);
        }
      }
    } else {
      if (format != px24RGB) colourCopy();
      pixelStart = Stream.Position();
      TPxBitmap* alpha = SaveAlpha && Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
      for (int y = height - 1; y >= 0; --y) {
        ReportPercent(Progress, static_cast<int>((height - 1 - y) * percentPerRow));
        if (Progress.Aborting()) break;
        const uint8_t* px = source->Scanline(y);
        const uint8_t* a = alpha ? alpha->Scanline(y) : nullptr;
        uint8_t* o = row.data();
        for (int x = 0; x < width; ++x, px += 3, o += 4) {
          o[0] = px[0];
          o[1] = px[1];
          o[2] = px[2];
          o[3] = a ? a[x] : 255;
        }
        put(row.data(), rowLength);
      }
    }
    if (!out.Flush()) Progress.SetAborting();
  }
  if (Progress.Aborting()) return;

  // The sizes are known now.
  const int64_t end = Stream.Position();
  PutLE32(fileHeader + 2, static_cast<uint32_t>(end - start));
  PutLE32(fileHeader + 10, static_cast<uint32_t>(pixelStart - start));
  Stream.SetPosition(start);
  CodecWrite(Stream, Progress, fileHeader, 14);
  if (core) {
    PutLE16(header + 10, static_cast<uint32_t>(bits));
  } else {
    PutLE16(header + 14, static_cast<uint32_t>(bits));
    PutLE32(header + 20, static_cast<uint32_t>(end - pixelStart));
  }
  Stream.SetPosition(headerPos);
  CodecWrite(Stream, Progress, header, headerSize);
  Stream.SetPosition(end);
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// 32-bit alpha is kept on reading and writing when BMP_HandleTransparency says so.
class TBMPCodec : public TPxImageCodec {
 public:
  TBMPCodec() : TPxImageCodec(ioBMP) {}
  bool CanWrite() const override { return true; }
  void Read(TPxReadJob& Job) override {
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
