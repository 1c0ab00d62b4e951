#pragma once
// The 150 transition effects of the show player and the table that names
// them. An effect draws one frame: Display holds the old picture on entry,
// and the effect paints the part of Image that belongs to Progress (1..99)
// into it. Both images are QImage::Format_RGB32 of the same size (blue,
// green, red and a fourth byte per pixel).

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Types.h"
#include "platform/rtl/Random.h"

namespace vindral::player {

class TEffectRegion;

// What an effect may keep between frames: the player's own random
// generator (a worker thread and the GUI never draw from one shared state)
// and scratch buffers, so a frame allocates nothing once it has run.
struct TEffectContext {
  TRandomGenerator Random{0};
  QImage Scratch;
  std::vector<uint8_t> MaskA;
  std::vector<uint8_t> MaskB;
  std::vector<int32_t> Map;
  std::vector<int32_t> Rows;
  std::vector<uint32_t> Row;
};

using TEffectProc = void (*)(QImage& Display, const QImage& Image, TRect& R, int Step, int Progress,
                             TEffectContext& Context);

struct TEffect {
  const char* Name;
  TEffectProc Proc;
};

constexpr int EffectCount = 150;

// Entry N (1..150) of the table; nullptr outside.
const TEffect* EffectEntry(int Style);
// The effect's name; "Custom" for 0, "" outside 0..150.
std::string EffectName(int Style);
// The style whose name equals Name without regard to case ("Custom" is 0),
// the lowest number first; -1 without a match.
int EffectStyleByName(const std::string& Name);

// The measure that nearly all effects share: the progress along the width
// (X) and the height (Y), proportional through the longer side, and the
// grain S, which is at least 1 so no effect divides by zero.
struct TEffectMetrics {
  int W = 0;
  int H = 0;
  int X = 0;
  int Y = 0;
  int S = 1;
};
TEffectMetrics EffectMetrics(const TRect& R, int Step, int Progress);

// h(v) of the drawing rules: halves, truncating toward zero.
constexpr int Half(int V) {
  return V / 2;
}

// The pixel family's workers.
void BlendBitmaps(QImage& Display, const QImage& Image, int Progress);
// Swings Image about (Cx, Cy) by Angle radians into Display (16.16 fixed
// point, nearest pixel). Pictures too large for the fixed-point range get the
// new picture at once.
void RotateBitmap(QImage& Display, const QImage& Image, int Cx, int Cy, double Angle);
// The largest side sum the pivots handle in 16.16 fixed point.
bool PivotSizeSupported(int W, int H);

// The families' procedures by number, for the table (defined in their files).
TEffectProc BlockEffect(int Style);
TEffectProc RegionEffect(int Style);

}  // namespace vindral::player
