// Fuzz target of the PNM reader, plain and binary, native and converted.
#include "imaging/formats/PXMCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  for (bool native : {false, true}) {
    TFuzzRead r(data, size);
    r.Params.IsNativePixelFormat = native;
    ReadPXMStream(r.Stream, r.Bitmap, r.Params, false, r.Progress);
  }
  return 0;
}
