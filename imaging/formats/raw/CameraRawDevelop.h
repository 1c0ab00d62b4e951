#pragma once
// Development of the decoded sensor values: white balance (or the Foveon
// pipeline), bilinear interpolation of the colour filter pattern, the colour
// conversion with the luminance histogram, the camera matrices, and the
// turn-back of Fuji images stored at 45 degrees.

#include "imaging/formats/raw/CameraRawContext.h"
#include "imaging/formats/raw/CameraRawIdentify.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

// The named camera matrix into the context (sets the matrix flag).
void SetCameraMatrix(TRawDecoderContext& C, TCameraMatrix Matrix);
void ComputeGMCYMatrix(TRawDecoderContext& C);

void ApplyWhiteBalance(TRawDecoderContext& C);
void foveon_interpolate(TRawDecoderContext& C);
void InterpolateBayer(TRawDecoderContext& C);
void ConvertToOutputRGB(TRawDecoderContext& C);
// px24RGB or pxRGB48; an image whose first row is black enough to leave no
// rows stays as it is.
void RotateFujiImage(TPxBitmap& Bitmap);

}  // namespace vindral
