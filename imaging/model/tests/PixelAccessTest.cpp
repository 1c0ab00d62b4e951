// Single pixels, fills, the Full flag and the alpha channel.
#include <gtest/gtest.h>

#include "platform/graphics/Colors.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"

using namespace vindral;

TEST(PixelAccess, FullFollowsFillsAndWritesBelowTheMaximum) {
  TPxBitmap b(4, 4, px8g);
  b.Fill(255);
  EXPECT_TRUE(b.Full());
  b.SetByte(0, 0, 254);
  EXPECT_FALSE(b.Full());
  b.Fill(255);
  TPxBitmap rgb(2, 2, px24RGB);
  rgb.Fill(clWhite);
  EXPECT_TRUE(rgb.Full());
  rgb.SetRGB(0, 0, TRGB{0, 0, 0});
  EXPECT_TRUE(rgb.Full());  // colour writes leave it alone
  TPxBitmap words(2, 1, px16g);
  words.Fill(65535);
  EXPECT_TRUE(words.Full());
  words.SetWord(1, 0, 65534);
  EXPECT_FALSE(words.Full());
}

TEST(PixelAccess, FillStoresTheColourInEachFormat) {
  UseCMYKProfiles = false;
  struct Case {
    TPxPixelFormat Format;
    double Value;
    std::vector<uint8_t> Pixel;
    bool Full;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(PixelFormatName(c.Format)) + " " + std::to_string(c.Value));
    TPxBitmap b(3, 2, c.Format);
    b.Fill(c.Value);
    const uint8_t* row = b.GetScanline(1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + c.Pixel.size()), c.Pixel);
    EXPECT_EQ(b.Full(), c.Full);
  }
  TPxBitmap quad(1, 1, px32RGB);
  quad.GetScanline(0)[3] = 9;
  quad.Fill(0x0000FF);
  EXPECT_EQ(quad.GetScanline(0)[3], 9);  // the fourth byte keeps its value
  EXPECT_EQ(quad.GetScanline(0)[2], 255);
}

TEST(PixelAccess, FillRectClipsAndLeavesFull) {
  TPxBitmap b(6, 6, px8g);
  b.Fill(255);
  b.FillRect(-5, -5, 2, 2, 7);
  EXPECT_TRUE(b.Full());
  int filled = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) filled += b.GetByte(x, y) == 7;
  EXPECT_EQ(filled, 9);
  EXPECT_EQ(b.GetByte(2, 2), 7);
  EXPECT_EQ(b.GetByte(3, 2), 255);
  b.FillRect(0, 4, 10, 3, 1);  // nothing when Y2 < Y1
  EXPECT_EQ(b.GetByte(0, 4), 255);
  TPxBitmap f(2, 1, px32f);
  f.FillRect(0, 0, 1, 0, 0.75);
  EXPECT_EQ(f.GetSingle(1, 0), 0.0f);  // the rectangle stores Trunc(Value)
}

TEST(PixelAccess, OutsideTheImageReadsZeroAndIgnoresWrites) {
  TPxBitmap b(3, 3, px24RGB);
  b.SetRGB(3, 0, TRGB{1, 1, 1});
  b.SetRGB(0, -1, TRGB{1, 1, 1});
  EXPECT_EQ(b.GetRGB(5, 5), (TRGB{0, 0, 0}));
  EXPECT_EQ(b.GetRGBPixelPtr(-1, 0), nullptr);
  EXPECT_EQ(b.GetPixelAsRGB(0, 3), (TRGB{0, 0, 0}));
}

TEST(PixelAccess, ReadsEveryFormatAsColour) {
  TPxBitmap g(1, 1, px16g);
  g.SetWord(0, 0, 0x1234);
  EXPECT_EQ(g.GetPixelAsRGB(0, 0), (TRGB{0x12, 0x12, 0x12}));
  TPxBitmap f(1, 1, px32f);
  f.SetSingle(0, 0, 0.5f);
  EXPECT_EQ(f.GetPixelAsRGB(0, 0), (TRGB{127, 127, 127}));
  TPxBitmap bw(9, 1, px1g);
  bw.GetScanline(0)[1] = 0x80;
  EXPECT_EQ(bw.GetPixelAsRGB(8, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(bw.GetPixelAsRGB(7, 0), (TRGB{0, 0, 0}));
}

TEST(PixelAccess, ConversionEdgeCases) {
  TPxBitmap bw(2, 1, px1g);
  bw.GetScanline(0)[0] = 0x40;
  bw.SetPixelFormat(px8p);
  EXPECT_EQ(bw.GetPaletteEntry(0), (TRGB{0, 0, 0}));
  EXPECT_EQ(bw.GetPaletteEntry(1), (TRGB{255, 255, 255}));
  EXPECT_EQ(bw.GetByte(0, 0), 0);
  EXPECT_EQ(bw.GetByte(1, 0), 1);

  TPxBitmap gray(1, 1, px24RGB);
  gray.SetRGB(0, 0, TRGB{100, 100, 100});
  gray.SetPixelFormat(px16g);
  EXPECT_EQ(gray.GetWord(0, 0), 25700);
  TPxBitmap gray8(1, 1, px24RGB);
  gray8.SetRGB(0, 0, TRGB{100, 100, 100});
  gray8.SetPixelFormat(px8g);
  EXPECT_EQ(gray8.GetByte(0, 0), 100);

  // Ordered dither of a constant 128: half of every 8 x 8 tile is white.
  TPxBitmap mid(8, 8, px8g);
  mid.Fill(128);
  mid.SetBWMethod(0);
  mid.SetPixelFormat(px1g);
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white += mid.GetPixelAsRGB(x, y).r == 255;
  EXPECT_EQ(white, 32);
}

TEST(PixelAccess, ConvertingThroughColourConvertsTheSourceItself) {
  UseCMYKProfiles = false;
  TPxBitmap cmyk(2, 2, pxCMYK), gray(2, 2, px8g);
  cmyk.Fill(0x336699);
  gray.CopyAndConvertFormat(cmyk);
  EXPECT_EQ(cmyk.PixelFormat(), px24RGB);
  TPxBitmap wrongSize(3, 2, px8g);
  wrongSize.Fill(9);
  wrongSize.CopyAndConvertFormat(cmyk);
  EXPECT_EQ(wrongSize.GetByte(0, 0), 9);  // sizes differ: nothing
}

TEST(PixelAccess, AlphaChannelIsCreatedOpaqueOnFirstUse) {
  TPxBitmap b(3, 2, px24RGB);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetAlpha(0, 0), 255);
  ASSERT_TRUE(b.HasAlphaChannel());
  TPxBitmap* alpha = b.GetAlphaChannel();
  EXPECT_TRUE(alpha->IsAlpha());
  EXPECT_TRUE(alpha->Full());
  EXPECT_EQ(alpha->PixelFormat(), px8g);
  EXPECT_EQ(alpha->GetAlphaChannel(), nullptr);  // an alpha channel has none of its own
  b.SetAlpha(1, 1, 3);
  EXPECT_FALSE(alpha->Full());
  EXPECT_EQ(alpha->GetByte(1, 1), 3);
}

TEST(PixelAccess, RemovingAlphaMergesOverTheBackground) {
  TPxBitmap b(2, 1, px24RGB);
  b.SetRGB(0, 0, TRGB{0, 0, 0});
  b.SetRGB(1, 0, TRGB{0, 0, 0});
  b.SetAlpha(0, 0, 0);
  b.SetAlpha(1, 0, 255);
  b.RemoveAlphaChannel(true, clWhite);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(b.GetRGB(1, 0), (TRGB{0, 0, 0}));  // 255 + floor(-255 * 255 / 256)
}

TEST(PixelAccess, AttachedAlphaHandsBackThePreviousChannel) {
  TPxBitmap b(2, 2, px24RGB);
  b.SetAlpha(0, 0, 5);
  auto other = std::make_unique<TPxBitmap>(2, 2, px8g);
  other->Fill(1);
  auto previous = b.AttachAlphaChannel(std::move(other));
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->GetByte(0, 0), 5);
  EXPECT_EQ(b.GetAlpha(1, 1), 1);
  EXPECT_TRUE(b.GetAlphaChannel()->IsAlpha());
}

TEST(PixelAccess, SyncFullAndAllZeroLookAtThePixelBytesOnly) {
  TPxBitmap b(9, 2, px1g);
  EXPECT_TRUE(b.IsAllZero());
  b.Fill(1);
  b.SyncFull();
  EXPECT_TRUE(b.Full());
  b.GetScanline(1)[1] = 0x7F;
  b.SyncFull();
  EXPECT_FALSE(b.Full());
  EXPECT_FALSE(b.IsAllZero());
}
