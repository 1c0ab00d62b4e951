#pragma once
// Picking: how far a bitmap point lies from an object (0 on or, for the
// kinds that count their inside, in it) and which object a point names.

#include "app/vector/PxVectModel.h"

namespace vindral {

struct TPxHitOptions {
  bool BitmapAlphaHitTest = true;  // transparent picture pixels are not hit
  bool BoxInteriorHit = false;     // unfilled boxes are hit inside too
};

// The distance in bitmap pixels; -1 for an object that is never hit.
double ObjectDistance(const TPxVectModel& Model, int hobj, int X, int Y, const TPxHitOptions& Options);

// The nearest visible object (selectable only with SelectableOnly) whose
// rectangle meets Visible (bitmap coordinates), from the top; on equal
// distances the upper one. Tolerance >= 0 limits the distance to
// Tolerance x PixelsPerScreenPixel; kNoObject when nothing is near enough.
int FindObjectAt(const TPxVectModel& Model, int X, int Y, bool SelectableOnly, double& Distance, const TRect& Visible,
                 int Tolerance, double PixelsPerScreenPixel, const TPxHitOptions& Options);

// The objects whose rectangle lies wholly inside R are added to the selection.
void SelectObjectsInRect(TPxVectModel& Model, const TRect& R);

}  // namespace vindral
