#pragma once
// The rules of the image script functions as free functions a test calls
// without a window: colour integers, the channel factors, the pixel format
// numbers, the shared window iteration over the main window's children and
// the cut rectangle of the lossless JPEG transformation.

#include <cstdint>
#include <vector>

#include "imaging/io/IOParamsTypes.h"
#include "imaging/model/PxTypes.h"

namespace vindral {

// Red in bits 16-23, green 8-15, blue 0-7; each channel's low byte.
int32_t EncodeRGB(int32_t R, int32_t G, int32_t B);
void DecodeRGB(int32_t RGB, int32_t& R, int32_t& G, int32_t& B);
// min(255, round(Value * Factor)), halves to even, no lower limit.
int32_t MultiplyChannel(int32_t Value, double Factor);

// The image format of a platform bitmap pixel format number (0 pfDevice ..
// 8 pfCustom); False for a number outside them.
bool PixelFormatOfNumber(int Number, TPxPixelFormat& Format);

// The window iteration of Vin_WindowFirst and Vin_WindowNext over the
// children of the main window (IsBrowser per child, in the window's order).
// Both give the child's position or -1 and move Cursor.
int WindowIterationFirst(int& Cursor, const std::vector<bool>& IsBrowser);
int WindowIterationNext(int& Cursor, const std::vector<bool>& IsBrowser);

// The cut rectangle moved to the 16-pixel grid (halves to even); right and
// bottom inclusive.
TPxJPEGCutRect AlignCutRect(int Left, int Top, int Right, int Bottom);

}  // namespace vindral
