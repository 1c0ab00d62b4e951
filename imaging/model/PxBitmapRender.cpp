// TPxBitmap: drawing any pixel format scaled into a 24-bit destination.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxBlend.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxKernels.h"
#include "imaging/model/PxRender.h"

namespace vindral {

namespace {

template <typename T>
inline T LoadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline int Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

int ContrastFactor(int contrast) {
  if (contrast < 0) return static_cast<int>((1 - std::sqrt(static_cast<double>(-contrast)) / 10) * 65536);
  return static_cast<int>((contrast / 10.0 + 1) * 65536);
}

double ContrastReal(int contrast) {
  if (contrast < 0) return 1 - std::sqrt(static_cast<double>(-contrast)) / 10;
  return contrast / 10.0 + 1;
}

struct Range {
  bool On = false;
  double Min = 0, Max = 0;
  int64_t Lo = 0, Hi = 0;
  Range(double min, double max) : On(max - min != 0), Min(min), Max(max) {
    Lo = static_cast<int64_t>(min);
    Hi = static_cast<int64_t>(max);
  }
  int Apply(int64_t v) const {
    v = std::min(std::max(v, Lo), Hi);
    return Clamp255(static_cast<int64_t>((v - Lo) / (Max - Min) * 255));
  }
  int ApplyFloat(double v) const {
    v = std::min(std::max(v, Min), Max);
    return Clamp255(static_cast<int64_t>((v - static_cast<double>(Lo)) / (Max - Min) * 255));
  }
};

}  // namespace

template <typename Colour>
void TPxBitmap::RenderKernel(const TPxRenderJob& J, bool Alpha, bool Adjusts, bool Reuses, Colour colour) {
  TPxBitmap& dest = *J.Dest;
  const bool adjust = Adjusts && (Adjust_ || Contrast_ != 0 || J.Operation != 0);
  TPxBitmap* alpha = J.UseAlphaChannel && AlphaChannel_ ? AlphaChannel_.get() : nullptr;
  const int destRowLen = dest.RowLen();
  const bool destFile = dest.Location() == pxFile;
  std::vector<uint8_t> previous;  // the last drawn row, for file-backed destinations
  int previousSource = INT_MIN;
  uint8_t* previousRow = nullptr;
  for (int y = J.FirstRow; y <= J.LastRow; ++y) {
    const int sy = J.Y ? J.Y[y - J.FirstRow] : y - J.DstY + J.SrcY;
    uint8_t* drow = J.Rows ? (*J.Rows)[static_cast<size_t>(y)] : nullptr;
    if (!drow) drow = dest.GetScanline(y);
    if (!drow) continue;
    if (J.ReuseRows && Reuses && sy == previousSource) {
      if (destFile)
        std::memcpy(drow, previous.data(), previous.size());
      else if (previousRow)
        std::memcpy(drow, previousRow, static_cast<size_t>(destRowLen));
      continue;
    }
    const uint8_t* srow = alpha ? LockScanline(sy) : GetScanline(sy);
    const uint8_t* arow = alpha ? alpha->GetScanline(sy) : J.ConstantAlpha;
    if (srow) {
      for (int x = J.FirstCol; x <= J.LastCol; ++x) {
        const int sx = J.X ? J.X[x - J.FirstCol] : x - J.DstX + J.SrcX;
        TRGB c = colour(srow, sx, adjust);
        TRGB* d = reinterpret_cast<TRGB*>(drow + 3 * static_cast<ptrdiff_t>(x));
        if (adjust) {
          TRGB mixed = *d;
          BlendPixels(c, mixed, J.Operation, y);
          c = mixed;
        }
        if (Alpha) {
          int a = arow ? arow[sx] : 255;
          // A transparency below 0 draws nothing, as 0 does (a negative
          // weight would push the colour away from the source and wrap).
          int t = std::clamp(std::min(J.Transparency, a), 0, 255);
          d->r = static_cast<uint8_t>(d->r + ((t * (c.r - d->r)) >> 8));
          d->g = static_cast<uint8_t>(d->g + ((t * (c.g - d->g)) >> 8));
          d->b = static_cast<uint8_t>(d->b + ((t * (c.b - d->b)) >> 8));
        } else {
          *d = c;
        }
      }
    }
    if (alpha) UnlockScanline(sy);
    previousSource = sy;
    previousRow = drow;
    if (destFile && J.ReuseRows && Reuses) previous.assign(drow, drow + destRowLen);
  }
}

namespace {

// The 8-bit adjustment of the 24- and 32-bit kernels.
struct Adjuster {
  int K;
  int R, G, B;
  TRGB operator()(TRGB c) const {
    return TRGB{static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (c.b + B - 128) / 65536 + 128)),
                static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (c.g + G - 128) / 65536 + 128)),
                static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (c.r + R - 128) / 65536 + 128))};
  }
};

}  // namespace

void TPxBitmap::RenderRGB24(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  Adjuster adjuster{ContrastFactor(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  if (!J.X && !J.Y && !range.On && !Adjust_ && Contrast_ == 0 && J.Operation == 0) {
    // 1:1 without blending: row slices.
    TPxBitmap& dest = *J.Dest;
    for (int y = J.FirstRow; y <= J.LastRow; ++y) {
      uint8_t* drow = J.Rows ? (*J.Rows)[static_cast<size_t>(y)] : nullptr;
      if (!drow) drow = dest.GetScanline(y);
      const uint8_t* srow = GetScanline(y - J.DstY + J.SrcY);
      if (!drow || !srow) continue;
      std::memcpy(drow + 3 * static_cast<ptrdiff_t>(J.FirstCol), srow + 3 * static_cast<ptrdiff_t>(J.FirstCol - J.DstX + J.SrcX),
                  static_cast<size_t>(J.LastCol - J.FirstCol + 1) * 3);
    }
    return;
  }
  // An adjustment runs when a range is set too; the range comes after it.
  RenderKernel(J, false, true, !range.On, [&](const uint8_t* row, int sx, bool adjust) {
    TRGB c = LoadAt<TRGB>(row + 3 * static_cast<ptrdiff_t>(sx));
    if (adjust || range.On) c = adjuster(c);
    if (range.On) c = TRGB{uint8_t(range.Apply(c.b)), uint8_t(range.Apply(c.g)), uint8_t(range.Apply(c.r))};
    return c;
  });
}

void TPxBitmap::RenderRGB24Alpha(const TPxRenderJob& J) {
  Adjuster adjuster{ContrastFactor(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  RenderKernel(J, true, true, true, [&](const uint8_t* row, int sx, bool adjust) {
    TRGB c = LoadAt<TRGB>(row + 3 * static_cast<ptrdiff_t>(sx));
    return adjust ? adjuster(c) : c;
  });
}

void TPxBitmap::RenderRGB32(const TPxRenderJob& J) {
  Adjuster adjuster{ContrastFactor(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  RenderKernel(J, false, true, true, [&](const uint8_t* row, int sx, bool adjust) {
    TRGB c = LoadAt<TRGB>(row + 4 * static_cast<ptrdiff_t>(sx));
    return adjust ? adjuster(c) : c;
  });
}

void TPxBitmap::RenderRGB32Alpha(const TPxRenderJob& J) {
  Adjuster adjuster{ContrastFactor(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  RenderKernel(J, true, true, true, [&](const uint8_t* row, int sx, bool adjust) {
    TRGB c = LoadAt<TRGB>(row + 4 * static_cast<ptrdiff_t>(sx));
    return adjust ? adjuster(c) : c;
  });
}

namespace {
inline TRGB Gray(int v) { return TRGB{uint8_t(v), uint8_t(v), uint8_t(v)}; }
}  // namespace

void TPxBitmap::Render1Bit(const TPxRenderJob& J) {
  RenderKernel(J, false, false, true, [](const uint8_t* row, int sx, bool) { return Gray(GetBit(row, sx) ? 255 : 0); });
}
void TPxBitmap::Render1BitAlpha(const TPxRenderJob& J) {
  RenderKernel(J, true, false, true, [](const uint8_t* row, int sx, bool) { return Gray(GetBit(row, sx) ? 255 : 0); });
}

void TPxBitmap::RenderGray8(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, false, false, false,
               [&](const uint8_t* row, int sx, bool) { return Gray(range.On ? range.Apply(row[sx]) : row[sx]); });
}
void TPxBitmap::RenderGray8Alpha(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, true, false, false,
               [&](const uint8_t* row, int sx, bool) { return Gray(range.On ? range.Apply(row[sx]) : row[sx]); });
}

void TPxBitmap::RenderPalette8(const TPxRenderJob& J) {
  if (!Palette_ || PaletteLength_ <= 0) return;
  RenderKernel(J, false, false, false, [&](const uint8_t* row, int sx, bool) { return GetPaletteEntry(row[sx]); });
}
void TPxBitmap::RenderPalette8Alpha(const TPxRenderJob& J) {
  if (!Palette_ || PaletteLength_ <= 0) return;
  RenderKernel(J, true, false, false, [&](const uint8_t* row, int sx, bool) { return GetPaletteEntry(row[sx]); });
}

void TPxBitmap::RenderGray16(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, false, false, false, [&](const uint8_t* row, int sx, bool) {
    int w = LoadAt<uint16_t>(row + 2 * static_cast<ptrdiff_t>(sx));
    return Gray(range.On ? range.Apply(w) : w >> 8);
  });
}
void TPxBitmap::RenderGray16Alpha(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, true, false, false, [&](const uint8_t* row, int sx, bool) {
    int w = LoadAt<uint16_t>(row + 2 * static_cast<ptrdiff_t>(sx));
    return Gray(range.On ? range.Apply(w) : w >> 8);
  });
}

void TPxBitmap::RenderFloat32(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, false, false, false, [&](const uint8_t* row, int sx, bool) {
    double f = LoadAt<float>(row + 4 * static_cast<ptrdiff_t>(sx));
    return Gray(range.On ? range.ApplyFloat(f) : Clamp255(static_cast<int64_t>(std::clamp(f, -1.0, 2.0) * 255)));
  });
}
void TPxBitmap::RenderFloat32Alpha(const TPxRenderJob& J) {
  Range range(RangeMin_, RangeMax_);
  RenderKernel(J, true, false, false, [&](const uint8_t* row, int sx, bool) {
    double f = LoadAt<float>(row + 4 * static_cast<ptrdiff_t>(sx));
    return Gray(range.On ? range.ApplyFloat(f) : Clamp255(static_cast<int64_t>(std::clamp(f, -1.0, 2.0) * 255)));
  });
}

void TPxBitmap::RenderCMYK(const TPxRenderJob& J) {
  RenderKernel(J, false, false, false,
               [](const uint8_t* row, int sx, bool) { return CMYKToRGB(LoadAt<TCMYK>(row + 4 * static_cast<ptrdiff_t>(sx))); });
}
void TPxBitmap::RenderCMYKAlpha(const TPxRenderJob& J) {
  RenderKernel(J, true, false, false,
               [](const uint8_t* row, int sx, bool) { return CMYKToRGB(LoadAt<TCMYK>(row + 4 * static_cast<ptrdiff_t>(sx))); });
}

void TPxBitmap::RenderCIELab(const TPxRenderJob& J) {
  RenderKernel(J, false, false, false,
               [](const uint8_t* row, int sx, bool) { return CIELabToRGB(LoadAt<TCIELab>(row + 3 * static_cast<ptrdiff_t>(sx))); });
}
void TPxBitmap::RenderCIELabAlpha(const TPxRenderJob& J) {
  RenderKernel(J, true, false, false,
               [](const uint8_t* row, int sx, bool) { return CIELabToRGB(LoadAt<TCIELab>(row + 3 * static_cast<ptrdiff_t>(sx))); });
}

namespace {
// The 16-bit adjustment of the 48-bit kernels, on the words.
struct Adjuster48 {
  double K;
  int R, G, B;
  TRGB operator()(TRGB48 p, bool adjust) const {
    if (!adjust) return TRGB{uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8)};
    auto one = [&](int w, int offset) {
      return static_cast<uint8_t>(Clamp255(static_cast<int64_t>((w + offset - 32768) * K + 32768) / 256));
    };
    return TRGB{one(p.b, B), one(p.g, G), one(p.r, R)};
  }
};
}  // namespace

void TPxBitmap::RenderRGB48(const TPxRenderJob& J) {
  Adjuster48 adjuster{ContrastReal(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  RenderKernel(J, false, true, false, [&](const uint8_t* row, int sx, bool adjust) {
    return adjuster(LoadAt<TRGB48>(row + 6 * static_cast<ptrdiff_t>(sx)), adjust);
  });
}
void TPxBitmap::RenderRGB48Alpha(const TPxRenderJob& J) {
  Adjuster48 adjuster{ContrastReal(Contrast_), ChannelOffsets_[0], ChannelOffsets_[1], ChannelOffsets_[2]};
  RenderKernel(J, true, true, false, [&](const uint8_t* row, int sx, bool adjust) {
    return adjuster(LoadAt<TRGB48>(row + 6 * static_cast<ptrdiff_t>(sx)), adjust);
  });
}

void TPxBitmap::RenderToTPxBitmap(TPxBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY,
                                  int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                                  bool UseAlpha, bool ReuseRows, int Transparency, TResampleFilter Filter,
                                  bool FreeTables, uint8_t Operation) {
  if (&Dest == this || Dest.PixelFormat() != px24RGB || Dest.IsEmpty() || IsEmpty()) return;
  TPxAccess savedAccess = Access_;
  Access_ = pxaRead;
  struct Restore {
    TPxBitmap* b;
    TPxAccess a;
    ~Restore() { b->SetAccess(a); }
  } restore{this, savedAccess};
  const int destW = Dest.Width(), destH = Dest.Height(), srcW = Width(), srcH = Height();
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0 || DstY > destH - 1 || DstX > destW - 1) return;
  const double zy = static_cast<double>(SrcHeight) / DstHeight, zx = static_cast<double>(SrcWidth) / DstWidth;
  if (DstY < 0) {
    int u = static_cast<int>(std::nearbyint(-DstY * zy));
    DstHeight += DstY;
    SrcHeight -= u;
    SrcY += u;
    DstY = 0;
  }
  if (DstX < 0) {
    int u = static_cast<int>(std::nearbyint(-DstX * zx));
    DstWidth += DstX;
    SrcWidth -= u;
    SrcX += u;
    DstX = 0;
  }
  if (DstY + DstHeight > destH) {
    SrcHeight -= static_cast<int>((DstY + DstHeight - destH) * zy);
    DstHeight = destH - DstY;
  }
  if (DstX + DstWidth > destW) {
    SrcWidth -= static_cast<int>((DstX + DstWidth - destW) * zx);
    DstWidth = destW - DstX;
  }
  DstX = std::clamp(DstX, 0, destW - 1);
  DstY = std::clamp(DstY, 0, destH - 1);
  DstWidth = std::clamp(DstWidth, 0, destW);
  DstHeight = std::clamp(DstHeight, 0, destH);
  SrcX = std::clamp(SrcX, 0, srcW - 1);
  SrcY = std::clamp(SrcY, 0, srcH - 1);
  SrcWidth = std::clamp(SrcWidth, 0, srcW);
  SrcHeight = std::clamp(SrcHeight, 0, srcH);
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return;

  const TPxPixelFormat format = PixelFormat_;
  const bool sizeChanges = SrcWidth != DstWidth || SrcHeight != DstHeight;
  if (Filter != rfNone && sizeChanges && (format == px1g || format == px24RGB)) {
    try {
      bool projection = Filter == rfProjectBW || Filter == rfProjectWB;
      TPxBitmap resampled;
      resampled.SetLocation(pxMemory);
      if (SrcWidth < DstWidth || format != px1g || (UseAlpha && AlphaChannel_) || projection) {
        TPxBitmap part;
        part.SetLocation(pxMemory);
        if (!part.Allocate(SrcWidth, SrcHeight, format)) return;
        CopyRectTo(part, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
        if (UseAlpha && AlphaChannel_) {
          TPxBitmap* a = part.GetAlphaChannel();
          AlphaChannel_->CopyRectTo(*a, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
          a->SetFull(AlphaChannel_->Full());
        }
        TPxPixelFormat out = format == px1g && projection ? px1g : px24RGB;
        if (!resampled.Allocate(DstWidth, DstHeight, out)) return;
        if (format == px1g)
          ResampleBilevel(part, resampled, Filter);
        else
          ResampleImage(part, resampled, Filter, nullptr, nullptr);
        if (UseAlpha && part.HasAlphaChannel()) {
          TPxBitmap* a = resampled.GetAlphaChannel();
          ResampleGray8(*part.GetAlphaChannel(), *a, Filter == rfProjectBW || Filter == rfProjectWB ? rfFastLinear : Filter);
          a->SetFull(part.GetAlphaChannel()->Full());
        }
      } else {
        if (!resampled.Allocate(DstWidth, DstHeight, px24RGB)) return;
        ShrinkBilevelToGray24(*this, SrcX, SrcY, SrcX + SrcWidth - 1, SrcY + SrcHeight - 1, resampled);
      }
      for (int c = 0; c < 4; ++c) resampled.ChannelOffsets_[c] = ChannelOffsets_[c];
      resampled.Adjust_ = Adjust_;
      resampled.Contrast_ = Contrast_;
      resampled.RenderToTPxBitmap(Dest, nullptr, ClipRect, DstX, DstY, DstWidth, DstHeight, 0, 0, resampled.Width(),
                                  resampled.Height(), UseAlpha, ReuseRows, Transparency, rfNone, true, Operation);
    } catch (const std::exception&) {
      // Drawing ends quietly, as a paint must.
    }
    return;
  }

  // A table the caller gives is used; one built here is freed with
  // FreeTables and otherwise handed back in Tables.
  TPxRenderTables local;
  TPxRenderTables& tables = Tables ? *Tables : local;
  struct FreeBuilt {
    TPxRenderTables& T;
    bool Free, Rows = false, X = false, Y = false;
    ~FreeBuilt() {
      if (!Free) return;
      if (Rows) T.Rows.clear();
      if (X) T.X.clear();
      if (Y) T.Y.clear();
    }
  } built{tables, FreeTables};
  // A row table of another destination size cannot be this one's.
  if (tables.Rows.size() != static_cast<size_t>(destH)) tables.Rows.clear();
  if (tables.Rows.empty() && Dest.Location() != pxFile) {
    tables.Rows.resize(static_cast<size_t>(destH));
    for (int y = 0; y < destH; ++y) tables.Rows[static_cast<size_t>(y)] = Dest.GetScanline(y);
    built.Rows = true;
  }
  std::vector<uint8_t> constantAlpha;
  if (Transparency < 255) constantAlpha.assign(static_cast<size_t>(srcW), static_cast<uint8_t>(std::max(Transparency, 0)));
  const int ystep = static_cast<int>(static_cast<double>(SrcHeight) / DstHeight * 16384);
  const int xstep = static_cast<int>(static_cast<double>(SrcWidth) / DstWidth * 16384);
  // The clip rectangle's right and bottom are exclusive.
  int clipLeft = -2147483646, clipTop = -2147483646, clipRight = 2147483646, clipBottom = 2147483646;
  if (ClipRect) {
    clipLeft = ClipRect->Left;
    clipTop = ClipRect->Top;
    clipRight = ClipRect->Right - 1;
    clipBottom = ClipRect->Bottom - 1;
  }
  int firstCol = std::clamp(std::max(DstX, clipLeft), 0, destW - 1);
  int lastCol = std::clamp(std::min({DstX + DstWidth - 1, destW - 1, clipRight}), 0, destW - 1);
  int firstRow = std::clamp(std::max(DstY, clipTop), 0, destH - 1);
  int lastRow = std::clamp(std::min({DstY + DstHeight - 1, destH - 1, clipBottom}), 0, destH - 1);
  if (lastCol < firstCol || lastRow < firstRow) return;
  bool callerX = !tables.X.empty(), callerY = !tables.Y.empty();
  if (callerX)
    while (lastCol >= firstCol && (static_cast<size_t>(lastCol - firstCol) >= tables.X.size() ||
                                   tables.X[static_cast<size_t>(lastCol - firstCol)] >= srcW))
      --lastCol;
  if (callerY)
    while (lastRow >= firstRow && (static_cast<size_t>(lastRow - firstRow) >= tables.Y.size() ||
                                   tables.Y[static_cast<size_t>(lastRow - firstRow)] >= srcH))
      --lastRow;
  if (lastCol < firstCol || lastRow < firstRow) return;
  const bool useAlphaNow = UseAlpha && AlphaChannel_ && !AlphaChannel_->Full();
  const bool fast = ystep == 16384 && xstep == 16384 && format == px24RGB && Transparency >= 255 && !useAlphaNow &&
                    !Adjust_ && Contrast_ == 0 && Operation == 0 && RangeMin_ == 0 && RangeMax_ == 0;
  if (!fast) {
    if (!callerX) {
      built.X = true;
      tables.X.resize(static_cast<size_t>(lastCol - firstCol + 1));
      for (int x = firstCol; x <= lastCol; ++x)
        tables.X[static_cast<size_t>(x - firstCol)] = std::clamp(static_cast<int>((x - DstX) * zx + SrcX), 0, srcW - 1);
    }
    if (!callerY) {
      built.Y = true;
      tables.Y.resize(static_cast<size_t>(lastRow - firstRow + 1));
      for (int y = firstRow; y <= lastRow; ++y)
        tables.Y[static_cast<size_t>(y - firstRow)] = std::clamp(static_cast<int>((y - DstY) * zy + SrcY), 0, srcH - 1);
    }
  }
  TPxRenderJob job;
  job.Dest = &Dest;
  job.Rows = tables.Rows.empty() ? nullptr : &tables.Rows;
  job.YStep = ystep;
  job.XStep = xstep;
  job.FirstRow = firstRow;
  job.LastRow = lastRow;
  job.FirstCol = firstCol;
  job.LastCol = lastCol;
  job.DstX = DstX;
  job.DstY = DstY;
  job.SrcX = SrcX;
  job.SrcY = SrcY;
  job.X = fast ? nullptr : tables.X.data();
  job.Y = fast ? nullptr : tables.Y.data();
  job.Operation = Operation;
  job.ReuseRows = ReuseRows;
  job.ConstantAlpha = constantAlpha.empty() ? nullptr : constantAlpha.data();
  job.UseAlphaChannel = useAlphaNow;
  job.Transparency = Transparency;
  const bool alpha = Transparency < 255 || useAlphaNow;
  try {
    switch (format) {
      case px24RGB: alpha ? RenderRGB24Alpha(job) : RenderRGB24(job); break;
      case px32RGB: alpha ? RenderRGB32Alpha(job) : RenderRGB32(job); break;
      case px1g: alpha ? Render1BitAlpha(job) : Render1Bit(job); break;
      case px8g: alpha ? RenderGray8Alpha(job) : RenderGray8(job); break;
      case px8p: alpha ? RenderPalette8Alpha(job) : RenderPalette8(job); break;
      case px16g: alpha ? RenderGray16Alpha(job) : RenderGray16(job); break;
      case px32f: alpha ? RenderFloat32Alpha(job) : RenderFloat32(job); break;
      case pxCMYK: alpha ? RenderCMYKAlpha(job) : RenderCMYK(job); break;
      case pxCIELab: alpha ? RenderCIELabAlpha(job) : RenderCIELab(job); break;
      case pxRGB48: alpha ? RenderRGB48Alpha(job) : RenderRGB48(job); break;
      default: break;
    }
  } catch (const std::exception&) {
    // Drawing ends quietly, as a paint must.
  }
}

void TPxBitmap::RenderToTBitmap(TBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY,
                                int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                                bool UseAlpha, bool ReuseRows, int Transparency, TResampleFilter Filter,
                                bool FreeTables, uint8_t Operation) {
  TPxBitmap target;
  target.EncapsulateTBitmap(&Dest, true);
  RenderToTPxBitmap(target, Tables, ClipRect, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight,
                    UseAlpha, ReuseRows, Transparency, Filter, FreeTables, Operation);
  target.FreeImage(true);
}

void TPxBitmap::DrawToTBitmap(TBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                              int SrcWidth, int SrcHeight, int Transparency, TResampleFilter Filter, uint8_t Operation) {
  RenderToTBitmap(Dest, nullptr, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight, true, false,
                  Transparency, Filter, true, Operation);
}

void TPxBitmap::DrawToTPxBitmap(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                                int SrcWidth, int SrcHeight, int Transparency, TResampleFilter Filter,
                                uint8_t Operation) {
  RenderToTPxBitmap(Dest, nullptr, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight, true,
                    false, Transparency, Filter, true, Operation);
}

void TPxBitmap::StretchRectTo(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                              int SrcWidth, int SrcHeight, TResampleFilter Filter, int AlphaValue) {
  if (&Dest == this || Dest.PixelFormat() != px24RGB || Dest.IsEmpty() || IsEmpty()) return;
  const TPxPixelFormat format = PixelFormat_;
  try {
    if (Filter != rfNone && (SrcWidth != DstWidth || SrcHeight != DstHeight)) {
      if (DstWidth < 1 || DstHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
      bool projection = Filter == rfProjectBW || Filter == rfProjectWB;
      TPxBitmap resampled;
      resampled.SetLocation(pxMemory);
      if (SrcWidth < DstWidth || format != px1g || AlphaChannel_) {
        TPxBitmap part;
        part.SetLocation(pxMemory);
        if (!part.Allocate(SrcWidth, SrcHeight, format)) return;
        CopyRectTo(part, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
        if (AlphaChannel_) {
          TPxBitmap* a = part.GetAlphaChannel();
          AlphaChannel_->CopyRectTo(*a, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
          a->SetFull(AlphaChannel_->Full());
        }
        if (!resampled.Allocate(DstWidth, DstHeight, format == px1g && projection ? px1g : px24RGB)) return;
        if (format == px1g)
          ResampleBilevel(part, resampled, Filter);
        else
          ResampleImage(part, resampled, Filter, nullptr, nullptr);
        if (part.HasAlphaChannel()) {
          TPxBitmap* a = resampled.GetAlphaChannel();
          ResampleGray8(*part.GetAlphaChannel(), *a, projection ? rfFastLinear : Filter);
          a->SetFull(part.GetAlphaChannel()->Full());
        }
      } else {
        if (!resampled.Allocate(DstWidth, DstHeight, px24RGB)) return;
        ShrinkBilevelToGray24(*this, SrcX, SrcY, SrcX + SrcWidth - 1, SrcY + SrcHeight - 1, resampled);
      }
      resampled.StretchRectTo(Dest, DstX, DstY, DstWidth, DstHeight, 0, 0, resampled.Width(), resampled.Height(),
                              rfNone, AlphaValue);
      return;
    }
    if (DstWidth == 0 || DstHeight == 0) return;
    const int destW = Dest.Width(), destH = Dest.Height(), srcW = Width(), srcH = Height();
    const uint32_t ystep = static_cast<uint32_t>(static_cast<double>(SrcHeight) / DstHeight * 16384);
    const uint32_t xstep = static_cast<uint32_t>(static_cast<double>(SrcWidth) / DstWidth * 16384);
    int x1 = std::clamp(DstX, 0, destW - 1), x2 = std::clamp(std::min(DstX + DstWidth - 1, destW - 1), 0, destW - 1);
    int y1 = std::clamp(DstY, 0, destH - 1), y2 = std::clamp(std::min(DstY + DstHeight - 1, destH - 1), 0, destH - 1);
    if (x2 < x1 || y2 < y1) return;
    const bool useSourceAlpha = AlphaChannel_ && !AlphaChannel_->Full();
    const bool tabled = ystep != 16384 || xstep != 16384 || format == px1g || useSourceAlpha;
    // Unsigned column and row maps, held inside the source so no row or
    // column outside it is read.
    auto column = [&](int x) {
      uint32_t c = tabled ? static_cast<uint32_t>(SrcX) + ((static_cast<uint32_t>(x - DstX) * xstep) >> 14)
                          : static_cast<uint32_t>(SrcX + x - DstX);
      return static_cast<int>(std::min<uint32_t>(c, static_cast<uint32_t>(srcW - 1)));
    };
    auto row = [&](int y) {
      uint32_t r = tabled ? static_cast<uint32_t>(SrcY) + ((static_cast<uint32_t>(y - DstY) * ystep) >> 14)
                          : static_cast<uint32_t>(SrcY + y - DstY);
      return static_cast<int>(std::min<uint32_t>(r, static_cast<uint32_t>(srcH - 1)));
    };
    TPxBitmap* destAlpha = Dest.GetAlphaChannel();
    if (!useSourceAlpha && destAlpha) destAlpha->FillRect(x1, y1, x2, y2, AlphaValue);
    for (int y = y1; y <= y2; ++y) {
      int sy = row(y);
      if (useSourceAlpha && destAlpha) {
        const uint8_t* a = AlphaChannel_->GetScanline(sy);
        uint8_t* da = destAlpha->GetScanline(y);
        if (a && da)
          for (int x = x1; x <= x2; ++x) da[x] = static_cast<uint8_t>(std::min<int>(AlphaValue, a[column(x)]));
      }
      if (format != px1g && format != px24RGB) continue;
      const uint8_t* s = GetScanline(sy);
      uint8_t* d = Dest.GetScanline(y);
      if (!s || !d) continue;
      for (int x = x1; x <= x2; ++x) {
        int sx = column(x);
        uint8_t* p = d + 3 * static_cast<ptrdiff_t>(x);
        if (format == px1g) {
          p[0] = p[1] = p[2] = GetBit(s, sx) ? 255 : 0;
        } else {
          std::memcpy(p, s + 3 * static_cast<ptrdiff_t>(sx), 3);
        }
      }
    }
    if (destAlpha) destAlpha->SetFull(false);
  } catch (const std::exception&) {
    // Drawing ends quietly, as a paint must.
  }
}

}  // namespace vindral
