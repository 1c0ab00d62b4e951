#pragma once
// The libjpeg side of the JPEG writer: a compressor with our error and
// stream managers, the encoding choices, the saved segments written after
// the library's own headers, and the rows of a px24RGB bitmap (converted to
// CMYK first for the CMYK colour spaces).

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Converts Count TRGB pixels into inverted CMYK (255 no ink).
using TPxJPEGCMYKConvert = std::function<void(uint8_t* Source, uint8_t* Dest, int Count)>;

struct TPxJPEGEncodeRequest {
  // The JPEG colour space: 0 RGB, 1 gray, 2 YCbCr, 3 CMYK, 4 YCCK.
  int ColorSpace = 2;
  int Quality = 80;
  int DCTMethod = 0;  // 0 slow integer, 1 fast integer, 2 floating point
  // Luminance sampling for YCbCr: 0 2x1, 1 2x2, 2 1x1.
  int CromaSubsampling = 1;
  bool OptimalHuffman = false;
  int Smooth = 0;
  bool Progressive = false;
  int DpiX = 300, DpiY = 300;
  // Written after the library's headers, in this order; APP14 is skipped
  // (the library writes its own Adobe segment).
  std::vector<TPxJPEGMarker> Markers;
  TPxJPEGCMYKConvert ToCMYK;  // empty: the plain kernel
};

// Writes Bitmap (px24RGB) as one JPEG at Stream's position. A short write
// sets the abort flag and stops after the current row without finishing the
// file. A failure of the library sets the abort flag and raises
// EPxJpegException (after the destination manager is freed).
void JPEGEncodeStream(TStream& Stream, TPxBitmap& Bitmap, const TPxJPEGEncodeRequest& Request, TProgressRec& Progress);

}  // namespace vindral
