#pragma once
// The bump map, lens and wave effects of the previews dialog's pages. Each
// works on a px24RGB image in place and leaves other formats alone. The
// dialog hands over the values of its fields as they stand (positions and
// sizes already converted to the image it works on) and its progress
// callback in the record.

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Lights the image as a relief of its gray levels: an elliptic light of
// LightWidth x LightHeight at (LightX, LightY) in LightColor, mixed with
// SourcePercent of the image. Rows Y1..Y2-1, columns X1..X2-1.
void BumpMap(TPxBitmap& Bitmap, int LightX, int LightY, int LightWidth, int LightHeight, int SourcePercent,
             TRGB LightColor, int X1, int Y1, int X2, int Y2, TProgressRec& Progress);

// A lens of LensWidth x LensHeight centred at (CenterX, CenterY) refracting
// what lies under its ellipse; nothing unless |Refraction| >= 1 (negative:
// a concave lens).
void LensEffect(TPxBitmap& Bitmap, int CenterX, int CenterY, int LensWidth, int LensHeight, double Refraction,
                TProgressRec& Progress);
// Where the ray through the lens at (DX, DY) from its centre (y upwards)
// meets the image.
void RefractLensPoint(double Refraction, double HalfWidth, double HalfHeight, double DX, double DY, double& NewX,
                      double& NewY);

// Circular waves from the middle of the image; Phase in degrees. Reflective
// scales the distance from the middle by the wave instead of shifting it.
void WaveEffect(TPxBitmap& Bitmap, int Amplitude, int WaveLength, int Phase, bool Reflective, TProgressRec& Progress);
// The bilinear mix of four samples (00, 10 along x, 01, 11 along y).
int Bilinear4(int S00, int S10, int S01, int S11, double FX, double FY);

}  // namespace vindral
