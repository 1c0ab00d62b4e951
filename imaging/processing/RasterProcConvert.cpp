// TRasterProc's colour reductions: to a palette, to black and white.

#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

void TRasterProc::ConvertTo(int NColors, bool UseThreshold) {
  if (!CheckBitmap(PxFormats({px24RGB}))) return;
  if (FAutoUndo) SaveUndoCaptioned("ConvertTo " + std::to_string(NColors), ieuImage);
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
  if (!CheckBitmap(PxFormats({px24RGB}))) return;
  if (FAutoUndo) SaveUndoCaptioned("ConvertToPalette", ieuImage);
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
  if (!CheckBitmap(PxFormats({px24RGB}))) return;
  if (FAutoUndo) SaveUndoCaptioned("ConvertToBWOrdered", ieuImage);
  TProgressRec Rec = Progress();
  OrderedDitherToBW(*FWorkImage, Rec);
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::ConvertToBWThreshold(int Threshold) {
  if (!CheckBitmap(PxFormats({px24RGB}))) return;
  if (FAutoUndo) SaveUndoCaptioned("ConvertToBWThreshold " + std::to_string(Threshold), ieuImage);
  TProgressRec Rec = Progress();
  ThresholdBitmapToBW(*FWorkImage, Threshold, Rec);
  ImageChanged();
  DoFinishWork();
}

}  // namespace vindral
