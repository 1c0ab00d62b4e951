// Fuzz target of the packed-DIB reader (clipboard blocks, video frames):
// read the block, write it back out and draw it into a DIB section.
#include "imaging/processing/PxDIBExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  TPxBitmap image;
  image.SetLocation(pxMemory);
  if (CopyDIBToPxBitmap(data, image, nullptr, true, static_cast<int64_t>(size)) != 0 && !image.IsEmpty()) {
    if (HGLOBAL again = _CopyBitmaptoDIBEx(image, 0, 0, 0, 0, 96, 96)) GlobalFree(again);
  }
  TPxDibbitmap section;
  DrawDIBToDibbitmap(data, section, nullptr, true, static_cast<int64_t>(size));
  return 0;
}
