// Fuzz target of the GIF reader, its LZW decoder and the composition of
// animation frames.
#include "imaging/formats/GIFCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int AIndex : {0, 1}) {
    TFuzzRead AR(AData, ASize);
    AR.Params.IsNativePixelFormat = AIndex == 1;
    AR.Params.SetImageIndex(AIndex);
    int ACount = 0;
    ReadGIFStream(AR.Stream, AR.Bitmap, ACount, AR.Params, AR.Progress, /*ParamsOnly=*/false, AR.Mask,
                  /*NoMask=*/false);
  }
  TFuzzRead Composed(AData, ASize);
  Composed.Params.SetImageIndex(3);
  LoadComposedGIF(Composed.Stream, Composed.Bitmap, Composed.Params, Composed.Progress);
  return 0;
}
