// Fuzz target of the GIF reader, its LZW decoder and the composition of
// animation frames.
#include "imaging/formats/GIFCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  for (int index : {0, 1}) {
    TFuzzRead r(data, size);
    r.Params.IsNativePixelFormat = index == 1;
    r.Params.SetImageIndex(index);
    int count = 0;
    ReadGIFStream(r.Stream, r.Bitmap, count, r.Params, r.Progress, false, r.Mask, false);
  }
  TFuzzRead composed(data, size);
  composed.Params.SetImageIndex(3);
  LoadComposedGIF(composed.Stream, composed.Bitmap, composed.Params, composed.Progress);
  return 0;
}
