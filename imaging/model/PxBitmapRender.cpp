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

// Copying through memcpy allows pixels at any address, such as 3- and 6-byte pixels that fall on
// odd boundaries, where a cast pointer could be misaligned.
template <typename T>
inline T LoadAt(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

// Takes 64 bits so that a large intermediate result saturates before it is narrowed.
inline int Clamp255(int64_t V) {
  return V < 0 ? 0 : V > 255 ? 255 : static_cast<int>(V);
}

// The contrast as a factor scaled by 65536. Contrast 0 gives 65536 (times 1), 10 gives 131072
// (times 2), and -25 gives 1 - 5/10, so 32768 (times 0.5). At -100 the factor is 0 and the
// adjusters flatten a channel to its midpoint.
int ContrastFactor(int Contrast) {
  if (Contrast < 0) return static_cast<int>((1 - std::sqrt(static_cast<double>(-Contrast)) / 10) * 65536);
  return static_cast<int>((Contrast / 10.0 + 1) * 65536);
}

// The same curve as ContrastFactor, left as a real number for the 16-bit channels.
double ContrastReal(int Contrast) {
  if (Contrast < 0) return 1 - std::sqrt(static_cast<double>(-Contrast)) / 10;
  return Contrast / 10.0 + 1;
}

// Stretches the values between Min and Max over 0 to 255. Equal bounds, such as 0 and 0, mean that
// no range is set, which also keeps the division away from zero; callers test On before they apply
// it.
struct Range {
  bool On = false;
  double Min = 0, Max = 0;
  int64_t Lo = 0, Hi = 0;
  Range(double AMin, double AMax) : On(AMax - AMin != 0), Min(AMin), Max(AMax) {
    Lo = static_cast<int64_t>(AMin);
    Hi = static_cast<int64_t>(AMax);
  }
  // Values outside the bounds are pulled to them first. With a range of 50 to 150, 100 gives 50 /
  // 100 * 255 = 127 after truncation, and 200 counts as 150 and gives 255.
  int Apply(int64_t V) const {
    V = std::min(std::max(V, Lo), Hi);
    return Clamp255(static_cast<int64_t>((V - Lo) / (Max - Min) * 255));
  }
  int ApplyFloat(double V) const {
    V = std::min(std::max(V, Min), Max);
    return Clamp255(static_cast<int64_t>((V - static_cast<double>(Lo)) / (Max - Min) * 255));
  }
};

}  // namespace

// The loop shared by the Render methods below. AColour turns a source row and column into a 24-bit
// colour; the kernel finds the rows, applies the blend operation and the alpha weight, and writes
// the pixel. The options are passed as constants by the callers and say which of these stages a
// format takes part in. The row and column limits in the job must already lie inside the
// destination.
template <typename Colour>
void TPxBitmap::RenderKernel(const TPxRenderJob& J, TKernelOptions O, Colour AColour) {
  const bool Alpha = O.Alpha, Reuses = O.ReusesRows;
  TPxBitmap& Dest = *J.Dest;
  // Channel offsets alone do not turn the adjustment on: FAdjust, a contrast or a blend operation
  // has to be set, and the format must allow it.
  const bool Adjust = O.Adjusts && (FAdjust || FContrast != 0 || J.Operation != 0);
  TPxBitmap* AAlpha = J.UseAlphaChannel && FAlphaChannel ? FAlphaChannel.get() : nullptr;
  const int DestRowLen = Dest.RowLen();
  const bool DestFile = Dest.Location() == pxFile;
  std::vector<uint8_t> Previous;  // the last drawn row, for file-backed destinations
  // No source row has this number, so the first row is drawn and not copied.
  int PreviousSource = INT_MIN;
  uint8_t* PreviousRow = nullptr;
  for (int Y = J.FirstRow; Y <= J.LastRow; ++Y) {
    // The map starts at FirstRow, so its entry 0 belongs to that row. Without a map the source
    // follows the destination one to one.
    const int Sy = J.Y ? J.Y[Y - J.FirstRow] : Y - J.DstY + J.SrcY;
    // A null entry in the row table falls back to GetScanline, and a row that is still null is
    // passed over.
    uint8_t* Drow = J.Rows ? (*J.Rows)[static_cast<size_t>(Y)] : nullptr;
    if (!Drow) Drow = Dest.GetScanline(Y);
    if (!Drow) continue;
    // When an image is enlarged, neighbouring destination rows come from the same source row, so
    // at double height every second row can be copied. The copy spans the full destination row,
    // including the columns outside FirstCol to LastCol.
    if (J.ReuseRows && Reuses && Sy == PreviousSource) {
      if (DestFile)
        std::memcpy(Drow, Previous.data(), Previous.size());
      else if (PreviousRow)
        std::memcpy(Drow, PreviousRow, static_cast<size_t>(DestRowLen));
      continue;
    }
    // With an alpha channel in use, the source row is locked while it is read beside the alpha
    // row, and released for the same Sy at the foot of the loop. Without one, the constant row,
    // which may be null, takes the place of the alpha row.
    const uint8_t* Srow = AAlpha ? LockScanline(Sy) : GetScanline(Sy);
    const uint8_t* Arow = AAlpha ? AAlpha->GetScanline(Sy) : J.ConstantAlpha;
    // A missing source row leaves the destination as it is but still reaches the unlock below.
    if (Srow) {
      for (int X = J.FirstCol; X <= J.LastCol; ++X) {
        const int Sx = J.X ? J.X[X - J.FirstCol] : X - J.DstX + J.SrcX;
        TRGB C = AColour(Srow, Sx, Adjust);
        TRGB* D = reinterpret_cast<TRGB*>(Drow + 3 * static_cast<ptrdiff_t>(X));
        if (Adjust) {
          // The blend works on a copy of the destination pixel, so the alpha step further down
          // still sees the pixel as it was before.
          TRGB Mixed = *D;
          BlendPixels(C, Mixed, J.Operation, Y);
          C = Mixed;
        }
        if (Alpha) {
          // The weight is the smaller of the two values and not their product: a transparency of
          // 200 with a pixel alpha of 90 gives 90. No alpha row counts as 255.
          int A = Arow ? Arow[Sx] : 255;
          // A transparency below 0 draws nothing, as 0 does (a negative
          // weight would push the colour away from the source and wrap).
          int T = std::clamp(std::min(J.Transparency, A), 0, 255);
          // Moves the destination towards the colour by T/256 of the distance: with T = 128, going
          // from 0 to 200 gives 100. The shift rounds down, so T = 255 takes 0 to 254 for a target
          // of 255, yet takes 255 all the way to 0 for a target of 0.
          D->r = static_cast<uint8_t>(D->r + ((T * (C.r - D->r)) >> 8));
          D->g = static_cast<uint8_t>(D->g + ((T * (C.g - D->g)) >> 8));
          D->b = static_cast<uint8_t>(D->b + ((T * (C.b - D->b)) >> 8));
        } else {
          *D = C;
        }
      }
    }
    if (AAlpha) UnlockScanline(Sy);
    PreviousSource = Sy;
    PreviousRow = Drow;
    // PreviousRow holds a pointer, not the pixels, so a file-backed row is kept as bytes for the
    // next repeat.
    if (DestFile && J.ReuseRows && Reuses) Previous.assign(Drow, Drow + DestRowLen);
  }
}

namespace {

// The 8-bit adjustment of the 24- and 32-bit kernels.
struct Adjuster {
  // The result of ContrastFactor, so 65536 leaves the contrast unchanged.
  int K;
  int R, G, B;
  // The offset is added first and the contrast then scales the distance from 128. With K = 131072,
  // a value of 150 and an offset of 10 give 2 * 32 + 128 = 192. The product is formed in 64 bits,
  // and the result is clamped before it is narrowed.
  TRGB operator()(TRGB C) const {
    return TRGB{static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (C.b + B - 128) / 65536 + 128)),
                static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (C.g + G - 128) / 65536 + 128)),
                static_cast<uint8_t>(Clamp255(static_cast<int64_t>(K) * (C.r + R - 128) / 65536 + 128))};
  }
};

}  // namespace

// Plain 24-bit drawing without alpha. A job without maps and without any colour change is copied
// row by row; the rest goes through RenderKernel.
void TPxBitmap::RenderRGB24(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  Adjuster AAdjuster{ContrastFactor(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  // Both maps are absent for the unscaled case that RenderToTPxBitmap detects. The settings are
  // tested again here, since a straight copy would skip them.
  if (!J.X && !J.Y && !ARange.On && !FAdjust && FContrast == 0 && J.Operation == 0) {
    // 1:1 without blending: row slices.
    TPxBitmap& Dest = *J.Dest;
    for (int Y = J.FirstRow; Y <= J.LastRow; ++Y) {
      uint8_t* Drow = J.Rows ? (*J.Rows)[static_cast<size_t>(Y)] : nullptr;
      if (!Drow) Drow = Dest.GetScanline(Y);
      const uint8_t* Srow = GetScanline(Y - J.DstY + J.SrcY);
      if (!Drow || !Srow) continue;
      std::memcpy(Drow + 3 * static_cast<ptrdiff_t>(J.FirstCol),
                  Srow + 3 * static_cast<ptrdiff_t>(J.FirstCol - J.DstX + J.SrcX),
                  static_cast<size_t>(J.LastCol - J.FirstCol + 1) * 3);
    }
    return;
  }
  // An adjustment runs when a range is set too; the range comes after it.
  RenderKernel(J, {.Adjusts = true, .ReusesRows = !ARange.On}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    TRGB C = LoadAt<TRGB>(Row + 3 * static_cast<ptrdiff_t>(Sx));
    // With a range set, the channel offsets count even when Adjust is false. A contrast of 0 and
    // zero offsets make this step return the colour unchanged.
    if (Adjust || ARange.On) C = AAdjuster(C);
    if (ARange.On) C = TRGB{uint8_t(ARange.Apply(C.b)), uint8_t(ARange.Apply(C.g)), uint8_t(ARange.Apply(C.r))};
    return C;
  });
}

// Takes the kernel's weighted path, so transparency or the alpha channel decides how much of the
// adjusted colour shows.
void TPxBitmap::RenderRGB24Alpha(const TPxRenderJob& J) {
  Adjuster AAdjuster{ContrastFactor(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  RenderKernel(J, {.Alpha = true, .Adjusts = true, .ReusesRows = true}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    TRGB C = LoadAt<TRGB>(Row + 3 * static_cast<ptrdiff_t>(Sx));
    return Adjust ? AAdjuster(C) : C;
  });
}

// Pixels are 4 bytes apart, but just the first three are read, as blue, green and red; the fourth
// byte has no influence.
void TPxBitmap::RenderRGB32(const TPxRenderJob& J) {
  Adjuster AAdjuster{ContrastFactor(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  RenderKernel(J, {.Adjusts = true, .ReusesRows = true}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    TRGB C = LoadAt<TRGB>(Row + 4 * static_cast<ptrdiff_t>(Sx));
    return Adjust ? AAdjuster(C) : C;
  });
}

// The fourth byte is not used as alpha here either: the weight comes from the separate channel or
// the constant row.
void TPxBitmap::RenderRGB32Alpha(const TPxRenderJob& J) {
  Adjuster AAdjuster{ContrastFactor(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  RenderKernel(J, {.Alpha = true, .Adjusts = true, .ReusesRows = true}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    TRGB C = LoadAt<TRGB>(Row + 4 * static_cast<ptrdiff_t>(Sx));
    return Adjust ? AAdjuster(C) : C;
  });
}

namespace {
// The value must already lie in 0 to 255, since the casts would wrap anything else.
inline TRGB Gray(int V) {
  return TRGB{uint8_t(V), uint8_t(V), uint8_t(V)};
}
}  // namespace

// A set bit draws white and a clear bit black. As Adjusts is left off, contrast, offsets and the
// blend operation have no effect on this format.
void TPxBitmap::Render1Bit(const TPxRenderJob& J) {
  RenderKernel(J, {.ReusesRows = true},
               [](const uint8_t* Row, int Sx, bool) { return Gray(GetBit(Row, Sx) ? 255 : 0); });
}
// The same black and white as Render1Bit, mixed into the destination by the alpha weight.
void TPxBitmap::Render1BitAlpha(const TPxRenderJob& J) {
  RenderKernel(J, {.Alpha = true, .ReusesRows = true},
               [](const uint8_t* Row, int Sx, bool) { return Gray(GetBit(Row, Sx) ? 255 : 0); });
}

// The default options switch off both the adjustment and the row reuse, so each row is converted
// afresh and the range is the one setting that changes the gray.
void TPxBitmap::RenderGray8(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {},
               [&](const uint8_t* Row, int Sx, bool) { return Gray(ARange.On ? ARange.Apply(Row[Sx]) : Row[Sx]); });
}
void TPxBitmap::RenderGray8Alpha(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {.Alpha = true},
               [&](const uint8_t* Row, int Sx, bool) { return Gray(ARange.On ? ARange.Apply(Row[Sx]) : Row[Sx]); });
}

// Nothing is drawn without a palette, because the pixel bytes are indexes and have no colour of
// their own.
void TPxBitmap::RenderPalette8(const TPxRenderJob& J) {
  if (!FPalette || FPaletteLength <= 0) return;
  RenderKernel(J, {}, [&](const uint8_t* Row, int Sx, bool) { return GetPaletteEntry(Row[Sx]); });
}
void TPxBitmap::RenderPalette8Alpha(const TPxRenderJob& J) {
  if (!FPalette || FPaletteLength <= 0) return;
  RenderKernel(J, {.Alpha = true}, [&](const uint8_t* Row, int Sx, bool) { return GetPaletteEntry(Row[Sx]); });
}

// Without a range the high byte is the gray, so 0x8000 draws as 128. With a range of 1000 to 3000,
// 2000 lies halfway and draws as 127.
void TPxBitmap::RenderGray16(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {}, [&](const uint8_t* Row, int Sx, bool) {
    int W = LoadAt<uint16_t>(Row + 2 * static_cast<ptrdiff_t>(Sx));
    return Gray(ARange.On ? ARange.Apply(W) : W >> 8);
  });
}
void TPxBitmap::RenderGray16Alpha(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {.Alpha = true}, [&](const uint8_t* Row, int Sx, bool) {
    int W = LoadAt<uint16_t>(Row + 2 * static_cast<ptrdiff_t>(Sx));
    return Gray(ARange.On ? ARange.Apply(W) : W >> 8);
  });
}

// Without a range, 0.0 is black and 1.0 is white, and 0.5 gives 127. The value is held to -1 to 2
// before the conversion because a huge float would not fit the integer; Clamp255 then cuts what is
// left outside 0 to 255.
void TPxBitmap::RenderFloat32(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {}, [&](const uint8_t* Row, int Sx, bool) {
    double F = LoadAt<float>(Row + 4 * static_cast<ptrdiff_t>(Sx));
    return Gray(ARange.On ? ARange.ApplyFloat(F) : Clamp255(static_cast<int64_t>(std::clamp(F, -1.0, 2.0) * 255)));
  });
}
void TPxBitmap::RenderFloat32Alpha(const TPxRenderJob& J) {
  Range ARange(FRangeMin, FRangeMax);
  RenderKernel(J, {.Alpha = true}, [&](const uint8_t* Row, int Sx, bool) {
    double F = LoadAt<float>(Row + 4 * static_cast<ptrdiff_t>(Sx));
    return Gray(ARange.On ? ARange.ApplyFloat(F) : Clamp255(static_cast<int64_t>(std::clamp(F, -1.0, 2.0) * 255)));
  });
}

// Each drawn pixel is converted on its own, and contrast, offsets, range and blend operation are
// not applied.
void TPxBitmap::RenderCMYK(const TPxRenderJob& J) {
  RenderKernel(J, {}, [](const uint8_t* Row, int Sx, bool) {
    return CMYKToRGB(LoadAt<TCMYK>(Row + 4 * static_cast<ptrdiff_t>(Sx)));
  });
}
void TPxBitmap::RenderCMYKAlpha(const TPxRenderJob& J) {
  RenderKernel(J, {.Alpha = true}, [](const uint8_t* Row, int Sx, bool) {
    return CMYKToRGB(LoadAt<TCMYK>(Row + 4 * static_cast<ptrdiff_t>(Sx)));
  });
}

// Pixels are 3 bytes apart and converted one at a time, with none of the colour settings applied.
void TPxBitmap::RenderCIELab(const TPxRenderJob& J) {
  RenderKernel(J, {}, [](const uint8_t* Row, int Sx, bool) {
    return CIELabToRGB(LoadAt<TCIELab>(Row + 3 * static_cast<ptrdiff_t>(Sx)));
  });
}
void TPxBitmap::RenderCIELabAlpha(const TPxRenderJob& J) {
  RenderKernel(J, {.Alpha = true}, [](const uint8_t* Row, int Sx, bool) {
    return CIELabToRGB(LoadAt<TCIELab>(Row + 3 * static_cast<ptrdiff_t>(Sx)));
  });
}

namespace {
// The 16-bit adjustment of the 48-bit kernels, on the words.
struct Adjuster48 {
  // A real factor from ContrastReal, not the scaled integer that Adjuster holds.
  double K;
  int R, G, B;
  // Unadjusted, the high byte of each word is the result: 40000 gives 156. Adjusted, offset and
  // contrast work on the full word around 32768, and the division by 256 comes last: with K = 2,
  // 40000 becomes 7232 * 2 + 32768 = 47232 and then 184. The offsets therefore count in 16-bit
  // steps here, 256 of them to one step of the drawn colour.
  TRGB operator()(TRGB48 P, bool Adjust) const {
    if (!Adjust) return TRGB{uint8_t(P.b >> 8), uint8_t(P.g >> 8), uint8_t(P.r >> 8)};
    auto One = [&](int W, int Offset) {
      return static_cast<uint8_t>(Clamp255(static_cast<int64_t>((W + Offset - 32768) * K + 32768) / 256));
    };
    return TRGB{One(P.b, B), One(P.g, G), One(P.r, R)};
  }
};
}  // namespace

// Pixels are 6 bytes apart. The bytes are reduced to 8 bits per channel inside Adjuster48, so the
// kernel's blend works on 24-bit colours.
void TPxBitmap::RenderRGB48(const TPxRenderJob& J) {
  Adjuster48 Adjuster{ContrastReal(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  RenderKernel(J, {.Adjusts = true}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    return Adjuster(LoadAt<TRGB48>(Row + 6 * static_cast<ptrdiff_t>(Sx)), Adjust);
  });
}
void TPxBitmap::RenderRGB48Alpha(const TPxRenderJob& J) {
  Adjuster48 Adjuster{ContrastReal(FContrast), FChannelOffsets[0], FChannelOffsets[1], FChannelOffsets[2]};
  RenderKernel(J, {.Alpha = true, .Adjusts = true}, [&](const uint8_t* Row, int Sx, bool Adjust) {
    return Adjuster(LoadAt<TRGB48>(Row + 6 * static_cast<ptrdiff_t>(Sx)), Adjust);
  });
}

// Draws a source rectangle scaled into a destination rectangle. The rectangles are first cut to
// both images. If a filter applies, the source is resampled to the final size and this method runs
// again on the result; otherwise the row and column maps are prepared and the renderer for the
// pixel format is chosen. Drawing a bitmap onto itself, or onto anything but a 24-bit image, does
// nothing.
void TPxBitmap::RenderToTPxBitmap(TPxBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY,
                                  int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                                  bool UseAlpha, bool ReuseRows, int Transparency, TResampleFilter Filter,
                                  bool FreeTables, uint8_t Operation) {
  if (&Dest == this || Dest.PixelFormat() != px24RGB || Dest.IsEmpty() || IsEmpty()) return;
  TPxAccess SavedAccess = FAccess;
  FAccess = pxaRead;
  // Puts the access mode back on each way out, of which there are many below.
  struct Restore {
    TPxBitmap* b;
    TPxAccess a;
    ~Restore() { b->SetAccess(a); }
  } Restore{this, SavedAccess};
  const int DestW = Dest.Width(), DestH = Dest.Height(), SrcW = Width(), SrcH = Height();
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0 || DstY > DestH - 1 || DstX > DestW - 1)
    return;
  // Source pixels per destination pixel, taken before any cutting so that the cut parts and the
  // maps keep the scale that was asked for.
  const double Zy = static_cast<double>(SrcHeight) / DstHeight, Zx = static_cast<double>(SrcWidth) / DstWidth;
  // The part above the destination is cut from both rectangles. With DstY = -10 and 50 source rows
  // drawn on 100, Zy is 0.5 and U is 5: 90 destination rows remain, fed by 45 source rows from
  // SrcY + 5.
  if (DstY < 0) {
    int U = static_cast<int>(std::nearbyint(-DstY * Zy));
    DstHeight += DstY;
    SrcHeight -= U;
    SrcY += U;
    DstY = 0;
  }
  if (DstX < 0) {
    int U = static_cast<int>(std::nearbyint(-DstX * Zx));
    DstWidth += DstX;
    SrcWidth -= U;
    SrcX += U;
    DstX = 0;
  }
  // The overhang at the far edge is removed in the same proportion, but truncated and not rounded:
  // at Zy = 0.5, 21 rows too many take 10 off the source.
  if (DstY + DstHeight > DestH) {
    SrcHeight -= static_cast<int>((DstY + DstHeight - DestH) * Zy);
    DstHeight = DestH - DstY;
  }
  if (DstX + DstWidth > DestW) {
    SrcWidth -= static_cast<int>((DstX + DstWidth - DestW) * Zx);
    DstWidth = DestW - DstX;
  }
  // The origins are forced into their images and negative sizes become 0, which the test after
  // these lines then catches.
  DstX = std::clamp(DstX, 0, DestW - 1);
  DstY = std::clamp(DstY, 0, DestH - 1);
  DstWidth = std::clamp(DstWidth, 0, DestW);
  DstHeight = std::clamp(DstHeight, 0, DestH);
  SrcX = std::clamp(SrcX, 0, SrcW - 1);
  SrcY = std::clamp(SrcY, 0, SrcH - 1);
  SrcWidth = std::clamp(SrcWidth, 0, SrcW);
  SrcHeight = std::clamp(SrcHeight, 0, SrcH);
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return;

  const TPxPixelFormat Format = FPixelFormat;
  const bool SizeChanges = SrcWidth != DstWidth || SrcHeight != DstHeight;
  // Only bilevel and 24-bit images are filtered. Other formats ignore the filter and are drawn by
  // picking the nearest mapped pixel.
  if (Filter != rfNone && SizeChanges && (Format == px1g || Format == px24RGB)) {
    try {
      bool Projection = Filter == rfProjectBW || Filter == rfProjectWB;
      TPxBitmap Resampled;
      Resampled.SetLocation(pxMemory);
      // A separate cut-out is needed for enlarging, for 24-bit images, for an alpha channel and
      // for the projection filters. What remains is a plain bilevel image that is not widened,
      // which is shrunk straight from this bitmap.
      if (SrcWidth < DstWidth || Format != px1g || (UseAlpha && FAlphaChannel) || Projection) {
        TPxBitmap Part;
        Part.SetLocation(pxMemory);
        if (!Part.Allocate(SrcWidth, SrcHeight, Format)) return;
        CopyRectTo(Part, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
        if (UseAlpha && FAlphaChannel) {
          TPxBitmap* A = Part.GetAlphaChannel();
          FAlphaChannel->CopyRectTo(*A, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
          A->SetFull(FAlphaChannel->Full());
        }
        // The projection filters keep a bilevel image bilevel; other cases give 24-bit colour.
        TPxPixelFormat Out = Format == px1g && Projection ? px1g : px24RGB;
        if (!Resampled.Allocate(DstWidth, DstHeight, Out)) return;
        if (Format == px1g)
          ResampleBilevel(Part, Resampled, Filter);
        else
          ResampleImage(Part, Resampled, Filter, nullptr, nullptr);
        // The alpha channel is brought to the same size, so that it still matches the image pixel
        // by pixel. Projection is replaced by rfFastLinear for it.
        if (UseAlpha && Part.HasAlphaChannel()) {
          TPxBitmap* A = Resampled.GetAlphaChannel();
          ResampleGray8(*Part.GetAlphaChannel(), *A,
                        Filter == rfProjectBW || Filter == rfProjectWB ? rfFastLinear : Filter);
          A->SetFull(Part.GetAlphaChannel()->Full());
        }
      } else {
        if (!Resampled.Allocate(DstWidth, DstHeight, px24RGB)) return;
        // The last column and row are inclusive here, hence the - 1.
        ShrinkBilevelToGray24(*this, SrcX, SrcY, SrcX + SrcWidth - 1, SrcY + SrcHeight - 1, Resampled);
      }
      // The second pass reads these settings from Resampled, so without the copy they would be
      // lost.
      for (int C = 0; C < 4; ++C) Resampled.FChannelOffsets[C] = FChannelOffsets[C];
      Resampled.FAdjust = FAdjust;
      Resampled.FContrast = FContrast;
      // Source and destination sizes are now equal and the filter is rfNone, so the call goes no
      // deeper. The caller's tables are not passed on, since their maps refer to this bitmap and
      // not to the resampled one.
      Resampled.RenderToTPxBitmap(Dest, nullptr, ClipRect, DstX, DstY, DstWidth, DstHeight, 0, 0, Resampled.Width(),
                                  Resampled.Height(), UseAlpha, ReuseRows, Transparency, rfNone, /*FreeTables=*/true,
                                  Operation);
    } catch (const std::exception&) {
      // Drawing ends quietly, as a paint must.
    }
    return;
  }

  // A table the caller gives is used; one built here is freed with
  // FreeTables and otherwise handed back in Tables.
  TPxRenderTables Local;
  TPxRenderTables& ATables = Tables ? *Tables : Local;
  // Clears, on each way out, just the tables that were built during this call; those the caller
  // filled stay.
  struct FreeBuilt {
    TPxRenderTables& T;
    bool Free, Rows = false, X = false, Y = false;
    ~FreeBuilt() {
      if (!Free) return;
      if (Rows) T.Rows.clear();
      if (X) T.X.clear();
      if (Y) T.Y.clear();
    }
  } Built{ATables, FreeTables};
  // A row table of another destination size cannot be this one's.
  if (ATables.Rows.size() != static_cast<size_t>(DestH)) ATables.Rows.clear();
  // Row pointers are gathered once, except for a file-backed destination, whose rows the kernel
  // fetches one by one. A kept table is recognised by its row count alone, so the caller must not
  // use it for another bitmap of the same height or after the pixels have moved.
  if (ATables.Rows.empty() && Dest.Location() != pxFile) {
    ATables.Rows.resize(static_cast<size_t>(DestH));
    for (int Y = 0; Y < DestH; ++Y) ATables.Rows[static_cast<size_t>(Y)] = Dest.GetScanline(Y);
    Built.Rows = true;
  }
  std::vector<uint8_t> ConstantAlpha;
  // One alpha row for all source rows. It is indexed by source column, so it has the source's
  // width and not the destination's.
  if (Transparency < 255)
    ConstantAlpha.assign(static_cast<size_t>(SrcW), static_cast<uint8_t>(std::max(Transparency, 0)));
  // Steps with 14 fractional bits, so 16384 means one to one and 50 source rows on 100 give 8192.
  // The steps serve to recognise the unscaled case; the maps below use the real scales.
  const int Ystep = static_cast<int>(static_cast<double>(SrcHeight) / DstHeight * 16384);
  const int Xstep = static_cast<int>(static_cast<double>(SrcWidth) / DstWidth * 16384);
  // The clip rectangle's right and bottom are exclusive.
  int ClipLeft = -2147483646, ClipTop = -2147483646, ClipRight = 2147483646, ClipBottom = 2147483646;
  // Turned into last drawn positions: a right edge of 100 ends at column 99.
  if (ClipRect) {
    ClipLeft = ClipRect->Left;
    ClipTop = ClipRect->Top;
    ClipRight = ClipRect->Right - 1;
    ClipBottom = ClipRect->Bottom - 1;
  }
  int FirstCol = std::clamp(std::max(DstX, ClipLeft), 0, DestW - 1);
  int LastCol = std::clamp(std::min({DstX + DstWidth - 1, DestW - 1, ClipRight}), 0, DestW - 1);
  int FirstRow = std::clamp(std::max(DstY, ClipTop), 0, DestH - 1);
  int LastRow = std::clamp(std::min({DstY + DstHeight - 1, DestH - 1, ClipBottom}), 0, DestH - 1);
  if (LastCol < FirstCol || LastRow < FirstRow) return;
  // Noted before any map is built, so that the caller's maps are used as given. Their entry 0 must
  // belong to FirstCol or FirstRow.
  bool CallerX = !ATables.X.empty(), CallerY = !ATables.Y.empty();
  // Takes columns off the right until the last one has a map entry and that entry lies inside the
  // source. The test looks at the last entry, so the map is expected to rise from left to right.
  if (CallerX)
    while (LastCol >= FirstCol && (static_cast<size_t>(LastCol - FirstCol) >= ATables.X.size() ||
                                   ATables.X[static_cast<size_t>(LastCol - FirstCol)] >= SrcW))
      --LastCol;
  if (CallerY)
    while (LastRow >= FirstRow && (static_cast<size_t>(LastRow - FirstRow) >= ATables.Y.size() ||
                                   ATables.Y[static_cast<size_t>(LastRow - FirstRow)] >= SrcH))
      --LastRow;
  if (LastCol < FirstCol || LastRow < FirstRow) return;
  // A channel marked full is treated as if there were none, which spares the weighting.
  const bool UseAlphaNow = UseAlpha && FAlphaChannel && !FAlphaChannel->Full();
  // An unscaled, opaque 24-bit image without colour settings needs no maps; their absence is what
  // leads RenderRGB24 to its row copies.
  const bool Fast = Ystep == 16384 && Xstep == 16384 && Format == px24RGB && Transparency >= 255 && !UseAlphaNow &&
                    !FAdjust && FContrast == 0 && Operation == 0 && FRangeMin == 0 && FRangeMax == 0;
  if (!Fast) {
    // Maps each column to the nearest source column at or before its position. With DstX = 0, SrcX
    // = 10 and Zx = 0.5, column 7 gives 13.5 and so 13. The clamp keeps rounding at the edges
    // inside the source.
    if (!CallerX) {
      Built.X = true;
      ATables.X.resize(static_cast<size_t>(LastCol - FirstCol + 1));
      for (int X = FirstCol; X <= LastCol; ++X)
        ATables.X[static_cast<size_t>(X - FirstCol)] =
            std::clamp(static_cast<int>((X - DstX) * Zx + SrcX), 0, SrcW - 1);
    }
    // The same for rows. Enlarging repeats an entry, which is what lets the kernel reuse a drawn
    // row.
    if (!CallerY) {
      Built.Y = true;
      ATables.Y.resize(static_cast<size_t>(LastRow - FirstRow + 1));
      for (int Y = FirstRow; Y <= LastRow; ++Y)
        ATables.Y[static_cast<size_t>(Y - FirstRow)] =
            std::clamp(static_cast<int>((Y - DstY) * Zy + SrcY), 0, SrcH - 1);
    }
  }
  TPxRenderJob Job;
  Job.Dest = &Dest;
  // Without a table the kernel asks the destination for each row.
  Job.Rows = ATables.Rows.empty() ? nullptr : &ATables.Rows;
  Job.YStep = Ystep;
  Job.XStep = Xstep;
  Job.FirstRow = FirstRow;
  Job.LastRow = LastRow;
  Job.FirstCol = FirstCol;
  Job.LastCol = LastCol;
  Job.DstX = DstX;
  Job.DstY = DstY;
  Job.SrcX = SrcX;
  Job.SrcY = SrcY;
  Job.X = Fast ? nullptr : ATables.X.data();
  Job.Y = Fast ? nullptr : ATables.Y.data();
  Job.Operation = Operation;
  Job.ReuseRows = ReuseRows;
  Job.ConstantAlpha = ConstantAlpha.empty() ? nullptr : ConstantAlpha.data();
  Job.UseAlphaChannel = UseAlphaNow;
  Job.Transparency = Transparency;
  // The weighted renderers are chosen for a constant transparency as well as for a channel; the
  // kernel finds one of the two as its alpha row.
  const bool Alpha = Transparency < 255 || UseAlphaNow;
  try {
    switch (Format) {
      case px24RGB:
        Alpha ? RenderRGB24Alpha(Job) : RenderRGB24(Job);
        break;
      case px32RGB:
        Alpha ? RenderRGB32Alpha(Job) : RenderRGB32(Job);
        break;
      case px1g:
        Alpha ? Render1BitAlpha(Job) : Render1Bit(Job);
        break;
      case px8g:
        Alpha ? RenderGray8Alpha(Job) : RenderGray8(Job);
        break;
      case px8p:
        Alpha ? RenderPalette8Alpha(Job) : RenderPalette8(Job);
        break;
      case px16g:
        Alpha ? RenderGray16Alpha(Job) : RenderGray16(Job);
        break;
      case px32f:
        Alpha ? RenderFloat32Alpha(Job) : RenderFloat32(Job);
        break;
      case pxCMYK:
        Alpha ? RenderCMYKAlpha(Job) : RenderCMYK(Job);
        break;
      case pxCIELab:
        Alpha ? RenderCIELabAlpha(Job) : RenderCIELab(Job);
        break;
      case pxRGB48:
        Alpha ? RenderRGB48Alpha(Job) : RenderRGB48(Job);
        break;
      // A format without a renderer draws nothing.
      default:
        break;
    }
  } catch (const std::exception&) {
    // Drawing ends quietly, as a paint must.
  }
}

// Wraps the TBitmap in a TPxBitmap for the length of the call, so both kinds of destination share
// one drawing path, and drops the wrapper's image afterwards.
void TPxBitmap::RenderToTBitmap(TBitmap& Dest, TPxRenderTables* Tables, const TRect* ClipRect, int DstX, int DstY,
                                int DstWidth, int DstHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                                bool UseAlpha, bool ReuseRows, int Transparency, TResampleFilter Filter,
                                bool FreeTables, uint8_t Operation) {
  TPxBitmap Target;
  Target.EncapsulateTBitmap(&Dest, true);
  RenderToTPxBitmap(Target, Tables, ClipRect, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight,
                    UseAlpha, ReuseRows, Transparency, Filter, FreeTables, Operation);
  Target.FreeImage(true);
}

// Draws without a clip rectangle and without kept tables, so the maps are built anew and cleared
// in each call. An alpha channel of the source is respected.
void TPxBitmap::DrawToTBitmap(TBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                              int SrcWidth, int SrcHeight, int Transparency, TResampleFilter Filter,
                              uint8_t Operation) {
  RenderToTBitmap(Dest, nullptr, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight,
                  /*UseAlpha=*/true,
                  /*ReuseRows=*/false, Transparency, Filter, /*FreeTables=*/true, Operation);
}

// The same simple form as DrawToTBitmap, with the destination used directly and no wrapper.
void TPxBitmap::DrawToTPxBitmap(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                                int SrcWidth, int SrcHeight, int Transparency, TResampleFilter Filter,
                                uint8_t Operation) {
  RenderToTPxBitmap(Dest, nullptr, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight,
                    /*UseAlpha=*/true, /*ReuseRows=*/false, Transparency, Filter, /*FreeTables=*/true, Operation);
}

// Copies the scaled rectangle where the Render methods would mix it: destination pixels are
// overwritten, and the transparency goes into the destination's alpha channel instead. A filter
// first resamples the source and then calls this method again without one.
void TPxBitmap::StretchRectTo(TPxBitmap& Dest, int DstX, int DstY, int DstWidth, int DstHeight, int SrcX, int SrcY,
                              int SrcWidth, int SrcHeight, TResampleFilter Filter, int AlphaValue) {
  if (&Dest == this || Dest.PixelFormat() != px24RGB || Dest.IsEmpty() || IsEmpty()) return;
  const TPxPixelFormat Format = FPixelFormat;
  try {
    if (Filter != rfNone && (SrcWidth != DstWidth || SrcHeight != DstHeight)) {
      // The rectangles are not cut to the images beforehand on this path, so empty and negative
      // sizes are refused here.
      if (DstWidth < 1 || DstHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
      bool Projection = Filter == rfProjectBW || Filter == rfProjectWB;
      TPxBitmap Resampled;
      Resampled.SetLocation(pxMemory);
      // The cut-out brings the alpha channel along, so that image and alpha are resampled from the
      // same rectangle.
      if (SrcWidth < DstWidth || Format != px1g || FAlphaChannel) {
        TPxBitmap Part;
        Part.SetLocation(pxMemory);
        if (!Part.Allocate(SrcWidth, SrcHeight, Format)) return;
        CopyRectTo(Part, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
        if (FAlphaChannel) {
          TPxBitmap* A = Part.GetAlphaChannel();
          FAlphaChannel->CopyRectTo(*A, SrcX, SrcY, 0, 0, SrcWidth, SrcHeight);
          A->SetFull(FAlphaChannel->Full());
        }
        if (!Resampled.Allocate(DstWidth, DstHeight, Format == px1g && Projection ? px1g : px24RGB)) return;
        if (Format == px1g)
          ResampleBilevel(Part, Resampled, Filter);
        else
          ResampleImage(Part, Resampled, Filter, nullptr, nullptr);
        if (Part.HasAlphaChannel()) {
          TPxBitmap* A = Resampled.GetAlphaChannel();
          ResampleGray8(*Part.GetAlphaChannel(), *A, Projection ? rfFastLinear : Filter);
          A->SetFull(Part.GetAlphaChannel()->Full());
        }
      } else {
        if (!Resampled.Allocate(DstWidth, DstHeight, px24RGB)) return;
        ShrinkBilevelToGray24(*this, SrcX, SrcY, SrcX + SrcWidth - 1, SrcY + SrcHeight - 1, Resampled);
      }
      // The sizes now match, so this second call maps pixels one to one and takes the alpha from
      // Resampled if it has any.
      Resampled.StretchRectTo(Dest, DstX, DstY, DstWidth, DstHeight, 0, 0, Resampled.Width(), Resampled.Height(),
                              rfNone, AlphaValue);
      return;
    }
    if (DstWidth == 0 || DstHeight == 0) return;
    const int DestW = Dest.Width(), DestH = Dest.Height(), SrcW = Width(), SrcH = Height();
    // Fixed-point steps with 14 fractional bits. For 50 source columns on 100, Xstep is 8192, and
    // the column 7 places from the left reads 7 * 8192 >> 14 = 3 columns from SrcX.
    const uint32_t Ystep = static_cast<uint32_t>(static_cast<double>(SrcHeight) / DstHeight * 16384);
    const uint32_t Xstep = static_cast<uint32_t>(static_cast<double>(SrcWidth) / DstWidth * 16384);
    int X1 = std::clamp(DstX, 0, DestW - 1), X2 = std::clamp(std::min(DstX + DstWidth - 1, DestW - 1), 0, DestW - 1);
    int Y1 = std::clamp(DstY, 0, DestH - 1), Y2 = std::clamp(std::min(DstY + DstHeight - 1, DestH - 1), 0, DestH - 1);
    if (X2 < X1 || Y2 < Y1) return;
    // A full channel adds nothing, so AlphaValue alone is used in that case.
    const bool UseSourceAlpha = FAlphaChannel && !FAlphaChannel->Full();
    const bool Tabled = Ystep != 16384 || Xstep != 16384 || Format == px1g || UseSourceAlpha;
    // Unsigned column and row maps, held inside the source so no row or
    // column outside it is read.
    auto Column = [&](int X) {
      uint32_t C = Tabled ? static_cast<uint32_t>(SrcX) + ((static_cast<uint32_t>(X - DstX) * Xstep) >> 14)
                          : static_cast<uint32_t>(SrcX + X - DstX);
      // The arithmetic is unsigned, so a position left of the source wraps to a large number and
      // ends at the last column along with those that are too far right.
      return static_cast<int>(std::min<uint32_t>(C, static_cast<uint32_t>(SrcW - 1)));
    };
    auto Row = [&](int Y) {
      uint32_t R = Tabled ? static_cast<uint32_t>(SrcY) + ((static_cast<uint32_t>(Y - DstY) * Ystep) >> 14)
                          : static_cast<uint32_t>(SrcY + Y - DstY);
      return static_cast<int>(std::min<uint32_t>(R, static_cast<uint32_t>(SrcH - 1)));
    };
    TPxBitmap* DestAlpha = Dest.GetAlphaChannel();
    // Without source alpha the drawn rectangle gets one constant value, set in a single step
    // before the rows.
    if (!UseSourceAlpha && DestAlpha) DestAlpha->FillRect(X1, Y1, X2, Y2, AlphaValue);
    for (int Y = Y1; Y <= Y2; ++Y) {
      int Sy = Row(Y);
      if (UseSourceAlpha && DestAlpha) {
        const uint8_t* A = FAlphaChannel->GetScanline(Sy);
        uint8_t* Da = DestAlpha->GetScanline(Y);
        // The lower value wins, as in the kernel: an AlphaValue of 200 over a source alpha of 90
        // stores 90.
        if (A && Da)
          for (int X = X1; X <= X2; ++X) Da[X] = static_cast<uint8_t>(std::min<int>(AlphaValue, A[Column(X)]));
      }
      // Pixels are copied for bilevel and 24-bit sources; for other formats just the alpha written
      // above changes.
      if (Format != px1g && Format != px24RGB) continue;
      const uint8_t* S = GetScanline(Sy);
      uint8_t* D = Dest.GetScanline(Y);
      if (!S || !D) continue;
      for (int X = X1; X <= X2; ++X) {
        int Sx = Column(X);
        uint8_t* P = D + 3 * static_cast<ptrdiff_t>(X);
        // A bit is widened to three equal bytes, while a 24-bit pixel is copied unchanged.
        if (Format == px1g) {
          P[0] = P[1] = P[2] = GetBit(S, Sx) ? 255 : 0;
        } else {
          std::memcpy(P, S + 3 * static_cast<ptrdiff_t>(Sx), 3);
        }
      }
    }
    // The channel may now hold values below 255, and one still marked full would be ignored when
    // drawing.
    if (DestAlpha) DestAlpha->SetFull(false);
  } catch (const std::exception&) {
    // Drawing ends quietly, as a paint must.
  }
}

}  // namespace vindral
