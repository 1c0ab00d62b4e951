// Fuzz target of the raw pixel reader. The first byte chooses the pixel
// format (low nibble), the planes, channel order and text forms (high
// nibble); the next two the size (1 to 64 each way); the rest is the data.
#include "imaging/formats/RawBitmapCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace vindral;
  if (ASize < 3) return 0;
  const TPxPixelFormat AFormat = static_cast<TPxPixelFormat>(1 + AData[0] % 10);
  TFuzzRead AR(AData + 3, ASize - 3);
  AR.Params.BMPRAW_Planes = (AData[0] >> 4) & 1;
  AR.Params.BMPRAW_ChannelOrder = (AData[0] >> 5) & 1;
  AR.Params.BMPRAW_DataFormat = (AData[0] >> 6) % 3;
  AR.Params.BMPRAW_RowAlign = 8 << (AData[1] >> 6);
  AR.Params.BMPRAW_HeaderSize = AData[2] >> 6;
  if (!AR.Bitmap.Allocate(1 + (AData[1] & 63), 1 + (AData[2] & 63), AFormat)) return 0;
  try {
    ReadRawBitmapStream(AR.Stream, AR.Bitmap, AR.Params, AR.Progress);
  } catch (const Exception&) {
    // Hexadecimal text for float images.
  }
  return 0;
}
