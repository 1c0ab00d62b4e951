#pragma once
// The pixels of an image read from the X server (XGetImage, ZPixmap) as
// 8-bit channels: each channel is taken by the visual's mask and scaled to
// 0..255, rounded, whatever the visual's depth. The capture and the
// magnifier both read the screen this way.

#include <cstdint>

struct _XImage;

namespace vindral {

// Row Y as blue, green, red bytes (Width x 3), the layout of a 24-bit bitmap row.
void XImageRowToBGR(const _XImage& Image, int Y, uint8_t* Dest);
// Row Y as 0xFFRRGGBB words (Width of them).
void XImageRowToRGB32(const _XImage& Image, int Y, uint32_t* Dest);

}  // namespace vindral
