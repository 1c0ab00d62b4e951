#include "imaging/model/PxOrientation.h"

#include "imaging/model/PxKernels.h"

namespace vindral {

namespace {

// An exact quarter turn of the image and its alpha channel, in any format.
void QuarterTurn(TPxBitmap& Bitmap, bool Clockwise) {
  TPxBitmap turned;
  if (Clockwise)
    RotateQuarterRight(Bitmap, turned);
  else
    RotateQuarterLeft(Bitmap, turned);
  if (turned.IsEmpty()) return;
  std::unique_ptr<TPxBitmap> alpha = Bitmap.DetachAlphaChannel();
  if (alpha) {
    auto turnedAlpha = std::make_unique<TPxBitmap>();
    if (Clockwise)
      RotateQuarterRight(*alpha, *turnedAlpha);
    else
      RotateQuarterLeft(*alpha, *turnedAlpha);
    alpha = std::move(turnedAlpha);
  }
  Bitmap.AssignImage(turned);
  if (alpha) Bitmap.AttachAlphaChannel(std::move(alpha));
}

}  // namespace

void ApplyEXIFOrientation(TPxBitmap& Bitmap, int Orientation) {
  if (Bitmap.IsEmpty()) return;
  switch (Orientation) {
    case 2: FlipPxBitmap(Bitmap, fdHorizontal); break;
    case 3:
      FlipPxBitmap(Bitmap, fdVertical);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 4: FlipPxBitmap(Bitmap, fdVertical); break;
    case 5:
      QuarterTurn(Bitmap, true);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 6: QuarterTurn(Bitmap, true); break;
    case 7:
      QuarterTurn(Bitmap, false);
      FlipPxBitmap(Bitmap, fdHorizontal);
      break;
    case 8: QuarterTurn(Bitmap, false); break;
    default: break;
  }
}

}  // namespace vindral
