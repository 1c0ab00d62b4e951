#pragma once
// The region builders shared by the region-clipped effects. W and H are the
// picture's size; kinds and amounts as the table of effects gives them.

#include "platform/graphics/Types.h"
#include "platform/rtl/Random.h"

namespace vindral::player {

class TEffectRegion;

// Bands 5 pixels thick, every other one filled from one side, then the rest.
void BarsRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, int S);
// Bands with ragged ends drawn from Random.
void ShredRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, TRandomGenerator& Random);
// A solid edge with speckles ahead of it, rarer the farther out.
void SpeckleRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, TRandomGenerator& Random);
void TriangleRegion(TEffectRegion& G, TPoint P1, TPoint P2, TPoint P3);
// The grid of effect 117: the upper left halves of squares about the points
// of a grid of S div 2 (or S) cells, growing with X and Y.
void TriangleGridRegion(TEffectRegion& G, int X, int Y, int S);
// The sector from StartAngle to EndAngle about (Cx, Cy) as a polygon of N + 1 points.
void SectorRegion(TEffectRegion& G, int Cx, int Cy, int Radius, int N, double EndAngle, double StartAngle);
// Turns Points about (Cx, Cy) by Angle, rounding to the nearest pixel (ties to even).
void RotatePoints(TPoint* Points, int Count, int Cx, int Cy, double Angle);

}  // namespace vindral::player
