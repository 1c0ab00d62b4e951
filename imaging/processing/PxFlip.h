#pragma once
// Mirroring an image, complementing rows, and comparing two images.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

enum TFlipDir : uint8_t { fdHorizontal = 0, fdVertical = 1 };

// Mirrors the image (and its alpha channel) in place, any pixel format.
void FlipPxBitmap(TPxBitmap& Bitmap, TFlipDir Direction);
void InvertBytes(void* Buffer, int Count);
// Complements every byte of every row, alignment bytes included.
void InvertBitmapRows(TPxBitmap& Bitmap);
// Same size, same alpha presence and the same bytes (images of different
// pixel formats are unequal).
bool PxBitmapsEqual(TPxBitmap& A, TPxBitmap& B);

}  // namespace vindral
