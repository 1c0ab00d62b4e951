#pragma once
// Run-length coding of 4- and 8-bit BMP pixel data (compression 2 RLE4 and
// 1 RLE8). Pairs of bytes: n > 0, v an encoded run; 0 0 end of line; 0 1 end
// of bitmap; 0 2 dx dy a delta; 0 n (n >= 3) an absolute run padded to an
// even byte count.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// Encode one row of Count indexes (one byte each; 0..15 for RLE4) into
// Output, which must hold 10 bytes per pixel (and at least 16); the result
// counts the bytes written, the end-of-line code included.
int EncodeRLE8Row(const uint8_t* Indexes, int Count, uint8_t* Output);
int EncodeRLE4Row(const uint8_t* Indexes, int Count, uint8_t* Output);

// Decodes RLE4 (RLE4 True) or RLE8 data into an allocated px8p bitmap
// (indexes as they are) or px24RGB bitmap (colours of ColorMap; indexes
// outside it give black). Stored row k goes to image row
// |TopDownOffset - k|: 0 for a bottom-up file, Height - 1 for a top-down one.
// Runs, absolute runs and deltas that reach past the row or the image are
// cut there; the data's end ends the decoding. Progress and the abort flag
// are served at every end of line.
void DecodeRLEBitmap(TPxBitmap& Bitmap, const uint8_t* Data, int64_t DataSize, int TopDownOffset,
                     const TProgressRec& Progress, const TRGB* ColorMap, int ColorMapCount, bool RLE4);

}  // namespace vindral
