// Fuzz target of the Targa reader, with and without alpha, and parameters only.
#include "imaging/formats/TGACodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int AMode = 0; AMode < 3; ++AMode) {
    TFuzzRead AR(AData, ASize);
    ReadTGAStream(AR.Stream, AR.Bitmap, AR.Params, AR.Progress, AMode == 2, AR.Mask, AMode == 1);
  }
  return 0;
}
