#pragma once
// TPaintEngine: what the paint tools do to the pixels of one layer. A
// stroke composites every dab against the layer as it was when the stroke
// began (StrokeBuffer) and gives each pixel the strongest tip value that
// passed over it (CoverageBuffer), so a stroke that crosses itself stays
// even; the spray accumulates instead. No window: the document window
// hands in the layer, the selection and the settings of the moment.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Types.h"

namespace vindral {

// The tool numbers the engine paints with.
enum TPaintTool : uint8_t {
  ptBrush = 11,
  ptSelectionBrush = 12,
  ptCloneStamp = 13,
  ptEraser = 14,
  ptSpray = 15,
  ptFill = 16
};

struct TPaintSettings {
  int Tool = ptBrush;
  int Method = 0;
  int Density = 255;
  // $00BBGGRR.
  TColor PaintColor = 0;
  bool ChangeR = true, ChangeG = true, ChangeB = true, ChangeA = true;
  // Paint the layer's alpha instead of its colour.
  bool MaskMode = false;
  // The layer is the document's background: its alpha is never written.
  bool BackgroundLayer = false;
};

// What a dab paints on. Layer is 24 bits; Selection is nullptr without a
// selection. The clone stamp copies from Source at the pixel (x + SourceDX,
// y + SourceDY).
struct TPaintTarget {
  TPxBitmap* Layer = nullptr;
  const TPxMask* Selection = nullptr;
  TPxBitmap* Source = nullptr;
  int SourceDX = 0, SourceDY = 0;
};

class TPaintEngine {
 public:
  TPaintEngine();
  ~TPaintEngine();
  TPaintEngine(const TPaintEngine&) = delete;
  TPaintEngine& operator=(const TPaintEngine&) = delete;

  // ---- the tip ---------------------------------------------------------------------
  void BuildBrushTip(int BrushSize, int Shape, int Density, int Tool);
  const TPxMask& BrushTip() const { return FTip; }
  int TipSize() const { return FTip.Width(); }

  // ---- strokes ---------------------------------------------------------------------
  // Buffers at the image's size, once per stroke; a dab allocates nothing.
  void BeginStroke(int Width, int Height);
  void EndStroke();
  bool InStroke() const { return FCoverage != nullptr; }
  uint8_t Coverage(int X, int Y) const;

  // One impression of the tip centred at (X, Y). False when nothing could
  // be painted (no 24-bit layer, the clone stamp without a source).
  bool PaintDab(const TPaintTarget& Target, const TPaintSettings& Settings, int X, int Y);
  // The selection brush: Value (1 adds, 0 removes) under the tip.
  void SelectionDab(TPxMask& Selection, int X, int Y, int Value);
  // The fill of the selected pixels with the paint colour at density D.
  void FillSelectedPixels(TPxBitmap& Layer, const TPxMask& Selection, const TPaintSettings& Settings);

 private:
  TPxMask FTip;
  std::vector<const uint8_t*> FTipRows;
  int FWidth = 0, FHeight = 0;
  std::unique_ptr<uint8_t[]> FStroke;
  uint8_t* FCoverage = nullptr;
};

// The dabs of a line from (X1, Y1) towards (X2, Y2): n = max(|dx|, |dy|),
// at least 1, points i = 0 .. n - 1 with divisions truncating; the end
// point is the first dab of the next segment.
std::vector<TPoint> StrokeDabPoints(int X1, int Y1, int X2, int Y2);

// The size of a brush under pen pressure P (0..1): r = Size div 2, then
// Round(r + 2 r P) clamped to 1..255. Full pressure gives about 1.5 x Size.
int PressureSize(int Size, double Pressure);

// Pressures that came since the size was last taken; later ones weigh
// more ((c + p) div 2 on the device's scale). Empty: the size stays.
class TPressureQueue {
 public:
  // The device's pressure scale: what Qt's 0..1 is mapped onto.
  static constexpr int kScale = 1024;
  void Add(double Pressure);
  bool Empty() const { return FPending.empty(); }
  // The brush size for Size and clears the queue; Size without packets.
  int TakeSize(int Size);
  void Clear() { FPending.clear(); }

 private:
  std::vector<int> FPending;
};

// The move tool: the layer filled with Fill and alpha 0, then Snapshot
// (taken with TLayerSnapshot) copied in shifted by (DX, DY), clipped.
class TLayerSnapshot {
 public:
  void Take(TPxBitmap& Layer);
  bool Empty() const { return FWidth == 0; }
  void Clear();
  void PutShifted(TPxBitmap& Layer, int DX, int DY, TColor Fill) const;

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint8_t> FPixels, FAlpha;
};

}  // namespace vindral
