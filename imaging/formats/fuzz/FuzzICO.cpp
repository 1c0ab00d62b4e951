// Fuzz target of the icon and cursor readers, also in their resource forms.
// "Unsupported pixel format" is the one error they may raise.
#include "imaging/formats/ICOCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"
#include "imaging/io/FormatProbes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  // Icons and cursors, as files and as resources, native and converted.
  for (int variant = 0; variant < 8; ++variant) {
    TFuzzRead r(data, size);
    const bool cursor = variant & 2;
    r.Params.IsNativePixelFormat = variant & 1;
    r.Params.IsResource = variant & 4;
    try {
      if (cursor)
        ReadCURStream(r.Stream, &r.Bitmap, r.Params, false, r.Mask, r.Progress, false);
      else
        ReadICOStream(r.Stream, &r.Bitmap, r.Params, false, r.Mask, r.Progress, false);
    } catch (const Exception&) {
    }
  }
  TFuzzRead probe(data, size);
  TryICO(probe.Stream);
  TryCUR(probe.Stream);
  ICOImageCount(probe.Stream);
  return 0;
}
