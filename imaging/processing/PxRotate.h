#pragma once
// Rotation of an image by an angle in degrees (positive turns counter-
// clockwise on screen): exact quarter turns for every pixel format, the
// three-shear rotation of 24-bit and one-byte images, the nearest-pixel
// rotation of 1-bit and one-byte images, the resampled rotation and the
// nearest-pixel rotation of every format.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral {

bool IsMultipleOf90(double Angle);

// RotateQuarterLeft and RotateQuarterRight: see PxKernels.h.
inline void RotateQuarterLeft24(TPxBitmap& Source, TPxBitmap& Dest) {
  RotateQuarterLeft(Source, Dest);
}
inline void RotateQuarterRight24(TPxBitmap& Source, TPxBitmap& Dest) {
  RotateQuarterRight(Source, Dest);
}
inline void RotateQuarterLeft8(TPxBitmap& Source, TPxBitmap& Dest) {
  RotateQuarterLeft(Source, Dest);
}
inline void RotateQuarterRight8(TPxBitmap& Source, TPxBitmap& Dest) {
  RotateQuarterRight(Source, Dest);
}

// px24RGB by three shears (quarter turns exactly); a px1g image goes to
// RotateBilevel with a white background when Background has no zero channel.
void ShearRotate24(TPxBitmap& Bitmap, bool Antialias, TObject* Sender, const TPxProgressEvent& OnProgress,
                   TRGB Background, double Angle);
// The same on one byte a pixel (px8g, px8p; other formats: nothing).
void ShearRotate8(TPxBitmap& Bitmap, bool Antialias, uint8_t Background, TObject* Sender,
                  const TPxProgressEvent& OnProgress, double Angle);
// Nearest pixel on one byte a pixel with the 1-bit rotation's geometry.
void RotateNearest8(TPxBitmap& Bitmap, uint8_t Background, double Angle);
// Resampled rotation of px24RGB (px8g, px8p): AntialiasMode 1 bilinear, 2
// and above bicubic; 0 does nothing.
void RotateResampled24(TPxBitmap& Bitmap, TColor Background, uint8_t AntialiasMode, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle);
void RotateResampled8(TPxBitmap& Bitmap, uint8_t Background, uint8_t AntialiasMode, double Angle);
void RotateBilevel(TPxBitmap& Bitmap, bool WhiteBackground, TProgressRec& Progress, double Angle);
void RotateNearest(TPxBitmap& Bitmap, TColor Background, TObject* Sender, const TPxProgressEvent& OnProgress,
                   double Angle);
void RotateNearestInto(TPxBitmap& Source, TPxBitmap& Dest, TColor Background, TObject* Sender,
                       const TPxProgressEvent& OnProgress, double Angle);

}  // namespace vindral
