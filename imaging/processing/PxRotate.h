#pragma once
// Rotation of an image by an angle in degrees (positive turns counter-
// clockwise on screen): exact quarter turns for every pixel format, the
// three-shear rotation of 24-bit images, the nearest-pixel rotation of 1-bit
// images and the nearest-pixel rotation of every format.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral {

bool IsMultipleOf90(double Angle);

// RotateQuarterLeft and RotateQuarterRight: see PxKernels.h.
inline void RotateQuarterLeft24(TPxBitmap& Source, TPxBitmap& Dest) { RotateQuarterLeft(Source, Dest); }
inline void RotateQuarterRight24(TPxBitmap& Source, TPxBitmap& Dest) { RotateQuarterRight(Source, Dest); }
inline void RotateQuarterLeft8(TPxBitmap& Source, TPxBitmap& Dest) { RotateQuarterLeft(Source, Dest); }
inline void RotateQuarterRight8(TPxBitmap& Source, TPxBitmap& Dest) { RotateQuarterRight(Source, Dest); }

// px24RGB by three shears (quarter turns exactly); a px1g image goes to
// RotateBilevel with a white background when Background has no zero channel.
void ShearRotate24(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress,
                   TRGB Background, double Angle);
void RotateBilevel(TPxBitmap& Bitmap, bool WhiteBackground, TProgressRec& Progress, double Angle);
void RotateNearest(TPxBitmap& Bitmap, TColor Background, TObject* Sender, const TPxProgressEvent& OnProgress,
                   double Angle);
void RotateNearestInto(TPxBitmap& Source, TPxBitmap& Dest, TColor Background, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle);

}  // namespace vindral
