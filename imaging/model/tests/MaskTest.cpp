// The selection mask: pixels, box, fills, polygons, moves and copies through it.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {
// Counts any strength above zero as one pixel, so 1-bit and 8-bit masks are measured alike.
int Selected(const TPxMask& M) {
  int N = 0;
  for (int Y = 0; Y < M.Height(); ++Y)
    for (int X = 0; X < M.Width(); ++X) N += M.GetPixel(X, Y) != 0;
  return N;
}
}  // namespace

TEST(Mask, PixelsWidenTheBoxAndIgnoreOutsideWrites) {
  TPxMask M;
  EXPECT_TRUE(M.IsEmpty());
  M.AllocateBits(10, 10, 1);
  M.SetPixel(3, 4, 1);
  EXPECT_EQ((std::vector<int>{M.X1, M.Y1, M.X2, M.Y2}), (std::vector<int>{3, 4, 3, 4}));
  EXPECT_NE(M.GetPixel(3, 4), 0);
  EXPECT_TRUE(M.IsPointInside(3, 4));
  // A write outside must neither store a pixel nor stretch the box to the left.
  M.SetPixel(-1, 0, 1);
  EXPECT_EQ(M.X1, 3);
  EXPECT_EQ(M.GetPixel(-1, 0), 0);
  EXPECT_EQ(Selected(M), 1);
  // Rows are stored bottom-up.
  EXPECT_EQ(M.GetScanline(9), M.Bits());
}

TEST(Mask, FillSetsFullExceptForWeak8BitFills) {
  TPxMask M;
  M.AllocateBits(5, 5, 8);
  M.Fill(255);
  EXPECT_TRUE(M.Full());
  EXPECT_TRUE(M.IsEmpty());  // the box is not touched
  M.Fill(128);
  EXPECT_FALSE(M.Full());
  // Works the box out from the pixels, which Fill() had left undone: the last column of five is 4.
  M.SyncRect();
  EXPECT_EQ(M.X2, 4);
  M.Clear();
  EXPECT_TRUE(M.IsEmpty());
  EXPECT_EQ(Selected(M), 0);
}

TEST(Mask, PolygonsFillByTheEvenOddRule) {
  TPxMask M;
  M.AllocateBits(30, 30, 1);
  const TPoint Square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  M.FillPolygons(1, Square, 4);
  // The right and bottom edges do not belong to the polygon, so corners 0 and 10 select pixels 0
  // to 9, or 10 * 10.
  EXPECT_EQ(Selected(M), 100);
  EXPECT_TRUE(M.IsPointInside(9, 9));
  EXPECT_FALSE(M.IsPointInside(10, 9));
  EXPECT_FALSE(M.IsPointInside(9, 10));

  TPxMask Two;
  Two.AllocateBits(30, 30, 1);
  // The separator takes up one entry and counts towards the nine points. Without it the two
  // squares would be joined by a stray edge.
  const TPoint Both[] = {{0, 0},   {4, 0},   {4, 4},   {0, 4},  {kPolygonSeparator, 0},
                         {10, 10}, {12, 10}, {12, 12}, {10, 12}};
  Two.FillPolygons(1, Both, 9);
  EXPECT_EQ(Selected(Two), 16 + 4);

  // A star drawn in one stroke: its centre overlaps itself and stays empty.
  TPxMask Star;
  Star.AllocateBits(101, 101, 8);
  const TPoint Pentagram[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  Star.FillPolygons(255, Pentagram, 5);
  // Left of (50, 50) the row crosses two edges, near x = 23 and x = 34. An even number means
  // outside. At (50, 20) there is one crossing, near x = 44, so the tip is filled.
  EXPECT_EQ(Star.GetPixel(50, 50), 0);
  EXPECT_EQ(Star.GetPixel(50, 20), 255);
}

TEST(Mask, PolygonOutsideTheMaskKeepsTheBox) {
  TPxMask M;
  M.AllocateBits(10, 10, 1);
  M.SetPixel(2, 2, 1);
  const TPoint Far[] = {{100, 100}, {110, 100}, {110, 110}};
  // No pixel of the triangle falls inside the mask, so the box must not grow towards it.
  M.FillPolygon(1, Far, 3);
  EXPECT_EQ((std::vector<int>{M.X1, M.Y1, M.X2, M.Y2}), (std::vector<int>{2, 2, 2, 2}));
}

TEST(Mask, TranslateKeepsTheBoxInsideTheMask) {
  TPxMask M;
  M.AllocateBits(20, 10, 1);
  for (int X = 15; X < 20; ++X) M.SetPixel(X, 3, 1);
  // The offsets are variables because Translate() writes back the distance it really moved, which
  // lets a caller move its picture by the same amount.
  int Dx = 5, Dy = 0;
  M.Translate(Dx, Dy, false);
  EXPECT_EQ(Dx, 0);  // the box touches the right edge
  EXPECT_TRUE(M.IsPointInside(19, 3));
  // The selected columns 15 to 19 move to 11 to 15, and row 3 becomes row 5.
  Dx = -4;
  Dy = 2;
  M.Translate(Dx, Dy, false);
  EXPECT_TRUE(M.IsPointInside(11, 5));
  EXPECT_FALSE(M.IsPointInside(19, 3));
  EXPECT_EQ(Selected(M), 5);
  EXPECT_EQ(M.X1, 11);
  Dx = 6;
  Dy = 0;
  M.Translate(Dx, Dy, true);  // the part that would leave is dropped
  EXPECT_TRUE(M.IsPointInside(19, 5));
  // Columns 11 to 15 would become 17 to 21. Only 17, 18 and 19 are still inside the mask.
  EXPECT_EQ(Selected(M), 3);
}

TEST(Mask, InvertAndResample) {
  TPxMask M;
  M.AllocateBits(4, 4, 8);
  M.SetPixel(0, 0, 200);
  // Selected pixels become 0 whatever their strength was, and unselected ones take the given
  // strength. The box now spans the whole mask.
  M.Invert(90);
  EXPECT_EQ(M.GetPixel(0, 0), 0);
  EXPECT_EQ(M.GetPixel(3, 3), 90);
  EXPECT_EQ(M.X1, 0);
  EXPECT_EQ(M.Y2, 3);
  auto Big = M.Resample(8, 8);
  // Doubling the size turns each pixel into a 2 x 2 square, so (1, 1) still shows the deselected
  // corner.
  EXPECT_EQ(Big->GetPixel(1, 1), 0);
  EXPECT_EQ(Big->GetPixel(7, 7), 90);
  EXPECT_EQ(Big->X2, 6);
}

TEST(Mask, CopyBitmapBlendsByStrength) {
  TPxBitmap Dest(4, 4, px24RGB), Source(4, 4, px24RGB);
  Dest.Fill(0);
  // 0xC8 is 200 in each channel, so the order of the channels plays no part.
  Source.Fill(0xC8C8C8);
  TPxMask M;
  M.AllocateBits(4, 4, 8);
  M.SetPixel(1, 1, 128);
  M.SetPixel(2, 2, 255);
  M.CopyBitmap(Dest, Source, /*DestIsRect=*/false, /*SourceIsRect=*/false, /*CopyAlpha=*/false);
  EXPECT_EQ(Dest.GetRGB(1, 1).r, 100);  // half way, floored
  EXPECT_EQ(Dest.GetRGB(2, 2).r, 199);  // 0 + floor(200 * 255 / 256)
  EXPECT_EQ(Dest.GetRGB(0, 0).r, 0);
}

TEST(Mask, CopyBitmapThroughA1BitMaskWithAlpha) {
  TPxBitmap Dest(3, 3, px8g), Source(2, 2, px8g);
  Dest.Fill(1);
  Source.Fill(9);
  Source.SetAlpha(1, 1, 50);
  TPxMask M;
  M.AllocateBits(3, 3, 1);
  M.SetPixel(1, 1, 1);
  M.SetPixel(2, 2, 1);
  // The source holds only the box.
  M.CopyBitmap(Dest, Source, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/true);
  EXPECT_EQ(Dest.GetByte(1, 1), 9);
  EXPECT_EQ(Dest.GetByte(2, 2), 9);
  EXPECT_EQ(Dest.GetByte(0, 0), 1);
  // The box starts at (1, 1), so target pixel (2, 2) takes source pixel (2 - 1, 2 - 1), the one
  // with alpha 50.
  EXPECT_EQ(Dest.GetAlpha(2, 2), 50);
  EXPECT_EQ(Dest.GetAlpha(1, 2), 0);
  EXPECT_FALSE(Dest.GetAlphaChannel()->Full());
}

TEST(Mask, IntersectingWithAZeroBitmapDeselectsAll) {
  TPxMask M;
  M.AllocateBits(5, 5, 1);
  // Sets the full flag without touching the box. The intersection has to clear that flag, or the
  // mask would still pass as fully selected.
  M.Fill(255);
  TPxBitmap Zero(5, 5, px8g);
  M.IntersectWithBitmap(Zero, 0, 0, true);
  EXPECT_EQ(Selected(M), 0);
  EXPECT_FALSE(M.Full());
  EXPECT_TRUE(M.IsEmpty());
}

TEST(Mask, SetSizeKeepsTopRowsAndClampsTheBox) {
  TPxMask M;
  M.AllocateBits(8, 8, 1);
  M.SetPixel(0, 0, 1);
  M.SetPixel(7, 7, 1);
  // Cuts off the pixel at (7, 7). As rows are stored bottom-up, the rows to keep are not the first
  // ones in memory.
  M.SetSize(4, 4);
  EXPECT_TRUE(M.IsPointInside(0, 0));
  // The box is clamped from 7 to 3, not recomputed, so it may be larger than the single pixel that
  // is left.
  EXPECT_EQ(M.X2, 3);
  EXPECT_EQ(Selected(M), 1);
}

TEST(Mask, DrawOutsideShadesUnselectedPixels) {
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(4, 2);
  TPxMask M;
  M.AllocateBits(4, 2, 1);
  M.SetPixel(0, 0, 1);
  // TColor has red in its lowest byte, while a 24-bit row stores blue first. Red is therefore byte
  // 2 of each pixel.
  M.DrawOutside(Canvas, 0, 0, 4, 2, 0, 0, 4, 2, 255, 0x0000FF);
  EXPECT_EQ(Canvas.ScanLine(0)[2], 0);        // selected: untouched
  EXPECT_EQ(Canvas.ScanLine(0)[3 + 2], 255);  // red channel of an unselected pixel
  // A strength of -1 asks for the stipple pattern. The byte checked is the blue of the second
  // pixel, which the red shading had left at 0.
  M.DrawOutside(Canvas, 0, 0, 4, 2, 0, 0, 4, 2, -1, 0);
  EXPECT_EQ(Canvas.ScanLine(1)[3], 97);  // odd column, odd row: stipple
}

TEST(Mask, DrawXorInvertsUnderTheSelection) {
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(4, 4);
  TPxMask M;
  M.AllocateBits(2, 2, 1);
  M.SetPixel(0, 0, 1);
  // Mask pixel (0, 0) covers canvas pixels 0 and 1 in both directions. (2, 2) belongs to mask
  // pixel (1, 1), which is not selected.
  M.DrawXor(Canvas.Canvas(), 0, 0, 4, 4, 0, 0, 2, 2);  // zoomed twice
  EXPECT_EQ(Canvas.Canvas().Pixel(1, 1), clWhite);
  EXPECT_EQ(Canvas.Canvas().Pixel(2, 2), clBlack);
}

TEST(Mask, DrawBorderOutlinesTheSelection) {
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(20, 20);
  TPxMask M;
  M.AllocateBits(20, 20, 1);
  const TPoint Square[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
  M.FillPolygons(1, Square, 4);
  TRect Drawn;
  M.DrawBorder(Canvas.Canvas(), 0, 0, 20, 20, 0, 0, 20, 20, 0, clRed, clLime, &Drawn);
  TColor Edge = Canvas.Canvas().Pixel(5, 10), Inside = Canvas.Canvas().Pixel(10, 10),
         Corner = Canvas.Canvas().Pixel(14, 14);
  // The outline alternates between two colours, and either may fall on the pixel looked at.
  EXPECT_TRUE(Edge == clRed || Edge == clLime);
  EXPECT_TRUE(Corner == clRed || Corner == clLime);
  EXPECT_EQ(Inside, clBlack);
  // The outline lies on the selected pixels themselves. The neighbour just outside keeps its
  // colour.
  EXPECT_EQ(Canvas.Canvas().Pixel(4, 10), clBlack);
  EXPECT_EQ(Drawn, (TRect{6, 6, 14, 14}));
}
