// Median-cut quantiser: the colour cube at 5 bits per channel split into
// boxes, always the box of largest variance, at the point that best
// separates its pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

namespace {

// One box of the 5-bit colour cube, channel 0 red, 1 green, 2 blue. Lower is inclusive and Upper
// exclusive; Mean is in levels 0..31, and each ChannelHistogram row counts the box's pixels by
// their level in that channel.
struct ColorBox {
  double Variance = 0;
  double Mean[3] = {0, 0, 0};
  int64_t PixelCount = 0;
  int64_t ChannelHistogram[3][32] = {};
  int Lower[3] = {0, 0, 0};
  int Upper[3] = {32, 32, 32};
};

// Marks an axis that cannot be cut. No real score reaches it: levels 0..31 give a variance of at
// most 240.25 per channel, 720.75 for three.
constexpr double kNoCut = 17523.6;

}  // namespace

// Histogram holds the pixels per 15-bit cell and stays unchanged during the cutting, as each cut
// recounts from it. CellMap holds the box number per cell, which fits a byte because there are at
// most 256 boxes.
struct MedianCutState {
  std::vector<int64_t> Histogram = std::vector<int64_t>(32768, 0);
  ColorBox Boxes[256];
  uint8_t CellMap[32768] = {};
  int64_t TotalPixels = 0;
  int WantedColors = 0;
  int BoxCount = 0;
};

namespace {

inline int Cell(int R, int G, int B) {
  return (R << 10) | (G << 5) | B;
}

// Sums the squared deviations of the three channels and divides by the pixels of the whole image,
// not of the box, so a populous box outranks a small one of equal spread. One pixel each at levels
// 0 and 10 with Total 2 gives mean 5 and (100 - 50) / 2 = 25.
void Statistics(ColorBox& Box, int64_t Total) {
  Box.Variance = 0;
  if (Box.PixelCount == 0) return;
  for (int C = 0; C < 3; ++C) {
    double S1 = 0, S2 = 0;
    for (int V = Box.Lower[C]; V < Box.Upper[C]; ++V) {
      double H = static_cast<double>(Box.ChannelHistogram[C][V]);
      S1 += V * H;
      S2 += static_cast<double>(V) * V * H;
    }
    Box.Mean[C] = S1 / static_cast<double>(Box.PixelCount);
    Box.Variance += S2 - Box.Mean[C] * Box.Mean[C] * static_cast<double>(Box.PixelCount);
  }
  Box.Variance /= static_cast<double>(Total);
}

// Tries a cut of Box along channel C without changing Box. On false, First and Second may be half
// filled and must not be used.
bool CutAxis(const MedianCutState& State, const ColorBox& Box, int C, ColorBox& First, ColorBox& Second) {
  int L = Box.Lower[C], U = Box.Upper[C];
  int64_t W = Box.PixelCount;
  double M = Box.Mean[C];
  const int64_t* H = Box.ChannelHistogram[C];
  auto Level = [&](int V) -> int64_t { return V >= 0 && V < 32 ? H[V] : 0; };
  if (L + 1 == U) return false;
  // Candidates run from midway between the lower bound and the mean to midway between the mean and
  // the upper bound: L 0, U 32, M 10 gives 5..21. To can round up to 32, one past the histogram,
  // where Level yields 0.
  int From = static_cast<int>(std::nearbyint((L + M) * 0.5)), To = static_cast<int>(std::nearbyint((M + U) * 0.5));
  int Cut = From;
  int64_t Weight = W, Sum = 0;
  for (int V = L; V < From; ++V) Sum += Level(V);
  double Moment = 0, Best = -1;
  for (int V = From; V <= To; ++V) {
    Sum += Level(V);
    // With all pixels at or below V the second half would be empty and the score would divide by
    // zero.
    if (Sum == W) break;
    Moment += static_cast<double>(Level(V)) * V / static_cast<double>(W);
    double Score = static_cast<double>(Sum) / static_cast<double>(W - Sum) * (M - Moment) * (M - Moment);
    if (Score > Best) {
      Best = Score;
      Cut = V;
      Weight = Sum;
    }
  }
  // Level Cut itself belongs to the first half, so the exclusive bound is one above it.
  ++Cut;
  First = Box;
  Second = Box;
  First.PixelCount = Weight;
  Second.PixelCount = W - Weight;
  if (First.PixelCount <= 0 || Second.PixelCount <= 0) return false;
  First.Upper[C] = Cut;
  Second.Lower[C] = Cut;
  std::memset(First.ChannelHistogram, 0, sizeof First.ChannelHistogram);
  // Only the first half is recounted from the cube; Second starts with the parent's counts and
  // loses the same pixels.
  for (int R = First.Lower[0]; R < First.Upper[0]; ++R)
    for (int G = First.Lower[1]; G < First.Upper[1]; ++G)
      for (int B = First.Lower[2]; B < First.Upper[2]; ++B) {
        int64_t K = State.Histogram[Cell(R, G, B)];
        if (K <= 0) continue;
        First.ChannelHistogram[0][R] += K;
        First.ChannelHistogram[1][G] += K;
        First.ChannelHistogram[2][B] += K;
        Second.ChannelHistogram[0][R] -= K;
        Second.ChannelHistogram[1][G] -= K;
        Second.ChannelHistogram[2][B] -= K;
      }
  // A cut along one channel can empty outer levels of the others too, so both halves shrink to
  // their occupied levels before their variance is taken.
  for (ColorBox* Half : {&First, &Second}) {
    for (int Ch = 0; Ch < 3; ++Ch) {
      int Lo = 32, Hi = -1;
      for (int V = 0; V < 32; ++V)
        if (Half->ChannelHistogram[Ch][V] > 0) {
          Lo = std::min(Lo, V);
          Hi = V;
        }
      if (Hi >= 0) {
        Half->Lower[Ch] = Lo;
        Half->Upper[Ch] = Hi + 1;
      }
    }
    Statistics(*Half, State.TotalPixels);
  }
  return true;
}

// Cuts box Index along the axis that leaves the smallest summed variance, ties going to red, then
// green. The first half replaces the box and the second goes to NewIndex. A box that cannot be cut
// gets variance 0, which keeps MedianCutCreate from choosing it again.
bool CutBox(MedianCutState& State, int Index, int NewIndex) {
  ColorBox& Box = State.Boxes[Index];
  if (Box.Variance == 0 || Box.PixelCount == 0) {
    Box.Variance = 0;
    return false;
  }
  ColorBox Firsts[3], Seconds[3];
  double Scores[3];
  for (int C = 0; C < 3; ++C)
    Scores[C] = CutAxis(State, Box, C, Firsts[C], Seconds[C]) ? Firsts[C].Variance + Seconds[C].Variance : kNoCut;
  int Axis = -1;
  if (Scores[0] < kNoCut && Scores[0] <= Scores[1] && Scores[0] <= Scores[2])
    Axis = 0;
  else if (Scores[1] < kNoCut && Scores[1] <= Scores[0] && Scores[1] <= Scores[2])
    Axis = 1;
  else if (Scores[2] < kNoCut)
    Axis = 2;
  if (Axis < 0) {
    Box.Variance = 0;
    return false;
  }
  State.Boxes[Index] = Firsts[Axis];
  State.Boxes[NewIndex] = Seconds[Axis];
  return true;
}

}  // namespace

// Palette may be null; otherwise it needs room for WantedColors entries after clamping to 1..256,
// of which only the first MedianCutBoxCount are written. The caller owns the result and releases
// it with MedianCutFree.
MedianCutState* MedianCutCreate(TPxBitmap& Bitmap, TRGB* Palette, int WantedColors) {
  auto State = std::make_unique<MedianCutState>();
  int W = Bitmap.Width(), H = Bitmap.Height();
  State->TotalPixels = static_cast<int64_t>(W) * H;
  State->WantedColors = std::clamp(WantedColors, 1, 256);
  ColorBox& First = State->Boxes[0];
  if (Bitmap.PixelFormat() == px24RGB) {
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* Row = Bitmap.GetScanline(Y);
      if (!Row) continue;
      for (int X = 0; X < W; ++X, Row += 3) {
        int R = Row[2] >> 3, G = Row[1] >> 3, B = Row[0] >> 3;
        ++First.ChannelHistogram[0][R];
        ++First.ChannelHistogram[1][G];
        ++First.ChannelHistogram[2][B];
        ++State->Histogram[Cell(R, G, B)];
      }
    }
  }
  First.PixelCount = State->TotalPixels;
  if (State->TotalPixels > 0) Statistics(First, State->TotalPixels);
  int N = 1;
  // Ends in any case: each pass either adds a box or sets one variance to 0.
  while (N < State->WantedColors) {
    int Chosen = -1;
    for (int I = 0; I < N; ++I)
      if (State->Boxes[I].Variance > 0 && (Chosen < 0 || State->Boxes[I].Variance > State->Boxes[Chosen].Variance))
        Chosen = I;
    if (Chosen < 0) break;
    if (CutBox(*State, Chosen, N)) ++N;
  }
  State->BoxCount = N;
  for (int I = 0; I < N; ++I) {
    const ColorBox& Box = State->Boxes[I];
    auto Value = [&](int C) {
      // Back to 8 bits by a shift, so a mean of 12.4 becomes 96 and the brightest value is 248.
      return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(Box.Mean[C])), 0, 31) << 3);
    };
    if (Palette) Palette[I] = TRGB{Value(2), Value(1), Value(0)};
    for (int R = Box.Lower[0]; R < Box.Upper[0]; ++R)
      for (int G = Box.Lower[1]; G < Box.Upper[1]; ++G)
        for (int B = Box.Lower[2]; B < Box.Upper[2]; ++B) State->CellMap[Cell(R, G, B)] = static_cast<uint8_t>(I);
  }
  return State.release();
}

// Color carries red in bits 16..23, green in 8..15 and blue in 0..7. A cell outside all the
// shrunken boxes reads 0.
int MedianCutIndex(MedianCutState* State, int Color) {
  if (!State) return 0;
  int R = (Color >> 16) & 0xFF, G = (Color >> 8) & 0xFF, B = Color & 0xFF;
  return State->CellMap[Cell(R >> 3, G >> 3, B >> 3)];
}

int MedianCutBoxCount(const MedianCutState* State) {
  return State ? State->BoxCount : 0;
}

void MedianCutFree(MedianCutState* State) {
  delete State;
}

}  // namespace vindral
