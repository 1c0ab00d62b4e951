/*
 * Turns raw YUV picture data, selected by a four-character code, into the rows of a 24-bit bitmap.
 * A code is looked up among the packed layouts, whose entries carry an unpack function, and then
 * among the planar ones, described by a chroma step and a plane order. The size calculation
 * decides whether a code and a picture size can be handled, and the converter relies on that
 * answer before it reads a byte or computes a plane address. Both paths end in the same per-pixel
 * colour conversion. The layout tables are constant, so no state passes between calls.
 */
#include "imaging/processing/PxYUV.h"

#include <algorithm>
#include <cmath>

namespace vindral {

namespace {

// The cut to 0..255 must come before the cast, because converting a floating value outside the
// range of uint8_t is undefined. Rounding follows the current floating-point mode, which by
// default takes halves to the even neighbour.
uint8_t Limit(long double V) {
  const long double R = std::nearbyintl(V);
  return static_cast<uint8_t>(R < 0 ? 0 : R > 255 ? 255 : R);
}

// A packed layout: Pixels pixels in Bytes bytes, unpacked by Unpack into
// per-pixel Y, U, V.
struct TPackedLayout {
  // Pixels must not exceed 8, the length of the arrays the converter unpacks a group into.
  int Pixels, Bytes;
  void (*Unpack)(const uint8_t* G, int* Y, int* U, int* V);
};

void Same(int* U, int* V, int Count, int Uv, int Vv) {
  for (int I = 0; I < Count; ++I) {
    U[I] = Uv;
    V[I] = Vv;
  }
}

// The 5-bit luma reaches 0..255 by repeating its high bits; the 6-bit
// chroma is only shifted, so that its middle 32 stays the neutral 128.
int Scale5(uint32_t V) {
  // 31 gives 248 | 7 = 255, where a plain shift would stop at 248.
  return static_cast<int>((V << 3) | (V >> 2));
}
int Scale6(uint32_t V) {
  return static_cast<int>(V << 2);
}

// Returns a pointer to static storage, not to be freed, or null when the code is not packed;
// callers take null as the cue to try the planar layouts.
const TPackedLayout* PackedLayout(uint32_t Code) {
  static const TPackedLayout IYU1{4, 6, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[1], Y[1] = G[2], Y[2] = G[4], Y[3] = G[5];
                                    Same(U, V, 4, G[0], G[3]);
                                  }};
  static const TPackedLayout IYU2{1, 3, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[1];
                                    Same(U, V, 1, G[0], G[2]);
                                  }};
  static const TPackedLayout UYVY{2, 4, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[1], Y[1] = G[3];
                                    Same(U, V, 2, G[0], G[2]);
                                  }};
  static const TPackedLayout YUY2{2, 4, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[0], Y[1] = G[2];
                                    Same(U, V, 2, G[1], G[3]);
                                  }};
  static const TPackedLayout YVYU{2, 4, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[0], Y[1] = G[2];
                                    // V is stored before U here, so the chroma indices are swapped
                                    // against YUY2.
                                    Same(U, V, 2, G[3], G[1]);
                                  }};
  static const TPackedLayout Y41P{8, 12, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = G[1], Y[1] = G[3], Y[2] = G[5], Y[3] = G[7];
                                    // The second half of the luma is contiguous: pixels 4..7 come
                                    // from bytes 8..11.
                                    for (int I = 4; I < 8; ++I) Y[I] = G[I + 4];
                                    Same(U, V, 4, G[0], G[2]);
                                    Same(U + 4, V + 4, 4, G[4], G[6]);
                                  }};
  static const TPackedLayout Y211{4, 4, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    Y[0] = Y[1] = G[0];
                                    Y[2] = Y[3] = G[2];
                                    Same(U, V, 4, G[1], G[3]);
                                  }};
  static const TPackedLayout CLJR{4, 4, [](const uint8_t* G, int* Y, int* U, int* V) {
                                    // Assembled byte by byte, so the result does not depend on the
                                    // host's byte order. V sits in bits 0..5, U in bits 6..11, and
                                    // the four lumas follow from bit 12, the last one in bits
                                    // 27..31.
                                    const uint32_t W = uint32_t(G[0]) | uint32_t(G[1]) << 8 | uint32_t(G[2]) << 16 |
                                                       uint32_t(G[3]) << 24;
                                    Same(U, V, 4, Scale6((W >> 6) & 63), Scale6(W & 63));
                                    for (int I = 0; I < 4; ++I) Y[I] = Scale5((W >> (12 + 5 * I)) & 31);
                                  }};
  switch (Code) {
    case FourCC('I', 'Y', 'U', '1'):
      return &IYU1;
    case FourCC('I', 'Y', 'U', '2'):
      return &IYU2;
    case FourCC('U', 'Y', 'V', 'Y'):
    case FourCC('U', 'Y', 'N', 'V'):
    case FourCC('c', 'y', 'u', 'v'):
      return &UYVY;
    case FourCC('Y', 'U', 'Y', '2'):
    case FourCC('Y', 'U', 'N', 'V'):
      return &YUY2;
    case FourCC('Y', 'V', 'Y', 'U'):
      return &YVYU;
    case FourCC('Y', '4', '1', 'P'):
      return &Y41P;
    case FourCC('Y', '2', '1', '1'):
      return &Y211;
    case FourCC('C', 'L', 'J', 'R'):
      return &CLJR;
    default:
      return nullptr;
  }
}

// Planar: the chroma subsampling step and whether V comes before U.
bool PlanarLayout(uint32_t Code, int& Step, bool& VFirst) {
  // Step and VFirst are written only when the code is found.
  switch (Code) {
    case FourCC('Y', 'V', 'U', '9'):
      Step = 4, VFirst = true;
      return true;
    case FourCC('Y', 'V', '1', '2'):
      Step = 2, VFirst = true;
      return true;
    case FourCC('I', '4', '2', '0'):
    case FourCC('I', 'Y', 'U', 'V'):
      Step = 2, VFirst = false;
      return true;
    default:
      return false;
  }
}

}  // namespace

void YUVToRGB(int Y, int U, int V, TRGB& Pixel) {
  // With neutral chroma, Y = 16 gives 0 and Y = 235 gives 219 * 1.164 = 254.916, rounded to 255. Y
  // = 0 gives -18.624, which Limit raises to 0.
  const long double Yl = (Y - 16) * 1.164L, Ul = U - 128, Vl = V - 128;
  Pixel.b = Limit(Yl + 2.018L * Ul);
  Pixel.g = Limit(Yl - 0.813L * Vl - 0.391L * Ul);
  Pixel.r = Limit(Yl + 1.596L * Vl);
}

bool IsYUVFourCC(uint32_t Code) {
  int Step;
  bool VFirst;
  return PackedLayout(Code) || PlanarLayout(Code, Step, VFirst);
}

int64_t YUVPictureBytes(uint32_t Code, int W, int H) {
  if (W <= 0 || H <= 0) return -1;
  if (const TPackedLayout* L = PackedLayout(Code)) {
    // Rounds up to whole groups: 5 pixels of YUY2 need (5 + 1) / 2 = 3 groups, 12 bytes. Widening
    // W first keeps the addition from overflowing.
    const int64_t Groups = (static_cast<int64_t>(W) + L->Pixels - 1) / L->Pixels;
    int64_t Bytes;
    if (__builtin_mul_overflow(Groups * L->Bytes, static_cast<int64_t>(H), &Bytes)) return -1;
    return Bytes;
  }
  int Step;
  bool VFirst;
  if (!PlanarLayout(Code, Step, VFirst)) return -1;
  const int64_t CW = W / Step, CH = H / Step;
  // Besides rejecting the picture, this keeps the converter's CH - 1 and CW - 1 from becoming
  // negative indices.
  if (CW == 0 || CH == 0) return -1;
  // A 5 x 5 YV12 picture takes 25 + 2 * 2 * 2 = 33 bytes. The sum fits in 64 bits, since the
  // chroma planes add at most half of W * H.
  return static_cast<int64_t>(W) * H + 2 * CW * CH;
}

bool YUVRowsToRGB(uint32_t Code, const uint8_t* Data, int64_t Size, TPxBitmap& Bitmap, bool TopDown) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const int64_t Needed = YUVPictureBytes(Code, W, H);
  // All checks come before the first write, which is what leaves Bitmap untouched on failure.
  if (!Data || Bitmap.PixelFormat() != px24RGB || Needed < 0 || Size < Needed) return false;
  auto Row = [&](int I) { return reinterpret_cast<TRGB*>(Bitmap.GetScanline(TopDown ? I : H - 1 - I)); };
  if (const TPackedLayout* L = PackedLayout(Code)) {
    const uint8_t* P = Data;
    int Y[8], U[8], V[8];
    for (int I = 0; I < H; ++I) {
      TRGB* Out = Row(I);
      // Whole groups a row; a group that reaches past the row writes only
      // its columns inside it.
      for (int X = 0; X < W; X += L->Pixels, P += L->Bytes) {
        L->Unpack(P, Y, U, V);
        // A missing scanline is skipped, but the loop still advances P, so later rows stay aligned
        // with the data.
        if (!Out) continue;
        for (int K = 0; K < L->Pixels && X + K < W; ++K) YUVToRGB(Y[K], U[K], V[K], Out[X + K]);
      }
    }
    return true;
  }
  int Step = 2;
  bool VFirst = false;
  // The result can be ignored: Needed was not negative and the code is not packed, so it must be
  // planar.
  PlanarLayout(Code, Step, VFirst);
  const int CW = W / Step, CH = H / Step;
  const uint8_t* Luma = Data;
  const uint8_t* First = Data + static_cast<int64_t>(W) * H;
  const uint8_t* Second = First + static_cast<int64_t>(CW) * CH;
  const uint8_t* UPlane = VFirst ? Second : First;
  const uint8_t* VPlane = VFirst ? First : Second;
  for (int I = 0; I < H; ++I) {
    TRGB* Out = Row(I);
    // Odd edges of a picture share the last chroma row and column.
    const int64_t C = static_cast<int64_t>(std::min(I / Step, CH - 1)) * CW;
    const uint8_t* L = Luma + static_cast<int64_t>(I) * W;
    if (Out)
      for (int X = 0; X < W; ++X) {
        // With W = 5 and Step = 2 there are two chroma columns; X = 4 would ask for column 2 and
        // is held at 1.
        const int CX = std::min(X / Step, CW - 1);
        YUVToRGB(L[X], UPlane[C + CX], VPlane[C + CX], Out[X]);
      }
  }
  return true;
}

}  // namespace vindral
