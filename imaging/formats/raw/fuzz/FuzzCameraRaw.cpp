// Fuzz target of the camera raw reader: the identification alone, then a
// parameters read and a full read (both pixel formats, half size and the
// white-balance options) of what it accepts.
#include <cstddef>
#include <cstdint>

#include "imaging/formats/fuzz/FuzzCommon.h"
#include "imaging/formats/raw/CameraRawCodec.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  {
    TFuzzRead AR(Data, Size);
    if (!IdentifiesCameraRaw(AR.Stream)) return 0;
    ReadCameraRawStream(AR.Stream, AR.Bitmap, AR.Params, true, AR.Progress);
  }
  for (int AMode = 0; AMode < 2; ++AMode) {
    TFuzzRead AR(Data, Size);
    AR.Params.IsNativePixelFormat = AMode == 1;
    AR.Params.RAW_HalfSize = AMode == 1;
    AR.Params.RAW_UseAutoWB = AMode == 0;
    AR.Params.RAW_UseCameraWB = AMode == 1;
    AR.Params.RAW_FourColorRGB = AMode == 1;
    ReadCameraRawStream(AR.Stream, AR.Bitmap, AR.Params, false, AR.Progress);
  }
  return 0;
}
