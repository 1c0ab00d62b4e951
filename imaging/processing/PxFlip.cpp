/*
 * Mirrors, complements and compares images by walking their rows as raw bytes. FlipPxBitmap and
 * PxBitmapsEqual treat an alpha channel as a bitmap of its own and call themselves on it after the
 * colour rows, while NegativeRect leaves it alone. A row whose pointer comes back null is skipped
 * when an image is changed and counts as a difference when two are compared.
 */
#include "imaging/processing/PxFlip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

// Src and Dst must not overlap: pixels are read from the right end of Src while Dst fills from the
// left, so an in-place call would read pixels already replaced.
void MirrorRow(const uint8_t* Src, uint8_t* Dst, int Width, TPxPixelFormat Format, int RowLen) {
  if (Format == px1g) {
    int Bytes = (Width + 7) / 8;
    std::vector<uint8_t> Reversed(static_cast<size_t>(Bytes) + 1, 0);
    for (int I = 0; I < Bytes; ++I) Reversed[static_cast<size_t>(I)] = ReversedBits[Src[Bytes - 1 - I]];
    // Reversing the bytes and their bits moves the row's padding to the front, and Shift is the
    // number of padding bits to skip. With Width 10 there are 2 bytes and 6 padding bits: pixel 9
    // lands at bit 6, and Shift is 6.
    int Shift = (8 - Width % 8) % 8;
    std::memset(Dst, 0, static_cast<size_t>(RowLen));
    CopyBitsUnaligned(Dst, Reversed.data(), 0, Shift, Width, Bytes);
    return;
  }
  int Size = PixelFormatBits[Format] / 8;
  for (int X = 0; X < Width; ++X)
    std::memcpy(Dst + static_cast<ptrdiff_t>(X) * Size, Src + static_cast<ptrdiff_t>(Width - 1 - X) * Size,
                static_cast<size_t>(Size));
}

}  // namespace

void FlipPxBitmap(TPxBitmap& Bitmap, TFlipDir Direction) {
  if (Bitmap.IsEmpty()) return;
  int W = Bitmap.Width(), H = Bitmap.Height();
  TPxPixelFormat Format = Bitmap.PixelFormat();
  int RowLen = Bitmap.RowLen();
  // In place, a row (or a pair of rows) at a time: no second image.
  std::vector<uint8_t> A(static_cast<size_t>(RowLen)), B(static_cast<size_t>(RowLen));
  if (Direction == fdVertical) {
    // An odd middle row is already in place: with H = 5 the loop swaps rows 0 and 4, then 1 and 3.
    for (int Y = 0; Y < H / 2; ++Y) {
      uint8_t* Top = Bitmap.LockScanline(Y);
      uint8_t* Bottom = Bitmap.LockScanline(H - 1 - Y);
      if (Top && Bottom) {
        std::memcpy(A.data(), Top, A.size());
        std::memcpy(Top, Bottom, A.size());
        std::memcpy(Bottom, A.data(), A.size());
      }
      Bitmap.UnlockScanline(Y);
      Bitmap.UnlockScanline(H - 1 - Y);
    }
  } else {
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Row = Bitmap.GetScanline(Y);
      if (!Row) continue;
      std::memcpy(A.data(), Row, A.size());
      MirrorRow(A.data(), Row, W, Format, RowLen);
    }
  }
  // Alpha has to turn the same way, or its values would belong to other pixels.
  if (Bitmap.HasAlphaChannel()) FlipPxBitmap(*Bitmap.GetAlphaChannel(), Direction);
}

void InvertBytes(void* Buffer, int Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  // For a byte ~v equals 255 - v (100 becomes 155), so a second call restores the buffer.
  for (int I = 0; I < Count; ++I) P[I] = static_cast<uint8_t>(~P[I]);
}

void InvertBitmapRows(TPxBitmap& Bitmap) {
  int H = Bitmap.Height(), RowLen = Bitmap.RowLen();
  for (int Y = 0; Y < H; ++Y)
    if (uint8_t* Row = Bitmap.GetScanline(Y)) InvertBytes(Row, RowLen);
}

bool PxBitmapsEqual(TPxBitmap& A, TPxBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.HasAlphaChannel() != B.HasAlphaChannel()) return false;
  if (A.PixelFormat() != B.PixelFormat() || A.RowLen() != B.RowLen()) return false;
  int H = A.Height();
  size_t Bytes = static_cast<size_t>(A.RowLen());
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Ra = A.LockScanline(Y);
    const uint8_t* Rb = B.LockScanline(Y);
    // The result is kept so that both rows are unlocked before an early return.
    bool Same = Ra && Rb && std::memcmp(Ra, Rb, Bytes) == 0;
    A.UnlockScanline(Y);
    B.UnlockScanline(Y);
    if (!Same) return false;
  }
  if (A.HasAlphaChannel()) return PxBitmapsEqual(*A.GetAlphaChannel(), *B.GetAlphaChannel());
  return true;
}

}  // namespace vindral

namespace vindral {

void NegativeRect(TPxBitmap& Bitmap, int X1, int Y1, TObject* Sender, const TPxProgressEvent& OnProgress, int X2,
                  int Y2) {
  if (Bitmap.IsEmpty()) return;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Bitmap.Width());
  Y2 = std::min(Y2, Bitmap.Height());
  if (X2 <= X1 || Y2 <= Y1) return;
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  // The palette serves the whole image, so any non-empty rectangle changes every pixel; the row
  // loop then takes the default case and leaves the indices alone.
  if (Format == px8p) {
    for (int I = 0; I < Bitmap.GetPaletteLength(); ++I) {
      TRGB C = Bitmap.GetPaletteEntry(I);
      Bitmap.SetPaletteEntry(
          I, TRGB{static_cast<uint8_t>(255 - C.b), static_cast<uint8_t>(255 - C.g), static_cast<uint8_t>(255 - C.r)});
    }
  }
  for (int Y = Y1; Y < Y2; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (Row) {
      switch (Format) {
        case px1g:
          // Pixel 0 is the top bit of a byte: X = 10 flips mask 0x20 in byte 1.
          for (int X = X1; X < X2; ++X) Row[X >> 3] ^= static_cast<uint8_t>(0x80 >> (X & 7));
          break;
        case px8g:
          InvertBytes(Row + X1, X2 - X1);
          break;
        case px24RGB:
          InvertBytes(Row + 3 * X1, 3 * (X2 - X1));
          break;
        case px16g:
        case pxRGB48:
          // 65535 - v of a word is its bitwise complement.
          InvertBytes(Row + (Format == px16g ? 2 : 6) * X1, (Format == px16g ? 2 : 6) * (X2 - X1));
          break;
        case px32f: {
          float* P = reinterpret_cast<float*>(Row);
          for (int X = X1; X < X2; ++X) {
            float V;
            std::memcpy(&V, P + X, 4);
            // Takes 0..1 as the range of the samples: 0.25 becomes 0.75.
            V = 1.0f - V;
            std::memcpy(P + X, &V, 4);
          }
          break;
        }
        case pxCMYK:
          for (int X = X1; X < X2; ++X) {
            TCMYK C;
            std::memcpy(&C, Row + 4 * X, 4);
            // Complementing the four inks directly would not give the negative colour, so each
            // pixel goes through RGB and back.
            TRGB Rgb = CMYKToRGB(C);
            C = RGBToCMYK(TRGB{static_cast<uint8_t>(255 - Rgb.b), static_cast<uint8_t>(255 - Rgb.g),
                               static_cast<uint8_t>(255 - Rgb.r)});
            std::memcpy(Row + 4 * X, &C, 4);
          }
          break;
        case pxCIELab:
          for (int X = X1; X < X2; ++X) {
            TCIELab L;
            std::memcpy(&L, Row + 3 * X, 3);
            TRGB Rgb = CIELabToRGB(L);
            L = RGBToCIELab(TRGB{static_cast<uint8_t>(255 - Rgb.b), static_cast<uint8_t>(255 - Rgb.g),
                                 static_cast<uint8_t>(255 - Rgb.r)});
            std::memcpy(Row + 3 * X, &L, 3);
          }
          break;
        case px32RGB:
          for (int X = X1; X < X2; ++X) InvertBytes(Row + 4 * X, 3);
          break;
        default:
          break;
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>((Y - Y1 + 1) * 100.0 / (Y2 - 1 - Y1 + 0.5)));
  }
}

}  // namespace vindral
