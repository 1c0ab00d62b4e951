// Fuzz target of the PCX reader, image and parameters only.
#include "imaging/formats/PCXCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool AParamsOnly : {false, true}) {
    TFuzzRead AR(AData, ASize);
    ReadPCXStream(AR.Stream, AR.Bitmap, AR.Params, AParamsOnly, AR.Progress, AR.Stream.Size());
  }
  return 0;
}
