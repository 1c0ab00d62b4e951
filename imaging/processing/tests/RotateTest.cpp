// Quarter turns, the three-shear rotation and the nearest-pixel rotations.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxRotate.h"

using namespace vindral;

namespace {
void Corners(TPxBitmap& b) {
  b.Fill(0);
  b.SetRGB(b.Width() - 1, 0, TRGB{0, 0, 255});  // top right red
  b.SetRGB(0, b.Height() - 1, TRGB{255, 0, 0});  // bottom left blue
}
}  // namespace

TEST(Rotate, QuarterTurnsAreExactInEveryFormat) {
  for (TPxPixelFormat f : {px1g, px8p, px8g, px16g, px24RGB, px32f, pxCMYK, pxRGB48, pxCIELab, px32RGB}) {
    TPxBitmap b(5, 3, f), left, right;
    b.Fill(0);
    b.FillRect(4, 0, 4, 0, 0xFFFFFF);
    RotateQuarterLeft(b, left);
    RotateQuarterRight(b, right);
    EXPECT_EQ(left.Width(), 3);
    EXPECT_EQ(left.Height(), 5);
    EXPECT_EQ(left.GetPixelAsRGB(0, 0), b.GetPixelAsRGB(4, 0)) << PixelFormatName(f);
    EXPECT_EQ(right.GetPixelAsRGB(2, 4), b.GetPixelAsRGB(4, 0)) << PixelFormatName(f);
  }
}

TEST(Rotate, ShearTurnsQuartersExactly) {
  TPxBitmap b(4, 2, px24RGB);
  Corners(b);
  ShearRotate24(b, true, nullptr, nullptr, TRGB{0, 255, 0}, 90);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{0, 0, 255}));  // the top-right pixel comes first
  TPxBitmap full(4, 2, px24RGB);
  Corners(full);
  ShearRotate24(full, true, nullptr, nullptr, TRGB{0, 255, 0}, 360);
  EXPECT_EQ(full.Width(), 4);
  EXPECT_EQ(full.GetRGB(3, 0), (TRGB{0, 0, 255}));
  TPxBitmap half(4, 2, px24RGB);
  Corners(half);
  ShearRotate24(half, false, nullptr, nullptr, TRGB{}, -180);
  EXPECT_EQ(half.GetRGB(0, 1), (TRGB{0, 0, 255}));
}

TEST(Rotate, ShearSizesFollowTheFormulas) {
  TPxBitmap one(1, 1, px24RGB);
  one.Fill(0xFFFFFF);
  ShearRotate24(one, true, nullptr, nullptr, TRGB{}, 30);
  EXPECT_EQ(one.Width(), 2);
  EXPECT_EQ(one.Height(), 3);
  TPxBitmap a(40, 20, px24RGB), b(40, 20, px24RGB);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) a.SetRGB(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 12), 77});
  b.Assign(a);
  ShearRotate24(a, true, nullptr, nullptr, TRGB{}, 330);
  ShearRotate24(b, true, nullptr, nullptr, TRGB{}, -30);
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); y += 3)
    for (int x = 0; x < a.Width(); x += 3) ASSERT_EQ(a.GetRGB(x, y), b.GetRGB(x, y)) << x << "," << y;
}

TEST(Rotate, ShearFillsCornersWithTheBackgroundAndReportsProgress) {
  TPxBitmap b(30, 30, px24RGB);
  b.Fill(0xFFFFFF);
  int last = -1, calls = 0;
  ShearRotate24(b, false, nullptr, [&](TObject*, int percent) {
    EXPECT_GE(percent, last);
    last = percent;
    ++calls;
  }, TRGB{0, 0, 255}, 45);
  EXPECT_GT(b.Width(), 30);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(b.GetRGB(b.Width() / 2, b.Height() / 2), (TRGB{255, 255, 255}));
  EXPECT_GT(calls, 30);
  EXPECT_LE(last, 100);
}

TEST(Rotate, BilevelImagesTakeTheBilevelPath) {
  TPxBitmap b(16, 8, px1g);
  b.GetScanline(0)[1] = 0x01;  // top right
  ShearRotate24(b, true, nullptr, nullptr, TRGB{255, 255, 255}, 90);
  EXPECT_EQ(b.PixelFormat(), px1g);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.GetPixelAsRGB(0, 0).r, 255);
  TPxBitmap white(10, 10, px1g);
  TProgressRec none;
  RotateBilevel(white, true, none, 30);
  EXPECT_EQ(white.GetPixelAsRGB(0, 0).r, 255);  // corners outside the source: white background
  TPxBitmap black(10, 10, px1g);
  RotateBilevel(black, false, none, 30);
  EXPECT_EQ(black.GetPixelAsRGB(0, 0).r, 0);
}

TEST(Rotate, NearestRotationKeepsFormatAndBackground) {
  TPxBitmap b(9, 9, px8p);
  b.SetPaletteEntry(3, TRGB{1, 2, 3});
  b.Fill(3);
  RotateNearest(b, 0, nullptr, nullptr, 45);
  EXPECT_EQ(b.PixelFormat(), px8p);
  EXPECT_EQ(b.Width(), 13);
  EXPECT_EQ(b.GetByte(0, 0), 0);
  EXPECT_EQ(b.GetByte(6, 6), 3);
  EXPECT_EQ(b.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  TPxBitmap bw(8, 8, px1g);
  bw.Fill(1);
  RotateNearest(bw, 0xFFFFFF, nullptr, nullptr, 20);
  EXPECT_EQ(bw.GetPixelAsRGB(0, 0).r, 0);  // 1-bit images get black corners
  EXPECT_TRUE(IsMultipleOf90(-270));
  EXPECT_FALSE(IsMultipleOf90(90.5));
}
