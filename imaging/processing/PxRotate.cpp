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

inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Bytes of one pixel; 0 for px1g (handled bit by bit).
int PixelSize(TPxPixelFormat format) { return format == px1g ? 0 : PixelFormatBits[format] / 8; }

// Dest (x, y) = Source (map (x, y)) for a quarter or half turn.
template <typename Map>
void Turn(TPxBitmap& Source, TPxBitmap& Dest, int dw, int dh, Map map) {
  TPxPixelFormat format = Source.PixelFormat();
  int sh = Source.Height();
  Dest.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
  if (!Dest.Allocate(dw, dh, format)) return;
  Source.CopyPaletteTo(&Dest);
  int size = PixelSize(format);
  std::vector<const uint8_t*> rows(static_cast<size_t>(sh));
  for (int y = 0; y < sh; ++y) rows[static_cast<size_t>(y)] = Source.LockScanline(y);
  for (int y = 0; y < dh; ++y) {
    uint8_t* dst = Dest.GetScanline(y);
    if (!dst) continue;
    if (format == px1g) std::memset(dst, 0, static_cast<size_t>(Dest.RowLen()));
    for (int x = 0; x < dw; ++x) {
      int sx, sy;
      map(x, y, sx, sy);
      const uint8_t* src = rows[static_cast<size_t>(sy)];
      if (!src) continue;
      if (size == 0) {
        if (GetBit(src, sx)) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else {
        std::memcpy(dst + static_cast<ptrdiff_t>(x) * size, src + static_cast<ptrdiff_t>(sx) * size,
                    static_cast<size_t>(size));
      }
    }
  }
  for (int y = 0; y < sh; ++y) Source.UnlockScanline(y);
}

inline TRGB Blend(TRGB p, TRGB c, int wl, int wr) {
  auto one = [&](int a, int b) {
    int v = RoundEven((a * static_cast<double>(wl) + b * static_cast<double>(wr) + 2048) / 4096);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
  };
  return TRGB{one(p.b, c.b), one(p.g, c.g), one(p.r, c.r)};
}

}  // namespace

bool IsMultipleOf90(double Angle) {
  if (std::trunc(Angle) != Angle || std::fabs(Angle) > 9.2e18) return false;
  return static_cast<int64_t>(Angle) % 90 == 0;
}

void RotateQuarterLeft(TPxBitmap& Source, TPxBitmap& Dest) {
  int w = Source.Width(), h = Source.Height();
  // Dest (y, W - 1 - x) = Source (x, y)  <=>  Dest (X, Y) = Source (W - 1 - Y, X).
  Turn(Source, Dest, h, w, [w](int x, int y, int& sx, int& sy) {
    sx = w - 1 - y;
    sy = x;
  });
}

void RotateQuarterRight(TPxBitmap& Source, TPxBitmap& Dest) {
  int h = Source.Height();
  // Dest (H - 1 - y, x) = Source (x, y)  <=>  Dest (X, Y) = Source (Y, H - 1 - X).
  Turn(Source, Dest, h, Source.Width(), [h](int x, int y, int& sx, int& sy) {
    sx = y;
    sy = h - 1 - x;
  });
}

void RotateBilevel(TPxBitmap& Bitmap, bool WhiteBackground, TProgressRec& Progress, double Angle) {
  if (Bitmap.PixelFormat() != px1g || Bitmap.IsEmpty()) return;
  int w = Bitmap.Width(), h = Bitmap.Height();
  TPxBitmap result;
  if (Angle == 90) {
    RotateQuarterLeft(Bitmap, result);
  } else if (Angle == -90 || Angle == 270) {
    RotateQuarterRight(Bitmap, result);
  } else if (Angle == 180 || Angle == -180) {
    Turn(Bitmap, result, w, h, [w, h](int x, int y, int& sx, int& sy) {
      sx = w - 1 - x;
      sy = h - 1 - y;
    });
  } else {
    double theta = static_cast<double>(-Angle * kPi / 180);
    double c = std::trunc(std::cos(theta) * 10000) / 10000, sn = std::trunc(std::sin(theta) * 10000) / 10000;
    int nw = static_cast<int>(std::fabs(w * c) + std::fabs(h * sn));
    int nh = static_cast<int>(std::fabs(w * sn) + std::fabs(h * c));
    result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
    if (!result.Allocate(std::max(nw, 1), std::max(nh, 1), px1g)) return;
    nw = result.Width();
    nh = result.Height();
    std::vector<int> px(static_cast<size_t>(nw)), py(static_cast<size_t>(nw));
    for (int j = 0; j < nw; ++j) {
      double u = j - (nw / 2.0 - 0.5);
      px[static_cast<size_t>(j)] = static_cast<int>(c * u);
      py[static_cast<size_t>(j)] = static_cast<int>(-sn * u);
    }
    std::vector<const uint8_t*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = Bitmap.LockScanline(y);
    for (int i = 0; i < nh; ++i) {
      double v = i - (nh / 2.0 - 0.5);
      int bx = static_cast<int>((w / 2.0 - 0.5) + sn * v), by = static_cast<int>((h / 2.0 - 0.5) + c * v);
      uint8_t* dst = result.GetScanline(i);
      std::memset(dst, 0, static_cast<size_t>(result.RowLen()));
      for (int j = 0; j < nw; ++j) {
        int X = bx + px[static_cast<size_t>(j)], Y = by + py[static_cast<size_t>(j)];
        bool white = X >= 0 && X < w && Y >= 0 && Y < h ? (rows[static_cast<size_t>(Y)] && GetBit(rows[static_cast<size_t>(Y)], X))
                                                      : WhiteBackground;
        if (white) dst[j >> 3] |= static_cast<uint8_t>(0x80 >> (j & 7));
      }
      if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>(i * 100.0 / nh));
    }
    for (int y = 0; y < h; ++y) Bitmap.UnlockScanline(y);
  }
  if (!result.IsEmpty()) Bitmap.AssignImage(result);
}

void ShearRotate24(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress,
                   TRGB Background, double Angle) {
  if (Angle == 0 || Bitmap.IsEmpty()) return;
  if (Bitmap.PixelFormat() != px24RGB) {
    TProgressRec progress;
    progress.Callback = OnProgress;
    progress.Sender = Sender;
    RotateBilevel(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, progress, Angle);
    return;
  }
  double a = static_cast<double>(static_cast<int64_t>(std::trunc(Angle * 1000)) % 360000) / 1000;
  TPxBitmap t;
  if (a >= -45 && a <= 45) t.Assign(Bitmap);
  while (a > 45) {
    a -= 90;
    RotateQuarterLeft(Bitmap, t);
    if (a > 45) Bitmap.AssignImage(t);
  }
  while (a < -45) {
    a += 90;
    RotateQuarterRight(Bitmap, t);
    if (a < -45) Bitmap.AssignImage(t);
  }
  if (a == 0) {
    Bitmap.AssignImage(t);
    return;
  }
  const int W = t.Width(), H = t.Height();
  const double r = static_cast<double>(a * kPi / 180);
  const double tg = std::fabs(std::sin(r / 2) / std::cos(r / 2)), s = std::fabs(std::sin(r));
  const int W1 = RoundEven(H * tg + W + 1);
  const int m1 = RoundEven((W1 - W) * s);
  const int Hu = RoundEven(W1 * s + H + 1);
  const int m2 = RoundEven((Hu - H - m1) * tg);
  const int H2 = RoundEven(Hu - 2.0 * m1);
  const int W3 = RoundEven(H2 * tg + W1 + 1 - 2.0 * m2);
  const double u = 100.0 / (H + W1 + H2);
  const TRGB bg = Background;
  auto report = [&](double done) {
    if (OnProgress) OnProgress(Sender, static_cast<int>(done * u));
  };
  std::vector<TRGB> b1(static_cast<size_t>(W1) * H, bg), b2(static_cast<size_t>(W1) * H2, bg);
  auto B1 = [&](int x, int y) -> TRGB& { return b1[static_cast<size_t>(y) * W1 + x]; };
  auto B2 = [&](int x, int y) -> TRGB& { return b2[static_cast<size_t>(y) * W1 + x]; };
  // Pass 1: shear the rows of T horizontally into B1.
  for (int y = 0; y < H; ++y) {
    const TRGB* row = reinterpret_cast<const TRGB*>(t.GetScanline(y));
    double sk = r > 0 ? tg * y : tg * (H - y);
    int k = RoundEven(sk);
    if (Antialias) {
      int wl = static_cast<int>((sk - k) * 4096), wr = 4096 - wl;
      TRGB p = bg;
      for (int x = 0; x < W; ++x) {
        if (k + x >= 0 && k + x < W1) B1(k + x, y) = Blend(p, row[x], wl, wr);
        p = row[x];
      }
      if (wl > 0 && k + W < W1 && k + W >= 0) B1(k + W, y) = Blend(p, bg, wl, wr);
    } else {
      for (int x = 0; x < W; ++x)
        if (k + x >= 0 && k + x < W1) B1(k + x, y) = row[x];
    }
    report(y);
  }
  // Pass 2: shear the columns of B1 vertically into B2.
  for (int x = 0; x < W1; ++x) {
    double sk = r > 0 ? s * (W1 - x) : s * x;
    int k = RoundEven(sk);
    int wl = RoundEven((sk - k) * 4096), wr = 4096 - wl;
    k -= m1;
    if (Antialias) {
      TRGB p = bg;
      for (int y = 0; y < H; ++y) {
        if (k + y >= 0 && k + y < H2) B2(x, k + y) = Blend(p, B1(x, y), wl, wr);
        p = B1(x, y);
      }
      if (wl > 0 && k + H < H2 && k + H >= 0) B2(x, k + H) = Blend(p, bg, wl, wr);
    } else {
      for (int y = 0; y < H; ++y)
        if (k + y >= 0 && k + y < H2) B2(x, k + y) = B1(x, y);
    }
    report(H + x);
  }
  b1.clear();
  b1.shrink_to_fit();
  // Pass 3: shear the rows of B2 horizontally into the image.
  Bitmap.SetHeight(H2);
  Bitmap.SetWidth(W3);
  Bitmap.Fill(TRGBToColor(bg));
  for (int y = 0; y < H2; ++y) {
    TRGB* row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(y));
    double sk = r > 0 ? tg * y : tg * (H2 - y);
    int k = RoundEven(sk);
    int wl = RoundEven((sk - k) * 4096), wr = 4096 - wl;
    k -= m2;
    if (row) {
      if (Antialias) {
        TRGB p = bg;
        for (int x = 0; x < W1; ++x) {
          if (k + x >= 0 && k + x < W3) row[k + x] = Blend(p, B2(x, y), wl, wr);
          p = B2(x, y);
        }
        if (wl > 0 && k + W1 < W3 && k + W1 >= 0) row[k + W1] = Blend(p, bg, wl, wr);
      } else {
        for (int x = 0; x < W1; ++x)
          if (k + x >= 0 && k + x < W3) row[k + x] = B2(x, y);
      }
    }
    report(H + W1 + y);
  }
}

void RotateNearestInto(TPxBitmap& Source, TPxBitmap& Dest, TColor Background, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle) {
  if (Source.IsEmpty()) return;
  int w = Source.Width(), h = Source.Height();
  TPxPixelFormat format = Source.PixelFormat();
  if (std::trunc(Angle) == Angle && std::fabs(Angle) < 9.2e18 && static_cast<int64_t>(Angle) % 90 == 0) {
    int64_t q = static_cast<int64_t>(Angle) % 360;
    if (q == 90 || q == -270) {
      RotateQuarterLeft(Source, Dest);
    } else if (q == 270 || q == -90) {
      RotateQuarterRight(Source, Dest);
    } else if (q == 180 || q == -180) {
      Turn(Source, Dest, w, h, [w, h](int x, int y, int& sx, int& sy) {
        sx = w - 1 - x;
        sy = h - 1 - y;
      });
    } else {
      Turn(Source, Dest, w, h, [](int x, int y, int& sx, int& sy) {
        sx = x;
        sy = y;
      });
    }
    return;
  }
  const double r = static_cast<double>(Angle * kPi / 180);
  const double sr = std::sin(r), cr = std::cos(r);
  int nw = RoundEven(std::fabs(sr) * h + std::fabs(cr) * w), nh = RoundEven(std::fabs(cr) * h + std::fabs(sr) * w);
  Dest.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
  if (!Dest.Allocate(std::max(nw, 1), std::max(nh, 1), format)) return;
  nw = Dest.Width();
  nh = Dest.Height();
  Source.CopyPaletteTo(&Dest);
  Dest.Fill(format == px1g ? 0.0 : static_cast<double>(Background));
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, cx2 = (nw - 1) / 2.0, cy2 = (nh - 1) / 2.0;
  std::vector<int> mx(static_cast<size_t>(nw)), my(static_cast<size_t>(nw));
  for (int x = 0; x < nw; ++x) {
    mx[static_cast<size_t>(x)] = RoundEven((x - cx2) * cr + cx);
    my[static_cast<size_t>(x)] = RoundEven((x - cx2) * sr + cy);
  }
  int size = PixelSize(format);
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = Source.LockScanline(y);
  for (int y = 0; y < nh; ++y) {
    int sy = RoundEven((y - cy2) * sr), cyy = RoundEven((y - cy2) * cr);
    uint8_t* dst = Dest.GetScanline(y);
    if (dst) {
      for (int x = 0; x < nw; ++x) {
        int X = mx[static_cast<size_t>(x)] - sy, Y = my[static_cast<size_t>(x)] + cyy;
        if (X < 0 || X >= w || Y < 0 || Y >= h || !rows[static_cast<size_t>(Y)]) continue;
        const uint8_t* src = rows[static_cast<size_t>(Y)];
        if (size == 0)
          SetBit(dst, x, GetBit(src, X) != 0);
        else
          std::memcpy(dst + static_cast<ptrdiff_t>(x) * size, src + static_cast<ptrdiff_t>(X) * size,
                      static_cast<size_t>(size));
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(y * 100.0 / nh));
  }
  for (int y = 0; y < h; ++y) Source.UnlockScanline(y);
}

void RotateNearest(TPxBitmap& Bitmap, TColor Background, TObject* Sender, const TPxProgressEvent& OnProgress,
                   double Angle) {
  TPxBitmap result;
  RotateNearestInto(Bitmap, result, Background, Sender, OnProgress, Angle);
  if (!result.IsEmpty()) Bitmap.AssignImage(result);
}

}  // namespace vindral
