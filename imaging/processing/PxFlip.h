#pragma once
// Mirroring an image, complementing rows, and comparing two images.

#include <cstdint>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

namespace vindral {

// TFlipDir and FlipPxBitmap: see PxKernels.h.

// Complements the colours of rows Y1..Y2-1, columns X1..X2-1 (exclusive,
// cut to the image) in every pixel format; a px8p image has its palette
// complemented instead of its indices.
void NegativeRect(TPxBitmap& Bitmap, int X1, int Y1, TObject* Sender, const TPxProgressEvent& OnProgress, int X2,
                  int Y2);

void InvertBytes(void* Buffer, int Count);
// Complements every byte of every row, alignment bytes included.
void InvertBitmapRows(TPxBitmap& Bitmap);
// Same size, same alpha presence and the same bytes (images of different
// pixel formats are unequal).
bool PxBitmapsEqual(TPxBitmap& A, TPxBitmap& B);

}  // namespace vindral
