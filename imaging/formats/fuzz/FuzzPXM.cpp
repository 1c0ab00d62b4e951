// Fuzz target of the PNM reader, plain and binary, native and converted.
#include "imaging/formats/PXMCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool ANative : {false, true}) {
    TFuzzRead AR(AData, ASize);
    AR.Params.IsNativePixelFormat = ANative;
    ReadPXMStream(AR.Stream, AR.Bitmap, AR.Params, false, AR.Progress);
  }
  return 0;
}
