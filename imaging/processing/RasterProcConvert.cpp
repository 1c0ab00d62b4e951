// TRasterProc's colour reductions: to a palette, to black and white.

#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {

// The operations work on px24RGB. The undo snapshot is taken before the
// conversion to it, so that undo brings the image back in its own format
// (a 16-bit image keeps its depth). A format refused without automatic
// conversion leaves everything as it was, without an entry.
bool BeginConversion(TRasterProc& Proc, const std::string& Caption) {
  if (!Proc.CheckBitmap(0)) return false;
  if (Proc.IEBitmap()->PixelFormat() != px24RGB && !Proc.AutoConvertFormat()) return false;
  if (Proc.AutoUndo()) Proc.SaveUndoCaptioned(Caption, ieuImage);
  return Proc.CheckBitmap(PxFormats({px24RGB}));
}

}  // namespace

void TRasterProc::ConvertTo(int NColors, bool UseThreshold) {
  if (!BeginConversion(*this, "ConvertTo " + std::to_string(NColors))) return;
  TProgressRec Rec = Progress();
  if (NColors < 3) {
    if (UseThreshold)
      ThresholdBitmapToBW(*FWorkImage, -1, Rec);
    else
      OrderedDitherToBW(*FWorkImage, Rec);
  } else if (NColors <= 1024) {
    QuantizeInPlace(*FWorkImage, NColors, nullptr, this, OnProgress);
  }
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::ConvertToPalette(int NColors, TRGB* Palette, bool UseThreshold) {
  if (NColors == 0) return;
  if (!BeginConversion(*this, "ConvertToPalette")) return;
  TProgressRec Rec = Progress();
  if (NColors < 3) {
    if (UseThreshold)
      ThresholdBitmapToBW(*FWorkImage, -1, Rec);
    else
      OrderedDitherToBW(*FWorkImage, Rec);
    if (Palette) {
      Palette[0] = TRGB{0, 0, 0};
      if (NColors > 1) Palette[1] = TRGB{255, 255, 255};
    }
  } else if (NColors <= 1024) {
    QuantizeInPlace(*FWorkImage, NColors, Palette, this, OnProgress);
  }
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::ConvertToBWOrdered() {
  if (!BeginConversion(*this, "ConvertToBWOrdered")) return;
  TProgressRec Rec = Progress();
  OrderedDitherToBW(*FWorkImage, Rec);
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::ConvertToBWThreshold(int Threshold) {
  if (!BeginConversion(*this, "ConvertToBWThreshold " + std::to_string(Threshold))) return;
  TProgressRec Rec = Progress();
  ThresholdBitmapToBW(*FWorkImage, Threshold, Rec);
  ImageChanged();
  DoFinishWork();
}

}  // namespace vindral
