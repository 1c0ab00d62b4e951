// Fuzz target of the BMP reader: file and packed-DIB forms, native and
// converted pixels. Damaged data may abort the read, nothing else.
#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int Variant = 0; Variant < 3; ++Variant) {
    TFuzzRead AR(AData, ASize);
    AR.Params.IsNativePixelFormat = Variant == 1;
    ReadBMPStream(AR.Stream, AR.Bitmap, 0, false, AR.Mask, Variant == 2, false, AR.Progress, AR.Params);
  }
  return 0;
}
