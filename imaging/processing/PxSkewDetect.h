#pragma once
// Skew measurement of scanned pages: the Shen-Castan edge detector (an
// infinite symmetric exponential smoothing, zero crossings of the
// band-limited Laplacian weighted by an adaptive gradient, hysteresis
// thresholds estimated from the gradient histogram) and a Hough transform
// of the black pixels over the lines near horizontal.

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Dest (which may be Source) becomes px1g of Source's size: edge pixels
// black, all others white. Source is px24RGB.
void ShenCastanEdges(TPxBitmap& Source, TPxBitmap& Dest, int WindowSize, double Ratio, double Smoothing, int ThinFactor,
                     bool Hysteresis, TProgressRec& Progress);

// The tilt in degrees of the dominant lines of a px1g image's black pixels,
// searched over AngleRange degrees around horizontal in steps of Precision
// (cut to tenths, 0.1..1). Turning the image by the result (positive:
// counter-clockwise) levels the lines. 0 for another format, parameters out
// of range, or a page without a single black pixel in the band.
double HoughSkewAngle(TPxBitmap& Bitmap, TObject* Sender, const TPxProgressEvent& OnProgress, int AngleRange,
                      double Precision);

// The measurement of TRasterProc::DetectSkewAngle on a px1g or px24RGB
// image, which it leaves as it is: scaled to ResampleWidth (below 1 or the
// image's width: not scaled), edge-detected (colour images always, bilevel
// ones with EdgeDetect), then HoughSkewAngle.
double MeasureSkewAngle(TPxBitmap& Image, int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect,
                        TObject* Sender, const TPxProgressEvent& OnProgress);

}  // namespace vindral
