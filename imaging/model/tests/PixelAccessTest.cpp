// Single pixels, fills, the Full flag and the alpha channel.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"
#include "platform/graphics/Colors.h"

using namespace vindral;

// Small bitmaps are filled, written and read through TPxBitmap to pin the stored bytes, the Full
// flag, colour reads, conversions and the ownership of the alpha channel. Full is a flag kept
// beside the pixels: some writes clear it, others leave it stale, and SyncFull recomputes it from
// the rows. The alpha channel is itself a px8g TPxBitmap that appears on first access, so call
// order matters. Tests that convert or fill CMYK clear the global UseCMYKProfiles first.
TEST(PixelAccess, FullFollowsFillsAndWritesBelowTheMaximum) {
  TPxBitmap B(4, 4, px8g);
  B.Fill(255);
  EXPECT_TRUE(B.Full());
  B.SetByte(0, 0, 254);
  EXPECT_FALSE(B.Full());
  B.Fill(255);
  TPxBitmap Rgb(2, 2, px24RGB);
  Rgb.Fill(clWhite);
  EXPECT_TRUE(Rgb.Full());
  Rgb.SetRGB(0, 0, TRGB{0, 0, 0});
  EXPECT_TRUE(Rgb.Full());  // colour writes leave it alone
  TPxBitmap Words(2, 1, px16g);
  Words.Fill(65535);
  EXPECT_TRUE(Words.Full());
  Words.SetWord(1, 0, 65534);
  EXPECT_FALSE(Words.Full());
}

TEST(PixelAccess, FillStoresTheColourInEachFormat) {
  UseCMYKProfiles = false;
  // Value is a double so that px32f can take a fraction; colours are written 0xBBGGRR. Pixel holds
  // the expected bytes in memory order, and its length decides how many are compared.
  struct Case {
    TPxPixelFormat Format;
    double Value;
    std::vector<uint8_t> Pixel;
    bool Full;
  };
  // 258 is 0x0102 and is stored low byte first as {2, 1}. Red goes last in px24RGB but first in
  // pxRGB48. CMYK bytes are inverted, 255 meaning no ink, so red is {255, 0, 0, 255}.
  const Case Cases[] = {
      {px1g, 1, {0xFF}, true},
      {px1g, 0, {0x00}, false},
      {px8g, 7, {7}, false},
      {px16g, 258, {2, 1}, false},
      {px24RGB, 0x0000FF, {0, 0, 255}, false},
      {px24RGB, clWindow, {255, 255, 255}, true},  // system colours are resolved
      {pxRGB48, 0x0000FF, {255, 255, 0, 0, 0, 0}, false},
      {px32f, 0.5, {0, 0, 0, 0x3F}, false},
      {pxCMYK, 0x0000FF, {255, 0, 0, 255}, false},
      {pxCIELab, 0xFFFFFF, {255, 0, 0}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(PixelFormatName(C.Format)) + " " + std::to_string(C.Value));
    TPxBitmap B(3, 2, C.Format);
    B.Fill(C.Value);
    // Row 1 is read rather than row 0, so a fill that stopped after the first row would fail.
    const uint8_t* Row = B.GetScanline(1);
    EXPECT_EQ(std::vector<uint8_t>(Row, Row + C.Pixel.size()), C.Pixel);
    EXPECT_EQ(B.Full(), C.Full);
  }
  TPxBitmap Quad(1, 1, px32RGB);
  Quad.GetScanline(0)[3] = 9;
  Quad.Fill(0x0000FF);
  EXPECT_EQ(Quad.GetScanline(0)[3], 9);  // the fourth byte keeps its value
  EXPECT_EQ(Quad.GetScanline(0)[2], 255);
}

TEST(PixelAccess, FillRectClipsAndLeavesFull) {
  TPxBitmap B(6, 6, px8g);
  B.Fill(255);
  // Both corners are inclusive. Clipped to the image, -5 .. 2 becomes 0 .. 2 each way, which gives
  // the 3 x 3 = 9 pixels counted below.
  B.FillRect(-5, -5, 2, 2, 7);
  EXPECT_TRUE(B.Full());
  int Filled = 0;
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 6; ++X) Filled += B.GetByte(X, Y) == 7;
  EXPECT_EQ(Filled, 9);
  EXPECT_EQ(B.GetByte(2, 2), 7);
  EXPECT_EQ(B.GetByte(3, 2), 255);
  B.FillRect(0, 4, 10, 3, 1);  // nothing when Y2 < Y1
  EXPECT_EQ(B.GetByte(0, 4), 255);
  TPxBitmap F(2, 1, px32f);
  // 0.75 truncates to 0 here, whereas Fill stores a fraction such as 0.5 unchanged in px32f.
  F.FillRect(0, 0, 1, 0, 0.75);
  EXPECT_EQ(F.GetSingle(1, 0), 0.0f);  // the rectangle stores Trunc(Value)
}

TEST(PixelAccess, OutsideTheImageReadsZeroAndIgnoresWrites) {
  TPxBitmap B(3, 3, px24RGB);
  B.SetRGB(3, 0, TRGB{1, 1, 1});
  B.SetRGB(0, -1, TRGB{1, 1, 1});
  EXPECT_EQ(B.GetRGB(5, 5), (TRGB{0, 0, 0}));
  // Colour reads outside the image look like black; the null pointer is what tells the two apart.
  EXPECT_EQ(B.GetRGBPixelPtr(-1, 0), nullptr);
  EXPECT_EQ(B.GetPixelAsRGB(0, 3), (TRGB{0, 0, 0}));
}

TEST(PixelAccess, ReadsEveryFormatAsColour) {
  TPxBitmap G(1, 1, px16g);
  G.SetWord(0, 0, 0x1234);
  EXPECT_EQ(G.GetPixelAsRGB(0, 0), (TRGB{0x12, 0x12, 0x12}));
  TPxBitmap F(1, 1, px32f);
  F.SetSingle(0, 0, 0.5f);
  // 0.5 * 255 is 127.5 and the fraction is dropped.
  EXPECT_EQ(F.GetPixelAsRGB(0, 0), (TRGB{127, 127, 127}));
  TPxBitmap Bw(9, 1, px1g);
  // Bits run from the top of each byte, so 0x80 in byte 1 is pixel 8, while pixel 7 is the lowest
  // bit of byte 0.
  Bw.GetScanline(0)[1] = 0x80;
  EXPECT_EQ(Bw.GetPixelAsRGB(8, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(Bw.GetPixelAsRGB(7, 0), (TRGB{0, 0, 0}));
}

TEST(PixelAccess, ConversionEdgeCases) {
  TPxBitmap Bw(2, 1, px1g);
  // 0x40 is 01000000: pixel 0 is clear and pixel 1 set, and these bits become palette indices 0
  // and 1.
  Bw.GetScanline(0)[0] = 0x40;
  Bw.SetPixelFormat(px8p);
  EXPECT_EQ(Bw.GetPaletteEntry(0), (TRGB{0, 0, 0}));
  EXPECT_EQ(Bw.GetPaletteEntry(1), (TRGB{255, 255, 255}));
  EXPECT_EQ(Bw.GetByte(0, 0), 0);
  EXPECT_EQ(Bw.GetByte(1, 0), 1);

  TPxBitmap Gray(1, 1, px24RGB);
  Gray.SetRGB(0, 0, TRGB{100, 100, 100});
  Gray.SetPixelFormat(px16g);
  // 100 * 257, the scaling that takes 255 exactly to 65535.
  EXPECT_EQ(Gray.GetWord(0, 0), 25700);
  TPxBitmap Gray8(1, 1, px24RGB);
  Gray8.SetRGB(0, 0, TRGB{100, 100, 100});
  Gray8.SetPixelFormat(px8g);
  EXPECT_EQ(Gray8.GetByte(0, 0), 100);

  // Ordered dither of a constant 128: half of every 8 x 8 tile is white.
  TPxBitmap Mid(8, 8, px8g);
  Mid.Fill(128);
  // The method has to be chosen before SetPixelFormat, which does the dithering.
  Mid.SetBWMethod(0);
  Mid.SetPixelFormat(px1g);
  int White = 0;
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) White += Mid.GetPixelAsRGB(X, Y).r == 255;
  EXPECT_EQ(White, 32);
}

TEST(PixelAccess, ConvertingThroughColourConvertsTheSourceItself) {
  UseCMYKProfiles = false;
  TPxBitmap Cmyk(2, 2, pxCMYK), Gray(2, 2, px8g);
  Cmyk.Fill(0x336699);
  // The CMYK source goes to gray by way of px24RGB and is left in that format. A caller that still
  // needs the CMYK pixels must copy them first.
  Gray.CopyAndConvertFormat(Cmyk);
  EXPECT_EQ(Cmyk.PixelFormat(), px24RGB);
  TPxBitmap WrongSize(3, 2, px8g);
  WrongSize.Fill(9);
  WrongSize.CopyAndConvertFormat(Cmyk);
  EXPECT_EQ(WrongSize.GetByte(0, 0), 9);  // sizes differ: nothing
}

TEST(PixelAccess, AlphaChannelIsCreatedOpaqueOnFirstUse) {
  TPxBitmap B(3, 2, px24RGB);
  EXPECT_FALSE(B.HasAlphaChannel());
  // Even this read creates the channel, so HasAlphaChannel has to be asked before it.
  EXPECT_EQ(B.GetAlpha(0, 0), 255);
  ASSERT_TRUE(B.HasAlphaChannel());
  TPxBitmap* Alpha = B.GetAlphaChannel();
  EXPECT_TRUE(Alpha->IsAlpha());
  EXPECT_TRUE(Alpha->Full());
  EXPECT_EQ(Alpha->PixelFormat(), px8g);
  EXPECT_EQ(Alpha->GetAlphaChannel(), nullptr);  // an alpha channel has none of its own
  // The write goes into the bitmap that Alpha already points to, and 3 is below 255, so its Full
  // flag drops.
  B.SetAlpha(1, 1, 3);
  EXPECT_FALSE(Alpha->Full());
  EXPECT_EQ(Alpha->GetByte(1, 1), 3);
}

TEST(PixelAccess, RemovingAlphaMergesOverTheBackground) {
  TPxBitmap B(2, 1, px24RGB);
  B.SetRGB(0, 0, TRGB{0, 0, 0});
  B.SetRGB(1, 0, TRGB{0, 0, 0});
  B.SetAlpha(0, 0, 0);
  B.SetAlpha(1, 0, 255);
  B.RemoveAlphaChannel(true, clWhite);
  EXPECT_FALSE(B.HasAlphaChannel());
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 255}));
  // -65025 / 256 is about -254.004. The floor gives -255 and an exact 0; truncation would leave 1.
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{0, 0, 0}));  // 255 + floor(-255 * 255 / 256)
}

TEST(PixelAccess, AttachedAlphaHandsBackThePreviousChannel) {
  TPxBitmap B(2, 2, px24RGB);
  B.SetAlpha(0, 0, 5);
  auto Other = std::make_unique<TPxBitmap>(2, 2, px8g);
  Other->Fill(1);
  // The bitmap takes ownership of the new channel and returns ownership of the old one, which
  // still holds the 5 set above.
  auto Previous = B.AttachAlphaChannel(std::move(Other));
  ASSERT_TRUE(Previous);
  EXPECT_EQ(Previous->GetByte(0, 0), 5);
  EXPECT_EQ(B.GetAlpha(1, 1), 1);
  EXPECT_TRUE(B.GetAlphaChannel()->IsAlpha());
}

TEST(PixelAccess, SyncFullAndAllZeroLookAtThePixelBytesOnly) {
  TPxBitmap B(9, 2, px1g);
  EXPECT_TRUE(B.IsAllZero());
  B.Fill(1);
  B.SyncFull();
  EXPECT_TRUE(B.Full());
  // Pixel 8 is the top bit of byte 1. 0x7F clears it and sets just the seven unused bits, so the
  // row is no longer full.
  B.GetScanline(1)[1] = 0x7F;
  B.SyncFull();
  EXPECT_FALSE(B.Full());
  EXPECT_FALSE(B.IsAllZero());
}
