// Fuzz target of the Photoshop reader: merged image and layers, native and
// converted.
#include "imaging/formats/PSDCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int AMode = 0; AMode < 3; ++AMode) {
    TFuzzRead AR(AData, ASize);
    TPxLayerList ALayers;
    AR.Params.IsNativePixelFormat = AMode == 2;
    ReadPSDStream(AR.Stream, &AR.Bitmap, AR.Params, AR.Progress, AMode == 1, &ALayers);
  }
  return 0;
}
