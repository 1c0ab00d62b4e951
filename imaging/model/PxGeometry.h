#pragma once
// Size fitting, Bezier points, hit distances of drawn shapes and a polygon
// hit test, shared by the bitmap, the views and the vector-object layer.

#include "platform/graphics/Types.h"

namespace vindral {

// 256 entries 64 - 64 cos(i pi / 255), rounded half to even: 0 rising to 128.
extern int CosineRamp[256];

// Scales Width x Height to fit the box (small images grow); outputs stay as
// they are when Width or Height is 0.
void FitSizeKeepAspect(int Width, int Height, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight);
// Count points of the cubic curve at t = 1/Count .. 1 (P0 itself is not written).
void BezierPoints(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int Count);
bool IsPointInScaledPolygon(int X, int Y, const TPoint* Points, int Count, int OriginX, int OriginY, int OffsetX,
                            int OffsetY, double ScaleX, double ScaleY);
double DistanceToEllipse(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth);
double DistanceToRectangle(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth);
double SegmentDistance(int PX, int PY, int X1, int Y1, int X2, int Y2);

}  // namespace vindral
