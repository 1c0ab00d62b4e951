/*
 * Takes over an image already loaded, with its parameters and error text, as one request that
 * fills the working bitmap and updates the view.
 */
#include "imaging/io/RasterIO.h"

#include "imaging/io/PxPreRead.h"

namespace vindral {

void TRasterIO::TakeLoadedImage(TPxBitmap& Image, const TIOParamsVals& Params, const std::string& Error) {
  RunRequest([&] {
    BeginRequest(true);
    if (!PrepareBitmap()) return;
    SetAbortingFlag(false);
    Image.MoveImageTo(*FWorkingBitmap);
    CopyLoadedParams(*FParams, Params);
    if (!Error.empty()) RecordError(Error);
    UpdateViewDPI();
    Update();
  });
}

}  // namespace vindral
