#pragma once
// YUV pictures that capture drivers and other programs put into packed DIBs
// (the compression field holds a four-character code): the packed layouts
// IYU1, IYU2, UYVY/UYNV/cyuv, YUY2/YUNV, YVYU, Y41P, Y211 and CLJR, and the
// planar YVU9, YV12 and I420/IYUV. The bits are one stream, row after row,
// with no padding.

#include <cstdint>

#include "imaging/model/PxBitmap.h"

namespace vindral {

constexpr uint32_t FourCC(char A, char B, char C, char D) {
  return uint32_t(uint8_t(A)) | uint32_t(uint8_t(B)) << 8 | uint32_t(uint8_t(C)) << 16 | uint32_t(uint8_t(D)) << 24;
}

// BT.601 with studio range, rounded (halves to even) and limited to 0..255.
void YUVToRGB(int Y, int U, int V, TRGB& Pixel);

// True for the codes above.
bool IsYUVFourCC(uint32_t Code);
// The bytes a W x H picture of the layout takes (packed rows hold whole
// groups, the planar chroma planes (W div n) x (H div n) samples); -1 for an
// unknown code or a picture too small for its chroma planes.
int64_t YUVPictureBytes(uint32_t Code, int W, int H);
// The importer's row order: Y41P and cyuv are stored the other way round.
inline bool YUVTopDown(uint32_t Code, int DibHeight) {
  return Code == FourCC('Y', '4', '1', 'P') || Code == FourCC('c', 'y', 'u', 'v') ? DibHeight < 0 : DibHeight > 0;
}

// Converts Size bytes at Data into Bitmap (px24RGB, allocated at the
// picture's size): from row 0 downward with TopDown, else from the last row
// upward. False, with Bitmap untouched, for an unknown code or fewer bytes
// than YUVPictureBytes.
bool YUVRowsToRGB(uint32_t Code, const uint8_t* Data, int64_t Size, TPxBitmap& Bitmap, bool TopDown);

}  // namespace vindral
