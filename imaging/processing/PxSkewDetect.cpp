#include "imaging/processing/PxSkewDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxKernels.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

namespace {

// The image is embedded in a border of this many pixels (repeated
// periodically); an outline of kOutline pixels at every edge of the
// embedded image is never examined.
constexpr int kBorder = 27;
constexpr int kOutline = 25;

void ReportStep(const TProgressRec& Progress, int Step) {
  if (Progress.Callback) Progress.Callback(Progress.Sender, Step * 100 / 6);
}

// The infinite symmetric exponential filter along one line of N values of
// In (Stride apart) into Out (which may be In), with the causal and
// anticausal parts kept as floats.
void SmoothLine(const float* In, float* Out, int N, ptrdiff_t Stride, double B, double B1, double B2,
                std::vector<float>& A) {
  A.resize(N);
  A[0] = static_cast<float>(B1 * In[0]);
  for (int I = 1; I < N; ++I) A[I] = static_cast<float>(B1 * In[I * Stride] + B * A[I - 1]);
  // Going down, Out[i] needs the anticausal part of i + 1 only, so In[i]
  // may be overwritten once it has been read.
  float Next = static_cast<float>(B2 * In[(N - 1) * Stride]);
  Out[(N - 1) * Stride] = A[N - 1];
  for (int I = N - 2; I >= 0; --I) {
    const float Current = static_cast<float>(B2 * In[I * Stride] + B * Next);
    Out[I * Stride] = static_cast<float>(A[I] + static_cast<double>(Next));
    Next = Current;
  }
}

// The eight neighbours a hysteresis trace tries, in order.
constexpr int kTraceDR[8] = {0, 0, 1, 1, 1, -1, -1, -1};
constexpr int kTraceDC[8] = {1, -1, 1, 0, -1, -1, 0, 1};

}  // namespace

void ShenCastanEdges(TPxBitmap& Source, TPxBitmap& Dest, int WindowSize, double Ratio, double Smoothing, int ThinFactor,
                     bool Hysteresis, TProgressRec& Progress) {
  const int W = Source.Width(), H = Source.Height();
  if (W <= 0 || H <= 0 || Source.PixelFormat() != px24RGB) return;
  const int EW = W + 2 * kBorder, EH = H + 2 * kBorder;
  const size_t Count = static_cast<size_t>(EW) * EH;
  auto At = [EW](int R, int C) { return static_cast<size_t>(R) * EW + C; };

  // Gray, embedded with wrap-around, as floats (the image X).
  std::vector<uint8_t> Gray(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Source.GetScanline(Y);
    for (int X = 0; X < W; ++X)
      Gray[static_cast<size_t>(Y) * W + X] =
          static_cast<uint8_t>(WeightedGray(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]));
  }
  std::vector<float> Image(Count);
  for (int R = 0; R < EH; ++R) {
    const int SY = ((R - kBorder) % H + H) % H;
    for (int C = 0; C < EW; ++C) Image[At(R, C)] = Gray[static_cast<size_t>(SY) * W + ((C - kBorder) % W + W) % W];
  }
  Gray = {};
  ReportStep(Progress, 1);

  // Smoothing: down every column, then along every row of the result.
  const double B = Smoothing, B1 = (1 - B) / (1 + B), B2 = B * B1;
  std::vector<float> Smooth(Count);
  std::vector<float> Line;
  for (int C = 0; C < EW; ++C) SmoothLine(&Image[C], &Smooth[C], EH, EW, B, B1, B2, Line);
  for (int R = 0; R < EH; ++R) SmoothLine(&Smooth[At(R, 0)], &Smooth[At(R, 0)], EW, 1, B, B1, B2, Line);
  ReportStep(Progress, 2);

  // The band-limited Laplacian, inside only.
  const int R0 = kOutline, R1 = EH - kOutline - 1, C0 = kOutline, C1 = EW - kOutline - 1;
  std::vector<uint8_t> Lap(Count);
  for (int R = R0; R <= R1; ++R)
    for (int C = C0; C <= C1; ++C) Lap[At(R, C)] = Smooth[At(R, C)] - Image[At(R, C)] > 0 ? 1 : 0;
  ReportStep(Progress, 3);

  // Zero crossings weighted by the adaptive gradient; the image X becomes
  // the gradient image G.
  const int K = WindowSize / 2;
  std::vector<float>& Grad = Image;
  std::fill(Grad.begin(), Grad.end(), 0.0f);
  auto S = [&](int R, int C) { return Smooth[At(R, C)]; };
  auto L = [&](int R, int C) { return Lap[At(R, C)]; };
  for (int R = R0; R <= R1; ++R)
    for (int C = C0; C <= C1; ++C) {
      if (L(R, C) != 1) continue;
      bool Candidate;
      if (L(R + 1, C) == 0)
        Candidate = S(R + 1, C) - S(R - 1, C) > 0;
      else if (L(R, C + 1) == 0)
        Candidate = S(R, C + 1) - S(R, C - 1) > 0;
      else if (L(R - 1, C) == 0)
        Candidate = S(R + 1, C) - S(R - 1, C) < 0;
      else if (L(R, C - 1) == 0)
        Candidate = S(R, C + 1) - S(R, C - 1) < 0;
      else
        Candidate = false;
      if (!Candidate) continue;
      double Sum0 = 0, Sum1 = 0;
      int N0 = 0, N1 = 0;
      for (int I = std::max(R - K, 0); I <= std::min(R + K, EH - 1); ++I)
        for (int J = std::max(C - K, 0); J <= std::min(C + K, EW - 1); ++J) {
          if (L(I, J) == 0) {
            Sum0 += S(I, J);
            ++N0;
          } else {
            Sum1 += S(I, J);
            ++N1;
          }
        }
      const double Mean0 = Sum0 == 0 ? 0 : Sum0 / N0, Mean1 = Sum1 == 0 ? 0 : Sum1 / N1;
      Grad[At(R, C)] = static_cast<float>(Mean0 - Mean1);
    }
  Smooth = {};
  Lap = {};
  ReportStep(Progress, 4);

  // Thresholds from the histogram of the inside gradients.
  double VMin = std::fabs(Grad[At(std::min(20, EH - 1), std::min(20, EW - 1))]), VMax = VMin;
  for (int R = R0; R <= R1; ++R)
    for (int C = C0; C <= C1; ++C) {
      VMin = std::min(VMin, static_cast<double>(Grad[At(R, C)]));
      VMax = std::max(VMax, static_cast<double>(Grad[At(R, C)]));
    }
  const double Scale = 256 / (VMax - VMin + 1);
  int64_t Histogram[256] = {};
  for (int R = R0; R <= R1; ++R)
    for (int C = C0; C <= C1; ++C) ++Histogram[ClampInt(static_cast<int>((Grad[At(R, C)] - VMin) * Scale), 0, 255)];
  const int64_t Target = static_cast<int64_t>(EH * Ratio * EW);
  int Bin = 255;
  int64_t Sum = Histogram[255];
  while (Sum < Target) {
    --Bin;
    if (Bin < 0) break;
    Sum += Histogram[Bin];
  }
  const double High = Bin / Scale + VMin;
  const double Low = Hysteresis ? High / 2 : High;

  // Hysteresis: each trace follows one chain, entering the first neighbour
  // that takes it and stopping where none does; the chain is kept on an
  // explicit path instead of the call stack.
  std::vector<uint8_t> Marks(Count);
  struct TStep {
    int R, C;
  };
  std::vector<TStep> Path;
  auto Enter = [&](int R, int C) {
    if (R < 0 || C < 0 || R >= EH || C >= EW) return false;
    const size_t I = At(R, C);
    if (Marks[I] != 0 || Grad[I] == 0) return false;
    Marks[I] = Grad[I] > Low ? 1 : 255;
    return true;
  };
  for (int R = R0; R <= R1; ++R)
    for (int C = C0; C <= C1; ++C) {
      if (!(Grad[At(R, C)] > High) || !Enter(R, C)) continue;
      Path.clear();
      Path.push_back(TStep{R, C});
      for (;;) {
        const TStep P = Path.back();
        bool Entered = false;
        for (int N = 0; N < 8 && !Entered; ++N)
          if (Enter(P.R + kTraceDR[N], P.C + kTraceDC[N])) {
            Path.push_back(TStep{P.R + kTraceDR[N], P.C + kTraceDC[N]});
            Entered = true;
          }
        if (!Entered) break;
      }
      // Every pixel but the last has a neighbour that took the trace.
      if (ThinFactor > 0)
        for (size_t Level = 1; Level + 1 < Path.size(); ++Level)
          if (Level % ThinFactor != 0) Marks[At(Path[Level].R, Path[Level].C)] = 255;
    }
  for (uint8_t& M : Marks) M = M == 255 ? 0 : M;
  ReportStep(Progress, 5);
  for (uint8_t& M : Marks) M = M == 1 ? 0 : 255;
  ReportStep(Progress, 6);

  Dest.Allocate(W, H, px1g);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Dest.GetScanline(Y);
    std::fill(Row, Row + Dest.RowLen(), 0xFF);
    if (Y == H - 1) continue;
    for (int X = 1; X < W; ++X)
      if (Marks[At(Y + kBorder, X + kBorder)] == 0) WriteBitMSB(Row, X, false);
  }
}

double HoughSkewAngle(TPxBitmap& Bitmap, TObject* Sender, const TPxProgressEvent& OnProgress, int AngleRange,
                      double Precision) {
  if (Bitmap.PixelFormat() != px1g) return 0;
  const double P = std::trunc(Precision * 10) / 10;
  if (P < 0.1 || P > 1 || AngleRange < 0 || AngleRange > 180) return 0;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W <= 0 || H <= 0) return 0;
  const int Hd = static_cast<int>(std::nearbyint(1 / P));
  const int Rows = 180 * Hd;
  const double Step = (1.0 / Hd) * (3.1415926535 / 180);
  const int F = static_cast<int>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H) / 2);
  const int Cells = 2 * F + 1;
  const int Half = AngleRange * Hd / 2, Mid = Rows / 2;
  const int First = Mid - Half, Last = Mid + Half - 1;
  if (Last < First) return 0;
  std::vector<int64_t> SinT(1800), CosT(1800);
  for (int I = 0; I < 1800; ++I) {
    SinT[I] = static_cast<int64_t>(std::sin(I * Step) * 131072);
    CosT[I] = static_cast<int64_t>(std::cos(I * Step) * 131072);
  }
  // Only the searched angle rows are kept.
  const int Band = Last - First + 1;
  std::vector<int32_t> Votes(static_cast<size_t>(Band) * Cells);
  // The nearest integer of a 17-bit fixed-point value, halves away from 0.
  auto Fixed = [](int64_t V) { return V >= 0 ? (V + 65536) >> 17 : -((-V + 65536) >> 17); };
  const double Factor = 100.0 / H;
  const int RowBytes = (W + 7) / 8;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Bitmap.GetScanline(Y);
    const int64_t DY = Y - H / 2;
    for (int Byte = 0; Byte < RowBytes; ++Byte) {
      if (Row[Byte] == 0xFF) continue;
      for (int X = Byte * 8; X < std::min(W, Byte * 8 + 8); ++X) {
        if (TestBitMSB(Row, X)) continue;
        const int64_t DX = X - W / 2;
        for (int A = First; A <= Last; ++A) {
          const int64_t Rho = Fixed(CosT[A] * DX) + Fixed(SinT[A] * DY) + F;
          if (Rho >= 0 && Rho < Cells) ++Votes[static_cast<size_t>(A - First) * Cells + Rho];
        }
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(Y * Factor));
  }
  int32_t Best = 0;
  int BestRow = 0;
  for (int A = First; A <= Last; ++A) {
    const int32_t* Line = &Votes[static_cast<size_t>(A - First) * Cells];
    for (int R = 0; R < Cells; ++R)
      if (Line[R] > Best) {
        Best = Line[R];
        BestRow = A;
      }
  }
  // Without a single vote there is no line: the page stays as it is rather
  // than being turned a quarter.
  if (Best == 0) return 0;
  return static_cast<double>(BestRow) / Hd - 90;
}

double MeasureSkewAngle(TPxBitmap& Image, int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect,
                        TObject* Sender, const TPxProgressEvent& OnProgress) {
  const TPxPixelFormat Format = Image.PixelFormat();
  const int W = Image.Width(), H = Image.Height();
  if ((Format != px1g && Format != px24RGB) || W <= 0 || H <= 0) return 0;
  const double P = std::trunc(Precision * 10) / 10;
  if (P < 0.1 || P > 1 || AngleRange < 0 || AngleRange > 180) return 0;
  TProgressRec NoProgress;
  auto Edges = [&](TPxBitmap& Source, TPxBitmap& Dest) {
    ShenCastanEdges(Source, Dest, 7, 0.99, 0.9, 0, true, NoProgress);
  };
  TPxBitmap Made;
  Made.SetMemoryThreshold(INT64_MAX);
  TPxBitmap* Measured = &Made;
  if (ResampleWidth < 1 || ResampleWidth == W) {
    if (Format == px24RGB) {
      Edges(Image, Made);
    } else if (EdgeDetect) {
      Expand1BitPxBitmapTo24Bit(Image, Made, NoProgress);
      Edges(Made, Made);
    } else {
      Measured = &Image;
    }
  } else {
    const int NewHeight = static_cast<int>(static_cast<int64_t>(ResampleWidth) * H / W);
    if (NewHeight < 1) return 0;
    if (Format == px24RGB) {
      Made.Allocate(ResampleWidth, NewHeight, px24RGB);
      ResampleImage(Image, Made, rfFastLinear, nullptr, nullptr);
    } else if (EdgeDetect) {
      Made.Allocate(ResampleWidth, NewHeight, px24RGB);
      ResampleBilevel(Image, Made, rfFastLinear);
    } else {
      Made.Allocate(ResampleWidth, NewHeight, px1g);
      ResampleNearest(Image, Made, nullptr, nullptr);
    }
    // A colour image is edge-detected whether asked or not, as it is
    // unscaled: the vote needs black and white pixels.
    if (Format == px24RGB || EdgeDetect) Edges(Made, Made);
  }
  return HoughSkewAngle(*Measured, Sender, OnProgress, AngleRange, Precision);
}

}  // namespace vindral
