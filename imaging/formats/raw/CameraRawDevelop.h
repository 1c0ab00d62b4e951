#pragma once
// Development of the decoded sensor values: white balance (or the Foveon
// pipeline), bilinear interpolation of the colour filter pattern, the colour
// conversion with the luminance histogram, the camera matrices, and the
// turn-back of Fuji images stored at 45 degrees.

#include <array>
#include <cstdint>
#include <vector>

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

// Rounds halves to the even neighbour, as the output rounding does.
double RoundHalfEven(double Value);
// The white point: 16 times the luminance bin at which the brightest 1 %
// of Pixels (0.5 % for Fuji) begin; at least 1.
int RawWhitePoint(const std::array<uint32_t, 8192>& Histogram, int64_t Pixels, bool Fuji);
// The output factor per luminance: brightness x 442 / white x
// (2 i / white)^(gamma - 1), scaled up to 16 bits for wide output.
void RawOutputCurve(std::vector<double>& Curve, int White, double Bright, double Gamma, bool Wide);

}  // namespace vindral
