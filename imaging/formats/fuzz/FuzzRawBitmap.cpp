// Fuzz target of the raw pixel reader. The first byte chooses the pixel
// format (low nibble), the planes, channel order and text forms (high
// nibble); the next two the size (1 to 64 each way); the rest is the data.
#include "imaging/formats/RawBitmapCodec.h"
#include "imaging/formats/fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  if (size < 3) return 0;
  const TPxPixelFormat format = static_cast<TPxPixelFormat>(1 + data[0] % 10);
  TFuzzRead r(data + 3, size - 3);
  r.Params.BMPRAW_Planes = (data[0] >> 4) & 1;
  r.Params.BMPRAW_ChannelOrder = (data[0] >> 5) & 1;
  r.Params.BMPRAW_DataFormat = (data[0] >> 6) % 3;
  r.Params.BMPRAW_RowAlign = 8 << (data[1] >> 6);
  r.Params.BMPRAW_HeaderSize = data[2] >> 6;
  if (!r.Bitmap.Allocate(1 + (data[1] & 63), 1 + (data[2] & 63), format)) return 0;
  try {
    ReadRawBitmapStream(r.Stream, r.Bitmap, r.Params, r.Progress);
  } catch (const Exception&) {
    // Hexadecimal text for float images.
  }
  return 0;
}
