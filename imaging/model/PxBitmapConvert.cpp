// TPxBitmap: conversion between pixel formats, a row at a time.
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxKernels.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

namespace {

inline int64_t TruncSafe(double Value) {
  if (!(Value == Value)) return 0;
  if (Value >= 9.2e18) return INT64_MAX;
  if (Value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(Value);
}

template <typename T>
inline T LoadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void StoreAt(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Conversions that pass through px24RGB: the source itself is converted first.
bool GoesVia24(TPxPixelFormat s, TPxPixelFormat d, uint8_t bwMethod) {
  if (d == s) return false;
  switch (s) {
    case px1g:
    case px8p:
    case px8g:
    case px16g:
    case px32f: return d == pxCMYK || d == pxCIELab;
    case px24RGB: return false;
    case pxCMYK:
    case pxCIELab: return d != px24RGB && d != px32RGB;
    case pxRGB48: return d == px8p || d == pxCMYK || d == pxCIELab || (d == px1g && bwMethod == 1);
    case px32RGB: return d != px24RGB;
    default: return false;
  }
}

struct RowContext {
  const TRGB* Palette = nullptr;  // the source's
  int PaletteLength = 0;
  double RangeMin = 0, RangeMax = 0;  // the destination's, for px16g to colour
  int WR = 21, WG = 71, WB = 8;
};

inline int Gray(const RowContext& c, int r, int g, int b) { return (r * c.WR + g * c.WG + b * c.WB) / 100; }

inline TRGB PaletteAt(const RowContext& c, int index) {
  return index < c.PaletteLength && c.Palette ? c.Palette[index] : TRGB{};
}

inline uint8_t* Gray24(uint8_t* d, int v) {
  d[0] = d[1] = d[2] = static_cast<uint8_t>(v);
  return d + 3;
}
inline uint8_t* Gray32(uint8_t* d, int v) {
  d[0] = d[1] = d[2] = static_cast<uint8_t>(v);
  d[3] = 255;
  return d + 4;
}
inline void Words3(uint8_t* d, int r, int g, int b) {
  StoreAt(d, TRGB48{static_cast<uint16_t>(r), static_cast<uint16_t>(g), static_cast<uint16_t>(b)});
}

// One row from format s into format d (neither px1g as destination nor
// px24RGB to px8p, which need the whole image). W pixels.
void ConvertRow(TPxPixelFormat s, TPxPixelFormat d, const uint8_t* src, uint8_t* dst, int w, const RowContext& c) {
  switch (s) {
    case px1g: {
      // The format chosen once per row; each bit then becomes one value.
      auto each = [&](auto store) {
        for (int x = 0; x < w; ++x) store(x, ((src[x >> 3] << (x & 7)) & 0x80) != 0);
      };
      switch (d) {
        case px8p: each([&](int x, bool on) { dst[x] = on; }); return;
        case px8g: each([&](int x, bool on) { dst[x] = static_cast<uint8_t>(-static_cast<int>(on)); }); return;
        case px16g: each([&](int x, bool on) { StoreAt<uint16_t>(dst + 2 * x, on ? 65535 : 0); }); return;
        case px24RGB: Expand1BitRow(src, dst, w); return;
        case px32f: each([&](int x, bool on) { StoreAt<float>(dst + 4 * x, on ? 1.0f : 0.0f); }); return;
        case pxRGB48: each([&](int x, bool on) { int v = on ? 65535 : 0; Words3(dst + 6 * x, v, v, v); }); return;
        case px32RGB: each([&](int x, bool on) { Gray32(dst + 4 * x, on ? 255 : 0); }); return;
        default: return;
      }
    }
    case px8p:
      for (int x = 0; x < w; ++x) {
        TRGB e = PaletteAt(c, src[x]);
        switch (d) {
          case px8g: dst[x] = static_cast<uint8_t>(Gray(c, e.r, e.g, e.b)); break;
          case px16g: StoreAt<uint16_t>(dst + 2 * x, static_cast<uint16_t>((e.r * 54484 + e.g * 183241 + e.b * 19275) / 1000)); break;
          case px24RGB: StoreAt(dst + 3 * x, e); break;
          case px32f: StoreAt<float>(dst + 4 * x, static_cast<float>((e.r * 0.2126 + e.g * 0.7152 + e.b * 0.0722) / 255)); break;
          case pxRGB48: Words3(dst + 6 * x, e.r * 257, e.g * 257, e.b * 257); break;
          case px32RGB: StoreAt(dst + 4 * x, e), dst[4 * x + 3] = 255; break;
          default: return;
        }
      }
      return;
    case px8g:
      switch (d) {
        case px8p: std::memcpy(dst, src, static_cast<size_t>(w)); return;
        case px16g: for (int x = 0; x < w; ++x) StoreAt<uint16_t>(dst + 2 * x, static_cast<uint16_t>(src[x] * 257)); return;
        case px24RGB: for (int x = 0; x < w; ++x) Gray24(dst + 3 * x, src[x]); return;
        case px32f: for (int x = 0; x < w; ++x) StoreAt<float>(dst + 4 * x, static_cast<float>(src[x] / 255.0)); return;
        case pxRGB48: for (int x = 0; x < w; ++x) Words3(dst + 6 * x, src[x] * 257, src[x] * 257, src[x] * 257); return;
        case px32RGB: for (int x = 0; x < w; ++x) Gray32(dst + 4 * x, src[x]); return;
        default: return;
      }
    case px16g: {
      bool range = c.RangeMax - c.RangeMin != 0;
      int64_t lo = TruncSafe(c.RangeMin), hi = TruncSafe(c.RangeMax);
      double span = c.RangeMax - c.RangeMin;
      for (int x = 0; x < w; ++x) {
        int v = LoadAt<uint16_t>(src + 2 * x);
        switch (d) {
          case px8p:
          case px8g: dst[x] = static_cast<uint8_t>(v >> 8); break;
          case px24RGB: {
            int g = v >> 8;
            if (range) g = static_cast<int>(TruncSafe((std::min<int64_t>(std::max<int64_t>(v, lo), hi) - lo) / span * 255));
            Gray24(dst + 3 * x, g);
            break;
          }
          case px32f: StoreAt<float>(dst + 4 * x, static_cast<float>(v / 65535.0)); break;
          case pxRGB48: Words3(dst + 6 * x, v, v, v); break;
          case px32RGB: Gray32(dst + 4 * x, v >> 8); break;
          default: return;
        }
      }
      return;
    }
    case px24RGB:
      switch (d) {
        case px8g:
          for (int x = 0; x < w; ++x, src += 3) dst[x] = static_cast<uint8_t>(Gray(c, src[2], src[1], src[0]));
          return;
        case px16g:
          for (int x = 0; x < w; ++x, src += 3)
            StoreAt<uint16_t>(dst + 2 * x, static_cast<uint16_t>((src[2] * 54484 + src[1] * 183241 + src[0] * 19275) / 1000));
          return;
        case px32f:
          for (int x = 0; x < w; ++x, src += 3)
            StoreAt<float>(dst + 4 * x, static_cast<float>((src[2] * 0.2126 + src[1] * 0.7152 + src[0] * 0.0722) / 255));
          return;
        case pxCMYK: RGBToCMYKRow(reinterpret_cast<const TRGB*>(src), reinterpret_cast<TCMYK*>(dst), w); return;
        case pxRGB48:
          for (int x = 0; x < w; ++x, src += 3) Words3(dst + 6 * x, src[2] * 257, src[1] * 257, src[0] * 257);
          return;
        case pxCIELab:
          for (int x = 0; x < w; ++x, src += 3) StoreAt(dst + 3 * x, RGBToCIELab(LoadAt<TRGB>(src)));
          return;
        case px32RGB:
          for (int x = 0; x < w; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
          }
          return;
        default: return;
      }
    case px32f:
      for (int x = 0; x < w; ++x) {
        double f = LoadAt<float>(src + 4 * x);
        int v8 = static_cast<int>(static_cast<uint64_t>(TruncSafe(f * 255)) & 0xFF);
        switch (d) {
          case px8p:
          case px8g: dst[x] = static_cast<uint8_t>(v8); break;
          case px16g: StoreAt<uint16_t>(dst + 2 * x, static_cast<uint16_t>(TruncSafe(f * 65535))); break;
          case px24RGB: Gray24(dst + 3 * x, v8); break;
          case pxRGB48: {
            int v = static_cast<int>(static_cast<uint64_t>(TruncSafe(f * 65535)) & 0xFFFF);
            Words3(dst + 6 * x, v, v, v);
            break;
          }
          case px32RGB: Gray32(dst + 4 * x, v8); break;
          default: return;
        }
      }
      return;
    case pxCMYK:
      if (d == px24RGB) {
        CMYKToRGBRow(reinterpret_cast<const TCMYK*>(src), reinterpret_cast<TRGB*>(dst), w);
      } else if (d == px32RGB) {
        std::vector<TRGB> row(static_cast<size_t>(w));
        CMYKToRGBRow(reinterpret_cast<const TCMYK*>(src), row.data(), w);
        for (int x = 0; x < w; ++x) StoreAt(dst + 4 * x, row[x]), dst[4 * x + 3] = 255;
      }
      return;
    case pxRGB48:
      for (int x = 0; x < w; ++x) {
        TRGB48 p = LoadAt<TRGB48>(src + 6 * x);
        switch (d) {
          case px8g: dst[x] = static_cast<uint8_t>(Gray(c, p.r >> 8, p.g >> 8, p.b >> 8)); break;
          case px16g: StoreAt<uint16_t>(dst + 2 * x, static_cast<uint16_t>((p.r * 212 + p.g * 713 + p.b * 75) / 1000)); break;
          case px24RGB:
            dst[3 * x] = static_cast<uint8_t>(p.b >> 8), dst[3 * x + 1] = static_cast<uint8_t>(p.g >> 8),
            dst[3 * x + 2] = static_cast<uint8_t>(p.r >> 8);
            break;
          case px32f:
            StoreAt<float>(dst + 4 * x,
                           static_cast<float>((p.r * 0.2126 / 256 + p.g * 0.7152 / 256 + p.b * 0.0722 / 256) / 255));
            break;
          case px32RGB:
            dst[4 * x] = static_cast<uint8_t>(p.b >> 8), dst[4 * x + 1] = static_cast<uint8_t>(p.g >> 8),
            dst[4 * x + 2] = static_cast<uint8_t>(p.r >> 8), dst[4 * x + 3] = 255;
            break;
          default: return;
        }
      }
      return;
    case pxCIELab:
      for (int x = 0; x < w; ++x) {
        TRGB rgb = CIELabToRGB(LoadAt<TCIELab>(src + 3 * x));
        if (d == px24RGB) StoreAt(dst + 3 * x, rgb);
        if (d == px32RGB) StoreAt(dst + 4 * x, rgb), dst[4 * x + 3] = 255;
      }
      return;
    case px32RGB:
      if (d == px24RGB)
        for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
      return;
    default: return;
  }
}

void SetGrayRampPalette(TPxBitmap& Bitmap) {
  TRGB ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  Bitmap.SetPalette(ramp, 256);
}

}  // namespace

void TPxBitmap::ConvertToBilevelFrom(TPxBitmap& Source) {
  TPxPixelFormat s = Source.PixelFormat_;
  if (BWMethod_ != 0 && s != pxRGB48) {
    ThresholdToBW(Source, *this, -1);
    return;
  }
  // Ordered dither of the level 0..63.
  int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  TPxAccess sourceAccess = Source.Access_;
  Source.Access_ = pxaRead;
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* src = Source.GetScanline(y);
    uint8_t* dst = GetScanline(y);
    if (!src || !dst) continue;
    std::memset(dst, 0, static_cast<size_t>(RowLen_));
    for (int x = 0; x < Width_; ++x) {
      int level = 0;
      switch (s) {
        case px8p: {
          TRGB e = Source.GetPaletteEntry(src[x]);
          level = ((e.r * wr + e.g * wg + e.b * wb) / 100) >> 2;
          break;
        }
        case px8g: level = src[x] >> 2; break;
        case px16g: level = LoadAt<uint16_t>(src + 2 * x) >> 10; break;
        case px24RGB: level = ((src[3 * x + 2] * wr + src[3 * x + 1] * wg + src[3 * x] * wb) / 100) >> 2; break;
        case px32f:
          level = static_cast<int>(static_cast<uint64_t>(TruncSafe(LoadAt<float>(src + 4 * x) * 255.0)) & 0xFF) >> 2;
          break;
        case pxRGB48: {
          TRGB48 p = LoadAt<TRGB48>(src + 6 * x);
          level = (((p.r >> 8) * wr + (p.g >> 8) * wg + (p.b >> 8) * wb) / 100) >> 2;
          break;
        }
        default: break;
      }
      if (BayerMatrix8[(x & 7) * 8 + (y & 7)] < level) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  Source.Access_ = sourceAccess;
}

void TPxBitmap::CopyAndConvertFormat(TPxBitmap& Source) {
  if (&Source == this) return;
  if (Source.Width() != Width() || Source.Height() != Height() || Location_ == pxTBitmap) return;
  TPxPixelFormat d = PixelFormat_;
  if (GoesVia24(Source.PixelFormat(), d, BWMethod_)) Source.SetPixelFormat(px24RGB);
  TPxPixelFormat s = Source.PixelFormat();
  if (s != d && s != pxNull && d != pxNull) {
    TPxAccess sourceAccess = Source.Access_, ownAccess = Access_;
    Source.Access_ = pxaRead;
    Access_ = pxaWrite;
    if (d == px1g) {
      Access_ = ownAccess;
      Source.Access_ = sourceAccess;
      ConvertToBilevelFrom(Source);
    } else if (s == px24RGB && d == px8p) {
      TRGB palette[256] = {};
      int colors = std::max(1, std::min(PaletteUsed_, 256));
      TPxQuantizer quantizer(Source, palette, colors);
      SetPalette(palette, 256);
      for (int y = 0; y < Height_; ++y) {
        const uint8_t* src = Source.GetScanline(y);
        uint8_t* dst = GetScanline(y);
        if (!src || !dst) continue;
        for (int x = 0; x < Width_; ++x, src += 3)
          dst[x] = static_cast<uint8_t>(quantizer.RGBIndex(LoadAt<TRGB>(src)));
      }
    } else {
      if (d == px8p) {
        if (s == px1g) {
          TRGB bw[256] = {};
          bw[1] = TRGB{255, 255, 255};
          SetPalette(bw, 256);
        } else {
          SetGrayRampPalette(*this);
        }
      }
      RowContext context;
      context.Palette = Source.Palette_.get();
      context.PaletteLength = Source.PaletteLength_;
      context.RangeMin = RangeMin_;
      context.RangeMax = RangeMax_;
      context.WR = GrayWeightRed;
      context.WG = GrayWeightGreen;
      context.WB = GrayWeightBlue;
      for (int y = 0; y < Height_; ++y) {
        const uint8_t* src = Source.GetScanline(y);
        uint8_t* dst = GetScanline(y);
        if (src && dst) ConvertRow(s, d, src, dst, Width_, context);
      }
    }
    Source.Access_ = sourceAccess;
    Access_ = ownAccess;
  }
  if (Source.HasAlphaChannel() && !IsAlpha_) GetAlphaChannel()->Assign(Source.GetAlphaChannel());
  SyncPalette();
}

void TPxBitmap::SetPixelFormat(TPxPixelFormat PF) {
  if (PF == PixelFormat_ || PF >= kPixelFormatCount) return;
  if (IsEmpty()) {
    PixelFormat_ = PF;
    return;
  }
  if (Location_ != pxTBitmap) {
    TPxBitmap temp;
    MoveImageTo(temp);
    RowAlignment_ = temp.RowAlignment_;
    BWMethod_ = temp.BWMethod_;
    AllocKind_ = temp.AllocKind_;
    Width_ = temp.Width_;
    Height_ = temp.Height_;
    PixelFormat_ = PF;
    if (!AllocateImage()) {
      // Without new storage the image stays as it was.
      temp.MoveImageTo(*this);
      return;
    }
    NeedsRealloc_ = false;
    IsAlpha_ = temp.IsAlpha_;
    AlphaChannel_ = std::move(temp.AlphaChannel_);
    if (temp.PixelFormat_ != pxNull) CopyAndConvertFormat(temp);
    return;
  }
  // On a TBitmap: converted in memory and written back in the TBitmap's
  // format for PF, so an outside TBitmap follows. Formats a TBitmap cannot
  // hold leave the image as it is.
  if (!(PF == px1g || PF == px8p || PF == px8g || PF == px24RGB || PF == px32RGB)) return;
  TBitmap* vb = VclBitmap_;
  if (!vb) return;
  TPxBitmap work;
  work.SetLocation(pxMemory);
  work.Allocate(Width(), Height(), PixelFormat());
  work.CopyRowsFrom(*this);
  CopyPaletteTo(&work);
  work.BWMethod_ = BWMethod_;
  work.PaletteUsed_ = PaletteUsed_;
  work.SetPixelFormat(PF);
  if (work.PixelFormat_ != PF) return;
  vb->SetPixelFormat(PF == px1g ? pf1bit : PF == px32RGB ? pf32bit : PF == px24RGB ? pf24bit : pf8bit);
  PixelFormat_ = PF;
  BitCount_ = PixelFormatBits[PF];
  ChannelCount_ = PixelFormatChannels[PF];
  RowLen_ = vb->BytesPerLine();
  if (PF == px8p || PF == px8g) {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
      TRGB e = PF == px8g ? TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)}
                          : work.GetPaletteEntry(i);
      table[i] = qRgb(e.r, e.g, e.b);
    }
    vb->SetColorTable(table);
  } else if (PF == px1g) {
    vb->SetColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  }
  BuildScanlineTable();
  UpdateRowAccess();
  CopyRowsFrom(work);
  if (PF == px8p) work.CopyPaletteTo(this);
  VclKey_ = 0;
  SyncFromTBitmap();
}

}  // namespace vindral
