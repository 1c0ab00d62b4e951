#pragma once
// The clip of the region effects: a set of the picture's pixels built from
// rectangles, rounded rectangles and polygons (winding rule), as one byte a
// pixel. A rectangle [L, T, R, B] holds the columns L..R-1 and rows
// T..B-1; polygons and rounded rectangles hold what Qt's rasteriser fills for
// them (winding rule, no antialiasing), as a QPainterPath clip would. Shapes
// may reach outside the picture; what lies outside is dropped.
//
// The effects rebuild their region for every frame from up to thousands of
// bands and cells; one byte a pixel keeps that linear in the area, where
// merging band lists one rectangle at a time grows with their square.

#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <vector>

#include "platform/graphics/Types.h"

namespace vindral::player {

enum class TRegionMode : uint8_t { Union, Xor };

class TEffectRegion {
 public:
  // The mask lives in Store, so a player's frames reuse one buffer.
  TEffectRegion(std::vector<uint8_t>& Store, int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void AddRect(int Left, int Top, int Right, int Bottom, TRegionMode Mode = TRegionMode::Union);
  void AddRect(const TRect& R, TRegionMode Mode = TRegionMode::Union) {
    AddRect(R.Left, R.Top, R.Right, R.Bottom, Mode);
  }
  // A rectangle with corners cut by quarters of an EllipseW x EllipseH ellipse.
  void AddRoundRect(int Left, int Top, int Right, int Bottom, int EllipseW, int EllipseH,
                    TRegionMode Mode = TRegionMode::Union);
  void AddPolygon(const TPoint* Points, int Count, TRegionMode Mode = TRegionMode::Union);
  // The pixels a clip by Path lets through (aliased, Path's fill rule).
  void AddPath(const QPainterPath& Path, TRegionMode Mode = TRegionMode::Union);
  void IntersectWith(const TEffectRegion& Other);
  // Unites the rows Top..Bottom-1 with a row of Width bytes (0 or 1): many
  // narrow columns of one height at once.
  void AddRowPattern(int Top, int Bottom, const uint8_t* Pattern);

  bool Contains(int X, int Y) const;
  bool IsEmpty() const;
  // Draws Image at (0, 0) into Display through the region.
  void DrawThrough(QImage& Display, const QImage& Image) const;

 private:
  void Span(int Row, int X0, int X1, TRegionMode Mode);
  std::vector<uint8_t>& FMask;
  int FWidth;
  int FHeight;
};

}  // namespace vindral::player
