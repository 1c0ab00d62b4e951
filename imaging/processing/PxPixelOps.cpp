/*
 * Changes bitmaps in place: area fills, gamma tables, Gaussian blur, red-eye removal, soft shadows
 * and rounded corners. The blur works in fixed point: BuildGaussKernel scales its weights to a sum
 * of about 65536, and the filter loops add up 32-bit products and shift them back by 16. The
 * shadow functions keep a copy of the alpha channel, blur and move the original, and let
 * ComposeShadow merge the two, so the copy has to be taken before the blur.
 */
#include "imaging/processing/PxPixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/model/PxGeometry.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxColorFilters.h"

namespace vindral {

namespace {

// Clips the caller's box in place to the bitmap and tells whether something is left. X2 and Y2 are
// exclusive: X1 = -5 and X2 = 3 become columns 0 to 2.
bool Area(TPxBitmap& Bitmap, int& X1, int& Y1, int& X2, int& Y2) {
  if (Bitmap.IsEmpty()) return false;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Bitmap.Width());
  Y2 = std::min(Y2, Bitmap.Height());
  return X2 > X1 && Y2 > Y1;
}

// Filters Count samples Stride bytes apart (Channels interleaved) of Line
// in place. Pad: a buffer the routine sizes.
void FilterLine(uint8_t* Line, int Count, int Channels, const TPxGaussKernel& Kernel, std::vector<uint8_t>& Pad,
                std::vector<int32_t>& Acc) {
  const int K = Kernel.K, N = Count * Channels;
  Pad.resize(static_cast<size_t>(Count + 2 * K) * Channels);
  // Each sum starts at half of 65536, so that the final shift rounds to nearest instead of cutting
  // off. With weights summing to about 65536 a total stays near 16.7 million, well inside 32 bits.
  Acc.assign(static_cast<size_t>(N), 32768);
  // The first and last pixels are repeated K times beyond the ends, channel by channel, so the
  // line does not darken towards its borders.
  for (int I = 0; I < K; ++I)
    for (int C = 0; C < Channels; ++C) {
      Pad[static_cast<size_t>(I) * Channels + C] = Line[C];
      Pad[static_cast<size_t>(Count + K + I) * Channels + C] = Line[(Count - 1) * Channels + C];
    }
  std::memcpy(Pad.data() + static_cast<size_t>(K) * Channels, Line, static_cast<size_t>(N));
  // P points at the first real sample, which leaves K pixels of padding readable on either side.
  const uint8_t* P = Pad.data() + static_cast<size_t>(K) * Channels;
  int32_t* A = Acc.data();
  {
    const int32_t W = Kernel.W[100];
    for (int I = 0; I < N; ++I) A[I] += W * P[I];
  }
  // The weights are symmetric: one product for both sides.
  for (int D = 1; D <= K; ++D) {
    const int32_t W = Kernel.W[100 + D];
    // A distance of D pixels is D * Channels bytes, so a sample is mixed with neighbours of its
    // own channel.
    const uint8_t* L = P - D * Channels;
    const uint8_t* R = P + D * Channels;
    for (int I = 0; I < N; ++I) A[I] += W * (L[I] + R[I]);
  }
  // The individually rounded weights need not sum to exactly 65536; the cap guards the narrowing
  // to a byte.
  for (int I = 0; I < N; ++I) Line[I] = static_cast<uint8_t>(std::min(A[I] >> 16, 255));
}

}  // namespace

// Samples a bell curve with Radius as its standard deviation at 201 points, the centre at index
// 100. Radius has to be above zero, which the blur functions check before they call this. A wide
// curve is cut at 100 pixels to each side.
void BuildGaussKernel(double Radius, TPxGaussKernel& Kernel) {
  double Weights[201], Sum = 0;
  for (int I = 0; I <= 200; ++I) {
    const double X = (I - 100) / Radius;
    Weights[I] = std::exp(-X * X / 2);
    Sum += Weights[I];
  }
  // Dividing by the sum keeps flat areas at their level. For Radius 1 the sum is about 2.5066,
  // which gives 26145 at the centre and 15858 beside it.
  for (int I = 0; I <= 200; ++I) Kernel.W[I] = static_cast<int32_t>(std::nearbyint(Weights[I] * 65536 / Sum));
  // K becomes the distance of the outermost weight that did not round to zero, but at least 1,
  // which spares the filter loops useless passes. For Radius 1 it ends at 4, where the weight is
  // 9.
  Kernel.K = 100;
  while (Kernel.K > 1 && Kernel.W[100 + Kernel.K] == 0 && Kernel.W[100 - Kernel.K] == 0) --Kernel.K;
}

void FillArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB Color, TObject* Sender,
              const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, X1, Y1, X2, Y2)) return;
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  if (Format != px1g && Format != px8g && Format != px24RGB) {
    // The corners passed here are inclusive, hence the - 1. This path reports no progress.
    Bitmap.FillRect(X1, Y1, X2 - 1, Y2 - 1, static_cast<double>(TRGBToColor(Color)));
    return;
  }
  const uint8_t Gray = static_cast<uint8_t>(WeightedGray(Color.r, Color.g, Color.b));
  for (int Y = Y1; Y < Y2; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (Row) {
      // For a bilevel image red alone decides whether the bit is set; green and blue are not
      // looked at.
      if (Format == px1g)
        for (int X = X1; X < X2; ++X) WriteBitMSB(Row, X, Color.r != 0);
      else if (Format == px8g)
        std::memset(Row + X1, Gray, static_cast<size_t>(X2 - X1));
      else
        std::fill(reinterpret_cast<TRGB*>(Row) + X1, reinterpret_cast<TRGB*>(Row) + X2, Color);
    }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

void GammaCorrect24(TPxBitmap& Bitmap, uint8_t Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                    double Gamma) {
  // The table divides by Gamma: zero and below have no meaning.
  if (!(Gamma > 0) || Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  uint8_t T[256];
  // One entry per byte value spares a pow per pixel. Gamma 2 raises 64 to about 128, while 0 and
  // 255 stay as they are.
  for (int I = 0; I < 256; ++I) T[I] = RoundByte(std::pow(I / 255.0, 1 / Gamma) * 255);
  // Bit 0 selects red, bit 1 green and bit 2 blue, whereas the pixel bytes run blue, green, red.
  const bool R = Channels & 1, G = Channels & 2, B = Channels & 4;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const double Factor = 100.0 / H;
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (Row) {
      // With all three channels selected the row is treated as 3 * W plain bytes, with no tests
      // per pixel.
      if ((Channels & 7) == 7) {
        for (int I = 0; I < 3 * W; ++I) Row[I] = T[Row[I]];
      } else {
        for (int X = 0; X < W; ++X) {
          uint8_t* P = Row + 3 * X;
          if (B) P[0] = T[P[0]];
          if (G) P[1] = T[P[1]];
          if (R) P[2] = T[P[2]];
        }
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(Y * Factor));
  }
}

void GammaCorrect48(TPxBitmap& Bitmap, uint8_t Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                    double Gamma) {
  // Written as a negated comparison so that a NaN Gamma is turned away too.
  if (!(Gamma > 0) || Bitmap.PixelFormat() != pxRGB48 || Bitmap.IsEmpty()) return;
  std::vector<uint16_t> T(65536);
  for (int I = 0; I < 65536; ++I)
    T[I] = static_cast<uint16_t>(std::clamp(std::nearbyint(std::pow(I / 65535.0, 1 / Gamma) * 65535), 0.0, 65535.0));
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const double Factor = 100.0 / H;
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = reinterpret_cast<TRGB48*>(Bitmap.GetScanline(Y));
    if (Row)
      for (int X = 0; X < W; ++X) {
        if (Channels & 1) Row[X].r = T[Row[X].r];
        if (Channels & 2) Row[X].g = T[Row[X].g];
        if (Channels & 4) Row[X].b = T[Row[X].b];
      }
    if (OnProgress) OnProgress(Sender, static_cast<int>(Y * Factor));
  }
}

void GaussBlurBitmap(TPxBitmap& Bitmap, TObject* Sender, const TPxProgressEvent& OnProgress, double Radius) {
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  if (!(Radius > 0) || (Format != px8g && Format != px24RGB) || Bitmap.IsEmpty()) return;
  TPxGaussKernel Kernel;
  BuildGaussKernel(Radius, Kernel);
  const int W = Bitmap.Width(), H = Bitmap.Height(), Channels = Format == px8g ? 1 : 3;
  const int N = W * Channels;
  // The row pass counts as H parts of the progress and the column pass as W. With H = 100 and W =
  // 300 the rows run up to 24 and the columns from there to 100.
  const double P = 100.0 / (static_cast<double>(H) + W);
  std::vector<uint8_t> Pad;
  std::vector<int32_t> Acc;
  // Rows first, into a copy, so that the columns can be filtered row by row
  // from it (the same sums as gathering each column, in cache order).
  TPxBitmap Rows(W, H, Format);
  // Thrown before Bitmap has been touched, so a failed allocation leaves the image as it was.
  if (Rows.IsEmpty()) throw EOutOfMemory("Out of memory");
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    uint8_t* Out = Rows.GetScanline(Y);
    if (Row && Out) {
      std::memcpy(Out, Row, static_cast<size_t>(N));
      FilterLine(Out, W, Channels, Kernel, Pad, Acc);
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(Y * P));
  }
  const int K = Kernel.K;
  // The column pass needs up to 2 * K + 1 rows at a time, so the row pointers are gathered once.
  // Rows must stay unchanged while they are in use.
  std::vector<const uint8_t*> Src(static_cast<size_t>(H));
  for (int Y = 0; Y < H; ++Y) Src[static_cast<size_t>(Y)] = Rows.GetScanline(Y);
  Acc.resize(static_cast<size_t>(N));
  for (int Y = 0; Y < H; ++Y) {
    int32_t* A = Acc.data();
    const uint8_t* C = Src[static_cast<size_t>(Y)];
    const int32_t W0 = Kernel.W[100];
    // Half of 65536 for rounding plus the centre row's share, as in FilterLine.
    for (int I = 0; I < N; ++I) A[I] = 32768 + W0 * C[I];
    for (int D = 1; D <= K; ++D) {
      const int32_t Wd = Kernel.W[100 + D];
      // Rows beyond the top or bottom are replaced by the edge row, which matches the padding of
      // FilterLine: for Y = 0 and D = 3 the upper row is row 0 and the lower one row 3.
      const uint8_t* U = Src[static_cast<size_t>(std::max(Y - D, 0))];
      const uint8_t* L = Src[static_cast<size_t>(std::min(Y + D, H - 1))];
      for (int I = 0; I < N; ++I) A[I] += Wd * (U[I] + L[I]);
    }
    if (uint8_t* Out = Bitmap.GetScanline(Y))
      for (int I = 0; I < N; ++I) Out[I] = static_cast<uint8_t>(std::min(A[I] >> 16, 255));
    if (OnProgress) OnProgress(Sender, static_cast<int>((H + static_cast<double>(Y + 1) * W / H) * P));
  }
}

// Blurs an inclusive box of an 8-bit image, rows first and then columns over the result.
// FilterLine repeats the box's own edge pixels, so nothing from outside the box flows in.
void GaussBlurRect8(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Radius) {
  if (Bitmap.PixelFormat() != px8g || !(Radius > 0) || Bitmap.IsEmpty()) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // Clamping pulls a box that lies wholly outside onto the nearest edge instead of rejecting it:
  // in a width of 100, columns 120 to 130 become column 99. A reversed box is what the test below
  // stops.
  X1 = std::clamp(X1, 0, W - 1);
  X2 = std::clamp(X2, 0, W - 1);
  Y1 = std::clamp(Y1, 0, H - 1);
  Y2 = std::clamp(Y2, 0, H - 1);
  if (X2 < X1 || Y2 < Y1) return;
  TPxGaussKernel Kernel;
  BuildGaussKernel(Radius, Kernel);
  std::vector<uint8_t> Pad, Column(static_cast<size_t>(Y2 - Y1 + 1));
  std::vector<int32_t> Acc;
  for (int Y = Y1; Y <= Y2; ++Y)
    if (uint8_t* Row = Bitmap.GetScanline(Y)) FilterLine(Row + X1, X2 - X1 + 1, 1, Kernel, Pad, Acc);
  for (int X = X1; X <= X2; ++X) {
    // FilterLine expects its samples side by side, so each column is gathered into a buffer and
    // written back afterwards.
    for (int Y = Y1; Y <= Y2; ++Y) Column[static_cast<size_t>(Y - Y1)] = Bitmap.GetScanline(Y)[X];
    FilterLine(Column.data(), Y2 - Y1 + 1, 1, Kernel, Pad, Acc);
    for (int Y = Y1; Y <= Y2; ++Y) Bitmap.GetScanline(Y)[X] = Column[static_cast<size_t>(Y - Y1)];
  }
}

void RemoveRedEyesArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender,
                       const TPxProgressEvent& OnProgress) {
  if (Bitmap.PixelFormat() != px24RGB || !Area(Bitmap, X1, Y1, X2, Y2)) return;
  for (int Y = Y1; Y < Y2; ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    if (Row)
      for (int X = X1; X < X2; ++X) {
        TRGB& P = Row[X];
        double S = P.g + P.b;
        // Keeps the division below defined when green and blue are both 0.
        if (S < 1) S = 1;
        const double T = P.g <= 1 ? P.b : static_cast<double>(P.b) / P.g;
        // The blue to green ratio shifts the measure: more blue than green raises the redness,
        // less lowers it, within factors of 0.5 and 1.5.
        const double F = std::max(std::min(std::sqrt(T), 1.5), 0.5);
        const double Redness = P.r / S * F;
        if (Redness > 0.7) {
          // At the threshold of 0.7 M is 1 and the pixel would not change, so the correction sets
          // in without a visible step. For red 200, green 50 and blue 50 the redness is 2, M is
          // 0.025 and O about 0.0006: red drops to 0, blue to about 25 and green to about 38.
          const double M = std::max(1.775 - (0.75 * Redness + 0.25), 0.0);
          const double O = M * M;
          P.r = RoundByte(P.r * O);
          P.b = RoundByte(P.b * (1 - (1 - O) / 2));
          P.g = RoundByte(P.g * (1 - (1 - O) / 4));
        }
      }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

namespace {

// Twice the larger offset plus five radii, at least 1: offsets 5 and 3 with R = 2 give 20.
int ShadowMargin(int OffsetX, int OffsetY, double R) {
  return std::max(2 * std::max(std::abs(OffsetX), std::abs(OffsetY)) + static_cast<int>(R * 5), 1);
}

// Step 5 of the shadows over the inclusive box: Saved is the coverage,
// the alpha channel holds the shadow.
void ComposeShadow(TPxBitmap& Bitmap, TPxBitmap& Saved, int X1, int Y1, int X2, int Y2, int Intensity, TRGB ShadowColor,
                   bool BilevelAlphaToo) {
  TPxBitmap* Alpha = Bitmap.GetAlphaChannel();
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  if (!Alpha || (Format != px1g && Format != px24RGB)) return;
  Intensity = std::clamp(Intensity, 0, 100);
  // Divisor for the shadow's alpha: 1 at intensity 100, 2 at 50 and 3 at 0, so even the lowest
  // intensity leaves a third of the shadow.
  const double Q = 3 - 2 * Intensity / 100.0;
  for (int Y = Y1; Y <= Y2; ++Y) {
    uint8_t* A = Alpha->GetScanline(Y);
    const uint8_t* O = Saved.GetScanline(Y);
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (!A || !O || !Row) continue;
    for (int X = X1; X <= X2; ++X) {
      const int Ov = O[X], Sv = A[X];
      // False just where the image had no coverage but the moved shadow has some; that is where
      // pure shadow is drawn. A pixel empty in both counts as covered and keeps alpha 0.
      const bool Covered = Ov != 0 || Ov == Sv;
      if (Format == px1g) {
        if (Covered) {
          A[X] = static_cast<uint8_t>(Ov);
        } else {
          WriteBitMSB(Row, X, false);
          if (BilevelAlphaToo && Q != 1) A[X] = static_cast<uint8_t>(static_cast<int>(Sv / Q));
        }
        continue;
      }
      uint8_t* P = Row + 3 * X;
      if (Covered) {
        if (Ov > 0 && Ov < 255) {
          // A partly covered pixel lies over the shadow: the shadow is first mixed into the pixel
          // by Fa, and the pixel is then laid over that mix by Fb. The alpha is the union of both,
          // so 128 and 128 give 191. Q has no part in this branch.
          const double Fa = Sv / 255.0, Fb = Ov / 255.0;
          const uint8_t Shadow[3] = {ShadowColor.b, ShadowColor.g, ShadowColor.r};
          for (int C = 0; C < 3; ++C) {
            const int V = static_cast<int>(Fa * Shadow[C] + (1 - Fa) * P[C]);
            P[C] = static_cast<uint8_t>(static_cast<int>(Fb * P[C] + (1 - Fb) * V));
          }
          A[X] = static_cast<uint8_t>(static_cast<int>((Fb + Fa * (1 - Fb)) * 255));
        } else {
          A[X] = static_cast<uint8_t>(Ov);
        }
      } else {
        // The old colour had alpha 0 and was invisible, so it can be replaced outright.
        P[0] = ShadowColor.b;
        P[1] = ShadowColor.g;
        P[2] = ShadowColor.r;
        if (Q != 1) A[X] = static_cast<uint8_t>(static_cast<int>(Sv / Q));
      }
    }
  }
}

}  // namespace

// Draws the shadow for the inclusive box and returns the margin around it that may have changed,
// also when there was nothing to draw on.
int ApplySoftShadow(TPxBitmap& Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, TRGB ShadowColor, int X1,
                    int Y1, int X2, int Y2) {
  // A Radius of 0 selects the plain averaging kernel below, and the margin then reckons with 2.
  const double R = Radius == 0 ? 2 : Radius;
  const int M = ShadowMargin(OffsetX, OffsetY, R);
  if (Bitmap.IsEmpty()) return M;
  TPxBitmap* Alpha = Bitmap.GetAlphaChannel();
  if (!Alpha) return M;
  Bitmap.SetFull(false);
  Alpha->SetFull(false);
  TPxBitmap Saved;
  Saved.SetLocation(pxMemory);
  Saved.Assign(*Alpha);
  const int W = Bitmap.Width(), H = Bitmap.Height(), Half = M / 2;
  // The blur covers the box widened by half the margin and the composition by the whole one. M is
  // at least twice the larger offset, so the blurred part still lies within the composed box after
  // the move.
  const int BX1 = std::clamp(X1 - Half, 0, W - 1), BY1 = std::clamp(Y1 - Half, 0, H - 1);
  const int BX2 = std::clamp(X2 + Half, 0, W - 1), BY2 = std::clamp(Y2 + Half, 0, H - 1);
  if (Radius != 0) {
    GaussBlurRect8(*Alpha, BX1, BY1, BX2, BY2, Radius);
  } else {
    TPxFilterKernel Blur;
    for (auto& Row : Blur.Values)
      for (int32_t& V : Row) V = 1;
    Blur.Divisor = 9;
    // The right and bottom edges are passed one further than to GaussBlurRect8, whose box is
    // inclusive.
    ApplyFilterKernel8(*Alpha, BX1, BY1, BX2 + 1, BY2 + 1, Blur);
  }
  if (OffsetX != 0 || OffsetY != 0) Alpha->MoveRect(BX1, BY1, BX2, BY2, BX1 + OffsetX, BY1 + OffsetY, 0, true);
  ComposeShadow(Bitmap, Saved, std::clamp(X1 - M, 0, W - 1), std::clamp(Y1 - M, 0, H - 1), std::clamp(X2 + M, 0, W - 1),
                std::clamp(Y2 + M, 0, H - 1), Intensity, ShadowColor, false);
  return M;
}

void ApplySoftShadowToImage(TPxBitmap& Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, bool Enlarge,
                            TRGB ShadowColor, const TPxProgressEvent& OnProgress, TObject* Sender) {
  if (Bitmap.IsEmpty()) return;
  Bitmap.SetFull(false);
  if (Enlarge) {
    const int M = ShadowMargin(OffsetX, OffsetY, Radius);
    // Resizing comes before the alpha copy and the reading of W and H, so that all of them have
    // the enlarged size.
    Bitmap.Resize(Bitmap.Width() + M, Bitmap.Height() + M, 0, 0, ihaCenter, ivaCenter);
  }
  TPxBitmap* Alpha = Bitmap.GetAlphaChannel();
  if (!Alpha) return;
  Alpha->SetFull(false);
  TPxBitmap Saved;
  Saved.SetLocation(pxMemory);
  Saved.Assign(*Alpha);
  // A Radius of 0 or less returns at once there, which leaves a hard-edged shadow.
  GaussBlurBitmap(*Alpha, Sender, OnProgress, Radius);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (OffsetX != 0 || OffsetY != 0) Alpha->MoveRect(0, 0, W - 1, H - 1, OffsetX, OffsetY, 0, true);
  // Unlike in ApplySoftShadow, the intensity also thins the alpha of bilevel images here.
  ComposeShadow(Bitmap, Saved, 0, 0, W - 1, H - 1, Intensity, ShadowColor, true);
}

void RoundImageCorners(TPxBitmap& Bitmap, int RadiusX, int RadiusY) {
  if (Bitmap.IsEmpty() || RadiusX == 0 || RadiusY == 0) return;
  TPxBitmap* Alpha = Bitmap.GetAlphaChannel();
  if (!Alpha) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const int N = std::abs(RadiusX) + std::abs(RadiusY);
  std::vector<TPoint> Points(static_cast<size_t>(N));
  // Clears the alpha of an inclusive box, cut to the image, together with its mirror image left to
  // right: in a width of 100, column 3 takes column 96 with it. Two curves are therefore enough
  // for four corners.
  auto Clear = [&](int CX1, int CX2, int JY1, int JY2) {
    CX1 = std::max(CX1, 0);
    CX2 = std::min(CX2, W - 1);
    JY1 = std::max(JY1, 0);
    JY2 = std::min(JY2, H - 1);
    for (int J = JY1; J <= JY2; ++J) {
      uint8_t* A = Alpha->GetScanline(J);
      for (int C = CX1; C <= CX2; ++C) {
        A[C] = 0;
        A[W - 1 - C] = 0;
      }
    }
  };
  BezierPoints(TPoint{0, RadiusY}, TPoint{0, 0}, TPoint{RadiusX, 0}, TPoint{RadiusX, 0}, Points.data(), N);
  // Each curve point clears the rectangle between itself and the image corner; together these
  // rectangles fill the area outside the curve.
  for (const TPoint& P : Points) Clear(0, P.X, 0, P.Y);
  BezierPoints(TPoint{W, H - RadiusY}, TPoint{W, H}, TPoint{W - RadiusX, H}, TPoint{W - RadiusX, H}, Points.data(), N);
  for (const TPoint& P : Points) Clear(std::max(P.X, 0), W - 1, std::max(P.Y, 0), H - 1);
  // The full flag is brought up to date after the clearing and then passed on to the bitmap, so
  // that both agree.
  Alpha->SyncFull();
  Bitmap.SetFull(Alpha->Full());
}

}  // namespace vindral
