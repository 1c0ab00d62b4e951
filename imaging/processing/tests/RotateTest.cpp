// Quarter turns, the three-shear rotation and the nearest-pixel rotations.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxRotate.h"

using namespace vindral;

namespace {
// Marks two opposite corners in different colours, so that where one lands tells a left turn from
// a right turn or a mirror image. TRGB lists blue first, hence red as {0, 0, 255}.
void Corners(TPxBitmap& B) {
  B.Fill(0);
  B.SetRGB(B.Width() - 1, 0, TRGB{0, 0, 255});   // top right red
  B.SetRGB(0, B.Height() - 1, TRGB{255, 0, 0});  // bottom left blue
}
}  // namespace

TEST(Rotate, QuarterTurnsAreExactInEveryFormat) {
  for (TPxPixelFormat F : {px1g, px8p, px8g, px16g, px24RGB, px32f, pxCMYK, pxRGB48, pxCIELab, px32RGB}) {
    TPxBitmap B(5, 3, F), Left, Right;
    B.Fill(0);
    B.FillRect(4, 0, 4, 0, 0xFFFFFF);
    RotateQuarterLeft(B, Left);
    RotateQuarterRight(B, Right);
    EXPECT_EQ(Left.Width(), 3);
    EXPECT_EQ(Left.Height(), 5);
    // A left turn takes (x, y) to (y, W - 1 - x), so (4, 0) of the 5 x 3 picture lands on (0, 0);
    // a right turn takes it to (H - 1 - y, x), which is (2, 4). Comparing with B's own pixel read
    // back as RGB lets one check serve formats that store white differently.
    EXPECT_EQ(Left.GetPixelAsRGB(0, 0), B.GetPixelAsRGB(4, 0)) << PixelFormatName(F);
    EXPECT_EQ(Right.GetPixelAsRGB(2, 4), B.GetPixelAsRGB(4, 0)) << PixelFormatName(F);
  }
}

TEST(Rotate, ShearTurnsQuartersExactly) {
  TPxBitmap B(4, 2, px24RGB);
  Corners(B);
  // The green background is a colour Corners never paints, so a filled-in pixel cannot pass for a
  // marked one.
  ShearRotate24(B, true, nullptr, nullptr, TRGB{0, 255, 0}, 90);
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(B.Height(), 4);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 0, 255}));  // the top-right pixel comes first
  TPxBitmap Full(4, 2, px24RGB);
  Corners(Full);
  ShearRotate24(Full, true, nullptr, nullptr, TRGB{0, 255, 0}, 360);
  EXPECT_EQ(Full.Width(), 4);
  EXPECT_EQ(Full.GetRGB(3, 0), (TRGB{0, 0, 255}));
  TPxBitmap Half(4, 2, px24RGB);
  Corners(Half);
  ShearRotate24(Half, false, nullptr, nullptr, TRGB{}, -180);
  // A half turn takes (3, 0) to (4 - 1 - 3, 2 - 1 - 0) = (0, 1).
  EXPECT_EQ(Half.GetRGB(0, 1), (TRGB{0, 0, 255}));
}

TEST(Rotate, ShearSizesFollowTheFormulas) {
  TPxBitmap One(1, 1, px24RGB);
  One.Fill(0xFFFFFF);
  ShearRotate24(One, true, nullptr, nullptr, TRGB{}, 30);
  EXPECT_EQ(One.Width(), 2);
  EXPECT_EQ(One.Height(), 3);
  TPxBitmap A(40, 20, px24RGB), B(40, 20, px24RGB);
  // The factors keep the ramps within a byte (39 * 6 = 234, 19 * 12 = 228), so no two pixels share
  // a colour and a shift by one pixel would show.
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 40; ++X) A.SetRGB(X, Y, TRGB{uint8_t(X * 6), uint8_t(Y * 12), 77});
  // The copy has to come before the turns, since ShearRotate24 replaces the bitmap it is given.
  B.Assign(A);
  ShearRotate24(A, true, nullptr, nullptr, TRGB{}, 330);
  ShearRotate24(B, true, nullptr, nullptr, TRGB{}, -30);
  EXPECT_EQ(A.Width(), B.Width());
  EXPECT_EQ(A.Height(), B.Height());
  for (int Y = 0; Y < A.Height(); Y += 3)
    for (int X = 0; X < A.Width(); X += 3) ASSERT_EQ(A.GetRGB(X, Y), B.GetRGB(X, Y)) << X << "," << Y;
}

TEST(Rotate, ShearFillsCornersWithTheBackgroundAndReportsProgress) {
  TPxBitmap B(30, 30, px24RGB);
  B.Fill(0xFFFFFF);
  int Last = -1, Calls = 0;
  ShearRotate24(
      B, false, nullptr,
      [&](TObject*, int Percent) {
        EXPECT_GE(Percent, Last);
        Last = Percent;
        ++Calls;
      },
      TRGB{0, 0, 255}, 45);
  EXPECT_GT(B.Width(), 30);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(B.GetRGB(B.Width() / 2, B.Height() / 2), (TRGB{255, 255, 255}));
  EXPECT_GT(Calls, 30);
  // Percentages may repeat but not fall, so a bound on the last one holds for them all.
  EXPECT_LE(Last, 100);
}

TEST(Rotate, BilevelImagesTakeTheBilevelPath) {
  TPxBitmap B(16, 8, px1g);
  // Eight pixels to a byte, leftmost in the top bit: bit 0 of byte 1 is x = 15.
  B.GetScanline(0)[1] = 0x01;  // top right
  ShearRotate24(B, true, nullptr, nullptr, TRGB{255, 255, 255}, 90);
  EXPECT_EQ(B.PixelFormat(), px1g);
  EXPECT_EQ(B.Width(), 8);
  EXPECT_EQ(B.GetPixelAsRGB(0, 0).r, 255);
  TPxBitmap White(10, 10, px1g);
  TProgressRec None;
  RotateBilevel(White, true, None, 30);
  EXPECT_EQ(White.GetPixelAsRGB(0, 0).r, 255);  // corners outside the source: white background
  TPxBitmap Black(10, 10, px1g);
  RotateBilevel(Black, false, None, 30);
  EXPECT_EQ(Black.GetPixelAsRGB(0, 0).r, 0);
}

TEST(Rotate, NearestRotationKeepsFormatAndBackground) {
  TPxBitmap B(9, 9, px8p);
  B.SetPaletteEntry(3, TRGB{1, 2, 3});
  B.Fill(3);
  RotateNearest(B, 0, nullptr, nullptr, 45);
  EXPECT_EQ(B.PixelFormat(), px8p);
  // 9 * (cos 45 + sin 45) = 12.73, rounded to 13, which puts the centre at (6, 6).
  EXPECT_EQ(B.Width(), 13);
  EXPECT_EQ(B.GetByte(0, 0), 0);
  EXPECT_EQ(B.GetByte(6, 6), 3);
  EXPECT_EQ(B.GetPaletteEntry(3), (TRGB{1, 2, 3}));
  TPxBitmap Bw(8, 8, px1g);
  Bw.Fill(1);
  // White is passed so that the black corner below shows the argument is not used for this format.
  RotateNearest(Bw, 0xFFFFFF, nullptr, nullptr, 20);
  EXPECT_EQ(Bw.GetPixelAsRGB(0, 0).r, 0);  // 1-bit images get black corners
  EXPECT_TRUE(IsMultipleOf90(-270));
  EXPECT_FALSE(IsMultipleOf90(90.5));
}
