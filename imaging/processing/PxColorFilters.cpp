/*
 * Changes the colours of a rectangle inside a bitmap in place: convolution with a 3x3 kernel, HSL
 * and HSV shifts, blending, per-channel tables, equalising and a gray-ordered minimum or maximum,
 * besides histogram counting and reading or writing kernels as 43 bytes. The rectangle routines
 * first pass through Area, which cuts the coordinates and turns away a bitmap of another format.
 * Operations whose result for a channel depends on that channel's value alone build three tables
 * and hand them to MapRect. Those that look at neighbouring pixels keep their input or output in a
 * separate buffer, so that no pixel is computed from one already changed in the same pass.
 */
#include "imaging/processing/PxColorFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxResample.h"
#include "platform/rtl/Streams.h"

namespace vindral {

namespace {

// Cuts the rectangle to the bitmap; false when nothing is left or the
// bitmap is not of the format.
bool Area(TPxBitmap& Bitmap, TPxPixelFormat Format, int& X1, int& Y1, int& X2, int& Y2) {
  // The coordinates are references: callers go on with the cut values, and on false these may
  // already have been changed.
  if (Bitmap.PixelFormat() != Format || Bitmap.IsEmpty()) return false;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Bitmap.Width());
  Y2 = std::min(Y2, Bitmap.Height());
  return X2 > X1 && Y2 > Y1;
}

// Only valid for px24RGB rows, which Area has checked before the callers get here. A null scanline
// stays null, so callers test the pointer before indexing.
inline TRGB* RowOf(TPxBitmap& Bitmap, int Y) {
  return reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
}

// Maps every channel of the area through its own table.
void MapRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const uint8_t (&Tables)[3][256], TObject* Sender,
             const TPxProgressEvent& OnProgress) {
  // Table 0 serves the first byte of a pixel, which is blue, so callers must fill the tables in
  // the order blue, green, red. Progress is reported for a row even when its scanline is null.
  for (int Y = Y1; Y < Y2; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (Row)
      for (int X = X1; X < X2; ++X) {
        uint8_t* P = Row + 3 * X;
        P[0] = Tables[0][P[0]];
        P[1] = Tables[1][P[1]];
        P[2] = Tables[2][P[2]];
      }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

// The convolution over Channels interleaved bytes a pixel. Sum is int32_t
// when no sum of the kernel can leave its range, else int64_t (weights from
// filter files are arbitrary 32-bit numbers).
template <typename Sum>
void Convolve(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter, int Channels,
              TObject* Sender, const TPxProgressEvent& OnProgress) {
  // The size of the whole bitmap, not of the area: pixels just outside the rectangle still count
  // as neighbours, and only the bitmap's own border repeats its edge pixels.
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // A divisor of 0 is taken as 1, since kernels read from a file may carry it.
  int64_t Divisor = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  // One block of 256 products for each of the nine weights, row by row from the top left, so that
  // the inner loop only adds. The middle weight times the value V is at 4 * 256 + V.
  std::vector<Sum> Tables(9 * 256);
  int64_t MaxSum = 0;
  for (int K = 0; K < 9; ++K) {
    const int64_t Weight = Filter.Values[K / 3][K % 3];
    MaxSum += std::llabs(Weight) * 255;
    for (int V = 0; V < 256; ++V) Tables[K * 256 + V] = static_cast<Sum>(Weight * V);
  }
  // Small sums are divided by a table look-up.
  std::vector<uint8_t> Quotients;
  // MaxSum bounds the absolute value of any sum, so a table of MaxSum + 1 entries covers every
  // index. Nine weights of 1 give 9 * 255 = 2295 and thus 2296 entries; with divisor 9 the last
  // one is 255. Above about a million the table is left empty and each sum is divided directly.
  if (MaxSum <= (1 << 20)) {
    Quotients.resize(static_cast<size_t>(MaxSum) + 1);
    for (int64_t S = 0; S <= MaxSum; ++S) Quotients[S] = static_cast<uint8_t>(std::clamp<int64_t>(S / Divisor, 0, 255));
  }
  const int AW = X2 - X1, Rows = Y2 - Y1;
  // Results are collected here and copied back only after the last row, because rows Y and Y + 1
  // still need the unfiltered values of the rows above them.
  std::vector<uint8_t> Out(static_cast<size_t>(AW) * Channels * Rows);
  std::vector<int> Left(AW), Right(AW);
  // Byte offsets of the left and right neighbours, worked out once per column. In column 0 the
  // left neighbour is the pixel itself, as is the right one in column W - 1.
  for (int X = X1; X < X2; ++X) {
    Left[X - X1] = std::max(X - 1, 0) * Channels;
    Right[X - X1] = std::min(X + 1, W - 1) * Channels;
  }
  const Sum* T = Tables.data();
  int Last = -1;
  for (int Y = Y1; Y < Y2; ++Y) {
    const uint8_t* R0 = Bitmap.GetScanline(std::max(Y - 1, 0));
    const uint8_t* R1 = Bitmap.GetScanline(Y);
    const uint8_t* R2 = Bitmap.GetScanline(std::min(Y + 1, H - 1));
    uint8_t* D = Out.data() + static_cast<size_t>(Y - Y1) * AW * Channels;
    if (R0 && R1 && R2)
      for (int I = 0; I < AW; ++I) {
        const int L = Left[I], C = (X1 + I) * Channels, R = Right[I];
        for (int Ch = 0; Ch < Channels; ++Ch) {
          Sum S = T[R0[L + Ch]] + T[256 + R0[C + Ch]] + T[512 + R0[R + Ch]] + T[768 + R1[L + Ch]] +
                  T[1024 + R1[C + Ch]] + T[1280 + R1[R + Ch]] + T[1536 + R2[L + Ch]] + T[1792 + R2[C + Ch]] +
                  T[2048 + R2[R + Ch]];
          // Negative sums are mirrored, not cut to 0, so an edge kernel answers to both directions
          // of a step: -300 with divisor 2 gives 150. This also keeps the index into Quotients
          // from being negative.
          if (S < 0) S = -S;
          D[I * Channels + Ch] = Quotients.empty() ? static_cast<uint8_t>(std::clamp<int64_t>(S / Divisor, 0, 255))
                                                   : Quotients[static_cast<size_t>(S)];
        }
      }
    // The callback runs only when the percentage differs from the last one reported, unlike in
    // MapRect, which calls it for each row.
    if (OnProgress) {
      const int P = RowPercent(Y, Y1, Y2);
      if (P != Last) OnProgress(Sender, P);
      Last = P;
    }
  }
  for (int Y = Y1; Y < Y2; ++Y)
    if (uint8_t* Row = Bitmap.GetScanline(Y))
      std::memcpy(Row + static_cast<size_t>(X1) * Channels, Out.data() + static_cast<size_t>(Y - Y1) * AW * Channels,
                  static_cast<size_t>(AW) * Channels);
}

// Picks the narrow sum when the largest possible one fits. Nine weights of 1,000,000 could reach
// 2,295,000,000, beyond the int32_t range, so such a kernel takes the int64_t version. Convolve
// relies on this choice and does not check for overflow itself.
void ConvolveAny(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter, int Channels,
                 TObject* Sender, const TPxProgressEvent& OnProgress) {
  int64_t MaxSum = 0;
  for (int K = 0; K < 9; ++K) MaxSum += std::llabs(static_cast<int64_t>(Filter.Values[K / 3][K % 3])) * 255;
  if (MaxSum < INT32_MAX)
    Convolve<int32_t>(Bitmap, X1, Y1, X2, Y2, Filter, Channels, Sender, OnProgress);
  else
    Convolve<int64_t>(Bitmap, X1, Y1, X2, Y2, Filter, Channels, Sender, OnProgress);
}

// Assembled byte by byte, so the result does not depend on the byte order of the machine or on the
// alignment of P. The bytes are widened to unsigned first, since a shift by 24 could otherwise
// reach the sign bit.
uint32_t ReadLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

}  // namespace

// The half added to the divisor keeps it above zero when the area has a single row. Y2 must be
// greater than Y1, which Area ensures.
int RowPercent(int Y, int Y1, int Y2) {
  return static_cast<int>((Y - Y1 + 1) * 100.0 / (Y2 - Y1 - 1 + 0.5));
}

void ApplyFilterKernel24(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter,
                         TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  ConvolveAny(Bitmap, X1, Y1, X2, Y2, Filter, 3, Sender, OnProgress);
}

// With one channel the byte offsets in Convolve are plain column numbers. Only px8g is accepted;
// there is no progress callback here.
void ApplyFilterKernel8(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, const TPxFilterKernel& Filter) {
  if (!Area(Bitmap, px8g, X1, Y1, X2, Y2)) return;
  ConvolveAny(Bitmap, X1, Y1, X2, Y2, Filter, 1, nullptr, nullptr);
}

// One channel of an HSL colour, with H as a fraction of a turn and M1 and M2 as the lowest and
// highest channel value. It rises up to 1/6, stays at M2 up to 1/2, falls up to 2/3 and is M1
// after that. With M1 = 0.2, M2 = 0.8 and H = 7/12 the falling part gives 0.5. H is wrapped by one
// turn at most, so it must lie within -1..2.
double HueToRGB(double H, double M2, double M1) {
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  if (6 * H < 1) return M1 + (M2 - M1) * 6 * H;
  if (2 * H < 1) return M2;
  if (3 * H < 2) return M1 + (M2 - M1) * (2.0 / 3 - H) * 6;
  return M1;
}

void MaxMin3(int A, int B, int C, int& Max, int& Min) {
  Max = std::max(A, std::max(B, C));
  Min = std::min(A, std::min(B, C));
}

// Integer HSV with H in 0..359 and S and V in 0..99. For (255, 128, 0) the channels scale to 99,
// 50 and 0, so V = 99, S = 99 and H = 50 * 60 / 99 = 30.
void ConvertRGBToHSV(int& H, int& S, int& V, TRGB Rgb) {
  const int R = static_cast<int>(std::nearbyint(Rgb.r / 255.0 * 99));
  const int G = static_cast<int>(std::nearbyint(Rgb.g / 255.0 * 99));
  const int B = static_cast<int>(std::nearbyint(Rgb.b / 255.0 * 99));
  int Max, Min;
  MaxMin3(R, G, B, Max, Min);
  V = Max;
  S = Max == 0 ? 0 : (Max - Min) * 99 / Max;
  // Max is at most 99, so any difference between the channels gives S of at least 1. S is
  // therefore 0 just for grays, and Delta below cannot be 0.
  if (S == 0) {
    H = 0;
    return;
  }
  const int Delta = Max - Min;
  if (R == Max)
    H = (G - B) * 60 / Delta;
  else if (G == Max)
    H = (B - R) * 60 / Delta + 120;
  else
    H = (R - G) * 60 / Delta + 240;
  // Only the red case can go negative, when blue exceeds green; those hues belong at the end of
  // the circle.
  if (H < 0) H += 360;
}

void ConvertHSVToRGB(TRGB& Rgb, int H, int S, int V) {
  // Offsets from scripts can be any size: wrapping once would leave
  // sectors above 5.
  H %= 360;
  if (H < 0) H += 360;
  S = std::clamp(S, 0, 99);
  V = std::clamp(V, 0, 99);
  int R, G, B;
  if (S == 0) {
    R = G = B = V;
  } else {
    // The circle has six sectors of 60 degrees, and F is the position within one. The divisor 5940
    // is 99 * 60, which takes out the scales of S and F together. H = 30 with S = V = 99 gives
    // sector 0, P = 0 and T = 99 - 49 = 50, the triple that ConvertRGBToHSV started from in its
    // example.
    const int Sector = H / 60, F = H % 60;
    const int P = V - S * V / 99, Q = V - S * V * F / 5940, T = V - S * V * (60 - F) / 5940;
    switch (Sector) {
      case 0:
        R = V, G = T, B = P;
        break;
      case 1:
        R = Q, G = V, B = P;
        break;
      case 2:
        R = P, G = V, B = T;
        break;
      case 3:
        R = P, G = Q, B = V;
        break;
      case 4:
        R = T, G = P, B = V;
        break;
      default:
        R = V, G = P, B = Q;
        break;
    }
  }
  Rgb.r = RoundByte(R / 99.0 * 255);
  Rgb.g = RoundByte(G / 99.0 * 255);
  Rgb.b = RoundByte(B / 99.0 * 255);
}

void HSLvarRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int OffHue, int OffSat, int OffLum, TObject* Sender,
                const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  // Hue offsets are degrees turned into a fraction of a turn; saturation and lightness offsets are
  // hundredths.
  const double DH = static_cast<double>(static_cast<long double>(OffHue) / 360);
  const double DS = static_cast<double>(static_cast<long double>(OffSat) / 100);
  const double DL = static_cast<double>(static_cast<long double>(OffLum) / 100);
  // Photos repeat colours along a row: the last result is kept.
  TRGB LastIn{}, LastOut{};
  // LastIn starts as black, so without this flag a black first pixel would be taken for a repeat
  // and get the black LastOut, even when the lightness offset should brighten it.
  bool HaveLast = false;
  for (int Y = Y1; Y < Y2; ++Y) {
    TRGB* Row = RowOf(Bitmap, Y);
    if (Row)
      for (int X = X1; X < X2; ++X) {
        if (HaveLast && Row[X] == LastIn) {
          Row[X] = LastOut;
          continue;
        }
        LastIn = Row[X];
        double H, S, L;
        ConvertRGBToHSL(Row[X], H, S, L);
        // Any offset wraps into 0..1, not only one turn.
        H += DH;
        // Subtracting the floor also wraps negative values upward: hue 0.1 with an offset of -90
        // degrees is -0.15 and becomes 0.85.
        H -= std::floor(H);
        ConvertHSLToRGB(Row[X], H, S + DS, L + DL);
        LastOut = Row[X];
        HaveLast = true;
      }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

void HSVvarRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int OffHue, int OffSat, int OffVal, TObject* Sender,
                const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  // Offsets from scripts can be any number: brought into a range where the
  // sums cannot overflow and the wrap and the clamps give the same colours.
  OffHue %= 360;
  // S and V lie in 0..99, so an offset of 200 either way already drives them to a limit in
  // ConvertHSVToRGB, and a larger one would change nothing.
  OffSat = std::clamp(OffSat, -200, 200);
  OffVal = std::clamp(OffVal, -200, 200);
  for (int Y = Y1; Y < Y2; ++Y) {
    TRGB* Row = RowOf(Bitmap, Y);
    if (Row)
      for (int X = X1; X < X2; ++X) {
        int H, S, V;
        ConvertRGBToHSV(H, S, V, Row[X]);
        ConvertHSVToRGB(Row[X], H + OffHue, S + OffSat, V + OffVal);
      }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

void MergeRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TPxBitmap& Source, int Percent, TObject* Sender,
               const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2) || Source.IsEmpty()) return;
  // The nearest-pixel scaling keeps its source's format: other formats are
  // made px24RGB first, or their rows would be read as 24-bit ones.
  TPxBitmap Converted;
  TPxBitmap* From = &Source;
  // The conversion works on a copy, so the caller's Source keeps its format.
  if (Source.PixelFormat() != px24RGB) {
    Converted.SetLocation(pxMemory);
    Converted.Assign(Source);
    Converted.SetPixelFormat(px24RGB);
    if (Converted.PixelFormat() != px24RGB) return;
    From = &Converted;
  }
  // The whole source is fitted to the rectangle as cut to the bitmap, not to the one asked for, so
  // a rectangle that hangs over the edge squeezes the source instead of cropping it.
  TPxBitmap Stretched(X2 - X1, Y2 - Y1, px24RGB);
  if (Stretched.IsEmpty()) return;
  if (From->Width() == Stretched.Width() && From->Height() == Stretched.Height())
    From->CopyRectTo(Stretched, 0, 0, 0, 0, Stretched.Width(), Stretched.Height());
  else
    ResampleNearest(*From, Stretched, nullptr, nullptr);
  // Percent is the share of the existing image and the source gets the rest: at 25, a byte of 200
  // merged with 40 becomes 50 + 30 = 80.
  const double P = Percent / 100.0, Q = (100 - Percent) / 100.0;
  for (int Y = Y1; Y < Y2; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    const uint8_t* S = Stretched.GetScanline(Y - Y1);
    if (Row && S)
      for (int I = 3 * X1, J = 0; I < 3 * X2; ++I, ++J) Row[I] = RoundByte(Row[I] * P + S[J] * Q);
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
}

// 1 leaves the contrast as it is. Positive values grow linearly, 10 giving 2; negative ones follow
// a square root, -25 giving 0.5 and -100 giving 0, where every channel falls onto its mean.
double ContrastFactor(double Value) {
  return Value >= 0 ? Value / 10 + 1 : 1 - std::sqrt(-Value) / 10;
}

void ContrastRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Value, int MeanR, int MeanG, int MeanB,
                  TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  const double F = ContrastFactor(Value);
  // In the byte order of the pixels, as MapRect expects. The mean is the fixed point of the
  // stretch: with mean 100 and factor 2, 150 becomes 200 and 100 stays.
  const int Means[3] = {MeanB, MeanG, MeanR};
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) Tables[C][V] = RoundByte((V - Means[C]) * F + Means[C]);
  MapRect(Bitmap, X1, Y1, X2, Y2, Tables, Sender, OnProgress);
}

void ContrastRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Value, TObject* Sender,
                  const TPxProgressEvent& OnProgress) {
  if (Bitmap.IsEmpty()) return;
  int R, G, B;
  // The means come from the whole bitmap, not just the rectangle, so filtering an image piece by
  // piece needs the means taken beforehand and passed to the other overload; otherwise each piece
  // shifts them for the next.
  ComputeMeanRGB(Bitmap, R, G, B);
  ContrastRect(Bitmap, X1, Y1, X2, Y2, Value, R, G, B, Sender, OnProgress);
}

void IntensityRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int DeltaRed, int DeltaGreen, int DeltaBlue,
                   TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  // 64-bit, so that adding a channel value to an extreme offset cannot overflow before the clamp.
  const int64_t Deltas[3] = {DeltaBlue, DeltaGreen, DeltaRed};
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) Tables[C][V] = static_cast<uint8_t>(std::clamp<int64_t>(V + Deltas[C], 0, 255));
  MapRect(Bitmap, X1, Y1, X2, Y2, Tables, Sender, OnProgress);
}

void ThresholdRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB Down, TRGB Up, TRGB DownValue, TRGB UpValue,
                   TObject* Sender, const TPxProgressEvent& OnProgress) {
  // These bounds count as no threshold at all. Without the early return the table would still
  // replace 0 by DownValue.
  if (Down == TRGB{0, 0, 0} && Up == TRGB{255, 255, 255}) return;
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  const uint8_t D[3] = {Down.b, Down.g, Down.r}, U[3] = {Up.b, Up.g, Up.r};
  const uint8_t DV[3] = {DownValue.b, DownValue.g, DownValue.r}, UV[3] = {UpValue.b, UpValue.g, UpValue.r};
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) {
      // A value equal to Down is replaced, one equal to Up is kept. The upper test looks at the
      // result of the lower one: with Down 50, Up 200, DownValue 220 and UpValue 255, an input of
      // 30 first becomes 220 and then 255.
      int R = V <= D[C] ? DV[C] : V;
      if (R > U[C]) R = UV[C];
      Tables[C][V] = static_cast<uint8_t>(R);
    }
  MapRect(Bitmap, X1, Y1, X2, Y2, Tables, Sender, OnProgress);
}

void HistogramRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TPxHistogram& Hist, TPxMask* Mask, int MaskX,
                   int MaskY) {
  // Another pixel format leaves Hist as it was, whereas an empty area in a px24RGB bitmap returns
  // it cleared.
  if (Bitmap.PixelFormat() != px24RGB) return;
  for (TPxHistogramItem& Item : Hist) Item = TPxHistogramItem{};
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  // An empty mask counts as no mask, so the whole area is counted. Otherwise pixels whose mask
  // value is 0 are skipped, with MaskX and MaskY shifting image coordinates to mask coordinates.
  if (Mask && Mask->IsEmpty()) Mask = nullptr;
  for (int Y = Y1; Y < Y2; ++Y) {
    const TRGB* Row = RowOf(Bitmap, Y);
    if (!Row) continue;
    for (int X = X1; X < X2; ++X) {
      if (Mask && Mask->GetPixel(X + MaskX, Y + MaskY) == 0) continue;
      const TRGB P = Row[X];
      ++Hist[P.r].R;
      ++Hist[P.g].G;
      ++Hist[P.b].B;
      ++Hist[WeightedGray(P.r, P.g, P.b)].Gray;
    }
  }
}

void EqualizeRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender,
                  const TPxProgressEvent& OnProgress) {
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  TPxHistogram Hist;
  // The histogram covers the whole bitmap even when only a part is equalised.
  HistogramRect(Bitmap, 0, 0, W, H, Hist);
  // The number of pixels each of the 256 output levels would hold if the grays were spread evenly.
  // Lo and Hi then give the span of levels that one gray takes up. With 2560 pixels Step is 10; 35
  // pixels of gray 0 advance Level three times, so Lo[0] = 0, Hi[0] = 3 and Lo[1] = 3.
  const double Step = static_cast<double>(W) * H / 256;
  uint8_t Lo[256], Hi[256];
  int Level = 0;
  double Acc = 0;
  for (int K = 0; K < 256; ++K) {
    Lo[K] = static_cast<uint8_t>(ClampByte(Level));
    Acc += Hist[K].Gray;
    while (Acc > Step) {
      Acc -= Step;
      ++Level;
    }
    Hi[K] = static_cast<uint8_t>(ClampByte(Level));
  }
  // The results go to a separate bitmap, because the 3x3 mean of the next row still reads the
  // original pixels of this one.
  TPxBitmap Temp(X2 - X1, Y2 - Y1, px24RGB);
  if (Temp.IsEmpty()) return;
  for (int Y = Y1; Y < Y2; ++Y) {
    const TRGB* Rows[3] = {RowOf(Bitmap, std::max(Y - 1, 0)), RowOf(Bitmap, Y), RowOf(Bitmap, std::min(Y + 1, H - 1))};
    TRGB* Out = RowOf(Temp, Y - Y1);
    if (Rows[0] && Rows[1] && Rows[2] && Out)
      for (int X = X1; X < X2; ++X) {
        int SB = 0, SG = 0, SR = 0;
        for (const TRGB* R : Rows)
          for (int DX = -1; DX <= 1; ++DX) {
            // Clamped columns and rows repeat the border pixels, so there are always nine samples
            // and the division by 9 holds at the edges too.
            const TRGB P = R[std::clamp(X + DX, 0, W - 1)];
            SB += P.b;
            SG += P.g;
            SR += P.r;
          }
        const TRGB Mean{uint8_t(ClampByte(SB / 9)), uint8_t(ClampByte(SG / 9)), uint8_t(ClampByte(SR / 9))};
        const int Q = WeightedGray(Mean.r, Mean.g, Mean.b);
        const TRGB P = Rows[1][X];
        const int G = WeightedGray(P.r, P.g, P.b);
        TRGB& D = Out[X - X1];
        // A gray with a single level maps straight through the table. One that spans several is
        // spread by its surroundings: the mean colour of the neighbourhood is used when its gray
        // lies within Lo..Hi, and the nearer limit otherwise. The gray of the pixel picks the
        // branch, but each channel is looked up by its own value.
        if (Lo[G] == Hi[G])
          D = TRGB{Lo[P.b], Lo[P.g], Lo[P.r]};
        else if (Q > Hi[G])
          D = TRGB{Hi[P.b], Hi[P.g], Hi[P.r]};
        else if (Q < Lo[G])
          D = TRGB{Lo[P.b], Lo[P.g], Lo[P.r]};
        else
          D = Mean;
      }
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
  Temp.CopyRectTo(Bitmap, 0, 0, X1, Y1, X2 - X1, Y2 - Y1);
}

void LevelsRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB BlackPoint, TRGB WhitePoint, TObject* Sender,
                const TPxProgressEvent& OnProgress) {
  // A white point of 0 is raised to 1, since the tables divide by it. This comes before the
  // comparison with BlackPoint, so the raised value is the one compared.
  WhitePoint = TRGB{uint8_t(std::max<int>(WhitePoint.b, 1)), uint8_t(std::max<int>(WhitePoint.g, 1)),
                    uint8_t(std::max<int>(WhitePoint.r, 1))};
  if (WhitePoint == BlackPoint) return;
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  const int Black[3] = {BlackPoint.b, BlackPoint.g, BlackPoint.r};
  const int White[3] = {WhitePoint.b, WhitePoint.g, WhitePoint.r};
  uint8_t Tables[3][256];
  for (int C = 0; C < 3; ++C) {
    // A black point of 255 would make the divisor 0.
    const int D = 255 - Black[C] == 0 ? 1 : 255 - Black[C];
    for (int V = 0; V < 256; ++V) {
      // Two steps: Black..255 is stretched to 0..255, then the result is scaled so that White
      // becomes 255. White is thus measured after the stretch: with Black 55 and White 204, an
      // input of 215 becomes 160 / 200 * 255 = 204 and then 255.
      const uint8_t A = RoundByte(static_cast<double>(V - Black[C]) / D * 255);
      Tables[C][V] = RoundByte(static_cast<double>(A) / White[C] * 255);
    }
  }
  MapRect(Bitmap, X1, Y1, X2, Y2, Tables, Sender, OnProgress);
}

void MorphRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int WinSize, int Kind, TObject* Sender,
               const TPxProgressEvent& OnProgress) {
  if (Kind < 0 || Kind > 3) return;
  if (!Area(Bitmap, px24RGB, X1, Y1, X2, Y2)) return;
  // WinSize is the reach to each side, so the window is 2 * WinSize + 1 pixels wide and high; 0
  // leaves only the pixel itself.
  WinSize = std::max(WinSize, 0);
  const int AW = X2 - X1, Rows = Y2 - Y1;
  // true: a maximum pass.
  std::vector<bool> Passes;
  if (Kind == 0) Passes = {true};
  if (Kind == 1) Passes = {false};
  // The order matters: a minimum followed by a maximum removes bright spots smaller than the
  // window, and the reverse order removes dark ones, while larger shapes roughly keep their size.
  if (Kind == 2) Passes = {false, true};
  if (Kind == 3) Passes = {true, false};
  // Spreads the percentage over all passes, so the second of two continues where the first ended.
  const double F = 100 / (Rows - 1 + 0.5) / static_cast<double>(Passes.size());
  std::vector<TRGB> Colours(static_cast<size_t>(AW) * Rows);
  std::vector<uint8_t> Grays(Colours.size());
  for (size_t Pass = 0; Pass < Passes.size(); ++Pass) {
    // A fresh snapshot for each pass: the second one must see the result of the first, while
    // within a pass the window must not see pixels already replaced.
    for (int Y = Y1; Y < Y2; ++Y) {
      const TRGB* Row = RowOf(Bitmap, Y);
      if (!Row) continue;
      for (int X = X1; X < X2; ++X) {
        const size_t I = static_cast<size_t>(Y - Y1) * AW + (X - X1);
        Colours[I] = Row[X];
        Grays[I] = static_cast<uint8_t>(WeightedGray(Row[X].r, Row[X].g, Row[X].b));
      }
    }
    const bool Max = Passes[Pass];
    for (int Y = 0; Y < Rows; ++Y) {
      TRGB* Row = RowOf(Bitmap, Y + Y1);
      // The window is cut to the area, not to the bitmap, so pixels outside the rectangle have no
      // influence. Y, V and U count from the corner of the area.
      const int WY1 = std::max(Y - WinSize, 0), WY2 = std::min(Y + WinSize, Rows - 1);
      if (Row)
        for (int X = 0; X < AW; ++X) {
          const int WX1 = std::max(X - WinSize, 0), WX2 = std::min(X + WinSize, AW - 1);
          int Best = Max ? 0 : 255;
          int Found = -1;
          for (int V = WY1; V <= WY2; ++V) {
            const uint8_t* G = Grays.data() + static_cast<size_t>(V) * AW;
            for (int U = WX1; U <= WX2; ++U)
              if (Max ? G[U] > Best : G[U] < Best) {
                Best = G[U];
                Found = V * AW + U;
              }
          }
          if (Found >= 0) Row[X + X1] = Colours[static_cast<size_t>(Found)];
        }
      if (OnProgress) OnProgress(Sender, static_cast<int>((Y + 1 + static_cast<double>(Pass) * Rows) * F));
    }
  }
}

bool FilterKernelFromBytes(const uint8_t* Data, size_t Size, TPxFilterKernel& Filter) {
  // A short file leaves the kernel as it was rather than half read.
  if (Size < 43 || Data[0] != 1 || Data[1] != 3 || Data[2] != 3) return false;
  // After the three header bytes come nine little-endian 32-bit weights, row by row, from offset 3
  // to 38, then the divisor at 39, which makes 43 bytes. FilterKernelToBytes writes the same
  // layout, so the two must change together.
  for (int K = 0; K < 9; ++K) Filter.Values[K / 3][K % 3] = static_cast<int32_t>(ReadLE32(Data + 3 + 4 * K));
  Filter.Divisor = static_cast<int32_t>(ReadLE32(Data + 39));
  return true;
}

void FilterKernelToBytes(const TPxFilterKernel& Filter, uint8_t (&Data)[43]) {
  Data[0] = 1;
  Data[1] = 3;
  Data[2] = 3;
  auto Put = [&](int At, int32_t V) {
    const uint32_t U = static_cast<uint32_t>(V);
    for (int I = 0; I < 4; ++I) Data[At + I] = static_cast<uint8_t>(U >> (8 * I));
  };
  for (int K = 0; K < 9; ++K) Put(3 + 4 * K, Filter.Values[K / 3][K % 3]);
  Put(39, Filter.Divisor);
}

void LoadFilterKernel(const std::string& FileName, TPxFilterKernel& Filter) {
  TFileStream Stream(FileName, fmOpenRead);
  uint8_t Data[43] = {};
  const int64_t Got = Stream.Read(Data, sizeof Data);
  // A negative count becomes 0 before the cast; as a size_t it would be huge and pass the length
  // test. If the bytes are rejected, Filter keeps its former values.
  FilterKernelFromBytes(Data, static_cast<size_t>(std::max<int64_t>(Got, 0)), Filter);
}

void SaveFilterKernel(const std::string& FileName, const TPxFilterKernel& Filter) {
  uint8_t Data[43];
  FilterKernelToBytes(Filter, Data);
  TFileStream Stream(FileName, fmCreate);
  Stream.WriteBuffer(Data, sizeof Data);
}

}  // namespace vindral
