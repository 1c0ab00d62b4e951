// Fuzz target of the PNG reader: libpng's errors must come back as the
// abort flag, never cross into our frames or leak.
#include "imaging/formats/PNGCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool ANative : {false, true}) {
    TFuzzRead AR(AData, ASize);
    AR.Params.IsNativePixelFormat = ANative;
    ReadPNGStream(AR.Stream, AR.Bitmap, AR.Params, false, AR.Progress);
  }
  return 0;
}
