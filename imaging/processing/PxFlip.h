#pragma once
// Mirroring an image, complementing rows, and comparing two images.

#include <cstdint>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral {

// TFlipDir and FlipPxBitmap: see PxKernels.h.

void InvertBytes(void* Buffer, int Count);
// Complements every byte of every row, alignment bytes included.
void InvertBitmapRows(TPxBitmap& Bitmap);
// Same size, same alpha presence and the same bytes (images of different
// pixel formats are unequal).
bool PxBitmapsEqual(TPxBitmap& A, TPxBitmap& B);

}  // namespace vindral
