// TRasterProc's skew measurement.

#include <memory>

#include "imaging/processing/PxSkewDetect.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

double TRasterProc::DetectSkewAngle(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  // Measuring never changes the document: the format the measurement needs
  // is made on a copy instead of converting the image in place.
  if (!BeginImageRead(0, X1, Y1, X2, Y2, Work, Mask)) return 0;
  const TPxPixelFormatSet Measurable = PxFormats({px1g, px24RGB});
  std::unique_ptr<TPxBitmap> Converted;
  TPxBitmap* Image = Work;
  if (!InFormats(Measurable, Work->PixelFormat())) {
    const TPxPixelFormat Target = AutoConvertTarget(Work->PixelFormat(), Measurable);
    if (!FAutoConvertFormat || Target == pxNull) {
      EndImageRead(Work, Mask);
      return 0;
    }
    Converted = std::make_unique<TPxBitmap>();
    Converted->Assign(*Work);
    Converted->SetPixelFormat(Target);
    Image = Converted.get();
  }
  const double Angle = MeasureSkewAngle(*Image, ResampleWidth, AngleRange, Precision, EdgeDetect, this, OnProgress);
  Converted.reset();
  EndImageRead(Work, Mask);
  DoFinishWork();
  return Angle;
}

}  // namespace vindral
