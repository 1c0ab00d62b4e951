// The selection mask: pixels, box, fills, polygons, moves and copies through it.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {
int Selected(const TPxMask& m) {
  int n = 0;
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) n += m.GetPixel(x, y) != 0;
  return n;
}
}  // namespace

TEST(Mask, PixelsWidenTheBoxAndIgnoreOutsideWrites) {
  TPxMask m;
  EXPECT_TRUE(m.IsEmpty());
  m.AllocateBits(10, 10, 1);
  m.SetPixel(3, 4, 1);
  EXPECT_EQ((std::vector<int>{m.X1, m.Y1, m.X2, m.Y2}), (std::vector<int>{3, 4, 3, 4}));
  EXPECT_NE(m.GetPixel(3, 4), 0);
  EXPECT_TRUE(m.IsPointInside(3, 4));
  m.SetPixel(-1, 0, 1);
  EXPECT_EQ(m.X1, 3);
  EXPECT_EQ(m.GetPixel(-1, 0), 0);
  EXPECT_EQ(Selected(m), 1);
  // Rows are stored bottom-up.
  EXPECT_EQ(m.GetScanline(9), m.Bits());
}

TEST(Mask, FillSetsFullExceptForWeak8BitFills) {
  TPxMask m;
  m.AllocateBits(5, 5, 8);
  m.Fill(255);
  EXPECT_TRUE(m.Full());
  EXPECT_TRUE(m.IsEmpty());  // the box is not touched
  m.Fill(128);
  EXPECT_FALSE(m.Full());
  m.SyncRect();
  EXPECT_EQ(m.X2, 4);
  m.Clear();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(Selected(m), 0);
}

TEST(Mask, PolygonsFillByTheEvenOddRule) {
  TPxMask m;
  m.AllocateBits(30, 30, 1);
  const TPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  m.FillPolygons(1, square, 4);
  EXPECT_EQ(Selected(m), 100);
  EXPECT_TRUE(m.IsPointInside(9, 9));
  EXPECT_FALSE(m.IsPointInside(10, 9));
  EXPECT_FALSE(m.IsPointInside(9, 10));

  TPxMask two;
  two.AllocateBits(30, 30, 1);
  const TPoint both[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {kPolygonSeparator, 0}, {10, 10}, {12, 10}, {12, 12}, {10, 12}};
  two.FillPolygons(1, both, 9);
  EXPECT_EQ(Selected(two), 16 + 4);

  // A star drawn in one stroke: its centre overlaps itself and stays empty.
  TPxMask star;
  star.AllocateBits(101, 101, 8);
  const TPoint pentagram[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  star.FillPolygons(255, pentagram, 5);
  EXPECT_EQ(star.GetPixel(50, 50), 0);
  EXPECT_EQ(star.GetPixel(50, 20), 255);
}

TEST(Mask, PolygonOutsideTheMaskKeepsTheBox) {
  TPxMask m;
  m.AllocateBits(10, 10, 1);
  m.SetPixel(2, 2, 1);
  const TPoint far[] = {{100, 100}, {110, 100}, {110, 110}};
  m.FillPolygon(1, far, 3);
  EXPECT_EQ((std::vector<int>{m.X1, m.Y1, m.X2, m.Y2}), (std::vector<int>{2, 2, 2, 2}));
}

TEST(Mask, TranslateKeepsTheBoxInsideTheMask) {
  TPxMask m;
  m.AllocateBits(20, 10, 1);
  for (int x = 15; x < 20; ++x) m.SetPixel(x, 3, 1);
  int dx = 5, dy = 0;
  m.Translate(dx, dy, false);
  EXPECT_EQ(dx, 0);  // the box touches the right edge
  EXPECT_TRUE(m.IsPointInside(19, 3));
  dx = -4;
  dy = 2;
  m.Translate(dx, dy, false);
  EXPECT_TRUE(m.IsPointInside(11, 5));
  EXPECT_FALSE(m.IsPointInside(19, 3));
  EXPECT_EQ(Selected(m), 5);
  EXPECT_EQ(m.X1, 11);
  dx = 6;
  dy = 0;
  m.Translate(dx, dy, true);  // the part that would leave is dropped
  EXPECT_TRUE(m.IsPointInside(19, 5));
  EXPECT_EQ(Selected(m), 3);
}

TEST(Mask, InvertAndResample) {
  TPxMask m;
  m.AllocateBits(4, 4, 8);
  m.SetPixel(0, 0, 200);
  m.Invert(90);
  EXPECT_EQ(m.GetPixel(0, 0), 0);
  EXPECT_EQ(m.GetPixel(3, 3), 90);
  EXPECT_EQ(m.X1, 0);
  EXPECT_EQ(m.Y2, 3);
  auto big = m.Resample(8, 8);
  EXPECT_EQ(big->GetPixel(1, 1), 0);
  EXPECT_EQ(big->GetPixel(7, 7), 90);
  EXPECT_EQ(big->X2, 6);
}

TEST(Mask, CopyBitmapBlendsByStrength) {
  TPxBitmap dest(4, 4, px24RGB), source(4, 4, px24RGB);
  dest.Fill(0);
  source.Fill(0xC8C8C8);
  TPxMask m;
  m.AllocateBits(4, 4, 8);
  m.SetPixel(1, 1, 128);
  m.SetPixel(2, 2, 255);
  m.CopyBitmap(dest, source, false, false, false);
  EXPECT_EQ(dest.GetRGB(1, 1).r, 100);  // half way, floored
  EXPECT_EQ(dest.GetRGB(2, 2).r, 199);  // 0 + floor(200 * 255 / 256)
  EXPECT_EQ(dest.GetRGB(0, 0).r, 0);
}

TEST(Mask, CopyBitmapThroughA1BitMaskWithAlpha) {
  TPxBitmap dest(3, 3, px8g), source(2, 2, px8g);
  dest.Fill(1);
  source.Fill(9);
  source.SetAlpha(1, 1, 50);
  TPxMask m;
  m.AllocateBits(3, 3, 1);
  m.SetPixel(1, 1, 1);
  m.SetPixel(2, 2, 1);
  m.CopyBitmap(dest, source, false, true, true);  // the source holds only the box
  EXPECT_EQ(dest.GetByte(1, 1), 9);
  EXPECT_EQ(dest.GetByte(2, 2), 9);
  EXPECT_EQ(dest.GetByte(0, 0), 1);
  EXPECT_EQ(dest.GetAlpha(2, 2), 50);
  EXPECT_EQ(dest.GetAlpha(1, 2), 0);
  EXPECT_FALSE(dest.GetAlphaChannel()->Full());
}

TEST(Mask, IntersectingWithAZeroBitmapDeselectsAll) {
  TPxMask m;
  m.AllocateBits(5, 5, 1);
  m.Fill(255);
  TPxBitmap zero(5, 5, px8g);
  m.IntersectWithBitmap(zero, 0, 0, true);
  EXPECT_EQ(Selected(m), 0);
  EXPECT_FALSE(m.Full());
  EXPECT_TRUE(m.IsEmpty());
}

TEST(Mask, SetSizeKeepsTopRowsAndClampsTheBox) {
  TPxMask m;
  m.AllocateBits(8, 8, 1);
  m.SetPixel(0, 0, 1);
  m.SetPixel(7, 7, 1);
  m.SetSize(4, 4);
  EXPECT_TRUE(m.IsPointInside(0, 0));
  EXPECT_EQ(m.X2, 3);
  EXPECT_EQ(Selected(m), 1);
}

TEST(Mask, DrawOutsideShadesUnselectedPixels) {
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.SetSize(4, 2);
  TPxMask m;
  m.AllocateBits(4, 2, 1);
  m.SetPixel(0, 0, 1);
  m.DrawOutside(canvas, 0, 0, 4, 2, 0, 0, 4, 2, 255, 0x0000FF);
  EXPECT_EQ(canvas.ScanLine(0)[2], 0);    // selected: untouched
  EXPECT_EQ(canvas.ScanLine(0)[3 + 2], 255);  // red channel of an unselected pixel
  m.DrawOutside(canvas, 0, 0, 4, 2, 0, 0, 4, 2, -1, 0);
  EXPECT_EQ(canvas.ScanLine(1)[3], 97);  // odd column, odd row: stipple
}

TEST(Mask, DrawXorInvertsUnderTheSelection) {
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.SetSize(4, 4);
  TPxMask m;
  m.AllocateBits(2, 2, 1);
  m.SetPixel(0, 0, 1);
  m.DrawXor(canvas.Canvas(), 0, 0, 4, 4, 0, 0, 2, 2);  // zoomed twice
  EXPECT_EQ(canvas.Canvas().Pixel(1, 1), clWhite);
  EXPECT_EQ(canvas.Canvas().Pixel(2, 2), clBlack);
}

TEST(Mask, DrawBorderOutlinesTheSelection) {
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.SetSize(20, 20);
  TPxMask m;
  m.AllocateBits(20, 20, 1);
  const TPoint square[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
  m.FillPolygons(1, square, 4);
  TRect drawn;
  m.DrawBorder(canvas.Canvas(), 0, 0, 20, 20, 0, 0, 20, 20, 0, clRed, clLime, &drawn);
  TColor edge = canvas.Canvas().Pixel(5, 10), inside = canvas.Canvas().Pixel(10, 10), corner = canvas.Canvas().Pixel(14, 14);
  EXPECT_TRUE(edge == clRed || edge == clLime);
  EXPECT_TRUE(corner == clRed || corner == clLime);
  EXPECT_EQ(inside, clBlack);
  EXPECT_EQ(canvas.Canvas().Pixel(4, 10), clBlack);
  EXPECT_EQ(drawn, (TRect{6, 6, 14, 14}));
}
