/*
 * Rotates bitmaps by working backwards: nearly all paths walk the destination pixels and compute
 * which source pixel lands there. Quarter and half turns go through Turn, which moves whole pixels
 * and loses nothing. Other angles go three ways: ShearRotate slides rows and columns through two
 * buffers, the nearest-pixel routines copy one source pixel each, and RotateResampled mixes 4 or
 * 16 neighbours. The in-place entries build their picture in a separate bitmap or buffer and put
 * it into the caller's bitmap at the end. Paths that read source rows through LockScanline lock
 * all of them first and unlock them after the last destination row.
 */
#include "imaging/processing/PxRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// sizes and shifts of the shears rely on this one rule.
inline int RoundEven(double V) {
  return static_cast<int>(std::nearbyint(V));
}

// Bytes of one pixel; 0 for px1g (handled bit by bit).
int PixelSize(TPxPixelFormat Format) {
  // The 0 doubles as the signal to callers that memcpy cannot be used and single bits must be
  // moved.
  return Format == px1g ? 0 : PixelFormatBits[Format] / 8;
}

// Dest (x, y) = Source (map (x, y)) for a quarter or half turn.
template <typename Map>
void Turn(TPxBitmap& Source, TPxBitmap& Dest, int Dw, int Dh, Map AMap) {
  TPxPixelFormat Format = Source.PixelFormat();
  int Sh = Source.Height();
  // The result stays in the same kind of storage as the source, except that a pxTBitmap source
  // gets a plain memory result. Dest must be a different bitmap from Source, because it is
  // reallocated before any source row is read.
  Dest.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
  if (!Dest.Allocate(Dw, Dh, Format)) return;
  Source.CopyPaletteTo(&Dest);
  int Size = PixelSize(Format);
  // A quarter turn takes each pixel of a destination row from a different source row, so all row
  // pointers are gathered once instead of being fetched per pixel.
  std::vector<const uint8_t*> Rows(static_cast<size_t>(Sh));
  for (int Y = 0; Y < Sh; ++Y) Rows[static_cast<size_t>(Y)] = Source.LockScanline(Y);
  for (int Y = 0; Y < Dh; ++Y) {
    uint8_t* Dst = Dest.GetScanline(Y);
    if (!Dst) continue;
    // The loop below only sets bits and never clears them, so a 1-bit row has to start at zero.
    if (Format == px1g) std::memset(Dst, 0, static_cast<size_t>(Dest.RowLen()));
    for (int X = 0; X < Dw; ++X) {
      int Sx, Sy;
      AMap(X, Y, Sx, Sy);
      const uint8_t* Src = Rows[static_cast<size_t>(Sy)];
      if (!Src) continue;
      if (Size == 0) {
        // The leftmost pixel is the highest bit of a byte: X = 10 is byte 1, mask 0x80 >> 2 =
        // 0x20.
        if (GetBit(Src, Sx)) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
      } else {
        std::memcpy(Dst + static_cast<ptrdiff_t>(X) * Size, Src + static_cast<ptrdiff_t>(Sx) * Size,
                    static_cast<size_t>(Size));
      }
    }
  }
  for (int Y = 0; Y < Sh; ++Y) Source.UnlockScanline(Y);
}

// (P * Wl + C * Wr + 2048) / 4096 rounded half to even and held to 0..255,
// in integers: the quotient is exact in binary, so this equals rounding the
// real number.
inline uint8_t BlendOne(int P, int C, int Wl, int Wr) {
  // The weights add up to 4096. P = 10, C = 20, Wl = 1024, Wr = 3072 give N = 10240 + 61440 + 2048
  // = 73728, which is 18 * 4096 with no remainder, so the result is 18.
  const int N = P * Wl + C * Wr + 2048;
  int Q = N >> 12;  // floor, also for negative N
  // The mask matches the floor above for negative N as well: N = -1 gives Q = -1 and R = 4095,
  // which then rounds up to 0.
  const int R = N & 4095;
  if (R > 2048 || (R == 2048 && (Q & 1))) ++Q;
  // The shears can pass a Wl as low as -2048 with a Wr of 6144, so the sum may leave the byte
  // range: P = 255, C = 0 ends at -127 and is held to 0.
  return static_cast<uint8_t>(Q < 0 ? 0 : Q > 255 ? 255 : Q);
}
inline TRGB Blend(TRGB P, TRGB C, int Wl, int Wr) {
  return TRGB{BlendOne(P.b, C.b, Wl, Wr), BlendOne(P.g, C.g, Wl, Wr), BlendOne(P.r, C.r, Wl, Wr)};
}
// The overloads of Blend and FillWith for TRGB and for a byte let the ShearRotate template be
// written once for both pixel types.
inline uint8_t Blend(uint8_t P, uint8_t C, int Wl, int Wr) {
  return BlendOne(P, C, Wl, Wr);
}

inline void FillWith(TPxBitmap& Bitmap, TRGB Bg) {
  Bitmap.Fill(TRGBToColor(Bg));
}
inline void FillWith(TPxBitmap& Bitmap, uint8_t Bg) {
  Bitmap.Fill(Bg);
}

// The three-shear rotation of one image whose pixels are Px (TRGB or a byte).
template <typename Px>
void ShearRotate(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress, Px Bg,
                 double Angle) {
  // Keeps thousandths of a degree and drops full turns, with the sign kept: 725.5 becomes 725500 %
  // 360000 = 5500, that is 5.5.
  double A = static_cast<double>(static_cast<int64_t>(std::trunc(Angle * 1000)) % 360000) / 1000;
  TPxBitmap T;
  // From here on T holds the picture to be sheared: a plain copy if the angle is already small,
  // otherwise the outcome of the last quarter turn below.
  if (A >= -45 && A <= 45) T.Assign(Bitmap);
  // Brings the angle within 45 degrees of zero, where the shears stay moderate. With A = 200 the
  // first turn leaves 110 and the second leaves 20, so T ends up turned by 180 and 20 degrees
  // remain.
  while (A > 45) {
    A -= 90;
    RotateQuarterLeft(Bitmap, T);
    // Only needed when another turn follows, since each turn reads from Bitmap and writes to T.
    if (A > 45) Bitmap.AssignImage(T);
  }
  while (A < -45) {
    A += 90;
    RotateQuarterRight(Bitmap, T);
    if (A < -45) Bitmap.AssignImage(T);
  }
  // Nothing is left to shear, so the exact turn is the result. Angles under a thousandth of a
  // degree also end here.
  if (A == 0) {
    Bitmap.AssignImage(T);
    return;
  }
  const int W = T.Width(), H = T.Height();
  const double R = static_cast<double>(A * kPi / 180);
  // Turning by R equals a horizontal shear by tan(R / 2), a vertical one by sin(R) and the same
  // horizontal one again. Magnitudes are taken here; the sign of R decides in each pass which end
  // moves.
  const double Tg = std::fabs(std::sin(R / 2) / std::cos(R / 2)), S = std::fabs(std::sin(R));
  // W1 is the width after pass 1, Hu the full height after pass 2, and M1 and M2 are the margins
  // cut off in passes 2 and 3. For 100 x 50 at 30 degrees: W1 = 114, M1 = 7, Hu = 108, M2 = 14, H2
  // = 94, W3 = 112, close to the true bounding box of 111.6 x 93.3.
  const int W1 = RoundEven(H * Tg + W + 1);
  const int M1 = RoundEven((W1 - W) * S);
  const int Hu = RoundEven(W1 * S + H + 1);
  const int M2 = RoundEven((Hu - H - M1) * Tg);
  const int H2 = RoundEven(Hu - 2.0 * M1);
  const int W3 = RoundEven(H2 * Tg + W1 + 1 - 2.0 * M2);
  // One progress step per row of pass 1, column of pass 2 and row of pass 3. The example above has
  // 50 + 114 + 94 = 258 steps, and the last one reports 99.
  const double U = 100.0 / (H + W1 + H2);
  auto Report = [&](double Done) {
    if (OnProgress) OnProgress(Sender, static_cast<int>(Done * U));
  };
  // Both buffers are W1 wide and start as background, because the passes write only where a
  // shifted pixel lands.
  std::vector<Px> AB1(static_cast<size_t>(W1) * H, Bg), AB2(static_cast<size_t>(W1) * H2, Bg);
  // Pass 1: shear the rows of T horizontally into B1.
  for (int Y = 0; Y < H; ++Y) {
    const Px* Row = reinterpret_cast<const Px*>(T.GetScanline(Y));
    Px* B1 = AB1.data() + static_cast<size_t>(Y) * W1;
    // The far end moves for either sign, so the shift is never negative and no margin has to be
    // taken off in this pass.
    double Sk = R > 0 ? Tg * Y : Tg * (H - Y);
    int K = RoundEven(Sk);
    if (Antialias) {
      // Splits the shift into whole pixels and a fraction in 1/4096. Sk = 2.3 gives K = 2 and Wl =
      // 1228; Sk = 2.7 gives K = 3 and Wl = -1228. This pass truncates the weight while passes 2
      // and 3 round it, so sharing one formula would change pixels.
      int Wl = static_cast<int>((Sk - K) * 4096), Wr = 4096 - Wl;
      // P is the previous source pixel. Starting it at the background softens the leading edge.
      Px P = Bg;
      for (int X = 0; X < W; ++X) {
        if (K + X >= 0 && K + X < W1) B1[K + X] = Blend(P, Row[X], Wl, Wr);
        P = Row[X];
      }
      // With a positive fraction the last pixel spills into one more column, which is blended with
      // the background here.
      if (Wl > 0 && K + W < W1 && K + W >= 0) B1[K + W] = Blend(P, Bg, Wl, Wr);
    } else {
      for (int X = 0; X < W; ++X)
        if (K + X >= 0 && K + X < W1) B1[K + X] = Row[X];
    }
    Report(Y);
  }
  // Pass 2: shear the columns of B1 vertically into B2.
  for (int X = 0; X < W1; ++X) {
    // For a positive angle the left columns sink furthest, for a negative one the right columns
    // do.
    double Sk = R > 0 ? S * (W1 - X) : S * X;
    int K = RoundEven(Sk);
    int Wl = RoundEven((Sk - K) * 4096), Wr = 4096 - Wl;
    // The margin comes off only after Wl has been taken from the unshifted K; the other order
    // would spoil the fraction.
    K -= M1;
    const Px* B1 = AB1.data() + X;
    Px* B2 = AB2.data() + X;
    if (Antialias) {
      Px P = Bg;
      for (int Y = 0; Y < H; ++Y) {
        const Px C = B1[static_cast<size_t>(Y) * W1];
        // M1 rows have been cut, so pixels of the corners can fall above or below B2 and the range
        // test drops them.
        if (K + Y >= 0 && K + Y < H2) B2[static_cast<size_t>(K + Y) * W1] = Blend(P, C, Wl, Wr);
        P = C;
      }
      if (Wl > 0 && K + H < H2 && K + H >= 0) B2[static_cast<size_t>(K + H) * W1] = Blend(P, Bg, Wl, Wr);
    } else {
      for (int Y = 0; Y < H; ++Y)
        if (K + Y >= 0 && K + Y < H2) B2[static_cast<size_t>(K + Y) * W1] = B1[static_cast<size_t>(Y) * W1];
    }
    Report(H + X);
  }
  // The first buffer is finished with and is given back before Bitmap takes its new size.
  AB1.clear();
  AB1.shrink_to_fit();
  // Pass 3: shear the rows of B2 horizontally into the image.
  Bitmap.SetHeight(H2);
  Bitmap.SetWidth(W3);
  // The sheared rows do not cover the corners, so the background must be laid down before pass 3
  // writes. The old pixels are no longer needed, as everything now comes from AB2.
  FillWith(Bitmap, Bg);
  for (int Y = 0; Y < H2; ++Y) {
    Px* Row = reinterpret_cast<Px*>(Bitmap.GetScanline(Y));
    const Px* B2 = AB2.data() + static_cast<size_t>(Y) * W1;
    // Same slope and direction as pass 1, but measured over the H2 rows of the taller intermediate
    // picture.
    double Sk = R > 0 ? Tg * Y : Tg * (H2 - Y);
    int K = RoundEven(Sk);
    int Wl = RoundEven((Sk - K) * 4096), Wr = 4096 - Wl;
    K -= M2;
    if (Row) {
      if (Antialias) {
        Px P = Bg;
        for (int X = 0; X < W1; ++X) {
          if (K + X >= 0 && K + X < W3) Row[K + X] = Blend(P, B2[X], Wl, Wr);
          P = B2[X];
        }
        if (Wl > 0 && K + W1 < W3 && K + W1 >= 0) Row[K + W1] = Blend(P, Bg, Wl, Wr);
      } else {
        for (int X = 0; X < W1; ++X)
          if (K + X >= 0 && K + X < W3) Row[K + X] = B2[X];
      }
    }
    Report(H + W1 + Y);
  }
}

}  // namespace

bool IsMultipleOf90(double Angle) {
  // The size limit comes before the cast because converting a double beyond the int64_t range is
  // undefined. NaN fails the first comparison and infinity the second, so both answer false; 0 and
  // negative multiples answer true.
  if (std::trunc(Angle) != Angle || std::fabs(Angle) > 9.2e18) return false;
  return static_cast<int64_t>(Angle) % 90 == 0;
}

// The top right corner moves to the top left: in a 3 x 2 source, pixel (2, 0) lands at (0, 0) of a
// 2 x 3 Dest.
void RotateQuarterLeft(TPxBitmap& Source, TPxBitmap& Dest) {
  int W = Source.Width(), H = Source.Height();
  // Dest (y, W - 1 - x) = Source (x, y)  <=>  Dest (X, Y) = Source (W - 1 - Y, X).
  Turn(Source, Dest, H, W, [W](int X, int Y, int& Sx, int& Sy) {
    Sx = W - 1 - Y;
    Sy = X;
  });
}

// The top left corner moves to the top right: source (0, 0) lands at (H - 1, 0).
void RotateQuarterRight(TPxBitmap& Source, TPxBitmap& Dest) {
  int H = Source.Height();
  // Dest (H - 1 - y, x) = Source (x, y)  <=>  Dest (X, Y) = Source (Y, H - 1 - X).
  Turn(Source, Dest, H, Source.Width(), [H](int X, int Y, int& Sx, int& Sy) {
    Sx = Y;
    Sy = H - 1 - X;
  });
}

void RotateBilevel(TPxBitmap& Bitmap, bool WhiteBackground, TProgressRec& Progress, double Angle) {
  if (Bitmap.PixelFormat() != px1g || Bitmap.IsEmpty()) return;
  int W = Bitmap.Width(), H = Bitmap.Height();
  TPxBitmap Result;
  if (Angle == 90) {
    RotateQuarterLeft(Bitmap, Result);
  } else if (Angle == -90 || Angle == 270) {
    RotateQuarterRight(Bitmap, Result);
  } else if (Angle == 180 || Angle == -180) {
    Turn(Bitmap, Result, W, H, [W, H](int X, int Y, int& Sx, int& Sy) {
      Sx = W - 1 - X;
      Sy = H - 1 - Y;
    });
  } else {
    // Theta is the negated angle, so the mapping below leads from a destination pixel back to its
    // source.
    double Theta = static_cast<double>(-Angle * kPi / 180);
    // Sine and cosine are cut to four decimals: at 45 degrees both have the size 0.7071, and a 100
    // x 50 picture becomes 106 x 106. RotateNearest8 repeats this arithmetic to stay in register,
    // so change both together.
    double C = std::trunc(std::cos(Theta) * 10000) / 10000, Sn = std::trunc(std::sin(Theta) * 10000) / 10000;
    int Nw = static_cast<int>(std::fabs(W * C) + std::fabs(H * Sn));
    int Nh = static_cast<int>(std::fabs(W * Sn) + std::fabs(H * C));
    Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
    // The cut decimals can bring the size of a one-pixel picture down to 0, hence the minimum of
    // 1. Leaving here keeps Bitmap as it was, and no row is locked yet.
    if (!Result.Allocate(std::max(Nw, 1), std::max(Nh, 1), px1g)) return;
    Nw = Result.Width();
    Nh = Result.Height();
    std::vector<int> Px(static_cast<size_t>(Nw)), Py(static_cast<size_t>(Nw));
    for (int J = 0; J < Nw; ++J) {
      double U = J - (Nw / 2.0 - 0.5);
      // The part of the mapping that depends on the column is worked out once per image; each row
      // then adds its own Bx and By. The parts are truncated separately, so folding them into one
      // expression would shift some pixels.
      Px[static_cast<size_t>(J)] = static_cast<int>(C * U);
      Py[static_cast<size_t>(J)] = static_cast<int>(-Sn * U);
    }
    std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
    for (int AY = 0; AY < H; ++AY) Rows[static_cast<size_t>(AY)] = Bitmap.LockScanline(AY);
    for (int I = 0; I < Nh; ++I) {
      double V = I - (Nh / 2.0 - 0.5);
      int Bx = static_cast<int>((W / 2.0 - 0.5) + Sn * V), By = static_cast<int>((H / 2.0 - 0.5) + C * V);
      uint8_t* Dst = Result.GetScanline(I);
      std::memset(Dst, 0, static_cast<size_t>(Result.RowLen()));
      for (int J = 0; J < Nw; ++J) {
        int X = Bx + Px[static_cast<size_t>(J)], Y = By + Py[static_cast<size_t>(J)];
        // Positions outside the source take the background; a source row without a pointer reads
        // as black.
        bool White = X >= 0 && X < W && Y >= 0 && Y < H
                         ? (Rows[static_cast<size_t>(Y)] && GetBit(Rows[static_cast<size_t>(Y)], X))
                         : WhiteBackground;
        if (White) Dst[J >> 3] |= static_cast<uint8_t>(0x80 >> (J & 7));
      }
      if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>(I * 100.0 / Nh));
    }
    for (int Y = 0; Y < H; ++Y) Bitmap.UnlockScanline(Y);
  }
  // The source rows are unlocked by now, so the bitmap can take over the result. An empty Result
  // leaves it untouched.
  if (!Result.IsEmpty()) Bitmap.AssignImage(Result);
}

void ShearRotate24(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress,
                   TRGB Background, double Angle) {
  if (Angle == 0 || Bitmap.IsEmpty()) return;
  if (Bitmap.PixelFormat() != px24RGB) {
    TProgressRec Progress;
    Progress.Callback = OnProgress;
    Progress.Sender = Sender;
    // All other formats are handed on too, but RotateBilevel acts on px1g only and returns at once
    // for the rest. The background counts as white if no channel is zero: (1, 1, 1) is white,
    // (255, 255, 0) is black. Antialias has no effect on this route.
    RotateBilevel(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, Progress, Angle);
    return;
  }
  ShearRotate<TRGB>(Bitmap, Antialias, Sender, OnProgress, Background, Angle);
}

void ShearRotate8(TPxBitmap& Bitmap, bool Antialias, uint8_t Background, TObject* Sender,
                  const TPxProgressEvent& OnProgress, double Angle) {
  // Only an exact 0 leaves early; 360 passes through ShearRotate, which reduces it to 0 and
  // assigns the copy back.
  if (Angle == 0 || Bitmap.IsEmpty()) return;
  if (Bitmap.PixelFormat() != px8g && Bitmap.PixelFormat() != px8p) return;
  ShearRotate<uint8_t>(Bitmap, Antialias, Sender, OnProgress, Background, Angle);
}

void RotateNearestInto(TPxBitmap& Source, TPxBitmap& Dest, TColor Background, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle) {
  // Dest is left alone for an empty source, which is what RotateNearest relies on when it tests
  // its result.
  if (Source.IsEmpty()) return;
  int W = Source.Width(), H = Source.Height();
  TPxPixelFormat Format = Source.PixelFormat();
  if (std::trunc(Angle) == Angle && std::fabs(Angle) < 9.2e18 && static_cast<int64_t>(Angle) % 90 == 0) {
    // The remainder keeps the sign of the angle, so each turn has two values: -450 gives -90, a
    // right turn, and -270 equals 90.
    int64_t Q = static_cast<int64_t>(Angle) % 360;
    if (Q == 90 || Q == -270) {
      RotateQuarterLeft(Source, Dest);
    } else if (Q == 270 || Q == -90) {
      RotateQuarterRight(Source, Dest);
    } else if (Q == 180 || Q == -180) {
      Turn(Source, Dest, W, H, [W, H](int X, int Y, int& Sx, int& Sy) {
        Sx = W - 1 - X;
        Sy = H - 1 - Y;
      });
    } else {
      // Full turns still go through Turn with an identity map, so Dest gets its storage, palette
      // and pixels the same way as for the other right angles.
      Turn(Source, Dest, W, H, [](int X, int Y, int& Sx, int& Sy) {
        Sx = X;
        Sy = Y;
      });
    }
    return;
  }
  const double R = static_cast<double>(Angle * kPi / 180);
  const double Sr = std::sin(R), Cr = std::cos(R);
  int Nw = RoundEven(std::fabs(Sr) * H + std::fabs(Cr) * W), Nh = RoundEven(std::fabs(Cr) * H + std::fabs(Sr) * W);
  Dest.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
  if (!Dest.Allocate(std::max(Nw, 1), std::max(Nh, 1), Format)) return;
  Nw = Dest.Width();
  Nh = Dest.Height();
  Source.CopyPaletteTo(&Dest);
  // Destination pixels with no source are skipped in the loop and keep this fill, so it has to
  // come first. For px1g the fill is 0 whatever Background holds.
  Dest.Fill(Format == px1g ? 0.0 : static_cast<double>(Background));
  // Both pictures are turned about their centres, measured between the first and last pixel: a
  // width of 4 has its centre at 1.5.
  const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0, Cx2 = (Nw - 1) / 2.0, Cy2 = (Nh - 1) / 2.0;
  std::vector<int> Mx(static_cast<size_t>(Nw)), My(static_cast<size_t>(Nw));
  for (int AX = 0; AX < Nw; ++AX) {
    // Column part of the inverse rotation; the row part, Sy and Cyy, is added inside the loop.
    // Each part is rounded on its own, so a sum may fall just outside the source and the range
    // test is needed.
    Mx[static_cast<size_t>(AX)] = RoundEven((AX - Cx2) * Cr + Cx);
    My[static_cast<size_t>(AX)] = RoundEven((AX - Cx2) * Sr + Cy);
  }
  int Size = PixelSize(Format);
  std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
  for (int AY = 0; AY < H; ++AY) Rows[static_cast<size_t>(AY)] = Source.LockScanline(AY);
  for (int AY = 0; AY < Nh; ++AY) {
    int Sy = RoundEven((AY - Cy2) * Sr), Cyy = RoundEven((AY - Cy2) * Cr);
    uint8_t* Dst = Dest.GetScanline(AY);
    if (Dst) {
      for (int AX = 0; AX < Nw; ++AX) {
        int X = Mx[static_cast<size_t>(AX)] - Sy, Y = My[static_cast<size_t>(AX)] + Cyy;
        if (X < 0 || X >= W || Y < 0 || Y >= H || !Rows[static_cast<size_t>(Y)]) continue;
        const uint8_t* Src = Rows[static_cast<size_t>(Y)];
        if (Size == 0)
          SetBit(Dst, AX, GetBit(Src, X) != 0);
        else
          std::memcpy(Dst + static_cast<ptrdiff_t>(AX) * Size, Src + static_cast<ptrdiff_t>(X) * Size,
                      static_cast<size_t>(Size));
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(AY * 100.0 / Nh));
  }
  for (int Y = 0; Y < H; ++Y) Source.UnlockScanline(Y);
}

void RotateNearest(TPxBitmap& Bitmap, TColor Background, TObject* Sender, const TPxProgressEvent& OnProgress,
                   double Angle) {
  // A separate bitmap is needed because RotateNearestInto allocates its destination while it still
  // has to read the source.
  TPxBitmap Result;
  RotateNearestInto(Bitmap, Result, Background, Sender, OnProgress, Angle);
  if (!Result.IsEmpty()) Bitmap.AssignImage(Result);
}

}  // namespace vindral

namespace vindral {

void RotateNearest8(TPxBitmap& Bitmap, uint8_t Background, double Angle) {
  if (Bitmap.IsEmpty() || (Bitmap.PixelFormat() != px8g && Bitmap.PixelFormat() != px8p)) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  TPxBitmap Result;
  if (Angle == 90) {
    RotateQuarterLeft(Bitmap, Result);
  } else if (Angle == -90 || Angle == 270) {
    RotateQuarterRight(Bitmap, Result);
  } else if (Angle == 180 || Angle == -180) {
    Turn(Bitmap, Result, W, H, [W, H](int X, int Y, int& Sx, int& Sy) {
      Sx = W - 1 - X;
      Sy = H - 1 - Y;
    });
  } else {
    // The same truncated sine, cosine and mapping as the 1-bit rotation, so
    // an alpha plane turned here stays in register with its 1-bit image.
    const double Theta = static_cast<double>(-Angle * kPi / 180);
    const double C = std::trunc(std::cos(Theta) * 10000) / 10000, Sn = std::trunc(std::sin(Theta) * 10000) / 10000;
    int Nw = static_cast<int>(std::fabs(W * C) + std::fabs(H * Sn));
    int Nh = static_cast<int>(std::fabs(W * Sn) + std::fabs(H * C));
    Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
    if (!Result.Allocate(std::max(Nw, 1), std::max(Nh, 1), Bitmap.PixelFormat())) return;
    // One-byte pixels are copied as raw values, so a px8p result needs the same palette to show
    // the same colours.
    Bitmap.CopyPaletteTo(&Result);
    Nw = Result.Width();
    Nh = Result.Height();
    std::vector<int> Px(static_cast<size_t>(Nw)), Py(static_cast<size_t>(Nw));
    for (int J = 0; J < Nw; ++J) {
      double U = J - (Nw / 2.0 - 0.5);
      Px[static_cast<size_t>(J)] = static_cast<int>(C * U);
      Py[static_cast<size_t>(J)] = static_cast<int>(-Sn * U);
    }
    std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
    for (int Y = 0; Y < H; ++Y) Rows[static_cast<size_t>(Y)] = Bitmap.LockScanline(Y);
    for (int I = 0; I < Nh; ++I) {
      double V = I - (Nh / 2.0 - 0.5);
      int Bx = static_cast<int>((W / 2.0 - 0.5) + Sn * V), By = static_cast<int>((H / 2.0 - 0.5) + C * V);
      uint8_t* Dst = Result.GetScanline(I);
      for (int J = 0; J < Nw; ++J) {
        int X = Bx + Px[static_cast<size_t>(J)], Y = By + Py[static_cast<size_t>(J)];
        // One null covers both a position outside the picture and a source row without a pointer,
        // so either gives Background. Every byte of the visible row is written, which is why no
        // fill precedes the loop.
        const uint8_t* Src = X >= 0 && X < W && Y >= 0 && Y < H ? Rows[static_cast<size_t>(Y)] : nullptr;
        Dst[J] = Src ? Src[X] : Background;
      }
    }
    for (int Y = 0; Y < H; ++Y) Bitmap.UnlockScanline(Y);
  }
  if (!Result.IsEmpty()) Bitmap.AssignImage(Result);
}

namespace {

// Resampled rotation of an image of Channels bytes a pixel. The image is
// seen through a 3-pixel background frame (as if its canvas had been
// widened by 3 on every side), turned into a (W'' x H'') grid, and the
// grid's frame of 3 is cut away again; only the kept pixels are sampled.
template <int Channels>
void RotateResampled(TPxBitmap& Bitmap, const uint8_t (&Background)[Channels], uint8_t AntialiasMode, TObject* Sender,
                     const TPxProgressEvent& OnProgress, double Angle) {
  const int Ow = Bitmap.Width(), Oh = Bitmap.Height();
  const int W = Ow + 6, H = Oh + 6;
  const double R = static_cast<double>(Angle * kPi / 180);
  const double Sr = std::sin(R), Cr = std::cos(R);
  // The grid spans the distance between outer pixel centres, hence the - 1. A 100 x 50 picture is
  // framed to 106 x 56 and at 45 degrees gives 0.7071 * (55 + 105), so 113 each way; without its
  // frame 107 x 107 remain.
  const int Nw = RoundEven(std::fabs(Sr) * (H - 1) + std::fabs(Cr) * (W - 1));
  const int Nh = RoundEven(std::fabs(Cr) * (H - 1) + std::fabs(Sr) * (W - 1));
  const int Fw = std::max(Nw - 6, 1), Fh = std::max(Nh - 6, 1);
  // The centres belong to the framed picture and the uncut grid, so kept pixels enter the formulas
  // with 3 added.
  const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0, Cx2 = (Nw - 1) / 2.0, Cy2 = (Nh - 1) / 2.0;
  TPxBitmap Result;
  Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
  if (!Result.Allocate(Fw, Fh, Bitmap.PixelFormat())) return;
  Bitmap.CopyPaletteTo(&Result);
  std::vector<const uint8_t*> Rows(static_cast<size_t>(Oh));
  for (int Y = 0; Y < Oh; ++Y) Rows[static_cast<size_t>(Y)] = Bitmap.LockScanline(Y);
  // A pixel of the framed image; outside the picture the background.
  auto Pixel = [&](int X, int Y) -> const uint8_t* {
    // Callers use framed coordinates; this takes them back to the picture. The background array
    // has one value per channel, so its pointer can be read like a pixel.
    X -= 3;
    Y -= 3;
    if (X < 0 || Y < 0 || X >= Ow || Y >= Oh) return Background;
    return Rows[static_cast<size_t>(Y)] + static_cast<ptrdiff_t>(X) * Channels;
  };
  std::vector<double> Ax(static_cast<size_t>(Fw)), Ay(static_cast<size_t>(Fw));
  for (int X = 0; X < Fw; ++X) {
    Ax[static_cast<size_t>(X)] = (X + 3 - Cx2) * Cr + Cx;
    Ay[static_cast<size_t>(X)] = (X + 3 - Cx2) * Sr + Cy;
  }
  // Modes above 2 have no sampling of their own: they take the bicubic one.
  const bool Bicubic = AntialiasMode >= 2;
  for (int Y = 0; Y < Fh; ++Y) {
    uint8_t* Dst = Result.GetScanline(Y);
    const double Dy = Y + 3 - Cy2, DySin = Dy * Sr, DyCos = Dy * Cr;
    for (int X = 0; X < Fw; ++X, Dst += Channels) {
      const double Sx = Ax[static_cast<size_t>(X)] - DySin, Sy = Ay[static_cast<size_t>(X)] + DyCos;
      // Truncation differs from floor for negative positions, but there the samples reach column
      // or row 2 at most. That is still inside the frame, so they are all background.
      const int X0 = static_cast<int>(Sx), Y0 = static_cast<int>(Sy);
      if (!Bicubic) {
        const double Fx = Sx - std::floor(Sx), Fy = Sy - std::floor(Sy);
        const uint8_t *P00 = Pixel(X0, Y0), *P10 = Pixel(X0 + 1, Y0), *P01 = Pixel(X0, Y0 + 1),
                      *P11 = Pixel(X0 + 1, Y0 + 1);
        for (int C = 0; C < Channels; ++C) {
          // Blends along X in the upper and lower row, then along Y. Values 10, 20 over 30, 40
          // with Fx = 0.5 and Fy = 0.25 give 15 and 35, then 20. The fraction of the result is
          // dropped.
          const double Top = (P10[C] - P00[C]) * Fx + P00[C];
          const double Bottom = (P11[C] - P01[C]) * Fx + P01[C];
          Dst[C] = static_cast<uint8_t>(static_cast<int>(Top + (Bottom - Top) * Fy));
        }
      } else {
        const double Fx = Sx - X0, Fy = Sy - Y0;
        // Cubic weights for the four columns from X0 - 1 to X0 + 2; they add up to 1. Fx = 0 gives
        // 0, 1, 0, 0, the pixel itself, and Fx = 0.5 gives -0.125, 0.625, 0.625, -0.125.
        const double Wx[4] = {-Fx * (1 - Fx) * (1 - Fx), 1 - 2 * Fx * Fx + Fx * Fx * Fx, Fx + Fx * Fx - Fx * Fx * Fx,
                              -(1 - Fx) * Fx * Fx};
        const double Wy[4] = {-Fy * (1 - Fy) * (1 - Fy), 1 - 2 * Fy * Fy + Fy * Fy * Fy, Fy + Fy * Fy - Fy * Fy * Fy,
                              -(1 - Fy) * Fy * Fy};
        double Sum[Channels] = {};
        for (int J = 0; J < 4; ++J) {
          double RowSum[Channels] = {};
          for (int I = 0; I < 4; ++I) {
            const uint8_t* P = Pixel(X0 - 1 + I, Y0 - 1 + J);
            for (int C = 0; C < Channels; ++C) RowSum[C] += Wx[I] * P[C];
          }
          for (int C = 0; C < Channels; ++C) Sum[C] += Wy[J] * RowSum[C];
        }
        for (int C = 0; C < Channels; ++C) {
          int V = static_cast<int>(Sum[C]);
          if (V < 0) V = -V;
          // The negative outer weights can push a sum past 255 beside a sharp edge; the cap keeps
          // the cast to a byte from wrapping round.
          Dst[C] = static_cast<uint8_t>(V > 255 ? 255 : V);
        }
      }
    }
    // Counts in rows of the uncut grid. With the 113 rows of the example above the reports run
    // from 2 to 96.
    if (OnProgress) OnProgress(Sender, static_cast<int>((Y + 3) * 100.0 / Nh));
  }
  // Unlocking comes before AssignImage, because that call replaces the picture the row pointers
  // belong to.
  for (int Y = 0; Y < Oh; ++Y) Bitmap.UnlockScanline(Y);
  Bitmap.AssignImage(Result);
}

}  // namespace

void RotateResampled24(TPxBitmap& Bitmap, TColor Background, uint8_t AntialiasMode, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle) {
  if (Bitmap.IsEmpty() || Bitmap.PixelFormat() != px24RGB || AntialiasMode == 0) return;
  TRGB Bg = PxColorToTRGB(Background);
  // Channels are matched by position only, so the background must be listed in the byte order of a
  // stored pixel: blue, green, red.
  const uint8_t Px[3] = {Bg.b, Bg.g, Bg.r};
  RotateResampled<3>(Bitmap, Px, AntialiasMode, Sender, OnProgress, Angle);
}

void RotateResampled8(TPxBitmap& Bitmap, uint8_t Background, uint8_t AntialiasMode, double Angle) {
  if (Bitmap.IsEmpty() || (Bitmap.PixelFormat() != px8g && Bitmap.PixelFormat() != px8p) || AntialiasMode == 0) return;
  const uint8_t Px[1] = {Background};
  // This entry takes no progress callback, so the shared routine is given an empty one and reports
  // nothing.
  RotateResampled<1>(Bitmap, Px, AntialiasMode, nullptr, nullptr, Angle);
}

}  // namespace vindral
