// The drawing canvas over QPainter.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

using namespace vindral;

namespace {
// Makes a 24-bit bitmap and paints it white, because new rows start as zeros, which is black in
// this format.
TBitmap White(int W, int H) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  B.Canvas().Brush.Color = clWhite;
  B.Canvas().FillRect(TRect{0, 0, W, H});
  return B;
}
}  // namespace

TEST(Canvas, LinesLeaveOutTheirEndPointAndRectanglesTheirRightAndBottom) {
  TBitmap B = White(10, 10);
  TCanvas& C = B.Canvas();
  C.Pen.Color = clBlack;
  C.MoveTo(0, 0);
  C.LineTo(5, 0);
  // The line covers x = 0 to 4. The pen still moves on to (5, 0), where a following LineTo would
  // start.
  EXPECT_EQ(C.Pixel(4, 0), clBlack);
  EXPECT_EQ(C.Pixel(5, 0), clWhite);
  EXPECT_EQ(C.PenPos(), (TPoint{5, 0}));
  C.Brush.Color = clRed;
  // The corner (6, 6) is exclusive, so the outline runs from 2 to 5 in both directions.
  C.Rectangle(2, 2, 6, 6);
  EXPECT_EQ(C.Pixel(2, 2), clBlack);  // the pen's outline
  EXPECT_EQ(C.Pixel(5, 5), clBlack);
  EXPECT_EQ(C.Pixel(6, 6), clWhite);
  EXPECT_EQ(C.Pixel(3, 3), clRed);  // the brush inside
}

TEST(Canvas, XorPenUndoesItself) {
  TBitmap B = White(8, 8);
  TCanvas& C = B.Canvas();
  C.Pen.Mode = pmXor;
  C.Pen.Color = clWhite;
  C.MoveTo(0, 3);
  C.LineTo(8, 3);
  // White XOR white gives black. The second pass turns black XOR white back into white.
  EXPECT_EQ(C.Pixel(2, 3), clBlack);
  // The first line left the pen at (8, 3), so it has to go back to the start to cover the same
  // pixels.
  C.MoveTo(0, 3);
  C.LineTo(8, 3);
  EXPECT_EQ(C.Pixel(2, 3), clWhite);
}

TEST(Canvas, ClipRegionsAndSystemColours) {
  TBitmap B = White(10, 10);
  TCanvas& C = B.Canvas();
  C.SetClipRegion(QRegion(0, 0, 5, 10));
  C.Brush.Color = clBtnText;  // a system colour: black in the classic scheme
  C.FillRect(TRect{0, 0, 10, 10});
  // The clip region is 5 wide, so x = 4 is the last column painted and x = 5 keeps its white.
  EXPECT_EQ(C.Pixel(4, 4), clBlack);
  EXPECT_EQ(C.Pixel(5, 4), clWhite);
  // The pixels set next lie partly outside the clip region, so it is lifted first.
  C.ResetClip();
  C.SetPixel(9, 9, clBlue);
  EXPECT_EQ(C.Pixel(9, 9), clBlue);
  C.SetPixels({{0, 9}, {1, 9}}, clLime);
  EXPECT_EQ(C.Pixel(1, 9), clLime);
}

TEST(Canvas, DrawsOnPaletteBitmapsAndText) {
  // Fonts need an application (each test runs in a process of its own).
  static int Argc = 1;
  static char Name[] = "canvas_test";
  static char* Argv[] = {Name, nullptr};
  // QGuiApplication keeps references to argc and argv for its whole life, which is why they are
  // static.
  if (!QGuiApplication::instance()) new QGuiApplication(Argc, Argv);
  TBitmap Indexed;
  Indexed.SetPixelFormat(pf8bit);
  Indexed.SetSize(4, 4);
  // Kept to show that painting on a palette bitmap does not move its rows to other memory.
  const uint8_t* Row0 = Indexed.ScanLine(0);
  Indexed.Canvas().Brush.Color = clWhite;
  Indexed.Canvas().FillRect(TRect{0, 0, 2, 2});
  EXPECT_EQ(Indexed.PixelFormat(), pf8bit);
  EXPECT_EQ(Indexed.ScanLine(0), Row0);    // the rows stay where they were, as in a DIB
  EXPECT_EQ(Indexed.ScanLine(0)[0], 255);  // the gray ramp's white
  EXPECT_EQ(Indexed.ScanLine(3)[3], 0);
  TBitmap B = White(80, 30);
  // The clear brush keeps the text's background out of the picture, so only glyph pixels can
  // differ from white.
  B.Canvas().Brush.Style = bsClear;
  B.Canvas().Font.Color = clBlack;
  B.Canvas().TextOut(2, 2, "Größe");
  int Dark = 0;
  // Counts pixels that are not pure white, smoothed edges included, so the check does not hang on
  // the exact glyph shapes.
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 80; ++X) Dark += B.Canvas().Pixel(X, Y) != clWhite;
  EXPECT_GT(Dark, 10);
  EXPECT_GT(B.Canvas().TextWidth("Größe"), B.Canvas().TextWidth("G"));
}

TEST(Canvas, DrawsBitmapsThroughTheCopyMode) {
  TBitmap Dest = White(4, 4), Source = White(2, 2);
  Source.Canvas().Brush.Color = clBlack;
  // Source is now black at (0, 0) and white in its other three pixels.
  Source.Canvas().FillRect(TRect{0, 0, 1, 1});
  Dest.Canvas().Draw(1, 1, Source);
  EXPECT_EQ(Dest.Canvas().Pixel(1, 1), clBlack);
  Dest.Canvas().CopyMode = cmSrcInvert;
  Dest.Canvas().Draw(1, 1, Source);  // white XOR black: black stays, white inverts
  // Source pixel (1, 1) lands on (2, 2): white XOR white gives black. At (1, 1) black meets black
  // and stays black.
  EXPECT_EQ(Dest.Canvas().Pixel(2, 2), clBlack);
  Dest.Canvas().CopyMode = cmSrcCopy;
  // Each source pixel becomes a 2 x 2 block: the black one covers 0 to 1 and its diagonal
  // neighbour 2 to 3.
  Dest.Canvas().StretchDraw(TRect{0, 0, 4, 4}, Source);
  EXPECT_EQ(Dest.Canvas().Pixel(1, 1), clBlack);
  EXPECT_EQ(Dest.Canvas().Pixel(3, 3), clWhite);
}
