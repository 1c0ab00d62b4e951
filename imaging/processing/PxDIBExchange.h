#pragma once
// Exchange between a TPxBitmap and a packed device-independent bitmap (a
// 40-byte BITMAPINFOHEADER, its colour table or bit-field masks, then the
// rows bottom-up), as the clipboard, the video and scanner sources and some
// readers pass them.

#include <cstdint>

#include <memory>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxDibbitmap.h"
#include "platform/rtl/GlobalMemory.h"

namespace vindral {

// Converts a packed DIB (1, 4, 8, 16, 24 or 32 bits; colour table or bit
// fields; bottom-up, or top-down for a negative height) into Dest, as px1g
// for 1 bit and px24RGB otherwise, and returns its bit count (0 for nil or a
// header that cannot be read). The pixels are at Bits when given, else behind
// the header. IsPointer False: DIB is a global memory handle, whose size
// bounds every read. Size: the bytes at a pointer DIB (-1: unknown).
// RLE8 and RLE4 are decoded as the BMP reader does, YUV four-character
// codes by PxYUV. Converted (when given) tells whether Dest received the
// pixels; a compression that is not understood leaves Dest allocated.
int CopyDIBToPxBitmap(const void* DIB, TPxBitmap& Dest, const void* Bits, bool IsPointer, int64_t Size = -1,
                      bool* Converted = nullptr);

// A packed DIB of the rectangle X1..X2-1, Y1..Y2-1 (0 for X2 or Y2: the
// image's width or height) in a global memory block: px1g as 1 bit with a
// black and white table, px8p and px8g as 8 bits, the rest as 24 bits. The
// resolution becomes pixels per metre. nullptr when memory cannot be had.
HGLOBAL _CopyBitmaptoDIBEx(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int DpiX, int DpiY);

// Draws a packed DIB 1:1 into a DIB-section bitmap sized to it (1 bit stays
// 1 bit, other depths become 24 bits); returns the DIB's bit count (0 for
// nil or an unreadable header). The arguments are those of CopyDIBToPxBitmap.
int DrawDIBToDibbitmap(const void* DIB, TPxDibbitmap& Dest, const void* Bits, bool IsPointer, int64_t Size = -1);

// Dest takes Source's pixel format, size and pixels (an empty Source leaves
// Dest 1 x 1 in its format).
void CopyTBitmapPixels(const TBitmap& Source, TBitmap& Dest);
// A new bitmap with the same format, size and pixels; the caller owns it.
std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& Bitmap);

}  // namespace vindral
