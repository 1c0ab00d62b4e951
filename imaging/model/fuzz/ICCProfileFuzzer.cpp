// Fuzz target of the ICC profile loader (profiles embedded in image files):
// open the profile, read its texts and transform a row into sRGB.
#include "imaging/model/PxICC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  TPxICC profile;
  profile.LoadFromBuffer(data, static_cast<int64_t>(size));
  if (!profile.IsValid()) return 0;
  static TPxICC* srgb = [] {
    auto* p = new TPxICC;
    p->LoadSystemSRGB();
    return p;
  }();
  const uint8_t row[12] = {0, 0, 0, 255, 255, 255, 200, 100, 50, 10, 20, 30};
  uint8_t out[12];
  for (int code : {1, 2, 5}) profile.Transform(*srgb, code, 3, out, row, 0, 0, 1);
  return 0;
}
