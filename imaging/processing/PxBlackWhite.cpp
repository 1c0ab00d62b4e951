#include "imaging/processing/PxBlackWhite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/PxColorSpaces.h"

namespace vindral {

const uint8_t BayerMatrix8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42,  //
    48, 16, 56, 24, 50, 18, 58, 26,  //
    12, 44, 4,  36, 14, 46, 6,  38,  //
    60, 28, 52, 20, 62, 30, 54, 22,  //
    3,  35, 11, 43, 1,  33, 9,  41,  //
    51, 19, 59, 27, 49, 17, 57, 25,  //
    15, 47, 7,  39, 13, 45, 5,  37,  //
    63, 31, 55, 23, 61, 29, 53, 21,
};

namespace {

struct ExpandTable {
  uint8_t v[256][24];
  constexpr ExpandTable() : v() {
    for (int b = 0; b < 256; ++b)
      for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 3; ++c) v[b][3 * j + c] = (b >> (7 - j)) & 1 ? 255 : 0;
  }
};
constexpr ExpandTable kExpand;

template <typename T>
inline T LoadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline int ClampedByte(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// One row as colours, for every pixel format.
void RowAsRGB(TPxBitmap& bitmap, TPxPixelFormat format, const uint8_t* row, int width, TRGB* out) {
  auto gray = [](int v) { return TRGB{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; };
  switch (format) {
    case px1g:
      for (int x = 0; x < width; ++x) out[x] = gray(row[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0);
      return;
    case px8p:
      for (int x = 0; x < width; ++x) out[x] = bitmap.GetPaletteEntry(row[x]);
      return;
    case px8g:
      for (int x = 0; x < width; ++x) out[x] = gray(row[x]);
      return;
    case px16g:
      for (int x = 0; x < width; ++x) out[x] = gray(LoadAt<uint16_t>(row + 2 * x) >> 8);
      return;
    case px24RGB: std::memcpy(out, row, static_cast<size_t>(width) * 3); return;
    case px32f:
      for (int x = 0; x < width; ++x) out[x] = gray(ClampedByte(LoadAt<float>(row + 4 * x) * 255.0));
      return;
    case pxCMYK: CMYKToRGBRow(reinterpret_cast<const TCMYK*>(row), out, width); return;
    case pxRGB48:
      for (int x = 0; x < width; ++x) {
        TRGB48 p = LoadAt<TRGB48>(row + 6 * x);
        out[x] = TRGB{static_cast<uint8_t>(p.b >> 8), static_cast<uint8_t>(p.g >> 8), static_cast<uint8_t>(p.r >> 8)};
      }
      return;
    case pxCIELab:
      for (int x = 0; x < width; ++x) out[x] = CIELabToRGB(LoadAt<TCIELab>(row + 3 * x));
      return;
    case px32RGB:
      for (int x = 0; x < width; ++x) std::memcpy(&out[x], row + 4 * x, 3);
      return;
    default:
      for (int x = 0; x < width; ++x) out[x] = TRGB{};
      return;
  }
}

// The image takes Result's pixels; its alpha channel stays.
void TakeContent(TPxBitmap& Bitmap, TPxBitmap& Result) { Bitmap.AssignImage(Result); }

}  // namespace

const uint8_t (&BilevelExpandTable)[256][24] = kExpand.v;

void Expand1BitRow(const uint8_t* Source, uint8_t* Dest, int Count) {
  int whole = Count / 8;
  for (int i = 0; i < whole; ++i) std::memcpy(Dest + 24 * i, kExpand.v[Source[i]], 24);
  int rest = Count % 8;
  if (rest) std::memcpy(Dest + 24 * whole, kExpand.v[Source[whole]], static_cast<size_t>(rest) * 3);
}

void GrayHistogram(TPxBitmap& Bitmap, int (&Hist)[256]) {
  std::fill(std::begin(Hist), std::end(Hist), 0);
  int w = Bitmap.Width(), h = Bitmap.Height();
  TPxPixelFormat format = Bitmap.PixelFormat();
  std::vector<TRGB> rgb(static_cast<size_t>(std::max(w, 1)));
  int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = Bitmap.GetScanline(y);
    if (!row) continue;
    if (format == px8g) {
      for (int x = 0; x < w; ++x) ++Hist[row[x]];
      continue;
    }
    RowAsRGB(Bitmap, format, row, w, rgb.data());
    for (int x = 0; x < w; ++x) {
      int g = (rgb[x].r * wr + rgb[x].g * wg + rgb[x].b * wb) / 100;
      ++Hist[std::clamp(g, 0, 255)];
    }
  }
}

void ComputeMeanRGB(TPxBitmap& Bitmap, int& MeanR, int& MeanG, int& MeanB) {
  int w = Bitmap.Width(), h = Bitmap.Height();
  MeanR = MeanG = MeanB = 0;
  if (w <= 0 || h <= 0) return;
  TPxPixelFormat format = Bitmap.PixelFormat();
  std::vector<TRGB> rgb(static_cast<size_t>(w));
  int64_t tr = 0, tg = 0, tb = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = Bitmap.GetScanline(y);
    if (!row) continue;
    int64_t sr = 0, sg = 0, sb = 0;
    if (format == px16g) {
      for (int x = 0; x < w; ++x) {
        int v = static_cast<int>(LoadAt<uint16_t>(row + 2 * x) / 65535.0 * 255);
        sr += v, sg += v, sb += v;
      }
    } else if (format == pxRGB48) {
      for (int x = 0; x < w; ++x) {
        TRGB48 p = LoadAt<TRGB48>(row + 6 * x);
        sr += static_cast<int>(p.r / 65535.0 * 255);
        sg += static_cast<int>(p.g / 65535.0 * 255);
        sb += static_cast<int>(p.b / 65535.0 * 255);
      }
    } else if (format == px24RGB) {
      for (int x = 0; x < w; ++x, row += 3) sb += row[0], sg += row[1], sr += row[2];
    } else if (format == px8g) {
      for (int x = 0; x < w; ++x) sr += row[x];
      sg = sb = sr;
    } else {
      RowAsRGB(Bitmap, format, row, w, rgb.data());
      for (int x = 0; x < w; ++x) sr += rgb[x].r, sg += rgb[x].g, sb += rgb[x].b;
    }
    tr += sr / w;
    tg += sg / w;
    tb += sb / w;
  }
  MeanR = static_cast<int>(tr / h);
  MeanG = static_cast<int>(tg / h);
  MeanB = static_cast<int>(tb / h);
}

void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold) {
  TProgressRec none;
  ThresholdToBW(Source, Dest, Threshold, none);
}

void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold, TProgressRec& Progress) {
  int w = Source.Width(), h = Source.Height();
  if (Dest.PixelFormat() != px1g || Dest.Width() != w || Dest.Height() != h) return;
  TPxPixelFormat format = Source.PixelFormat();
  if (format == px1g) {
    int bytes = std::min(Source.RowLen(), Dest.RowLen());
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = Source.LockScanline(y);
      uint8_t* dst = Dest.GetScanline(y);
      if (src && dst) std::memcpy(dst, src, static_cast<size_t>(bytes));
      Source.UnlockScanline(y);
    }
    return;
  }
  if (Threshold == -2) {
    int hist[256];
    GrayHistogram(Source, hist);
    double total = static_cast<double>(w) * h;
    double p[256], ht = 0;
    for (int i = 0; i < 256; ++i) {
      p[i] = hist[i] / total;
      if (p[i] != 0) ht -= p[i] * std::log(p[i]);
    }
    double best = 0, psi = 0, ps = 0, hs = 0;
    for (int t = 1; t <= 255; ++t) {
      // Running sums over j = 0 .. t - 1.
      ps += p[t - 1];
      if (p[t - 1] > 0) hs -= p[t - 1] * std::log(p[t - 1]);
      if (ps > 0 && ps < 1) psi = std::log(ps - ps * ps) + hs / ps + (ht - hs) / (1 - ps);
      if (psi > best) {
        best = psi;
        Threshold = t;
      }
    }
  } else if (Threshold == -1) {
    int r, g, b;
    ComputeMeanRGB(Source, r, g, b);
    Threshold = WeightedGray(r, g, b);
  }
  Progress.PercentPerRow = 100.0 / (h + 0.5);
  int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  std::vector<TRGB> rgb(static_cast<size_t>(std::max(w, 1)));
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = Source.LockScanline(y);
    uint8_t* dst = Dest.GetScanline(y);
    if (src && dst) {
      std::memset(dst, 0, static_cast<size_t>(Dest.RowLen()));
      if (format == px8g) {
        for (int x0 = 0; x0 < w; x0 += 8) {
          const int n = std::min(8, w - x0);
          unsigned bits = 0;
          for (int i = 0; i < n; ++i) bits |= static_cast<unsigned>(src[x0 + i] >= Threshold) << (7 - i);
          dst[x0 >> 3] = static_cast<uint8_t>(bits);
        }
      } else if (format == px24RGB) {
        // Eight pixels into one byte at a time, straight from the row.
        const int limit = Threshold * 100;  // gray >= T  <=>  weighted sum >= 100 T
        for (int x0 = 0; x0 < w; x0 += 8) {
          const int n = std::min(8, w - x0);
          const uint8_t* p = src + 3 * x0;
          unsigned bits = 0;
          for (int i = 0; i < n; ++i, p += 3)
            bits |= static_cast<unsigned>(p[2] * wr + p[1] * wg + p[0] * wb >= limit) << (7 - i);
          dst[x0 >> 3] = static_cast<uint8_t>(bits);
        }
      } else {
        RowAsRGB(Source, format, src, w, rgb.data());
        for (int x = 0; x < w; ++x)
          if ((rgb[x].r * wr + rgb[x].g * wg + rgb[x].b * wb) / 100 >= Threshold)
            dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    Source.UnlockScanline(y);
    Progress.Report(y + 1);
  }
}

void OrderedDitherToBW(TPxBitmap& Bitmap) {
  TProgressRec none;
  OrderedDitherToBW(Bitmap, none);
}

void OrderedDitherToBW(TPxBitmap& Bitmap, TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  int w = Bitmap.Width(), h = Bitmap.Height();
  TPxBitmap result;
  result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
  if (!result.Allocate(w, h, px1g)) return;
  Progress.PercentPerRow = 100.0 / (h + 0.5);
  int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = Bitmap.LockScanline(y);
    uint8_t* dst = result.GetScanline(y);
    if (src && dst) {
      for (int x = 0; x < w; ++x, src += 3) {
        int level = src[0] >= 251 && src[1] >= 251 && src[2] >= 251 ? 64 : ((src[2] * wr + src[1] * wg + src[0] * wb) / 100) >> 2;
        if (level > BayerMatrix8[(x & 7) * 8 + (y & 7)]) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    Bitmap.UnlockScanline(y);
    Progress.Report(y + 1);
  }
  TakeContent(Bitmap, result);
}

void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold) {
  TProgressRec none;
  ThresholdBitmapToBW(Bitmap, Threshold, none);
}

void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold, TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  TPxBitmap result;
  result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
  if (!result.Allocate(Bitmap.Width(), Bitmap.Height(), px1g)) return;
  ThresholdToBW(Bitmap, result, Threshold, Progress);
  TakeContent(Bitmap, result);
}

std::unique_ptr<TPxBitmap> MakeBilevelFromTwoColors(TPxBitmap& Source, TRGB& Color0, TRGB& Color1) {
  int w = Source.Width(), h = Source.Height();
  if (w <= 0 || h <= 0) return nullptr;
  TRGB colors[2];
  int found = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TRGB c = Source.GetPixelAsRGB(x, y);
      if (found >= 1 && c == colors[0]) continue;
      if (found >= 2 && c == colors[1]) continue;
      if (found == 2) return nullptr;
      colors[found++] = c;
    }
  }
  if (found != 2) return nullptr;
  auto result = std::make_unique<TPxBitmap>();
  if (!result->Allocate(w, h, px1g)) return nullptr;
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = result->GetScanline(y);
    for (int x = 0; x < w; ++x)
      if (!(Source.GetPixelAsRGB(x, y) == colors[0])) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  // The darker colour is bit 0 (gray compared in whole percent, halves to
  // even); on equal gray the order of appearance stays.
  auto level = [](TRGB c) { return std::nearbyint((c.r * GrayWeightRed + c.g * GrayWeightGreen + c.b * GrayWeightBlue) / 100.0); };
  if (level(colors[1]) < level(colors[0])) {
    std::swap(colors[0], colors[1]);
    for (int y = 0; y < h; ++y) {
      uint8_t* dst = result->GetScanline(y);
      for (int i = 0; i < w / 8; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
      if (w % 8) dst[w / 8] ^= static_cast<uint8_t>(0xFF00 >> (w % 8));  // the padding bits stay 0
    }
  }
  Color0 = colors[0];
  Color1 = colors[1];
  return result;
}

int NearestPaletteIndex(const TRGB* Palette, int Count, TRGB Color) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < Count; ++i) {
    int d = std::abs(Palette[i].r - Color.r) + std::abs(Palette[i].g - Color.g) + std::abs(Palette[i].b - Color.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void Expand1BitPxBitmapTo24Bit(TPxBitmap& Source, TPxBitmap& Dest, TProgressRec& Progress) {
  int w = Source.Width(), h = Source.Height();
  if (Source.PixelFormat() != px1g || !Dest.Allocate(w, h, px24RGB)) return;
  Progress.PercentPerRow = 100.0 / (h + 0.5);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = Source.LockScanline(y);
    uint8_t* dst = Dest.GetScanline(y);
    if (src && dst) Expand1BitRow(src, dst, w);
    Source.UnlockScanline(y);
    Progress.Report(y + 1);
  }
}

void Expand1BitTBitmapTo24Bit(TBitmap& Source, TBitmap& Dest, TProgressRec& Progress) {
  Dest.SetSize(1, 1);
  Dest.SetPixelFormat(pf24bit);
  Dest.SetSize(Source.Width(), Source.Height());
  int h = Source.Height();
  Progress.PercentPerRow = 100.0 / (h + 0.5);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = static_cast<const TBitmap&>(Source).ScanLine(y);
    uint8_t* dst = Dest.ScanLine(y);
    if (src && dst) Expand1BitRow(src, dst, Source.Width());
    Progress.Report(y + 1);
  }
}

}  // namespace vindral
