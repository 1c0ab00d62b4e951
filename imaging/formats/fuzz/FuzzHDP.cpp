// Fuzz target of the HD Photo reader, image and parameters only.
#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

// The library's decoder leaves its tables behind when a damaged code stream
// stops it half-way through setting up or decoding, and a decode the
// library faulted in is left where it stood (with the rows it was given):
// those leaks are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:ImageStrDecInit\nleak:ImageStrDecDecode\nleak:libjpegxr.so\nleak:libjxrglue.so\nleak:DecodeOnSocket\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool AParamsOnly : {false, true}) {
    TFuzzRead AR(AData, ASize);
    ReadHDPStream(AR.Stream, AParamsOnly ? nullptr : &AR.Bitmap, AR.Params, AR.Progress);
  }
  return 0;
}
