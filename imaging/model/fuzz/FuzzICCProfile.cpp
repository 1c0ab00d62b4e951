// Fuzz target of the ICC profile loader (profiles embedded in image files):
// open the profile, read its texts and transform a row into sRGB.
#include "imaging/model/PxICC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vindral;
  TPxICC Profile;
  Profile.LoadFromBuffer(Data, static_cast<int64_t>(Size));
  if (!Profile.IsValid()) return 0;
  static TPxICC* Srgb = [] {
    auto* P = new TPxICC;
    P->LoadSystemSRGB();
    return P;
  }();
  const uint8_t Row[12] = {0, 0, 0, 255, 255, 255, 200, 100, 50, 10, 20, 30};
  uint8_t Out[12];
  for (int Code : {1, 2, 5}) Profile.Transform(*Srgb, Code, 3, Out, Row, 0, 0, 1);
  return 0;
}
