/*
 * Turns shape codes and simple geometry into pixel regions. CreateShapeRegion picks an outline by
 * its code, for most shapes after trimming the box to a centred square, and either scales a table
 * of fractions into the box or joins simpler regions, as the cross and the heart do. Tables and
 * triangles end in PolygonRegion, while curves are first flattened to polygons by PathRegion.
 * Nothing here keeps state between calls.
 */
#include "imaging/processing/transitions/pxXCanvasUtils.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <numbers>
#include <utility>

namespace vindral {

namespace {

// A corner as a fraction of the box, 0 to 1 from left to right and from top to bottom, so one
// table serves every box size.
struct TFrac {
  double X, Y;
};

const TFrac kStar5[] = {{0.5, 0},     {0.62, 0.36}, {1, 0.36}, {0.7, 0.59},  {0.81, 0.95}, {0.5, 0.73},
                        {0.19, 0.95}, {0.31, 0.59}, {0, 0.36}, {0.39, 0.36}, {0.5, 0}};
const TFrac kStar6[] = {{0.5, 0},      {0.625, 0.25}, {0.9, 0.25}, {0.75, 0.5}, {0.9, 0.75},   {0.625, 0.75}, {0.5, 1},
                        {0.375, 0.75}, {0.1, 0.75},   {0.25, 0.5}, {0.1, 0.25}, {0.375, 0.25}, {0.5, 0}};
const TFrac kDiagonalArrow[] = {{0, 0}, {0.4, 0}, {0.3, 0.1}, {1, 0.8}, {0.8, 1}, {0.1, 0.3}, {0, 0.4}, {0, 0}};
const TFrac kFletchedArrow[] = {
    {0.85, 1},   {0.8, 0.95},    {0.8, 0.85},    {0.775, 0.825}, {0.775, 0.925}, {0.725, 0.875}, {0.725, 0.775},
    {0.7, 0.75}, {0.7, 0.85},    {0.65, 0.8},    {0.65, 0.7},    {0.15, 0.2},    {0.15, 0.3},    {0, 0.15},
    {0, 0},      {0.15, 0},      {0.3, 0.15},    {0.2, 0.15},    {0.7, 0.65},    {0.8, 0.65},    {0.85, 0.7},
    {0.75, 0.7}, {0.775, 0.725}, {0.875, 0.725}, {0.925, 0.775}, {0.825, 0.775}, {0.85, 0.8},    {0.95, 0.8},
    {1, 0.85},   {0.85, 0.85},   {0.85, 1}};
const TFrac kLightning[] = {{1, 0.19}, {0.61, 0.01}, {0.41, 0.29}, {0.49, 0.31}, {0.23, 0.55}, {0.33, 0.6},
                            {0, 1},    {0.51, 0.69}, {0.46, 0.65}, {0.78, 0.45}, {0.66, 0.39}, {1, 0.19}};
const TFrac kExplosion[] = {{0.33, 0},    {0.5, 0.26},  {0.62, 0.11}, {0.67, 0.28}, {0.99, 0.1},
                            {0.78, 0.35}, {1, 0.39},    {0.84, 0.54}, {0.99, 0.66}, {0.75, 0.64},
                            {0.78, 0.81}, {0.65, 0.71}, {0.61, 1},    {0.51, 0.69}, {0.38, 0.89},
                            {0.35, 0.66}, {0.17, 0.83}, {0.22, 0.59}, {0, 0.61},    {0.19, 0.48},
                            {0.04, 0.37}, {0.22, 0.34}, {0.16, 0.2},  {0.35, 0.25}, {0.33, 0.01}};

// Which axes a shape's table is mirrored along.
struct TFlip {
  // Both false keeps the table as written; both true turns the shape by 180 degrees.
  bool X = false, Y = false;
};

// Scales by Width - 1 and Height - 1 so that the fraction 1 lands on the last pixel inside the
// box. In a box 101 wide at X = 0, the fraction 0.62 becomes column 62, or column 38 when flipped
// along X.
template <size_t N>
QRegion TableRegion(const TFrac (&Table)[N], int X, int Y, int Width, int Height, TFlip Flip) {
  std::vector<TPoint> Points;
  Points.reserve(N);
  for (const TFrac& P : Table) {
    const double Px = Flip.X ? 1 - P.X : P.X, Py = Flip.Y ? 1 - P.Y : P.Y;
    Points.push_back({X + RoundHalfEven((Width - 1) * Px), Y + RoundHalfEven((Height - 1) * Py)});
  }
  return PolygonRegion(Points);
}

// Shrinks the box in place to its shorter side and centres it: 200 x 100 at X = 0 becomes 100 x
// 100 at X = 50.
void FitSquare(int& X, int& Y, int& Width, int& Height) {
  const int Side = std::min(Width, Height);
  X += (Width - Side) / 2;
  Y += (Height - Side) / 2;
  Width = Height = Side;
}

// Limits the width to three quarters of the height, then crosses two bars of equal thickness G.
// For 200 x 100 the width becomes 75, moved right by 62, and G is min(22, 15) = 15. With
// BarPosition 0.33 the horizontal bar starts at round(85 * 0.33) = 28 below Y.
QRegion CrossRegion(int X, int Y, int Width, int Height, double BarPosition) {
  const int D = RoundHalfEven(Height * 0.75);
  if (Width > D) {
    X += (Width - D) / 2;
    Width = D;
  }
  const int G = std::min(RoundHalfEven(Height * 0.22), RoundHalfEven(Width * 0.2));
  const int Xb = X + (Width - G) / 2;
  const int Yb = Y + RoundHalfEven((Height - G) * BarPosition);
  return RectRegion(Xb, Y, Xb + G, Y + Height).united(RectRegion(X, Yb, X + Width, Yb + G));
}

// Subtracting 90 puts angle 0 at the top, and since Y grows downwards the angle runs clockwise: 90
// is the right, 180 the bottom.
TPoint PointOnCircle(TPoint Centre, uint16_t Radius, double Angle) {
  const double A = (Angle - 90) * std::numbers::pi / 180;
  return {RoundHalfEven(std::cos(A) * Radius + Centre.X), RoundHalfEven(Radius * std::sin(A) + Centre.Y)};
}

// Joins two overlapping circles, a triangle down to the tip and a rectangle that fills the gap
// between them. For M = 100 the circles are 52 wide and overlap by 4, the triangle runs from (5,
// 40) and (95, 40) to (50, 100), and the rectangle spans (26, 26) to (74, 52).
QRegion HeartRegion(int X, int Y, int M) {
  // A box turned inside out (the inward wipes pass one at their end) has no
  // inside; its radius would wrap to 65535 and span a huge triangle.
  if (M <= 0) return QRegion();
  const int R2 = M / 2, Q = M / 4, D = R2 + 2, R = D / 2;
  const auto Radius = static_cast<uint16_t>(R - 1);
  const TPoint P1 = PointOnCircle({Q, Q}, Radius, 233.14);
  const TPoint P2 = PointOnCircle({M - Q, Q}, Radius, 126.86);
  return UnionAll({EllipseRegion(X, Y, X + D, Y + D), EllipseRegion(X + M - D, Y, X + M, Y + D),
                   TriangleRegion(X + P1.X, Y + P1.Y, X + P2.X, Y + P2.Y, X + R2, Y + M),
                   RectRegion(X + R, Y + R, X + M - R, Y + D)});
}

// Flattens curves to line segments and rounds their corners to whole pixels, because QRegion takes
// an integer polygon.
QRegion PathRegion(const QPainterPath& Path) {
  return QRegion(Path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

}  // namespace

QRegion PolygonRegion(const std::vector<TPoint>& Points) {
  QPolygon Polygon;
  Polygon.reserve(static_cast<int>(Points.size()));
  for (const TPoint& P : Points) Polygon << QPoint(P.X, P.Y);
  // Qt's scan converter needs three corners; a degenerate outline covers nothing.
  if (Polygon.size() < 3) return QRegion();
  return QRegion(Polygon, Qt::WindingFill);
}

QRegion PolygonRegion(std::initializer_list<int> Coords) {
  std::vector<TPoint> Points;
  // Reads the numbers as X, Y pairs; an odd number left at the end is dropped.
  for (auto It = Coords.begin(); It + 1 < Coords.end(); It += 2) Points.push_back({It[0], It[1]});
  return PolygonRegion(Points);
}

QRegion TriangleRegion(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  return PolygonRegion({X1, Y1, X2, Y2, X3, Y3});
}

QRegion EllipseRegion(int Left, int Top, int Right, int Bottom) {
  if (Right <= Left || Bottom <= Top) return QRegion();
  QPainterPath Path;
  Path.addEllipse(QRectF(Left, Top, Right - Left, Bottom - Top));
  return PathRegion(Path);
}

QRegion RoundRectRegion(int Left, int Top, int Right, int Bottom, int CornerW, int CornerH) {
  if (Right <= Left || Bottom <= Top) return QRegion();
  QPainterPath Path;
  // Corner ellipses larger than the rectangle are cut to its size.
  const double Rx = std::min(std::abs(CornerW), Right - Left) / 2.0;
  // A corner size is a full diameter and its sign is ignored: 20 gives a radius of 10, and 50 in a
  // rectangle 30 high gives 15.
  const double Ry = std::min(std::abs(CornerH), Bottom - Top) / 2.0;
  Path.addRoundedRect(QRectF(Left, Top, Right - Left, Bottom - Top), Rx, Ry);
  return PathRegion(Path);
}

QRegion RectRegion(int Left, int Top, int Right, int Bottom) {
  if (Right <= Left || Bottom <= Top) return QRegion();
  // QRegion wants a size, not edges, so Left 2 and Right 5 cover columns 2, 3 and 4.
  return QRegion(Left, Top, Right - Left, Bottom - Top);
}

QRegion UnionAll(std::vector<QRegion> Parts) {
  if (Parts.empty()) return QRegion();
  while (Parts.size() > 1) {
    size_t Out = 0;
    // Out never overtakes I, so a result overwrites a slot that has already been read. An odd part
    // at the end moves down unmerged: 5 parts become 3, then 2, then 1.
    for (size_t I = 0; I < Parts.size(); I += 2)
      Parts[Out++] = I + 1 < Parts.size() ? Parts[I].united(Parts[I + 1]) : std::move(Parts[I]);
    Parts.resize(Out);
  }
  return Parts[0];
}

HRGN CreateShapeRegion(uint8_t Shape, int X, int Y, int Width, int Height) {
  Shape &= 127;
  switch (Shape) {
    case 0:
      FitSquare(X, Y, Width, Height);
      return TableRegion(kStar5, X, Y, Width, Height, {});
    case 1:
      FitSquare(X, Y, Width, Height);
      return TableRegion(kStar6, X, Y, Width, Height, {});
    case 2:
    case 3:
    case 4:
    case 5: {
      // O counts the four directions: 0 as in the table, 1 flipped along X, 2 along Y, 3 along
      // both.
      const int O = Shape - 2;
      FitSquare(X, Y, Width, Height);
      return TableRegion(kDiagonalArrow, X, Y, Width, Height, {.X = O == 1 || O == 3, .Y = O == 2 || O == 3});
    }
    case 6:
    case 7:
      // The bolt is narrowed when the box is wider than tall, but a tall box is kept whole, so
      // here the shape may stretch vertically.
      if (Height < Width) {
        X += (Width - Height) / 2;
        Width = Height;
      }
      return TableRegion(kLightning, X, Y, Width, Height, {.X = Shape == 7});
    case 8:
    case 9:
      return TableRegion(kExplosion, X, Y, Width, Height, {.X = Shape == 9, .Y = Shape == 9});
    case 10:
      return CrossRegion(X, Y, Width, Height, 0.33);
    case 11:
    case 12:
    case 13:
    case 14: {
      const int O = Shape - 11;
      FitSquare(X, Y, Width, Height);
      return TableRegion(kFletchedArrow, X, Y, Width, Height, {.X = O == 1 || O == 3, .Y = O == 2 || O == 3});
    }
    case 15:
      FitSquare(X, Y, Width, Height);
      return HeartRegion(X, Y, Width);
    default:
      return std::nullopt;
  }
}

HRGN ShapeRegionInRect(uint8_t Shape, const TRect& R) {
  return CreateShapeRegion(Shape, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

}  // namespace vindral
