// The drawing canvas over QPainter.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

using namespace vindral;

namespace {
TBitmap White(int w, int h) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  b.Canvas().Brush.Color = clWhite;
  b.Canvas().FillRect(TRect{0, 0, w, h});
  return b;
}
}  // namespace

TEST(Canvas, LinesLeaveOutTheirEndPointAndRectanglesTheirRightAndBottom) {
  TBitmap b = White(10, 10);
  TCanvas& c = b.Canvas();
  c.Pen.Color = clBlack;
  c.MoveTo(0, 0);
  c.LineTo(5, 0);
  EXPECT_EQ(c.Pixel(4, 0), clBlack);
  EXPECT_EQ(c.Pixel(5, 0), clWhite);
  EXPECT_EQ(c.PenPos(), (TPoint{5, 0}));
  c.Brush.Color = clRed;
  c.Rectangle(2, 2, 6, 6);
  EXPECT_EQ(c.Pixel(2, 2), clBlack);  // the pen's outline
  EXPECT_EQ(c.Pixel(5, 5), clBlack);
  EXPECT_EQ(c.Pixel(6, 6), clWhite);
  EXPECT_EQ(c.Pixel(3, 3), clRed);   // the brush inside
}

TEST(Canvas, XorPenUndoesItself) {
  TBitmap b = White(8, 8);
  TCanvas& c = b.Canvas();
  c.Pen.Mode = pmXor;
  c.Pen.Color = clWhite;
  c.MoveTo(0, 3);
  c.LineTo(8, 3);
  EXPECT_EQ(c.Pixel(2, 3), clBlack);
  c.MoveTo(0, 3);
  c.LineTo(8, 3);
  EXPECT_EQ(c.Pixel(2, 3), clWhite);
}

TEST(Canvas, ClipRegionsAndSystemColours) {
  TBitmap b = White(10, 10);
  TCanvas& c = b.Canvas();
  c.SetClipRegion(QRegion(0, 0, 5, 10));
  c.Brush.Color = clBtnText;  // a system colour: black in the classic scheme
  c.FillRect(TRect{0, 0, 10, 10});
  EXPECT_EQ(c.Pixel(4, 4), clBlack);
  EXPECT_EQ(c.Pixel(5, 4), clWhite);
  c.ResetClip();
  c.SetPixel(9, 9, clBlue);
  EXPECT_EQ(c.Pixel(9, 9), clBlue);
  c.SetPixels({{0, 9}, {1, 9}}, clLime);
  EXPECT_EQ(c.Pixel(1, 9), clLime);
}

TEST(Canvas, DrawsOnPaletteBitmapsAndText) {
  // Fonts need an application (each test runs in a process of its own).
  static int argc = 1;
  static char name[] = "canvas_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  TBitmap indexed;
  indexed.SetPixelFormat(pf8bit);
  indexed.SetSize(4, 4);
  const uint8_t* row0 = indexed.ScanLine(0);
  indexed.Canvas().Brush.Color = clWhite;
  indexed.Canvas().FillRect(TRect{0, 0, 2, 2});
  EXPECT_EQ(indexed.PixelFormat(), pf8bit);
  EXPECT_EQ(indexed.ScanLine(0), row0);  // the rows stay where they were, as in a DIB
  EXPECT_EQ(indexed.ScanLine(0)[0], 255);  // the gray ramp's white
  EXPECT_EQ(indexed.ScanLine(3)[3], 0);
  TBitmap b = White(80, 30);
  b.Canvas().Brush.Style = bsClear;
  b.Canvas().Font.Color = clBlack;
  b.Canvas().TextOut(2, 2, "Größe");
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) dark += b.Canvas().Pixel(x, y) != clWhite;
  EXPECT_GT(dark, 10);
  EXPECT_GT(b.Canvas().TextWidth("Größe"), b.Canvas().TextWidth("G"));
}

TEST(Canvas, DrawsBitmapsThroughTheCopyMode) {
  TBitmap dest = White(4, 4), source = White(2, 2);
  source.Canvas().Brush.Color = clBlack;
  source.Canvas().FillRect(TRect{0, 0, 1, 1});
  dest.Canvas().Draw(1, 1, source);
  EXPECT_EQ(dest.Canvas().Pixel(1, 1), clBlack);
  dest.Canvas().CopyMode = cmSrcInvert;
  dest.Canvas().Draw(1, 1, source);  // white XOR black: black stays, white inverts
  EXPECT_EQ(dest.Canvas().Pixel(2, 2), clBlack);
  dest.Canvas().CopyMode = cmSrcCopy;
  dest.Canvas().StretchDraw(TRect{0, 0, 4, 4}, source);
  EXPECT_EQ(dest.Canvas().Pixel(1, 1), clBlack);
  EXPECT_EQ(dest.Canvas().Pixel(3, 3), clWhite);
}
