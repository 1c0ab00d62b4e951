/*
 * Blurs 24-bit pictures in place with a Gaussian that is applied to the rows and then to the
 * columns. MakeGaussKernel turns a radius into weights that sum to 1, BlurRows hands each row and
 * then a gathered copy of each column to BlurLine, and the two GBlur forms check the format and
 * supply the row access. OptimizeBitmap builds on this: it blurs an edge picture to find the
 * pixels near detail, then mixes original and blurred pixels in a ratio that depends on it.
 */
#include "imaging/processing/GBlur.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxColorFilters.h"

namespace vindral {

namespace {

constexpr double kTruncNudge = 1e-3;
const char* const kNot24Bit = "GBlur arbeitet nur mit 24-bit Bitmaps";

// Rows reached through a callback so the TBitmap and TPxBitmap forms share one loop.
template <typename TRowOf>
void BlurRows(int Width, int Height, TRowOf RowOf, const TGaussKernel& K) {
  if (Width <= 0 || Height <= 0) return;
  std::vector<uint8_t> Work(size_t(3) * Width, 0);
  for (int Y = 0; Y < Height; ++Y) BlurLine(RowOf(Y), Width - 1, K, Work.data());
  Work.assign(size_t(3) * Height, 0);
  std::vector<uint8_t> Column(size_t(3) * Height);
  for (int X = 0; X < Width; ++X) {
    // BlurLine steps three bytes from pixel to pixel, so a column is gathered into adjacent
    // triples, blurred there and scattered back.
    for (int Y = 0; Y < Height; ++Y) std::memcpy(&Column[size_t(3) * Y], RowOf(Y) + size_t(3) * X, 3);
    BlurLine(Column.data(), Height - 1, K, Work.data());
    for (int Y = 0; Y < Height; ++Y) std::memcpy(RowOf(Y) + size_t(3) * X, &Column[size_t(3) * Y], 3);
  }
}

}  // namespace

int TrimInt(int Lower, int Upper, int Value) {
  if (Value < Lower) return Lower;
  if (Value > Upper) return Upper;
  return Value;
}

// The limits are tested before the cast because converting a double outside the range of int is
// undefined. Inside them the fraction is cut off: 254.7 gives 254.
int TrimReal(int Lower, int Upper, double X) {
  if (X < Lower) return Lower;
  if (X >= Upper) return Upper;
  return static_cast<int>(X);
}

TGaussKernel MakeGaussKernel(double Radius) {
  TGaussKernel K;
  // Written as a negation so that NaN lands here too. Weight 1 at offset 0 and 0 at both
  // neighbours make a kernel that changes nothing.
  if (!(Radius > 0)) {
    K.Half = 1;
    K.Weights[100] = 1;
    return K;
  }
  double Sum = 0;
  for (int O = -100; O <= 100; ++O) {
    const double R = O / Radius;
    K.Weights[O + 100] = static_cast<float>(std::exp(-R * R / 2));
    Sum += K.Weights[O + 100];
  }
  for (float& W : K.Weights) W = static_cast<float>(W / Sum);
  int J = 100;
  double S = 0;
  // Both tails together stay below half of one 8-bit step (1 / 510).
  while (S < 1.0 / 510 && J > 1) {
    // The kernel is symmetric, so offset J also stands for -J, hence the factor 2.
    S += 2.0 * K.Weight(J);
    --J;
  }
  K.Half = J;
  // Cutting the tails left a sum below 1, which would darken the picture; the kept weights are
  // scaled up again.
  Sum = 0;
  for (int O = -J; O <= J; ++O) Sum += K.Weight(O);
  for (int O = -J; O <= J; ++O) K.Weights[O + 100] = static_cast<float>(K.Weight(O) / Sum);
  return K;
}

// Results collect in Work and reach Line only at the end, because each pixel still needs the
// unblurred values of up to Half neighbours on both sides.
void BlurLine(uint8_t* Line, int MaxIndex, const TGaussKernel& Kernel, uint8_t* Work) {
  const int J = Kernel.Half;
  double W[201];
  for (int O = -J; O <= J; ++O) W[O + J] = Kernel.Weight(O);
  for (int I = 0; I <= MaxIndex; ++I) {
    double S0 = 0, S1 = 0, S2 = 0;
    if (I - J >= 0 && I + J <= MaxIndex) {
      // Inside the line no tap needs clamping; the order of the sum is the same.
      const uint8_t* P = Line + size_t(3) * (I + J);
      // W[0] belongs to offset -J, that is to pixel I + J, so P starts at the right and walks left
      // while K rises.
      for (int K = 0; K <= 2 * J; ++K, P -= 3) {
        S0 += W[K] * P[0];
        S1 += W[K] * P[1];
        S2 += W[K] * P[2];
      }
    } else {
      for (int O = -J; O <= J; ++O) {
        const uint8_t* P = Line + size_t(3) * TrimInt(0, MaxIndex, I - O);
        S0 += W[O + J] * P[0];
        S1 += W[O + J] * P[1];
        S2 += W[O + J] * P[2];
      }
    }
    // The single-precision weights sum to a hair below or above 1, so a flat
    // 255 would come out as 254.99998 and lose a step in each pass; the
    // nudge keeps flat areas as they are and moves nothing else.
    uint8_t* Out = Work + size_t(3) * I;
    Out[0] = static_cast<uint8_t>(TrimReal(0, 255, S0 + kTruncNudge));
    Out[1] = static_cast<uint8_t>(TrimReal(0, 255, S1 + kTruncNudge));
    Out[2] = static_cast<uint8_t>(TrimReal(0, 255, S2 + kTruncNudge));
  }
  std::memcpy(Line, Work, size_t(3) * (MaxIndex + 1));
}

void GBlur(TBitmap& Bitmap, double Radius) {
  if (Bitmap.HandleType() != bmDIB || Bitmap.PixelFormat() != pf24bit) throw Exception(kNot24Bit);
  // The format check comes first, so a wrong format raises even when the radius would leave the
  // picture alone.
  if (!(Radius > 0)) return;
  const TGaussKernel K = MakeGaussKernel(Radius);
  BlurRows(
      Bitmap.Width(), Bitmap.Height(), [&](int Y) { return Bitmap.ScanLine(Y); }, K);
}

void GBlur(TPxBitmap& Bitmap, double Radius) {
  if (Bitmap.PixelFormat() != px24RGB) throw Exception(kNot24Bit);
  if (!(Radius > 0)) return;
  const TGaussKernel K = MakeGaussKernel(Radius);
  BlurRows(
      Bitmap.Width(), Bitmap.Height(), [&](int Y) { return Bitmap.Scanline(Y); }, K);
}

bool OptimizeBitmap(TPxBitmap& Bitmap) {
  if (Bitmap.IsEmpty() || Bitmap.PixelFormat() != px24RGB) return false;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // O keeps the original and E receives the edge picture, while Bitmap itself serves as the work
  // area for both blurs.
  TPxBitmap O(W, H, px24RGB), E(W, H, px24RGB);
  Bitmap.CopyRectTo(O, 0, 0, 0, 0, W, H);
  // Dark details on brighter surroundings give large values, flat areas 0.
  TPxFilterKernel Edges;
  for (auto& Row : Edges.Values)
    for (int32_t& V : Row) V = 4;
  // Eight fours and -33 sum to -1: a flat area of 100 gives -100, while a 0 among neighbours of
  // 100 gives 3200.
  Edges.Values[1][1] = -33;
  Edges.Divisor = 1;
  ApplyFilterKernel24(Bitmap, 0, 0, W, H, Edges, nullptr, nullptr);
  // The blur spreads each edge mark onto the pixels around it, so the test for non-zero below also
  // catches the neighbourhood of an edge.
  GBlur(Bitmap, 2);
  Bitmap.CopyRectTo(E, 0, 0, 0, 0, W, H);
  O.CopyRectTo(Bitmap, 0, 0, 0, 0, W, H);
  GBlur(Bitmap, 3);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* B = Bitmap.Scanline(Y);
    const uint8_t* Orig = O.Scanline(Y);
    const uint8_t* Edge = E.Scanline(Y);
    for (int X = 0; X < W; ++X) {
      const bool NearEdge = Edge[3 * X + 2] != 0;
      for (int C = 0; C < 3; ++C) {
        const int Bv = B[3 * X + C], Ov = Orig[3 * X + C];
        // With 100 blurred and 200 original, a pixel near an edge becomes (100 + 600) / 4 = 175
        // and any other (700 + 200) / 8 = 112.
        B[3 * X + C] = static_cast<uint8_t>(NearEdge ? (Bv + 3 * Ov) / 4 : (7 * Bv + Ov) / 8);
      }
    }
  }
  return true;
}

}  // namespace vindral
