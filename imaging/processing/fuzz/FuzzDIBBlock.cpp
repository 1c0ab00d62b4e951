// Fuzz target of the packed-DIB reader (clipboard blocks, video frames):
// read the block, write it back out and draw it into a DIB section.
#include "imaging/processing/PxDIBExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vindral;
  TPxBitmap Image;
  Image.SetLocation(pxMemory);
  if (CopyDIBToPxBitmap(Data, Image, nullptr, true, static_cast<int64_t>(Size)) != 0 && !Image.IsEmpty()) {
    if (HGLOBAL Again = _CopyBitmaptoDIBEx(Image, 0, 0, 0, 0, 96, 96)) GlobalFree(Again);
  }
  TPxDibbitmap Section;
  DrawDIBToDibbitmap(Data, Section, nullptr, true, static_cast<int64_t>(Size));
  return 0;
}
