// Fuzz target of the DICOM reader: parameters only, and the first and a
// later frame.
#include "imaging/formats/DICOMCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int AMode = 0; AMode < 3; ++AMode) {
    TFuzzRead AR(AData, ASize);
    AR.Params.SetImageIndex(AMode == 2 ? 2 : 0);
    ReadDICOMStream(AR.Stream, AR.Params, &AR.Bitmap, AR.Progress, AMode == 0);
  }
  return 0;
}
