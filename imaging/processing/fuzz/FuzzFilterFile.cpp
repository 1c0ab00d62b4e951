// Fuzz target of the previews dialog's filter files (.flt): read the kernel
// as a file would give it, then use it on a small picture.
#include "imaging/processing/PxColorFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vindral;
  TPxFilterKernel Filter;
  Filter.Values[1][1] = 1;
  if (!FilterKernelFromBytes(Data, Size, Filter)) return 0;
  TPxBitmap Image(5, 4, px24RGB);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 15; ++X) Image.GetScanline(Y)[X] = static_cast<uint8_t>(X * 17 + Y * 61);
  ApplyFilterKernel24(Image, 0, 0, 5, 4, Filter, nullptr, nullptr);
  TPxBitmap Alpha(5, 4, px8g);
  ApplyFilterKernel8(Alpha, 1, 1, 4, 3, Filter);
  return 0;
}
