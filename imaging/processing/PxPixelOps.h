#pragma once
// Fill, gamma, Gaussian blur, red-eye removal, soft shadows and rounded
// corners. Areas X1, Y1, X2, Y2 have X2 and Y2 exclusive unless a routine
// says otherwise.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// 16.16 weights W[0..200] around W[100], trimmed to the half-size K.
struct TPxGaussKernel {
  int32_t W[201] = {};
  int K = 1;
};
// Radius > 0.
void BuildGaussKernel(double Radius, TPxGaussKernel& Kernel);

// px1g: white when Color's red is not 0; px8g: its weighted gray; px24RGB:
// Color; other formats through FillRect with the colour's value.
void FillArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TRGB Color, TObject* Sender,
              const TPxProgressEvent& OnProgress);
// Channels: bit 0 red, bit 1 green, bit 2 blue. Nothing for Gamma <= 0.
void GammaCorrect24(TPxBitmap& Bitmap, uint8_t Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                    double Gamma);
void GammaCorrect48(TPxBitmap& Bitmap, uint8_t Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                    double Gamma);
// The whole bitmap, px8g or px24RGB; nothing for Radius <= 0.
void GaussBlurBitmap(TPxBitmap& Bitmap, TObject* Sender, const TPxProgressEvent& OnProgress, double Radius);
// The inclusive rectangle of a px8g bitmap, its sides acting as the ends.
void GaussBlurRect8(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, double Radius);
void RemoveRedEyesArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender,
                       const TPxProgressEvent& OnProgress);
// The soft shadow of the object X1..X2, Y1..Y2 (inclusive) whose coverage is
// Bitmap's alpha channel; returns the margin the shadow may take.
int ApplySoftShadow(TPxBitmap& Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, TRGB ShadowColor, int X1,
                    int Y1, int X2, int Y2);
void ApplySoftShadowToImage(TPxBitmap& Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, bool Enlarge,
                            TRGB ShadowColor, const TPxProgressEvent& OnProgress, TObject* Sender);
// The four corners become transparent along quarter curves.
void RoundImageCorners(TPxBitmap& Bitmap, int RadiusX, int RadiusY);

}  // namespace vindral
