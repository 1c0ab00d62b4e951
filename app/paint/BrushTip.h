#pragma once
// The brush tip: an 8-bit mask of (S + 2) x (S + 2) whose values are the
// strength each pixel of a dab paints with. Drawn by the system's pixel
// rules: rectangles leave out their right and bottom edges, a frame is one
// pixel inside its rectangle, ellipses are filled and outlined in one grey.

#include "imaging/model/PxMask.h"

namespace vindral {

constexpr int kSelectionBrushTool = 12;

// Odd shapes are round, even ones square; 2 and above have a soft edge.
// The selection brush (Tool 12) always paints at full strength with a hard
// edge: density plays no part for it.
void BuildBrushTip(TPxMask& Tip, int BrushSize, int Shape, int Density, int Tool);

// The pixels of an ellipse in the rectangle (X1, Y1)-(X2, Y2), right and
// bottom exclusive: a pixel belongs to it when its centre lies on or inside.
bool EllipseContains(int X1, int Y1, int X2, int Y2, int X, int Y);

}  // namespace vindral
