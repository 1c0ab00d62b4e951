/*
 * Maps each orientation value to at most one quarter turn and up to two mirrorings, applied to the
 * bitmap in place. Quarter turns build a second bitmap and copy it back, carrying the alpha
 * channel along separately.
 */
#include "imaging/model/PxOrientation.h"

#include "imaging/model/PxKernels.h"

namespace vindral {

namespace {

// An exact quarter turn of the image and its alpha channel, in any format.
void QuarterTurn(TPxBitmap& Bitmap, bool Clockwise) {
  TPxBitmap Turned;
  if (Clockwise)
    RotateQuarterRight(Bitmap, Turned);
  else
    RotateQuarterLeft(Bitmap, Turned);
  // Checked before the alpha channel is detached, so a turn that yields nothing leaves the bitmap
  // complete.
  if (Turned.IsEmpty()) return;
  std::unique_ptr<TPxBitmap> Alpha = Bitmap.DetachAlphaChannel();
  if (Alpha) {
    auto TurnedAlpha = std::make_unique<TPxBitmap>();
    if (Clockwise)
      RotateQuarterRight(*Alpha, *TurnedAlpha);
    else
      RotateQuarterLeft(*Alpha, *TurnedAlpha);
    Alpha = std::move(TurnedAlpha);
  }
  // The turned alpha is attached only after the turned pixels are in place, as width and height
  // have swapped.
  Bitmap.AssignImage(Turned);
  if (Alpha) Bitmap.AttachAlphaChannel(std::move(Alpha));
}

}  // namespace

void ApplyEXIFOrientation(TPxBitmap& Bitmap, int Orientation) {
  if (Bitmap.IsEmpty()) return;
  switch (Orientation) {
    case 2:
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 3:
      FlipPxBitmap(Bitmap, fdVertical);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 4:
      FlipPxBitmap(Bitmap, fdVertical);
      break;
    case 5:
      // The turn must come first: column x, row y moves to column Height - 1 - y, row x, and the
      // mirror then makes it column y, row x.
      QuarterTurn(Bitmap, true);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 6:
      QuarterTurn(Bitmap, true);
      break;
    case 7:
      QuarterTurn(Bitmap, false);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 8:
      QuarterTurn(Bitmap, false);
      break;
    default:
      break;
  }
}

}  // namespace vindral
