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

inline int RoundEven(double V) { return static_cast<int>(std::nearbyint(V)); }

// Bytes of one pixel; 0 for px1g (handled bit by bit).
int PixelSize(TPxPixelFormat Format) { return Format == px1g ? 0 : PixelFormatBits[Format] / 8; }

// Dest (x, y) = Source (map (x, y)) for a quarter or half turn.
template <typename Map>
void Turn(TPxBitmap& Source, TPxBitmap& Dest, int Dw, int Dh, Map AMap) {
  TPxPixelFormat Format = Source.PixelFormat();
  int Sh = Source.Height();
  Dest.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
  if (!Dest.Allocate(Dw, Dh, Format)) return;
  Source.CopyPaletteTo(&Dest);
  int Size = PixelSize(Format);
  std::vector<const uint8_t*> Rows(static_cast<size_t>(Sh));
  for (int Y = 0; Y < Sh; ++Y) Rows[static_cast<size_t>(Y)] = Source.LockScanline(Y);
  for (int Y = 0; Y < Dh; ++Y) {
    uint8_t* Dst = Dest.GetScanline(Y);
    if (!Dst) continue;
    if (Format == px1g) std::memset(Dst, 0, static_cast<size_t>(Dest.RowLen()));
    for (int X = 0; X < Dw; ++X) {
      int Sx, Sy;
      AMap(X, Y, Sx, Sy);
      const uint8_t* Src = Rows[static_cast<size_t>(Sy)];
      if (!Src) continue;
      if (Size == 0) {
        if (GetBit(Src, Sx)) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
      } else {
        std::memcpy(Dst + static_cast<ptrdiff_t>(X) * Size, Src + static_cast<ptrdiff_t>(Sx) * Size,
                    static_cast<size_t>(Size));
      }
    }
  }
  for (int Y = 0; Y < Sh; ++Y) Source.UnlockScanline(Y);
}

inline TRGB Blend(TRGB P, TRGB C, int Wl, int Wr) {
  auto One = [&](int A, int B) {
    int V = RoundEven((A * static_cast<double>(Wl) + B * static_cast<double>(Wr) + 2048) / 4096);
    return static_cast<uint8_t>(std::clamp(V, 0, 255));
  };
  return TRGB{One(P.b, C.b), One(P.g, C.g), One(P.r, C.r)};
}

}  // namespace

bool IsMultipleOf90(double Angle) {
  if (std::trunc(Angle) != Angle || std::fabs(Angle) > 9.2e18) return false;
  return static_cast<int64_t>(Angle) % 90 == 0;
}

void RotateQuarterLeft(TPxBitmap& Source, TPxBitmap& Dest) {
  int W = Source.Width(), H = Source.Height();
  // Dest (y, W - 1 - x) = Source (x, y)  <=>  Dest (X, Y) = Source (W - 1 - Y, X).
  Turn(Source, Dest, H, W, [W](int X, int Y, int& Sx, int& Sy) {
    Sx = W - 1 - Y;
    Sy = X;
  });
}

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
    double Theta = static_cast<double>(-Angle * kPi / 180);
    double C = std::trunc(std::cos(Theta) * 10000) / 10000, Sn = std::trunc(std::sin(Theta) * 10000) / 10000;
    int Nw = static_cast<int>(std::fabs(W * C) + std::fabs(H * Sn));
    int Nh = static_cast<int>(std::fabs(W * Sn) + std::fabs(H * C));
    Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
    if (!Result.Allocate(std::max(Nw, 1), std::max(Nh, 1), px1g)) return;
    Nw = Result.Width();
    Nh = Result.Height();
    std::vector<int> Px(static_cast<size_t>(Nw)), Py(static_cast<size_t>(Nw));
    for (int J = 0; J < Nw; ++J) {
      double U = J - (Nw / 2.0 - 0.5);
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
        bool White = X >= 0 && X < W && Y >= 0 && Y < H ? (Rows[static_cast<size_t>(Y)] && GetBit(Rows[static_cast<size_t>(Y)], X))
                                                      : WhiteBackground;
        if (White) Dst[J >> 3] |= static_cast<uint8_t>(0x80 >> (J & 7));
      }
      if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>(I * 100.0 / Nh));
    }
    for (int Y = 0; Y < H; ++Y) Bitmap.UnlockScanline(Y);
  }
  if (!Result.IsEmpty()) Bitmap.AssignImage(Result);
}

void ShearRotate24(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress,
                   TRGB Background, double Angle) {
  if (Angle == 0 || Bitmap.IsEmpty()) return;
  if (Bitmap.PixelFormat() != px24RGB) {
    TProgressRec Progress;
    Progress.Callback = OnProgress;
    Progress.Sender = Sender;
    RotateBilevel(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, Progress, Angle);
    return;
  }
  double A = static_cast<double>(static_cast<int64_t>(std::trunc(Angle * 1000)) % 360000) / 1000;
  TPxBitmap T;
  if (A >= -45 && A <= 45) T.Assign(Bitmap);
  while (A > 45) {
    A -= 90;
    RotateQuarterLeft(Bitmap, T);
    if (A > 45) Bitmap.AssignImage(T);
  }
  while (A < -45) {
    A += 90;
    RotateQuarterRight(Bitmap, T);
    if (A < -45) Bitmap.AssignImage(T);
  }
  if (A == 0) {
    Bitmap.AssignImage(T);
    return;
  }
  const int W = T.Width(), H = T.Height();
  const double R = static_cast<double>(A * kPi / 180);
  const double Tg = std::fabs(std::sin(R / 2) / std::cos(R / 2)), S = std::fabs(std::sin(R));
  const int W1 = RoundEven(H * Tg + W + 1);
  const int M1 = RoundEven((W1 - W) * S);
  const int Hu = RoundEven(W1 * S + H + 1);
  const int M2 = RoundEven((Hu - H - M1) * Tg);
  const int H2 = RoundEven(Hu - 2.0 * M1);
  const int W3 = RoundEven(H2 * Tg + W1 + 1 - 2.0 * M2);
  const double U = 100.0 / (H + W1 + H2);
  const TRGB Bg = Background;
  auto Report = [&](double Done) {
    if (OnProgress) OnProgress(Sender, static_cast<int>(Done * U));
  };
  std::vector<TRGB> AB1(static_cast<size_t>(W1) * H, Bg), AB2(static_cast<size_t>(W1) * H2, Bg);
  auto B1 = [&](int X, int Y) -> TRGB& { return AB1[static_cast<size_t>(Y) * W1 + X]; };
  auto B2 = [&](int X, int Y) -> TRGB& { return AB2[static_cast<size_t>(Y) * W1 + X]; };
  // Pass 1: shear the rows of T horizontally into B1.
  for (int Y = 0; Y < H; ++Y) {
    const TRGB* Row = reinterpret_cast<const TRGB*>(T.GetScanline(Y));
    double Sk = R > 0 ? Tg * Y : Tg * (H - Y);
    int K = RoundEven(Sk);
    if (Antialias) {
      int Wl = static_cast<int>((Sk - K) * 4096), Wr = 4096 - Wl;
      TRGB P = Bg;
      for (int X = 0; X < W; ++X) {
        if (K + X >= 0 && K + X < W1) B1(K + X, Y) = Blend(P, Row[X], Wl, Wr);
        P = Row[X];
      }
      if (Wl > 0 && K + W < W1 && K + W >= 0) B1(K + W, Y) = Blend(P, Bg, Wl, Wr);
    } else {
      for (int X = 0; X < W; ++X)
        if (K + X >= 0 && K + X < W1) B1(K + X, Y) = Row[X];
    }
    Report(Y);
  }
  // Pass 2: shear the columns of B1 vertically into B2.
  for (int X = 0; X < W1; ++X) {
    double Sk = R > 0 ? S * (W1 - X) : S * X;
    int K = RoundEven(Sk);
    int Wl = RoundEven((Sk - K) * 4096), Wr = 4096 - Wl;
    K -= M1;
    if (Antialias) {
      TRGB P = Bg;
      for (int Y = 0; Y < H; ++Y) {
        if (K + Y >= 0 && K + Y < H2) B2(X, K + Y) = Blend(P, B1(X, Y), Wl, Wr);
        P = B1(X, Y);
      }
      if (Wl > 0 && K + H < H2 && K + H >= 0) B2(X, K + H) = Blend(P, Bg, Wl, Wr);
    } else {
      for (int Y = 0; Y < H; ++Y)
        if (K + Y >= 0 && K + Y < H2) B2(X, K + Y) = B1(X, Y);
    }
    Report(H + X);
  }
  AB1.clear();
  AB1.shrink_to_fit();
  // Pass 3: shear the rows of B2 horizontally into the image.
  Bitmap.SetHeight(H2);
  Bitmap.SetWidth(W3);
  Bitmap.Fill(TRGBToColor(Bg));
  for (int Y = 0; Y < H2; ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    double Sk = R > 0 ? Tg * Y : Tg * (H2 - Y);
    int K = RoundEven(Sk);
    int Wl = RoundEven((Sk - K) * 4096), Wr = 4096 - Wl;
    K -= M2;
    if (Row) {
      if (Antialias) {
        TRGB P = Bg;
        for (int X = 0; X < W1; ++X) {
          if (K + X >= 0 && K + X < W3) Row[K + X] = Blend(P, B2(X, Y), Wl, Wr);
          P = B2(X, Y);
        }
        if (Wl > 0 && K + W1 < W3 && K + W1 >= 0) Row[K + W1] = Blend(P, Bg, Wl, Wr);
      } else {
        for (int X = 0; X < W1; ++X)
          if (K + X >= 0 && K + X < W3) Row[K + X] = B2(X, Y);
      }
    }
    Report(H + W1 + Y);
  }
}

void RotateNearestInto(TPxBitmap& Source, TPxBitmap& Dest, TColor Background, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle) {
  if (Source.IsEmpty()) return;
  int W = Source.Width(), H = Source.Height();
  TPxPixelFormat Format = Source.PixelFormat();
  if (std::trunc(Angle) == Angle && std::fabs(Angle) < 9.2e18 && static_cast<int64_t>(Angle) % 90 == 0) {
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
  Dest.Fill(Format == px1g ? 0.0 : static_cast<double>(Background));
  const double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0, Cx2 = (Nw - 1) / 2.0, Cy2 = (Nh - 1) / 2.0;
  std::vector<int> Mx(static_cast<size_t>(Nw)), My(static_cast<size_t>(Nw));
  for (int AX = 0; AX < Nw; ++AX) {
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
  TPxBitmap Result;
  RotateNearestInto(Bitmap, Result, Background, Sender, OnProgress, Angle);
  if (!Result.IsEmpty()) Bitmap.AssignImage(Result);
}

}  // namespace vindral
