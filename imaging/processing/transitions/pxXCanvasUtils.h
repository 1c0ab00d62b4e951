#pragma once
// Regions for the transition effects: the polygon, ellipse and rounded
// rectangle primitives and the 16 shape outlines (stars, arrows, lightning
// bolt, explosion, cross, heart) fitted into a box.
//
// A region builder returns HRGN: std::nullopt is "no region" (the caller
// reveals nothing and skips the drawing), which stays apart from a region
// that exists but covers no pixel.

#include <QRegion>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Types.h"

namespace vindral {

using HRGN = std::optional<QRegion>;

// Round as the drawing code's formulas mean it: halves to even.
inline int RoundHalfEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

// The polygon through the points, winding fill. Fewer than three distinct
// points give an empty region.
QRegion PolygonRegion(const std::vector<TPoint>& Points);
QRegion PolygonRegion(std::initializer_list<int> Coords);
QRegion TriangleRegion(int X1, int Y1, int X2, int Y2, int X3, int Y3);
// The ellipse inside (Left, Top)-(Right, Bottom), from its outline.
QRegion EllipseRegion(int Left, int Top, int Right, int Bottom);
// The rectangle with corner ellipses of CornerW × CornerH, from its outline.
QRegion RoundRectRegion(int Left, int Top, int Right, int Bottom, int CornerW, int CornerH);
// Right and bottom exclusive; an inverted rectangle is empty.
QRegion RectRegion(int Left, int Top, int Right, int Bottom);
// The union of many regions, merged pairwise so the cost stays near linear.
QRegion UnionAll(std::vector<QRegion> Parts);

// Shape (bit 7 ignored) 0..15 in the box; 16..127 give no region.
HRGN CreateShapeRegion(uint8_t Shape, int X, int Y, int Width, int Height);
HRGN ShapeRegionInRect(uint8_t Shape, const TRect& R);

}  // namespace vindral
