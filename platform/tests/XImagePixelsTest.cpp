// Screen pixels as 8-bit channels: images laid out by Xlib itself
// (XInitImage, XPutPixel) in the visuals an X server sends, read back
// as blue-green-red rows and as RGB32 words.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/XImagePixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vindral {
namespace {

// Builds small images in several pixel layouts, fills them through Xlib and checks that both row
// converters return the same 8-bit channels. Each layout gives depth, pixel size, byte order and
// channel masks; the masks drive both the packing of raw values and the expected results. Xlib
// does the writing, so byte order and packing do not rest on the code under test.
struct TVisual {
  const char* Name;
  int Depth, BitsPerPixel, ByteOrder;
  unsigned long Red, Green, Blue;
};

// Counts the zero bits below the mask, so 0x7E0 gives 5. The test for a nonzero mask keeps an
// empty one from looping forever.
int Shift(unsigned long Mask) {
  int S = 0;
  while (Mask && !(Mask & 1)) Mask >>= 1, ++S;
  return S;
}

TEST(XImagePixels, ScalesEveryVisualsChannelsRounded) {
  const TVisual Visuals[] = {
      {"24 bits in 32, LSB first", 24, 32, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
      {"24 bits in 32, MSB first", 24, 32, MSBFirst, 0xFF0000, 0xFF00, 0xFF},
      {"24 bits packed", 24, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
      {"16 bits 5-6-5", 16, 16, LSBFirst, 0xF800, 0x7E0, 0x1F},
      {"16 bits 5-6-5, MSB first", 16, 16, MSBFirst, 0xF800, 0x7E0, 0x1F},
      {"15 bits 5-5-5", 15, 16, LSBFirst, 0x7C00, 0x3E0, 0x1F},
      {"30 bits 10-10-10", 30, 32, LSBFirst, 0x3FF00000, 0xFFC00, 0x3FF},
  };
  for (const TVisual& V : Visuals) {
    SCOPED_TRACE(V.Name);
    const int W = 5, H = 2;
    XImage Image{};
    Image.width = W;
    Image.height = H;
    Image.format = ZPixmap;
    Image.byte_order = V.ByteOrder;
    Image.bitmap_unit = 32;
    Image.bitmap_bit_order = MSBFirst;
    Image.bitmap_pad = 32;
    Image.depth = V.Depth;
    Image.bits_per_pixel = V.BitsPerPixel;
    // Rows are padded to 32 bits: five 24-bit pixels take 120 bits, which rounds up to 4 words or
    // 16 bytes.
    Image.bytes_per_line = ((W * V.BitsPerPixel + 31) / 32) * 4;
    Image.red_mask = V.Red;
    Image.green_mask = V.Green;
    Image.blue_mask = V.Blue;
    std::vector<char> Data(static_cast<size_t>(Image.bytes_per_line * H));
    Image.data = Data.data();
    // XInitImage installs the functions XPutPixel calls through, so it must run after the layout
    // fields are set and before any pixel is written.
    ASSERT_NE(XInitImage(&Image), 0);
    const unsigned long Masks[3] = {V.Red, V.Green, V.Blue};
    // Raw channel values: none, full, and steps between (the halves round).
    auto Raw = [&](int X, int Y, int C) {
      const unsigned long Max = Masks[C] >> Shift(Masks[C]);
      const unsigned long Steps[] = {0, Max, Max / 2, Max / 3 + 1, 1};
      // The channel index shifts the step, so the channels of a pixel differ in step and a swap of
      // red and blue shows up.
      return Steps[(X + Y + C) % 5];
    };
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        unsigned long P = 0;
        for (int C = 0; C < 3; ++C) P |= Raw(X, Y, C) << Shift(Masks[C]);
        XPutPixel(&Image, X, Y, P);
      }
    for (int Y = 0; Y < H; ++Y) {
      std::vector<uint8_t> BGR(3 * W);
      std::vector<uint32_t> Words(W);
      XImageRowToBGR(Image, Y, BGR.data());
      XImageRowToRGB32(Image, Y, Words.data());
      for (int X = 0; X < W; ++X) {
        uint8_t Want[3];
        for (int C = 0; C < 3; ++C) {
          const unsigned long Max = Masks[C] >> Shift(Masks[C]);
          // Adding half of Max rounds to nearest: the 5-bit value 15 gives (3825 + 15) / 31 = 123.
          Want[C] = static_cast<uint8_t>((Raw(X, Y, C) * 255 + Max / 2) / Max);
        }
        EXPECT_EQ(BGR[3 * X + 2], Want[0]) << X << "," << Y;
        EXPECT_EQ(BGR[3 * X + 1], Want[1]) << X << "," << Y;
        EXPECT_EQ(BGR[3 * X], Want[2]) << X << "," << Y;
        // The top byte of a word must be 0xFF, whatever the visual holds in its unused bits.
        EXPECT_EQ(Words[X], 0xFF000000u | uint32_t(Want[0]) << 16 | uint32_t(Want[1]) << 8 | Want[2]) << X;
      }
    }
  }
}

}  // namespace
}  // namespace vindral
