#pragma once
// The resampler: scales one TPxBitmap into another whose size the caller has
// already set. A separable two-pass filter with integer weight tables (both
// passes spread over up to one worker per processor core), a fast linear
// path, an area-averaging path with linear or cubic sampling, and two
// projection paths that keep black or white details of bilevel images.
//
// Results do not depend on the number of workers. Strong reductions keep
// their average: the weights get finer units when 1/256 would round them
// all away.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral {

// Workers of the filters: 0 means one per processor core (a file-backed
// source always gets one).
extern int ResampleWorkerCount;
// Multiply-adds a job must give each worker before it takes one more, so
// that small pictures stay on fewer threads (0: every job takes them all).
extern double ResampleWorkPerThread;
// The workers (1 .. Workers) a job of this many multiply-adds takes.
int ResampleThreadsThatPay(int Workers, double MultiplyAdds);

// ResampleImage, ResampleGray8, ResampleBilevel and ShrinkBilevelToGray24:
// see PxKernels.h.

// Nearest pixel in any format; an empty Dest becomes a copy of Source.
void ResampleNearest(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress);

// The paths behind the entries above.
// rfFastLinear: 17-bit fractions along an enlarged axis, box means along a
// reduced or unchanged one; 24 bits or one byte a pixel.
void ResampleFastLinear24(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress);
void ResampleFastLinear8(TPxBitmap& Source, TPxBitmap& Dest);
// rfBilinear / rfBicubic: area averaging with linear or cubic sampling;
// px8g and px24RGB, respectively px16g and pxRGB48 (other formats: nothing).
void ResampleArea8(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                   const TPxProgressEvent& OnProgress);
void ResampleArea16(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                    const TPxProgressEvent& OnProgress);
// rfProjectBW / rfProjectWB into a px1g Dest, from px24RGB or px1g.
void ProjectToBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins, TObject* Sender,
                      const TPxProgressEvent& OnProgress);
void ProjectBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins);
// A px1g Source interpolated linearly into a gray px24RGB Dest (shrunk on
// both axes: ShrinkBilevelToGray24).
void InterpolateBilevelTo24(TPxBitmap& Source, TPxBitmap& Dest);

// The kernel of cubic convolution (parameter -1) held to [Min, Max].
double CubicConvolution(double Pm1, double P0, double P1, double P2, double F, double Min, double Max);

// A filter of the weight tables: kernel value at X and its support radius.
double ResampleFilterValue(TResampleFilter Filter, double X);
double ResampleFilterSupport(TResampleFilter Filter);

}  // namespace vindral
