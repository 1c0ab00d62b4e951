#include "imaging/io/RasterIO.h"

namespace vindral {

void TRasterIO::TakeLoadedImage(TPxBitmap& Image, const TIOParamsVals& Params, const std::string& Error) {
  RunRequest([&] {
    BeginRequest(true);
    if (!PrepareBitmap()) return;
    SetAbortingFlag(false);
    Image.MoveImageTo(*FWorkingBitmap);
    FParams->Assign(Params);
    // The reader's own counters, which a copy of parameters leaves alone,
    // are part of what a load leaves behind.
    FParams->JPEG_WarningTot = Params.JPEG_WarningTot;
    FParams->JPEG_WarningCode = Params.JPEG_WarningCode;
    FParams->MEDIAFILE_FrameCount = Params.MEDIAFILE_FrameCount;
    FParams->MEDIAFILE_FrameDelayTime = Params.MEDIAFILE_FrameDelayTime;
    if (!Error.empty()) RecordError(Error);
    UpdateViewDPI();
    Update();
  });
}

}  // namespace vindral
