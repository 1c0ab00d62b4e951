// Fuzz target of the JPEG 2000 reader (JP2 files and J2K code streams).
#include "imaging/formats/J2000Codec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool AParamsOnly : {true, false}) {
    TFuzzRead AR(AData, ASize);
    ReadJ2000Stream(AR.Stream, AR.Bitmap, AR.Params, AParamsOnly, AR.Progress);
  }
  return 0;
}
