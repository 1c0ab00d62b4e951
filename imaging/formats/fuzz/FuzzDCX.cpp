// Fuzz target of the DCX container: reading two pages and inserting a page
// into a copy of the input.
#include "imaging/formats/DCXCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (int AIndex : {0, 2}) {
    TFuzzRead AR(AData, ASize);
    AR.Params.SetImageIndex(AIndex);
    ReadDCXStream(AR.Stream, AR.Bitmap, AR.Params, false, AR.Progress);
  }
  TFuzzRead AR(AData, ASize);
  TMemoryStream ACopy;
  ACopy.Write(AData, static_cast<int64_t>(ASize));
  TPxBitmap APage(3, 2, px24RGB);
  AR.Params.SetImageIndex(1);
  InsertDCXPage(ACopy, APage, AR.Params, AR.Progress);
  return 0;
}
