// Fuzz target of the PNG reader: libpng's errors must come back as the
// abort flag, never cross into our frames or leak.
#include "imaging/formats/PNGCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  for (bool native : {false, true}) {
    TFuzzRead r(data, size);
    r.Params.IsNativePixelFormat = native;
    ReadPNGStream(r.Stream, r.Bitmap, r.Params, false, r.Progress);
  }
  return 0;
}
