#pragma once
// The transition effects that reveal the target through a clipping region
// grown with the percentage, and their geometric helpers.

#include <vector>

#include "imaging/processing/transitions/pxXCanvasUtils.h"
#include "imaging/processing/transitions/pxXtraTransitions.h"

namespace vindral {

// The centre followed by Count rim points from StartAngle on (radians,
// clockwise on screen); Count 0 is the centre alone and covers nothing.
QRegion PieRegion(int CX, int CY, int Radius, double StartAngle, double EndAngle, int Count);
// Every point turned by Angle about (CX, CY).
void RotatePoints(std::vector<TPoint>& Points, int CX, int CY, double Angle);

// The region of a region-revealed code (77..150, 159..212 without the page
// flips) at Percent; Target seeds nothing here: the random members restart
// from Context.TargetState themselves.
HRGN EffectRegion(int Code, int W, int H, int Detail, int Percent, TPxTransitionContext& Context);
// Draws the frame of such a code: the region step, plus what a member
// draws before it (the source under the cross, the target under a zigzag
// band closing in).
void DrawRegionEffect(int Code, TCanvas& Canvas, TBitmap& FromBitmap, TBitmap& ToBitmap, const TRect& ARect, int Detail,
                      int Percent, TPxTransitionContext& Context);

}  // namespace vindral
