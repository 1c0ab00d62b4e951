/*
 * Pins the exact results of the colour, unit and draw buffer helpers: byte order, truncation, and
 * the 0 returned for a zero size or resolution.
 */
#include <gtest/gtest.h>

#include "foundation/system/Colors.h"
#include "foundation/system/Utils.h"

using namespace vindral;

TEST(Utils, ColorPacking) {
  EXPECT_EQ(RGBToGray(255, 255, 255), 251);
  EXPECT_EQ(RGBToGray(0, 0, 0), 0);
  const TColor c = MakeColor(1, 2, 3);
  // Red sits in the lowest byte: 1 + 512 + 196608 = 197121.
  EXPECT_EQ(c, (3 << 16) + (2 << 8) + 1);
  std::uint8_t r, g, b;
  SplitColor(c, r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(IntToColor(0x123456), 0x123456);
}

TEST(Utils, SystemColorsResolve) {
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(ColorToRGB(0x12345678), 0x345678);
  EXPECT_EQ(ColorToRGB(clNone), 0);
  // Entry 15 is the one clBtnFace resolves to, so a change must show in the next ColorToRGB call.
  SetSystemColor(15, 0x112233);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0x112233);
}

TEST(Utils, UnitConversions) {
  EXPECT_DOUBLE_EQ(InchToMM(2), 50.8);
  EXPECT_DOUBLE_EQ(MMToInch(50.8), 2);
  EXPECT_EQ(MMToPixels(300, 25.4), 300);
  EXPECT_EQ(MMToPixels(300, 10), 118);  // 118.11
  EXPECT_EQ(PixelsToDPI(300, 25.4), 300);
  EXPECT_EQ(PixelsToDPI(100, 25.5), 99);  // truncated
  EXPECT_EQ(PixelsToDPI(100, 0), 0);
  EXPECT_DOUBLE_EQ(PixelsToMM(300, 300), 25.4);
  EXPECT_DOUBLE_EQ(PixelsToMM(300, 0), 0);
}

TEST(Utils, DrawBufferLayouts) {
  TDrawBuffer rgba(3, 2, /*AColor=*/true, /*AAlpha=*/true);
  EXPECT_EQ(rgba.BytesPerPixel(), 4);
  // SetPixel reads red from the high byte, the reverse of MakeColor.
  rgba.SetPixel(2, 1, 0x112233, 77);
  std::uint8_t r, g, b, a;
  rgba.GetPixel(2, 1, r, g, b, a);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);
  EXPECT_EQ(a, 77);
  EXPECT_EQ(rgba.Data()[(2 + 1 * 3) * 4], 0x33);  // blue first

  TDrawBuffer rgb(3, 2, /*AColor=*/true, /*AAlpha=*/false);
  EXPECT_EQ(rgb.BytesPerPixel(), 3);
  // With no alpha channel the 9 is dropped and GetPixel reports 255.
  rgb.SetPixel(1, 1, 0x445566, 9);
  rgb.GetPixel(1, 1, r, g, b, a);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(r, 0x44);

  // Without colour AAlpha has no effect, and a pixel is one byte: (3, 2) lies at 3 + 2 * 4 = 11.
  TDrawBuffer plane(4, 4, /*AColor=*/false, /*AAlpha=*/true);
  EXPECT_FALSE(plane.HasAlpha());
  plane.SetByte(3, 2, 200);
  EXPECT_EQ(plane.GetByte(3, 2), 200);
  EXPECT_EQ(plane.Data()[3 + 2 * 4], 200);
}
