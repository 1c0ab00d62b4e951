// Fuzz target of the HD Photo reader, image and parameters only.
#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool AParamsOnly : {false, true}) {
    TFuzzRead AR(AData, ASize);
    ReadHDPStream(AR.Stream, AParamsOnly ? nullptr : &AR.Bitmap, AR.Params, AR.Progress);
  }
  return 0;
}
