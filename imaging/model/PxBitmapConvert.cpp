// TPxBitmap: conversion between pixel formats, a row at a time.
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxKernels.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

namespace {

// Casting NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and
// values from 9.2e18 upward or -9.2e18 downward saturate. Both bounds lie just inside the int64_t
// range, so the final cast is reached only with values that fit.
inline int64_t TruncSafe(double Value) {
  if (!(Value == Value)) return 0;
  if (Value >= 9.2e18) return INT64_MAX;
  if (Value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(Value);
}

// Pixel rows are plain bytes and a 3- or 6-byte stride gives no alignment for T, so the value goes
// through memcpy instead of a cast pointer. StoreAt does the same for writes.
template <typename T>
inline T LoadAt(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
template <typename T>
inline void StoreAt(uint8_t* P, T V) {
  std::memcpy(P, &V, sizeof V);
}

// Conversions that pass through px24RGB: the source itself is converted first.
bool GoesVia24(TPxPixelFormat S, TPxPixelFormat D, uint8_t BwMethod) {
  // Decides which pairs ConvertRow cannot do directly. It has to agree with the cases there: a
  // pair missing from both would leave the destination row unwritten.
  if (D == S) return false;
  switch (S) {
    case px1g:
    case px8p:
    case px8g:
    case px16g:
    case px32f:
      return D == pxCMYK || D == pxCIELab;
    case px24RGB:
      return false;
    case pxCMYK:
    case pxCIELab:
      return D != px24RGB && D != px32RGB;
    case pxRGB48:
      // ConvertToBilevelFrom dithers a pxRGB48 source whatever the method. Method 1 therefore goes
      // through px24RGB first, which lets it reach the threshold branch.
      return D == px8p || D == pxCMYK || D == pxCIELab || (D == px1g && BwMethod == 1);
    case px32RGB:
      return D != px24RGB;
    default:
      return false;
  }
}

// Filled once per image by CopyAndConvertFormat. The palette pointer is borrowed from the source,
// so that palette must not be replaced while rows are being converted.
struct RowContext {
  const TRGB* Palette = nullptr;  // the source's
  int PaletteLength = 0;
  double RangeMin = 0, RangeMax = 0;  // the destination's, for px16g to colour
  int WR = 21, WG = 71, WB = 8;
};

inline int Gray(const RowContext& C, int R, int G, int B) {
  return (R * C.WR + G * C.WG + B * C.WB) / 100;
}

// An index past a short palette, or a source without a palette, gives a value-initialised TRGB
// instead of reading out of bounds. Callers pass a byte, so the index is not negative.
inline TRGB PaletteAt(const RowContext& C, int Index) {
  return Index < C.PaletteLength && C.Palette ? C.Palette[Index] : TRGB{};
}

inline uint8_t* Gray24(uint8_t* D, int V) {
  D[0] = D[1] = D[2] = static_cast<uint8_t>(V);
  return D + 3;
}
inline uint8_t* Gray32(uint8_t* D, int V) {
  D[0] = D[1] = D[2] = static_cast<uint8_t>(V);
  D[3] = 255;
  return D + 4;
}
inline void Words3(uint8_t* D, int R, int G, int B) {
  StoreAt(D, TRGB48{static_cast<uint16_t>(R), static_cast<uint16_t>(G), static_cast<uint16_t>(B)});
}

// Eight bilevel pixels as eight bytes of 0 or 255, the first pixel first.
struct ExpandBitsToBytes {
  uint64_t v[256];
  constexpr ExpandBitsToBytes() : v() {
    // The highest bit fills the lowest byte, which memcpy writes first on a little-endian machine.
    // Byte 0xA0 has its first and third pixels set, giving 0xFF00FF and so the bytes 255, 0, 255
    // and five zeros.
    for (int B = 0; B < 256; ++B)
      for (int J = 0; J < 8; ++J)
        if ((B >> (7 - J)) & 1) v[B] |= uint64_t{0xFF} << (8 * J);
  }
};
constexpr ExpandBitsToBytes kBitsToBytes;

// The weighted gray of a row of 24-bit pixels. Where the weights allow, the
// division by 100 is a multiply and shift (exact for sums below 43699), in
// blocks the compiler vectorises.
[[gnu::target_clones("avx2", "default")]] void GrayRow24(const uint8_t* __restrict Src, uint8_t* __restrict Dst, int W,
                                                         int WR, int WG, int WB) {
  int X = 0;
  // Negative weights would wrap in the unsigned product, and a larger sum would leave the exact
  // range of the shift. Weights adding up to 171 still pass (255 * 171 = 43605), while 172 gives
  // 43860 and takes the plain division.
  if (WR >= 0 && WG >= 0 && WB >= 0 && 255 * (WR + WG + WB) < 43699) {
    for (; X + 32 <= W; X += 32) {
      const uint8_t* P = Src + 3 * X;
      for (int K = 0; K < 32; ++K)
        Dst[X + K] = static_cast<uint8_t>(
            (static_cast<uint32_t>(P[3 * K + 2] * WR + P[3 * K + 1] * WG + P[3 * K] * WB) * 5243u) >> 19);
    }
  }
  // Finishes the last W % 32 pixels, or does the whole row when the weights ruled out the block
  // loop. Both loops give the same gray, so no seam shows between them.
  for (; X < W; ++X) Dst[X] = static_cast<uint8_t>((Src[3 * X + 2] * WR + Src[3 * X + 1] * WG + Src[3 * X] * WB) / 100);
}

// One row from format s into format d (neither px1g as destination nor
// px24RGB to px8p, which need the whole image). W pixels.
void ConvertRow(TPxPixelFormat S, TPxPixelFormat D, const uint8_t* Src, uint8_t* Dst, int W, const RowContext& C) {
  // A pair without a case returns with Dst untouched. CopyAndConvertFormat therefore applies
  // GoesVia24 first and handles px1g and quantized px8p destinations itself.
  switch (S) {
    case px1g: {
      // The format chosen once per row; each bit then becomes one value.
      auto Each = [&](auto Store) {
        // Shifts the wanted pixel into the top bit. For X = 10 it takes Src[1] shifted left by 2,
        // which tests bit 5, the third pixel of that byte.
        for (int X = 0; X < W; ++X) Store(X, ((Src[X >> 3] << (X & 7)) & 0x80) != 0);
      };
      switch (D) {
        case px8p:
          // Stores the index 0 or 1, which relies on the two-colour palette CopyAndConvertFormat
          // installs for a px1g source.
          Each([&](int X, bool On) { Dst[X] = On; });
          return;
        case px8g: {
          const int Whole = W / 8;
          // Only whole source bytes go through the table, because each copy writes eight pixels
          // and must not run past W. With W = 20, two bytes give 16 pixels and the loop below does
          // the last four.
          for (int I = 0; I < Whole; ++I) std::memcpy(Dst + 8 * I, &kBitsToBytes.v[Src[I]], 8);
          for (int X = Whole * 8; X < W; ++X) Dst[X] = ((Src[X >> 3] << (X & 7)) & 0x80) ? 255 : 0;
          return;
        }
        case px16g:
          Each([&](int X, bool On) { StoreAt<uint16_t>(Dst + 2 * X, On ? 65535 : 0); });
          return;
        case px24RGB:
          Expand1BitRow(Src, Dst, W);
          return;
        case px32f:
          Each([&](int X, bool On) { StoreAt<float>(Dst + 4 * X, On ? 1.0f : 0.0f); });
          return;
        case pxRGB48:
          Each([&](int X, bool On) {
            int V = On ? 65535 : 0;
            Words3(Dst + 6 * X, V, V, V);
          });
          return;
        case px32RGB:
          Each([&](int X, bool On) { Gray32(Dst + 4 * X, On ? 255 : 0); });
          return;
        default:
          return;
      }
    }
    case px8p:
      for (int X = 0; X < W; ++X) {
        TRGB E = PaletteAt(C, Src[X]);
        switch (D) {
          case px8g:
            Dst[X] = static_cast<uint8_t>(Gray(C, E.r, E.g, E.b));
            break;
          case px16g:
            // The factors are 212, 713 and 75 times 257, so widening to 16 bits and weighting
            // happen in one division. They add up to 257000, so white gives 255 * 257000 / 1000 =
            // 65535. The adjustable gray weights play no part here.
            StoreAt<uint16_t>(Dst + 2 * X, static_cast<uint16_t>((E.r * 54484 + E.g * 183241 + E.b * 19275) / 1000));
            break;
          case px24RGB:
            StoreAt(Dst + 3 * X, E);
            break;
          case px32f:
            StoreAt<float>(Dst + 4 * X, static_cast<float>((E.r * 0.2126 + E.g * 0.7152 + E.b * 0.0722) / 255));
            break;
          case pxRGB48:
            // Multiplying by 257 repeats the byte in both halves of the word, so 255 becomes 65535
            // and 0 stays 0.
            Words3(Dst + 6 * X, E.r * 257, E.g * 257, E.b * 257);
            break;
          case px32RGB:
            StoreAt(Dst + 4 * X, E), Dst[4 * X + 3] = 255;
            break;
          default:
            return;
        }
      }
      return;
    case px8g:
      switch (D) {
        case px8p:
          std::memcpy(Dst, Src, static_cast<size_t>(W));
          return;
        case px16g:
          for (int X = 0; X < W; ++X) StoreAt<uint16_t>(Dst + 2 * X, static_cast<uint16_t>(Src[X] * 257));
          return;
        case px24RGB:
          for (int X = 0; X < W; ++X) Gray24(Dst + 3 * X, Src[X]);
          return;
        case px32f:
          for (int X = 0; X < W; ++X) StoreAt<float>(Dst + 4 * X, static_cast<float>(Src[X] / 255.0));
          return;
        case pxRGB48:
          for (int X = 0; X < W; ++X) Words3(Dst + 6 * X, Src[X] * 257, Src[X] * 257, Src[X] * 257);
          return;
        case px32RGB:
          for (int X = 0; X < W; ++X) Gray32(Dst + 4 * X, Src[X]);
          return;
        default:
          return;
      }
    case px16g: {
      // Equal limits mean no window is set, and the top byte is used. Otherwise px24RGB clamps the
      // value to the limits and stretches it over 0..255: with 1000 to 3000, a value of 2000 gives
      // 127. The other destinations ignore the window.
      bool Range = C.RangeMax - C.RangeMin != 0;
      int64_t Lo = TruncSafe(C.RangeMin), Hi = TruncSafe(C.RangeMax);
      double Span = C.RangeMax - C.RangeMin;
      for (int X = 0; X < W; ++X) {
        int V = LoadAt<uint16_t>(Src + 2 * X);
        switch (D) {
          case px8p:
          case px8g:
            Dst[X] = static_cast<uint8_t>(V >> 8);
            break;
          case px24RGB: {
            int G = V >> 8;
            if (Range)
              G = static_cast<int>(TruncSafe((std::min<int64_t>(std::max<int64_t>(V, Lo), Hi) - Lo) / Span * 255));
            Gray24(Dst + 3 * X, G);
            break;
          }
          case px32f:
            StoreAt<float>(Dst + 4 * X, static_cast<float>(V / 65535.0));
            break;
          case pxRGB48:
            Words3(Dst + 6 * X, V, V, V);
            break;
          case px32RGB:
            Gray32(Dst + 4 * X, V >> 8);
            break;
          default:
            return;
        }
      }
      return;
    }
    case px24RGB:
      switch (D) {
        case px8g:
          GrayRow24(Src, Dst, W, C.WR, C.WG, C.WB);
          return;
        case px16g:
          for (int X = 0; X < W; ++X, Src += 3)
            StoreAt<uint16_t>(Dst + 2 * X,
                              static_cast<uint16_t>((Src[2] * 54484 + Src[1] * 183241 + Src[0] * 19275) / 1000));
          return;
        case px32f:
          for (int X = 0; X < W; ++X, Src += 3)
            StoreAt<float>(Dst + 4 * X,
                           static_cast<float>((Src[2] * 0.2126 + Src[1] * 0.7152 + Src[0] * 0.0722) / 255));
          return;
        case pxCMYK:
          RGBToCMYKRow(reinterpret_cast<const TRGB*>(Src), reinterpret_cast<TCMYK*>(Dst), W);
          return;
        case pxRGB48:
          for (int X = 0; X < W; ++X, Src += 3) Words3(Dst + 6 * X, Src[2] * 257, Src[1] * 257, Src[0] * 257);
          return;
        case pxCIELab:
          for (int X = 0; X < W; ++X, Src += 3) StoreAt(Dst + 3 * X, RGBToCIELab(LoadAt<TRGB>(Src)));
          return;
        case px32RGB:
          for (int X = 0; X < W; ++X, Src += 3, Dst += 4) {
            Dst[0] = Src[0];
            Dst[1] = Src[1];
            Dst[2] = Src[2];
            Dst[3] = 255;
          }
          return;
        default:
          return;
      }
    case px32f:
      for (int X = 0; X < W; ++X) {
        double F = LoadAt<float>(Src + 4 * X);
        // The product is truncated, not rounded, and only its low eight bits are kept. 1.0 gives
        // 255 and 0.5 gives 127, while values outside 0..1 wrap: 1.5 gives 382, stored as 126.
        int V8 = static_cast<int>(static_cast<uint64_t>(TruncSafe(F * 255)) & 0xFF);
        switch (D) {
          case px8p:
          case px8g:
            Dst[X] = static_cast<uint8_t>(V8);
            break;
          case px16g:
            StoreAt<uint16_t>(Dst + 2 * X, static_cast<uint16_t>(TruncSafe(F * 65535)));
            break;
          case px24RGB:
            Gray24(Dst + 3 * X, V8);
            break;
          case pxRGB48: {
            int V = static_cast<int>(static_cast<uint64_t>(TruncSafe(F * 65535)) & 0xFFFF);
            Words3(Dst + 6 * X, V, V, V);
            break;
          }
          case px32RGB:
            Gray32(Dst + 4 * X, V8);
            break;
          default:
            return;
        }
      }
      return;
    case pxCMYK:
      if (D == px24RGB) {
        CMYKToRGBRow(reinterpret_cast<const TCMYK*>(Src), reinterpret_cast<TRGB*>(Dst), W);
      } else if (D == px32RGB) {
        // CMYKToRGBRow writes packed 3-byte pixels, so the row is converted into a buffer and then
        // spread to the 4-byte stride with the fourth byte set to 255.
        std::vector<TRGB> Row(static_cast<size_t>(W));
        CMYKToRGBRow(reinterpret_cast<const TCMYK*>(Src), Row.data(), W);
        for (int X = 0; X < W; ++X) StoreAt(Dst + 4 * X, Row[X]), Dst[4 * X + 3] = 255;
      }
      return;
    case pxRGB48:
      for (int X = 0; X < W; ++X) {
        TRGB48 P = LoadAt<TRGB48>(Src + 6 * X);
        switch (D) {
          case px8g:
            Dst[X] = static_cast<uint8_t>(Gray(C, P.r >> 8, P.g >> 8, P.b >> 8));
            break;
          case px16g:
            // The weights add up to 1000, so the largest sum is 65535000, which fits an int, and
            // white stays 65535.
            StoreAt<uint16_t>(Dst + 2 * X, static_cast<uint16_t>((P.r * 212 + P.g * 713 + P.b * 75) / 1000));
            break;
          case px24RGB:
            Dst[3 * X] = static_cast<uint8_t>(P.b >> 8), Dst[3 * X + 1] = static_cast<uint8_t>(P.g >> 8),
                    Dst[3 * X + 2] = static_cast<uint8_t>(P.r >> 8);
            break;
          case px32f:
            StoreAt<float>(Dst + 4 * X,
                           static_cast<float>((P.r * 0.2126 / 256 + P.g * 0.7152 / 256 + P.b * 0.0722 / 256) / 255));
            break;
          case px32RGB:
            Dst[4 * X] = static_cast<uint8_t>(P.b >> 8), Dst[4 * X + 1] = static_cast<uint8_t>(P.g >> 8),
                    Dst[4 * X + 2] = static_cast<uint8_t>(P.r >> 8), Dst[4 * X + 3] = 255;
            break;
          default:
            return;
        }
      }
      return;
    case pxCIELab:
      for (int X = 0; X < W; ++X) {
        TRGB Rgb = CIELabToRGB(LoadAt<TCIELab>(Src + 3 * X));
        if (D == px24RGB) StoreAt(Dst + 3 * X, Rgb);
        if (D == px32RGB) StoreAt(Dst + 4 * X, Rgb), Dst[4 * X + 3] = 255;
      }
      return;
    case px32RGB:
      // Drops the fourth byte of each pixel. No other destination is needed, because GoesVia24
      // sends those through px24RGB.
      if (D == px24RGB)
        for (int X = 0; X < W; ++X) std::memcpy(Dst + 3 * X, Src + 4 * X, 3);
      return;
    default:
      return;
  }
}

void SetGrayRampPalette(TPxBitmap& Bitmap) {
  TRGB Ramp[256];
  for (int I = 0; I < 256; ++I)
    Ramp[I] = TRGB{static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)};
  Bitmap.SetPalette(Ramp, 256);
}

}  // namespace

// Any method but 0 thresholds the image through ThresholdToBW. Method 0, and a pxRGB48 source with
// any method, is dithered here row by row.
void TPxBitmap::ConvertToBilevelFrom(TPxBitmap& Source) {
  TPxPixelFormat S = Source.FPixelFormat;
  if (FBwMethod != 0 && S != pxRGB48) {
    ThresholdToBW(Source, *this, -1);
    return;
  }
  // Ordered dither of the level 0..63.
  int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  // Switched to reading for the loop and put back at the end. An early return added in between
  // would leave the caller's bitmap with the wrong access mode.
  TPxAccess SourceAccess = Source.FAccess;
  Source.FAccess = pxaRead;
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Src = Source.GetScanline(Y);
    uint8_t* Dst = GetScanline(Y);
    if (!Src || !Dst) continue;
    // The loop below only sets bits, so the row has to start at zero.
    std::memset(Dst, 0, static_cast<size_t>(FRowLen));
    for (int X = 0; X < FWidth; ++X) {
      // Every format is brought to the same scale: 8-bit grays are shifted by 2 and 16-bit ones by
      // 10, so 255 and 65535 both give 63. This assumes gray weights that add up to 100.
      int Level = 0;
      switch (S) {
        case px8p: {
          TRGB E = Source.GetPaletteEntry(Src[X]);
          Level = ((E.r * Wr + E.g * Wg + E.b * Wb) / 100) >> 2;
          break;
        }
        case px8g:
          Level = Src[X] >> 2;
          break;
        case px16g:
          Level = LoadAt<uint16_t>(Src + 2 * X) >> 10;
          break;
        case px24RGB:
          Level = ((Src[3 * X + 2] * Wr + Src[3 * X + 1] * Wg + Src[3 * X] * Wb) / 100) >> 2;
          break;
        case px32f:
          Level = static_cast<int>(static_cast<uint64_t>(TruncSafe(LoadAt<float>(Src + 4 * X) * 255.0)) & 0xFF) >> 2;
          break;
        case pxRGB48: {
          TRGB48 P = LoadAt<TRGB48>(Src + 6 * X);
          Level = (((P.r >> 8) * Wr + (P.g >> 8) * Wg + (P.b >> 8) * Wb) / 100) >> 2;
          break;
        }
        default:
          break;
      }
      // The comparison is strict, so a level equal to the matrix cell leaves the pixel 0. Pixel 10
      // is the bit 0x80 >> 2 = 0x20 of byte 1.
      if (BayerMatrix8[(X & 7) * 8 + (Y & 7)] < Level) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
    }
  }
  Source.FAccess = SourceAccess;
}

// Needs this bitmap already allocated in the target format and size. The pair is first routed
// through px24RGB if necessary, then goes to the bilevel, quantizer or row conversion; the alpha
// channel and palette follow. A size mismatch or a pxTBitmap destination returns silently with
// nothing changed.
void TPxBitmap::CopyAndConvertFormat(TPxBitmap& Source) {
  if (&Source == this) return;
  if (Source.Width() != Width() || Source.Height() != Height() || FLocation == pxTBitmap) return;
  TPxPixelFormat D = FPixelFormat;
  if (GoesVia24(Source.PixelFormat(), D, FBwMethod)) Source.SetPixelFormat(px24RGB);
  // Read again, because the step above may have changed the source's format.
  TPxPixelFormat S = Source.PixelFormat();
  if (S != D && S != pxNull && D != pxNull) {
    TPxAccess SourceAccess = Source.FAccess, OwnAccess = FAccess;
    Source.FAccess = pxaRead;
    FAccess = pxaWrite;
    if (D == px1g) {
      // The caller's modes are put back first, since ConvertToBilevelFrom switches the source's
      // mode itself and both reads and writes this bitmap's rows.
      FAccess = OwnAccess;
      Source.FAccess = SourceAccess;
      ConvertToBilevelFrom(Source);
    } else if (S == px24RGB && D == px8p) {
      TRGB Palette[256] = {};
      // Keeps the count within the array: 0 becomes 1 and 1000 becomes 256. The stored palette has
      // 256 entries whatever the count.
      int Colors = std::max(1, std::min(FPaletteUsed, 256));
      // Has to be built before SetPalette, which installs the array passed in here. The same
      // object then maps each pixel to its index in that palette.
      TPxQuantizer Quantizer(Source, Palette, Colors);
      SetPalette(Palette, 256);
      for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t* Src = Source.GetScanline(Y);
        uint8_t* Dst = GetScanline(Y);
        if (!Src || !Dst) continue;
        for (int X = 0; X < FWidth; ++X, Src += 3) Dst[X] = static_cast<uint8_t>(Quantizer.RGBIndex(LoadAt<TRGB>(Src)));
      }
    } else {
      if (D == px8p) {
        if (S == px1g) {
          TRGB Bw[256] = {};
          Bw[1] = TRGB{255, 255, 255};
          SetPalette(Bw, 256);
        } else {
          SetGrayRampPalette(*this);
        }
      }
      RowContext Context;
      Context.Palette = Source.FPalette.get();
      Context.PaletteLength = Source.FPaletteLength;
      Context.RangeMin = FRangeMin;
      Context.RangeMax = FRangeMax;
      Context.WR = GrayWeightRed;
      Context.WG = GrayWeightGreen;
      Context.WB = GrayWeightBlue;
      for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t* Src = Source.GetScanline(Y);
        uint8_t* Dst = GetScanline(Y);
        if (Src && Dst) ConvertRow(S, D, Src, Dst, FWidth, Context);
      }
    }
    Source.FAccess = SourceAccess;
    FAccess = OwnAccess;
  }
  // An alpha bitmap has no alpha channel of its own, so GetAlphaChannel would give nullptr there.
  // Otherwise the channel is created on demand and the source keeps its own.
  if (Source.HasAlphaChannel() && !FIsAlpha) GetAlphaChannel()->Assign(Source.GetAlphaChannel());
  SyncPalette();
}

// An empty image only records the new format. In memory or file storage, the old image moves to a
// temporary, new storage is allocated and the pixels are converted across, so both images exist at
// once. A TBitmap is rewritten in place from a converted copy.
void TPxBitmap::SetPixelFormat(TPxPixelFormat PF) {
  if (PF == FPixelFormat || PF >= kPixelFormatCount) return;
  if (IsEmpty()) {
    FPixelFormat = PF;
    return;
  }
  if (FLocation != pxTBitmap) {
    TPxBitmap Temp;
    MoveImageTo(Temp);
    // MoveImageTo leaves this bitmap empty, so the size and settings are taken back from Temp.
    // AllocateImage has no parameters and works from these fields, so they must be set before it
    // is called.
    FRowAlignment = Temp.FRowAlignment;
    FBwMethod = Temp.FBwMethod;
    FAllocKind = Temp.FAllocKind;
    FWidth = Temp.FWidth;
    FHeight = Temp.FHeight;
    FPixelFormat = PF;
    if (!AllocateImage()) {
      // Without new storage the image stays as it was.
      Temp.MoveImageTo(*this);
      return;
    }
    FNeedsRealloc = false;
    FIsAlpha = Temp.FIsAlpha;
    // Moved before the conversion, so CopyAndConvertFormat finds no alpha channel on Temp and does
    // not copy it a second time.
    FAlphaChannel = std::move(Temp.FAlphaChannel);
    // This may call SetPixelFormat on Temp for the px24RGB step. The nesting ends there, because
    // no format needs an intermediate step to reach px24RGB.
    if (Temp.FPixelFormat != pxNull) CopyAndConvertFormat(Temp);
    return;
  }
  // On a TBitmap: converted in memory and written back in the TBitmap's
  // format for PF, so an outside TBitmap follows. Formats a TBitmap cannot
  // hold leave the image as it is.
  if (!(PF == px1g || PF == px8p || PF == px8g || PF == px24RGB || PF == px32RGB)) return;
  TBitmap* Vb = FVclBitmap;
  if (!Vb) return;
  TPxBitmap Work;
  Work.SetLocation(pxMemory);
  Work.Allocate(Width(), Height(), PixelFormat());
  Work.CopyRowsFrom(*this);
  CopyPaletteTo(&Work);
  // The conversion runs on Work, so the method and colour count it reads must be carried over
  // first.
  Work.FBwMethod = FBwMethod;
  Work.FPaletteUsed = FPaletteUsed;
  Work.SetPixelFormat(PF);
  // A failed conversion is caught here, before the caller's TBitmap has been changed.
  if (Work.FPixelFormat != PF) return;
  Vb->SetPixelFormat(PF == px1g ? pf1bit : PF == px32RGB ? pf32bit : PF == px24RGB ? pf24bit : pf8bit);
  FPixelFormat = PF;
  FBitCount = PixelFormatBits[PF];
  FChannelCount = PixelFormatChannels[PF];
  // The stride comes from the TBitmap, not from this bitmap's row alignment.
  FRowLen = Vb->BytesPerLine();
  // Both formats use pf8bit, so the colour table carries the difference: a gray ramp for px8g, the
  // converted palette for px8p.
  if (PF == px8p || PF == px8g) {
    QList<QRgb> Table(256);
    for (int I = 0; I < 256; ++I) {
      TRGB E = PF == px8g ? TRGB{static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)}
                          : Work.GetPaletteEntry(I);
      Table[I] = qRgb(E.r, E.g, E.b);
    }
    Vb->SetColorTable(Table);
  } else if (PF == px1g) {
    Vb->SetColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  }
  // The row table and row base still describe the old layout, so both are rebuilt before
  // CopyRowsFrom writes any pixels.
  BuildScanlineTable();
  UpdateRowAccess();
  CopyRowsFrom(Work);
  if (PF == px8p) Work.CopyPaletteTo(this);
  // The stored key belongs to the TBitmap as it was before the rewrite, so it is dropped before
  // syncing.
  FVclKey = 0;
  SyncFromTBitmap();
}

}  // namespace vindral
