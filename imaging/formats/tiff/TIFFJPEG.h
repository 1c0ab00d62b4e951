#pragma once
// JPEG data inside TIFF files, through libjpeg: decoding a strip or tile
// (with the page's abbreviated tables) and encoding a bitmap as a complete
// JPEG stream. Errors of the library end in a failure result here; nothing
// crosses its frames but our own longjmp.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

struct TTIFFJPEGImage {
  int Width = 0, Height = 0;
  int Components = 0;           // 1 gray, 2 gray + alpha, 3 RGB, 4 CMYK or RGB + alpha (as stored)
  std::vector<uint8_t> Pixels;  // Height rows of Width x Components bytes
  int RowsDecoded = 0;
  bool Failed = false;  // the library reported an error (rows so far are kept)
};

// Photometric hint: 2 (RGB) reads three components without a colour
// transform (the data is RGB); other values let the library's own rules
// apply (YCbCr becomes RGB). At most MaxRows rows are decoded (-1: all).
bool TIFFDecodeJPEG(const uint8_t* Data, size_t Size, const std::string& Tables, int Photometric, int MaxRows,
                    TTIFFJPEGImage& Out);

// The JPEG colour spaces of the writer.
enum TTIFFJPEGSpace : uint8_t { tjsRGB = 0, tjsGray = 1, tjsYCbCr = 2, tjsCMYK = 3 };

// Writes Bitmap (px24RGB, px8g, px1g or pxCMYK; others as 24-bit) as one
// complete JPEG stream. False (Aborting set) on a library error or a short write.
bool TIFFEncodeJPEG(TStream& Stream, TPxBitmap& Bitmap, int Quality, TTIFFJPEGSpace Space, bool& Aborting);

}  // namespace vindral
