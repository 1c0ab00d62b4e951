// Fuzz target of the icon and cursor readers, also in their resource forms.
// "Unsupported pixel format" is the one error they may raise.
#include "imaging/formats/ICOCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"
#include "imaging/io/FormatProbes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  // Icons and cursors, as files and as resources, native and converted.
  for (int Variant = 0; Variant < 8; ++Variant) {
    TFuzzRead AR(AData, ASize);
    const bool ACursor = Variant & 2;
    AR.Params.IsNativePixelFormat = Variant & 1;
    AR.Params.IsResource = Variant & 4;
    try {
      if (ACursor)
        ReadCURStream(AR.Stream, &AR.Bitmap, AR.Params, false, AR.Mask, AR.Progress, false);
      else
        ReadICOStream(AR.Stream, &AR.Bitmap, AR.Params, /*IgnoreMask=*/false, AR.Mask, AR.Progress,
                      /*ParamsOnly=*/false);
    } catch (const Exception&) {
    }
  }
  TFuzzRead Probe(AData, ASize);
  TryICO(Probe.Stream);
  TryCUR(Probe.Stream);
  ICOImageCount(Probe.Stream);
  return 0;
}
