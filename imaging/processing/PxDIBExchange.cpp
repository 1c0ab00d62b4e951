#include "imaging/processing/PxDIBExchange.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A channel of a bit-field pixel scaled to 8 bits by the mask's position.
uint8_t Field(uint32_t p, uint32_t mask, int shiftRight) {
  uint32_t v = p & mask;
  return static_cast<uint8_t>(shiftRight >= 0 ? v >> shiftRight : v << -shiftRight);
}

}  // namespace

int CopyDIBToPxBitmap(const void* DIB, TPxBitmap& Dest, const void* Bits, bool IsPointer, int64_t Size) {
  if (!DIB) return 0;
  auto* base = static_cast<const uint8_t*>(IsPointer ? DIB : GlobalLock(const_cast<void*>(DIB)));
  if (!IsPointer) Size = static_cast<int64_t>(GlobalSize(const_cast<void*>(DIB)));
  auto fits = [&](int64_t offset, int64_t count) { return Size < 0 || (offset >= 0 && count >= 0 && offset + count <= Size); };
  if (!base || !fits(0, 40)) return 0;
  uint32_t headerSize = U32(base);
  int32_t w = static_cast<int32_t>(U32(base + 4)), hRaw = static_cast<int32_t>(U32(base + 8));
  int bitCount = U16(base + 14);
  uint32_t compression = U32(base + 16), clrUsed = U32(base + 32);
  if (headerSize < 40 || w <= 0 || hRaw == 0 || hRaw == INT32_MIN || !fits(0, headerSize)) return 0;
  bool topDown = hRaw < 0;
  int h = topDown ? -hRaw : hRaw;
  int64_t rowLen = AlignedRowLength64(w, bitCount, 32);
  int tableEntries = 0;
  if (bitCount <= 8) tableEntries = clrUsed ? static_cast<int>(std::min<uint32_t>(clrUsed, 1u << bitCount)) : 1 << bitCount;
  int64_t tableBytes = bitCount <= 8 ? 4 * static_cast<int64_t>(clrUsed ? clrUsed : (1u << bitCount)) : 0;
  int64_t pixels = headerSize + tableBytes;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if ((bitCount == 16 || bitCount == 32) && compression == 3) {
    // Version 4 and 5 headers hold the masks themselves.
    int64_t at = headerSize >= 52 ? 40 : headerSize;
    if (!fits(at, 12)) return bitCount;
    for (int i = 0; i < 3; ++i) masks[i] = U32(base + at + 4 * i);
    if (headerSize < 52) pixels = headerSize + 12;
  }
  if (!fits(0, pixels)) return bitCount;
  // A block whose size is known must hold the rows it claims before an image
  // of that size is made: compressions that are not decoded here still need
  // at least a byte a pixel (the YUV layouts all do).
  const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                          bitCount == 32;
  if (compression <= 3 && !knownDepth) return bitCount;
  const int64_t claimed = compression <= 3 ? rowLen * h : static_cast<int64_t>(w) * h;
  if (!Bits && Size >= 0 && !fits(pixels, claimed)) return bitCount;
  if (!Dest.Allocate(w, h, bitCount == 1 ? px1g : px24RGB)) return bitCount;
  TRGB table[256] = {};
  for (int i = 0; i < tableEntries && i < 256; ++i) {
    const uint8_t* e = base + headerSize + 4 * i;
    table[i] = TRGB{e[0], e[1], e[2]};
  }
  const uint8_t* data = Bits ? static_cast<const uint8_t*>(Bits) : base + pixels;
  // With separate pixel memory the block's size says nothing about it.
  bool checked = !Bits && Size >= 0;
  if (checked && !fits(pixels, rowLen * h)) return bitCount;
  if (compression > 3) return bitCount;
  if (bitCount == 24 && compression != 0) return bitCount;
  if (bitCount == 32 && compression != 0 && compression != 3) return bitCount;
  int wr = BitFieldWidth(masks[0]), wg = BitFieldWidth(masks[1]), wb = BitFieldWidth(masks[2]);
  for (int i = 0; i < h; ++i) {
    const uint8_t* src = data + rowLen * i;
    uint8_t* dst = Dest.GetScanline(topDown ? i : h - 1 - i);
    if (!dst) continue;
    switch (bitCount) {
      case 1: std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(rowLen, Dest.RowLen()))); break;
      case 4:
        for (int x = 0; x < w; ++x) {
          int nibble = x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4;
          std::memcpy(dst + 3 * x, &table[nibble], 3);
        }
        break;
      case 8:
        for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, &table[src[x]], 3);
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          uint32_t p = U16(src + 2 * x);
          dst[3 * x + 2] = Field(p, masks[0], wr + wg + wb - 8);
          dst[3 * x + 1] = Field(p, masks[1], wg + wb - 8);
          dst[3 * x] = static_cast<uint8_t>(((p & 0xFF) & (masks[2] & 0xFF)) << (8 - std::min(wb, 8)));
        }
        break;
      case 24: std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(rowLen, Dest.RowLen()))); break;
      case 32:
        for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        break;
      default: break;
    }
  }
  return bitCount;
}

HGLOBAL _CopyBitmaptoDIBEx(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int DpiX, int DpiY) {
  TPxPixelFormat format = Bitmap.PixelFormat();
  if (format != px1g && format != px8p && format != px8g && format != px24RGB && format != pxNull && !Bitmap.IsEmpty()) {
    TPxBitmap copy;
    copy.SetLocation(pxMemory);
    copy.Assign(Bitmap);
    copy.SetPixelFormat(px24RGB);
    if (copy.PixelFormat() != px24RGB) return nullptr;
    return _CopyBitmaptoDIBEx(copy, X1, Y1, X2, Y2, DpiX, DpiY);
  }
  int iw = Bitmap.Width(), ih = Bitmap.Height();
  if (X2 == 0) X2 = iw;
  if (Y2 == 0) Y2 = ih;
  // The rectangle is kept inside the image.
  X1 = std::clamp(X1, 0, iw);
  Y1 = std::clamp(Y1, 0, ih);
  X2 = std::clamp(X2, X1, iw);
  Y2 = std::clamp(Y2, Y1, ih);
  int w = X2 - X1, h = Y2 - Y1;
  int bits = format == px1g ? 1 : format == px8p || format == px8g ? 8 : 24;
  int tableBytes = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
  int64_t rowLen = AlignedRowLength64(w, bits, 32);
  bool rows = !Bitmap.IsEmpty() && w > 0 && h > 0;
  int64_t size = 40 + tableBytes + (rows ? rowLen * h : 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<size_t>(size + 4));
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  Put32(p, 40);
  Put32(p + 4, static_cast<uint32_t>(w));
  Put32(p + 8, static_cast<uint32_t>(h));
  Put16(p + 12, 1);
  Put16(p + 14, static_cast<uint16_t>(bits));
  Put32(p + 24, static_cast<uint32_t>(static_cast<int32_t>(DpiX * 39.3700787)));
  Put32(p + 28, static_cast<uint32_t>(static_cast<int32_t>(DpiY * 39.3700787)));
  uint8_t* table = p + 40;
  if (bits == 1) {
    std::memset(table + 4, 255, 4);
  } else if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      TRGB e = format == px8p ? Bitmap.GetPaletteEntry(i) : TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
      table[4 * i] = e.b;
      table[4 * i + 1] = e.g;
      table[4 * i + 2] = e.r;
    }
  }
  if (rows) {
    uint8_t* out = table + tableBytes;
    for (int i = 0; i < h; ++i) {
      const uint8_t* src = Bitmap.GetScanline(Y1 + h - 1 - i);
      uint8_t* dst = out + rowLen * i;
      if (!src) continue;
      if (bits == 1)
        CopyBitsUnaligned(dst, src, 0, X1, w, Bitmap.RowLen() - X1 / 8);
      else
        std::memcpy(dst, src + static_cast<ptrdiff_t>(X1) * (bits / 8), static_cast<size_t>(w) * (bits / 8));
    }
  }
  GlobalUnlock(block);
  return block;
}

int DrawDIBToDibbitmap(const void* DIB, TPxDibbitmap& Dest, const void* Bits, bool IsPointer, int64_t Size) {
  TPxBitmap decoded;
  decoded.SetLocation(pxMemory);
  int bits = CopyDIBToPxBitmap(DIB, decoded, Bits, IsPointer, Size);
  if (bits == 0 || decoded.IsEmpty()) return bits;
  if (!Dest.Allocate(decoded.Width(), decoded.Height(), decoded.PixelFormat())) return bits;
  int bytes = std::min(Dest.GetRowLen(), decoded.RowLen());
  for (int y = 0; y < decoded.Height(); ++y) std::memcpy(Dest.GetScanline(y), decoded.GetScanline(y), static_cast<size_t>(bytes));
  return bits;
}

void CopyTBitmapPixels(const TBitmap& Source, TBitmap& Dest) {
  if (&Source == &Dest) return;
  if (Source.Empty()) {
    Dest.SetPixelFormat(Source.PixelFormat());
    Dest.SetSize(1, 1);
    return;
  }
  Dest = Source;
  Dest.Image().detach();  // the pixels are Dest's own from now on
}

std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& Bitmap) {
  auto copy = std::make_unique<TBitmap>();
  CopyTBitmapPixels(Bitmap, *copy);
  return copy;
}

}  // namespace vindral
