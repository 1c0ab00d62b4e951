// TRasterProc's conversions from a Fourier transform into the work image.

#include "imaging/processing/PxFtImage.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

void TRasterProc::RebuildFromSpectrum(TPxFtImage& FtImage) {
  if (!CheckBitmap(0)) return;
  FtImage.RenderInverse(*FWorkImage);
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::DisplaySpectrum(TPxFtImage& FtImage) {
  if (!CheckBitmap(0)) return;
  FtImage.RenderSpectrum(*FWorkImage);
  ImageChanged();
  DoFinishWork();
}

}  // namespace vindral
