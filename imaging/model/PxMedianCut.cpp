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

struct ColorBox {
  double Variance = 0;
  double Mean[3] = {0, 0, 0};
  int64_t PixelCount = 0;
  int64_t ChannelHistogram[3][32] = {};
  int Lower[3] = {0, 0, 0};
  int Upper[3] = {32, 32, 32};
};

constexpr double kNoCut = 17523.6;

}  // namespace

struct MedianCutState {
  std::vector<int64_t> Histogram = std::vector<int64_t>(32768, 0);
  ColorBox Boxes[256];
  uint8_t CellMap[32768] = {};
  int64_t TotalPixels = 0;
  int WantedColors = 0;
  int BoxCount = 0;
};

namespace {

inline int Cell(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

void Statistics(ColorBox& box, int64_t total) {
  box.Variance = 0;
  if (box.PixelCount == 0) return;
  for (int c = 0; c < 3; ++c) {
    double s1 = 0, s2 = 0;
    for (int v = box.Lower[c]; v < box.Upper[c]; ++v) {
      double h = static_cast<double>(box.ChannelHistogram[c][v]);
      s1 += v * h;
      s2 += static_cast<double>(v) * v * h;
    }
    box.Mean[c] = s1 / static_cast<double>(box.PixelCount);
    box.Variance += s2 - box.Mean[c] * box.Mean[c] * static_cast<double>(box.PixelCount);
  }
  box.Variance /= static_cast<double>(total);
}

bool CutAxis(const MedianCutState& state, const ColorBox& box, int c, ColorBox& first, ColorBox& second) {
  int L = box.Lower[c], U = box.Upper[c];
  int64_t W = box.PixelCount;
  double M = box.Mean[c];
  const int64_t* h = box.ChannelHistogram[c];
  auto level = [&](int v) -> int64_t { return v >= 0 && v < 32 ? h[v] : 0; };
  if (L + 1 == U) return false;
  int from = static_cast<int>(std::nearbyint((L + M) * 0.5)), to = static_cast<int>(std::nearbyint((M + U) * 0.5));
  int cut = from;
  int64_t weight = W, sum = 0;
  for (int v = L; v < from; ++v) sum += level(v);
  double moment = 0, best = -1;
  for (int v = from; v <= to; ++v) {
    sum += level(v);
    if (sum == W) break;
    moment += static_cast<double>(level(v)) * v / static_cast<double>(W);
    double score = static_cast<double>(sum) / static_cast<double>(W - sum) * (M - moment) * (M - moment);
    if (score > best) {
      best = score;
      cut = v;
      weight = sum;
    }
  }
  ++cut;
  first = box;
  second = box;
  first.PixelCount = weight;
  second.PixelCount = W - weight;
  if (first.PixelCount <= 0 || second.PixelCount <= 0) return false;
  first.Upper[c] = cut;
  second.Lower[c] = cut;
  std::memset(first.ChannelHistogram, 0, sizeof first.ChannelHistogram);
  for (int r = first.Lower[0]; r < first.Upper[0]; ++r)
    for (int g = first.Lower[1]; g < first.Upper[1]; ++g)
      for (int b = first.Lower[2]; b < first.Upper[2]; ++b) {
        int64_t k = state.Histogram[Cell(r, g, b)];
        if (k <= 0) continue;
        first.ChannelHistogram[0][r] += k;
        first.ChannelHistogram[1][g] += k;
        first.ChannelHistogram[2][b] += k;
        second.ChannelHistogram[0][r] -= k;
        second.ChannelHistogram[1][g] -= k;
        second.ChannelHistogram[2][b] -= k;
      }
  for (ColorBox* half : {&first, &second}) {
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 32, hi = -1;
      for (int v = 0; v < 32; ++v)
        if (half->ChannelHistogram[ch][v] > 0) {
          lo = std::min(lo, v);
          hi = v;
        }
      if (hi >= 0) {
        half->Lower[ch] = lo;
        half->Upper[ch] = hi + 1;
      }
    }
    Statistics(*half, state.TotalPixels);
  }
  return true;
}

bool CutBox(MedianCutState& state, int index, int newIndex) {
  ColorBox& box = state.Boxes[index];
  if (box.Variance == 0 || box.PixelCount == 0) {
    box.Variance = 0;
    return false;
  }
  ColorBox firsts[3], seconds[3];
  double scores[3];
  for (int c = 0; c < 3; ++c)
    scores[c] = CutAxis(state, box, c, firsts[c], seconds[c]) ? firsts[c].Variance + seconds[c].Variance : kNoCut;
  int axis = -1;
  if (scores[0] < kNoCut && scores[0] <= scores[1] && scores[0] <= scores[2])
    axis = 0;
  else if (scores[1] < kNoCut && scores[1] <= scores[0] && scores[1] <= scores[2])
    axis = 1;
  else if (scores[2] < kNoCut)
    axis = 2;
  if (axis < 0) {
    box.Variance = 0;
    return false;
  }
  state.Boxes[index] = firsts[axis];
  state.Boxes[newIndex] = seconds[axis];
  return true;
}

}  // namespace

MedianCutState* MedianCutCreate(TPxBitmap& Bitmap, TRGB* Palette, int WantedColors) {
  auto state = std::make_unique<MedianCutState>();
  int w = Bitmap.Width(), h = Bitmap.Height();
  state->TotalPixels = static_cast<int64_t>(w) * h;
  state->WantedColors = std::clamp(WantedColors, 1, 256);
  ColorBox& first = state->Boxes[0];
  if (Bitmap.PixelFormat() == px24RGB) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = Bitmap.GetScanline(y);
      if (!row) continue;
      for (int x = 0; x < w; ++x, row += 3) {
        int r = row[2] >> 3, g = row[1] >> 3, b = row[0] >> 3;
        ++first.ChannelHistogram[0][r];
        ++first.ChannelHistogram[1][g];
        ++first.ChannelHistogram[2][b];
        ++state->Histogram[Cell(r, g, b)];
      }
    }
  }
  first.PixelCount = state->TotalPixels;
  if (state->TotalPixels > 0) Statistics(first, state->TotalPixels);
  int n = 1;
  while (n < state->WantedColors) {
    int chosen = -1;
    for (int i = 0; i < n; ++i)
      if (state->Boxes[i].Variance > 0 && (chosen < 0 || state->Boxes[i].Variance > state->Boxes[chosen].Variance))
        chosen = i;
    if (chosen < 0) break;
    if (CutBox(*state, chosen, n)) ++n;
  }
  state->BoxCount = n;
  for (int i = 0; i < n; ++i) {
    const ColorBox& box = state->Boxes[i];
    auto value = [&](int c) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(box.Mean[c])), 0, 31) << 3); };
    if (Palette) Palette[i] = TRGB{value(2), value(1), value(0)};
    for (int r = box.Lower[0]; r < box.Upper[0]; ++r)
      for (int g = box.Lower[1]; g < box.Upper[1]; ++g)
        for (int b = box.Lower[2]; b < box.Upper[2]; ++b) state->CellMap[Cell(r, g, b)] = static_cast<uint8_t>(i);
  }
  return state.release();
}

int MedianCutIndex(MedianCutState* State, int Color) {
  if (!State) return 0;
  int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  return State->CellMap[Cell(r >> 3, g >> 3, b >> 3)];
}

int MedianCutBoxCount(const MedianCutState* State) { return State ? State->BoxCount : 0; }

void MedianCutFree(MedianCutState* State) { delete State; }

}  // namespace vindral
