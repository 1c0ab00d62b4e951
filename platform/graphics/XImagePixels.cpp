#include "platform/graphics/XImagePixels.h"

// Only the image record and the pixel reader it carries (XGetPixel calls
// through it) are used: the platform needs the Xlib headers, not the library.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vindral {

namespace {

int MaskShift(unsigned long Mask) {
  int S = 0;
  while (Mask && !(Mask & 1)) {
    Mask >>= 1;
    ++S;
  }
  return S;
}

struct TChannels {
  unsigned long Mask[3];  // red, green, blue
  int Shift[3];
  explicit TChannels(const XImage& Image)
      : Mask{Image.red_mask, Image.green_mask, Image.blue_mask},
        Shift{MaskShift(Image.red_mask), MaskShift(Image.green_mask), MaskShift(Image.blue_mask)} {}
  // Channel C of Pixel scaled to 8 bits.
  uint8_t Get(unsigned long Pixel, int C) const {
    if (!Mask[C]) return 0;
    const unsigned long Max = Mask[C] >> Shift[C];
    const unsigned long V = (Pixel & Mask[C]) >> Shift[C];
    return Max == 255 ? static_cast<uint8_t>(V) : static_cast<uint8_t>((V * 255 + Max / 2) / Max);
  }
};

// The common 24-bit visual in 32-bit pixels, least significant byte first:
// the bytes are blue, green, red, pad already.
bool IsDirectBGRX(const XImage& Image) {
  return Image.bits_per_pixel == 32 && Image.red_mask == 0xFF0000 && Image.green_mask == 0xFF00 &&
         Image.blue_mask == 0xFF && Image.byte_order == LSBFirst;
}

// Calls Put(X, R, G, B) for every pixel of row Y.
template <typename TPut>
void WalkRow(const XImage& Image, int Y, TPut Put) {
  const TChannels C(Image);
  // The image's own reader knows every depth and byte order the server sends.
  XImage& Any = const_cast<XImage&>(Image);
  for (int X = 0; X < Image.width; ++X) {
    const unsigned long P = XGetPixel(&Any, X, Y);
    Put(X, C.Get(P, 0), C.Get(P, 1), C.Get(P, 2));
  }
}

}  // namespace

void XImageRowToBGR(const _XImage& Image, int Y, uint8_t* Dest) {
  if (IsDirectBGRX(Image)) {
    const auto* Src = reinterpret_cast<const uint8_t*>(Image.data) + static_cast<ptrdiff_t>(Y) * Image.bytes_per_line;
    for (int X = 0; X < Image.width; ++X) {
      Dest[3 * X] = Src[4 * X];
      Dest[3 * X + 1] = Src[4 * X + 1];
      Dest[3 * X + 2] = Src[4 * X + 2];
    }
    return;
  }
  WalkRow(Image, Y, [Dest](int X, uint8_t R, uint8_t G, uint8_t B) {
    Dest[3 * X] = B;
    Dest[3 * X + 1] = G;
    Dest[3 * X + 2] = R;
  });
}

void XImageRowToRGB32(const _XImage& Image, int Y, uint32_t* Dest) {
  WalkRow(Image, Y, [Dest](int X, uint8_t R, uint8_t G, uint8_t B) {
    Dest[X] = 0xFF000000u | static_cast<uint32_t>(R) << 16 | static_cast<uint32_t>(G) << 8 | B;
  });
}

}  // namespace vindral
