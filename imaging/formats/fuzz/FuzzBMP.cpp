// Fuzz target of the BMP reader: file and packed-DIB forms, native and
// converted pixels. Damaged data may abort the read, nothing else.
#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  for (int variant = 0; variant < 3; ++variant) {
    TFuzzRead r(data, size);
    r.Params.IsNativePixelFormat = variant == 1;
    ReadBMPStream(r.Stream, r.Bitmap, 0, false, r.Mask, variant == 2, false, r.Progress, r.Params);
  }
  return 0;
}
