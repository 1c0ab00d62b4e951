// Fuzz target of the WBMP reader.
#include "imaging/formats/WBMPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  TFuzzRead AR(AData, ASize);
  ReadWBMPStream(AR.Stream, AR.Bitmap, AR.Params, false, AR.Progress);
  return 0;
}
