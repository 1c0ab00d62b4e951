#include "imaging/processing/PxFlip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

void MirrorRow(const uint8_t* src, uint8_t* dst, int width, TPxPixelFormat format, int rowLen) {
  if (format == px1g) {
    int bytes = (width + 7) / 8;
    std::vector<uint8_t> reversed(static_cast<size_t>(bytes) + 1, 0);
    for (int i = 0; i < bytes; ++i) reversed[static_cast<size_t>(i)] = ReversedBits[src[bytes - 1 - i]];
    int shift = (8 - width % 8) % 8;
    std::memset(dst, 0, static_cast<size_t>(rowLen));
    CopyBitsUnaligned(dst, reversed.data(), 0, shift, width, bytes);
    return;
  }
  int size = PixelFormatBits[format] / 8;
  for (int x = 0; x < width; ++x)
    std::memcpy(dst + static_cast<ptrdiff_t>(x) * size, src + static_cast<ptrdiff_t>(width - 1 - x) * size,
                static_cast<size_t>(size));
}

}  // namespace

void FlipPxBitmap(TPxBitmap& Bitmap, TFlipDir Direction) {
  if (Bitmap.IsEmpty()) return;
  int w = Bitmap.Width(), h = Bitmap.Height();
  TPxPixelFormat format = Bitmap.PixelFormat();
  int rowLen = Bitmap.RowLen();
  // In place, a row (or a pair of rows) at a time: no second image.
  std::vector<uint8_t> a(static_cast<size_t>(rowLen)), b(static_cast<size_t>(rowLen));
  if (Direction == fdVertical) {
    for (int y = 0; y < h / 2; ++y) {
      uint8_t* top = Bitmap.LockScanline(y);
      uint8_t* bottom = Bitmap.LockScanline(h - 1 - y);
      if (top && bottom) {
        std::memcpy(a.data(), top, a.size());
        std::memcpy(top, bottom, a.size());
        std::memcpy(bottom, a.data(), a.size());
      }
      Bitmap.UnlockScanline(y);
      Bitmap.UnlockScanline(h - 1 - y);
    }
  } else {
    for (int y = 0; y < h; ++y) {
      uint8_t* row = Bitmap.GetScanline(y);
      if (!row) continue;
      std::memcpy(a.data(), row, a.size());
      MirrorRow(a.data(), row, w, format, rowLen);
    }
  }
  if (Bitmap.HasAlphaChannel()) FlipPxBitmap(*Bitmap.GetAlphaChannel(), Direction);
}

void InvertBytes(void* Buffer, int Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  for (int i = 0; i < Count; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void InvertBitmapRows(TPxBitmap& Bitmap) {
  int h = Bitmap.Height(), rowLen = Bitmap.RowLen();
  for (int y = 0; y < h; ++y)
    if (uint8_t* row = Bitmap.GetScanline(y)) InvertBytes(row, rowLen);
}

bool PxBitmapsEqual(TPxBitmap& A, TPxBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.HasAlphaChannel() != B.HasAlphaChannel()) return false;
  if (A.PixelFormat() != B.PixelFormat() || A.RowLen() != B.RowLen()) return false;
  int h = A.Height();
  size_t bytes = static_cast<size_t>(A.RowLen());
  for (int y = 0; y < h; ++y) {
    const uint8_t* ra = A.LockScanline(y);
    const uint8_t* rb = B.LockScanline(y);
    bool same = ra && rb && std::memcmp(ra, rb, bytes) == 0;
    A.UnlockScanline(y);
    B.UnlockScanline(y);
    if (!same) return false;
  }
  if (A.HasAlphaChannel()) return PxBitmapsEqual(*A.GetAlphaChannel(), *B.GetAlphaChannel());
  return true;
}

}  // namespace vindral
