#pragma once
// TComplexRegion collects rectangles and turns them into one region in a
// single step; the band builders of the bar, shredded and speckled wipes sit
// on top of it.

#include <QRegion>
#include <vector>

#include "imaging/processing/transitions/pxXCanvasUtils.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Random.h"

namespace vindral {

class TComplexRegion {
 public:
  TComplexRegion() { Clear(); }
  void Clear();
  // Stored in call order, unsorted, possibly overlapping or empty.
  void AddRect(int Left, int Top, int Right, int Bottom);
  // No rectangle: no region.
  HRGN CreateRegion() const;

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  const TRect& Bounds() const { return FBounds; }
  const std::vector<TRect>& Rects() const { return FRects; }

 private:
  std::vector<TRect> FRects;
  int FCapacity = 0;
  int FCount = 0;
  TRect FBounds;
};

// W × H the frame, X and Y the extents reached so far, HorzMode and VertMode
// the band patterns (0 none). Shredded and speckled edges draw from Random.
HRGN BarsRegion(int X, int Y, int W, int H, int HorzMode, int VertMode);
HRGN ShreddedRegion(int X, int Y, int W, int H, int HorzMode, int VertMode, TRandomGenerator& Random);
HRGN SpeckledRegion(int X, int Y, int W, int H, int HorzMode, int VertMode, TRandomGenerator& Random);

}  // namespace vindral
