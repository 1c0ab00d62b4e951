#pragma once
// Region finding of the magic wand: the 4-connected region of pixels whose
// red, green and blue each lie within Tolerance of the seed pixel's, found
// by a scan-line seed fill, as an outline polygon in pixel-corner
// coordinates or straight into a selection mask; and every similar pixel of
// the image, connected or not.
//
// A seed outside the image gives an empty result and leaves the mask alone.

#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Types.h"

namespace vindral {

// The outline of the region around (X, Y): left and top edges at the
// region's first column and row, right and bottom edges one past its last.
// MaxFilter grows the region by one pixel, but not beyond its bounding box.
std::vector<TPoint> MagicWandPolygon(TPxBitmap& Bitmap, int X, int Y, bool MaxFilter, int Tolerance);
// The region around (X, Y) set to Value in Mask; MaxFilter sets the 3 x 3
// block around each pixel, cut to the image.
void MagicWandMask(TPxBitmap& Bitmap, int X, int Y, bool MaxFilter, int Tolerance, TPxMask& Mask, int Value);
// Every pixel similar to the one at (X, Y) set to Value in Mask.
void SelectColorMask(TPxBitmap& Bitmap, int X, int Y, int Tolerance, TPxMask& Mask, int Value);

inline TPoint AddPoints(TPoint A, TPoint B) {
  return TPoint{A.X + B.X, A.Y + B.Y};
}
inline TPoint SubPoints(TPoint A, TPoint B) {
  return TPoint{A.X - B.X, A.Y - B.Y};
}

}  // namespace vindral
