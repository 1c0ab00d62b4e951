// Fuzz target of the HD Photo reader, image and parameters only.
#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

// The library's own losses, on valid files too: a picture with interleaved
// alpha loses some 38 KB of decoder context and lookup tables on every
// decode, and a code stream that stops the decoder half-way leaves the
// decoder's context (the library ends it only on success). The objects of
// a decode the library faulted in are held by the reader, not lost.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjpegxr.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  for (bool AParamsOnly : {false, true}) {
    TFuzzRead AR(AData, ASize);
    ReadHDPStream(AR.Stream, AParamsOnly ? nullptr : &AR.Bitmap, AR.Params, AR.Progress);
  }
  return 0;
}
