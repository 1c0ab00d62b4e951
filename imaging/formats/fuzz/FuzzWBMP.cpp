// Fuzz target of the WBMP reader.
#include "imaging/formats/WBMPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  TFuzzRead r(data, size);
  ReadWBMPStream(r.Stream, r.Bitmap, r.Params, false, r.Progress);
  return 0;
}
