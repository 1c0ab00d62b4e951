// Negative, crop, crop to the selection, the colour reductions, histogram
// matching and channel order.
#include <gtest/gtest.h>

#include "FakeView.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxFlip.h"
#include "imaging/processing/PxHistogram.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using vindral::testing::TFakeView;

// All 16 pixels share palette entry 0, so inverting the entry would change the unselected ones
// too. The image therefore becomes px24RGB first, and only (1,1) turns from {10, 20, 30} into
// {245, 235, 225}.
TEST(RasterProcOperations, NegativeOfAPaletteSelectionChangesTheSelectedPixels) {
  TFakeView View;
  TPxBitmap& Image = *View.IEBitmap();
  Image.Allocate(4, 4, px8p);
  Image.SetPaletteEntry(0, TRGB{10, 20, 30});
  Image.Fill(0);
  TPxMask& Mask = View.Select(1);
  Mask.SetPixel(1, 1, 1);
  TRasterProc Proc;
  Proc.SetAttachedRaster(&View);
  Proc.Negative();
  ASSERT_EQ(Image.PixelFormat(), px24RGB);
  EXPECT_EQ(Image.GetRGB(1, 1), (TRGB{245, 235, 225}));
  EXPECT_EQ(Image.GetRGB(2, 1), (TRGB{10, 20, 30}));
  // Without a selection the palette itself is inverted.
  TPxBitmap Plain(2, 2, px8p);
  Plain.SetPaletteEntry(3, TRGB{0, 100, 255});
  Plain.Fill(3);
  TRasterProc::CreateFromBitmap(&Plain)->Negative();
  EXPECT_EQ(Plain.PixelFormat(), px8p);
  EXPECT_EQ(Plain.GetPixelAsRGB(0, 0), (TRGB{255, 155, 0}));
}

// Each format is filled with a varied byte pattern, inverted twice and compared with a copy. The
// comparison after the first pass makes sure that an operation doing nothing would not succeed.
TEST(RasterProcOperations, NegativeTwiceRestoresExactFormats) {
  for (TPxPixelFormat F : {px1g, px8g, px16g, px24RGB, px32f, pxRGB48, px32RGB}) {
    SCOPED_TRACE(PixelFormatName(F));
    TPxBitmap Image(11, 3, F), Copy;
    for (int Y = 0; Y < 3; ++Y)
      for (int I = 0; I < Image.RowLen(); ++I) Image.GetScanline(Y)[I] = static_cast<uint8_t>(I * 37 + Y);
    // The byte pattern read as floats could give NaN or values that lose bits in the arithmetic.
    // 0.25 is exact in binary, and this fill must come before the copy is taken.
    if (F == px32f) Image.Fill(0.25);
    Copy.Assign(Image);
    auto Proc = TRasterProc::CreateFromBitmap(&Image);
    Proc->Negative();
    EXPECT_FALSE(PxBitmapsEqual(Image, Copy));
    Proc->Negative();
    EXPECT_TRUE(PxBitmapsEqual(Image, Copy));
  }
  // A zero word has to reach 65535, which an inversion within 8 bits would miss.
  TPxBitmap Words(1, 1, px16g);
  Words.SetWord(0, 0, 0);
  TRasterProc::CreateFromBitmap(&Words)->Negative();
  EXPECT_EQ(Words.GetWord(0, 0), 65535);
}

// Both corners of a crop are inclusive, so on the 4 x 3 image (0,0)-(3,2) is everything, and
// (2,1)-(5,3) gives 4 x 3 pixels again.
TEST(RasterProcOperations, CropFillsCornersOutsideTheImageWithTheBackground) {
  TPxBitmap Image(4, 3, px24RGB);
  Image.Fill(0x102030);
  Image.GetAlphaChannel()->Fill(100);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedBitmap(&Image);
  Proc.SetBackground(0x0000FF);
  Proc.Crop(0, 0, 3, 2);  // the whole image: nothing
  EXPECT_FALSE(Proc.CanUndo());
  Proc.Crop(2, 1, 5, 3);
  ASSERT_EQ(Image.Width(), 4);
  ASSERT_EQ(Image.Height(), 3);
  EXPECT_EQ(Image.GetRGB(0, 0), (TRGB{0x10, 0x20, 0x30}));
  // This is (3,2) of the old image, its last pixel. The next two checks lie just past its right
  // and bottom edges, at old positions (4,1) and (2,3).
  EXPECT_EQ(Image.GetRGB(1, 1), (TRGB{0x10, 0x20, 0x30}));
  EXPECT_EQ(Image.GetRGB(2, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(Image.GetRGB(0, 2), (TRGB{0, 0, 255}));
  EXPECT_EQ(Image.GetAlpha(1, 1), 100);
  EXPECT_EQ(Image.GetAlphaChannel()->Width(), 4);
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "Crop 2, 1, 5, 3");
}

TEST(RasterProcOperations, CropsTheTransparentBorder) {
  TPxBitmap Image(6, 5, px24RGB);
  Image.GetAlphaChannel()->Fill(0);
  auto Proc = TRasterProc::CreateFromBitmap(&Image);
  TRect Box;
  FindOpaqueBox(Image, Box);
  // A right edge of -1 reports that no pixel has any alpha.
  EXPECT_EQ(Box.Right, -1);
  Proc->CropTransparentBorder();  // fully transparent: stays as it is
  EXPECT_EQ(Image.Width(), 6);
  // Any alpha above 0 counts as content, even 9. The two pixels span columns 1 to 3 and rows 2 to
  // 3, so 3 x 2 pixels remain and (1,2) becomes (0,0).
  Image.SetAlpha(1, 2, 9);
  Image.SetAlpha(3, 3, 9);
  Proc->CropTransparentBorder();
  EXPECT_EQ(Image.Width(), 3);
  EXPECT_EQ(Image.Height(), 2);
  EXPECT_EQ(Image.GetAlpha(0, 0), 9);
}

// With true the image keeps its size and the mask becomes its alpha; with false it is also cut to
// the selection's box. A 1-bit mask has to be widened to 0 and 255 on the way, as the channel is
// px8g in both cases.
TEST(RasterProcOperations, CropSelKeepsAnEightBitAlphaChannel) {
  for (int Bits : {1, 8}) {
    SCOPED_TRACE(Bits);
    TFakeView View;
    TPxBitmap& Image = *View.IEBitmap();
    Image.Allocate(5, 4, px24RGB);
    Image.Fill(0x808080);
    TPxMask& Mask = View.Select(Bits);
    Mask.SetPixel(1, 1, 255);
    Mask.SetPixel(2, 2, 255);
    TRasterProc Proc;
    Proc.SetAttachedRaster(&View);
    Proc.CropSel(true);
    EXPECT_EQ(Image.Width(), 5);
    ASSERT_TRUE(Image.HasAlphaChannel());
    EXPECT_EQ(Image.GetAlphaChannel()->PixelFormat(), px8g);
    EXPECT_EQ(Image.GetAlpha(1, 1), 255);
    EXPECT_EQ(Image.GetAlpha(2, 1), 0);
    // The box (1,1)-(2,2) leaves 2 x 2 pixels. The new (1,0) is the old (2,1), inside the box but
    // not selected, so it is transparent.
    Proc.CropSel(false);
    EXPECT_EQ(Image.Width(), 2);
    EXPECT_EQ(Image.Height(), 2);
    ASSERT_TRUE(Image.HasAlphaChannel());  // the corners are transparent
    EXPECT_EQ(Image.GetAlpha(0, 0), 255);
    EXPECT_EQ(Image.GetAlpha(1, 0), 0);
    EXPECT_EQ(Image.GetRGB(0, 0), (TRGB{128, 128, 128}));
  }
  // A mask left larger than the image: the alpha channel keeps the image's size.
  for (int Bits : {1, 8}) {
    SCOPED_TRACE(Bits);
    TFakeView View;
    TPxBitmap& Image = *View.IEBitmap();
    Image.Allocate(4, 3, px24RGB);
    View.Select(Bits).AllocateBits(7, 6, Bits);
    View.Mask.SetPixel(1, 1, 255);
    // This pixel lies outside the 4 x 3 image and stretches the selection's box beyond it.
    View.Mask.SetPixel(6, 5, 255);
    TRasterProc Proc;
    Proc.SetAttachedRaster(&View);
    Proc.CropSel(true);
    ASSERT_TRUE(Image.HasAlphaChannel());
    EXPECT_EQ(Image.GetAlphaChannel()->Width(), 4);
    EXPECT_EQ(Image.GetAlphaChannel()->Height(), 3);
    EXPECT_EQ(Image.GetAlphaChannel()->PixelFormat(), px8g);
    EXPECT_EQ(Image.GetAlpha(1, 1), 255);
    EXPECT_EQ(Image.GetAlpha(3, 2), 0);
  }
}

TEST(RasterProcOperations, EntropyThresholdKeepsATwoLevelPage) {
  TPxBitmap Page(16, 8, px24RGB), Bw(16, 8, px1g);
  Page.Fill(0xFFFFFF);
  // The corners are inclusive, so 4 x 3 = 12 of the 128 pixels are black. The threshold has to
  // fall between the two levels although one of them is rare.
  Page.FillRect(2, 2, 5, 4, 0x000000);
  ThresholdToBW(Page, Bw, -2);
  EXPECT_EQ(Bw.GetPixelAsRGB(3, 3).r, 0);
  EXPECT_EQ(Bw.GetPixelAsRGB(10, 3).r, 255);
}

TEST(RasterProcOperations, ColourReductions) {
  TPxBitmap Image(8, 8, px8g);
  Image.Fill(200);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedBitmap(&Image);
  TRGB Palette[2];
  // A palette of 0 colours must end the call before an undo entry is made or the format is
  // changed.
  Proc.ConvertToPalette(0, Palette, false);  // nothing at all
  EXPECT_FALSE(Proc.CanUndo());
  EXPECT_EQ(Image.PixelFormat(), px8g);
  Proc.ConvertTo(2, true);
  EXPECT_EQ(Image.PixelFormat(), px1g);
  EXPECT_EQ(Image.GetPixelAsRGB(0, 0).r, 255);  // the gray of the mean colour
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "ConvertTo 2");
  // The snapshot holds the image before its conversion to 24 bits.
  Proc.Undo();
  EXPECT_EQ(Image.PixelFormat(), px8g);
  EXPECT_EQ(Image.GetByte(3, 3), 200);
  // Refused without automatic conversion: no change and no entry.
  Proc.SetUndoLimit(3);
  Proc.SetAutoConvertFormat(false);
  Proc.ConvertToBWOrdered();
  EXPECT_EQ(Image.PixelFormat(), px8g);
  // The one entry is still that of ConvertTo: Undo restores the image from it without removing it.
  EXPECT_EQ(Proc.GetUndoCount(), 1);
  TPxBitmap Colours(4, 1, px24RGB);
  for (int X = 0; X < 4; ++X) Colours.SetRGB(X, 0, TRGB{static_cast<uint8_t>(X * 80), 0, 0});
  TRasterProc::CreateFromBitmap(&Colours)->ConvertTo(3, false);
  // Three colours do not fit 1 bit per pixel, and the image stays at 24 bits, unlike the reduction
  // to 2 above.
  EXPECT_EQ(Colours.PixelFormat(), px24RGB);
  TPxBitmap Gray(2, 1, px24RGB);
  Gray.SetRGB(0, 0, TRGB{0, 0, 255});
  GrayRect(Gray, 0, 0, 1, 1, nullptr, nullptr);
  // TRGB lists blue first, so the pixel is pure red, and integer division cuts 53.55 to 53.
  EXPECT_EQ(Gray.GetRGB(0, 0), (TRGB{53, 53, 53}));  // 255 * 21 / 100
}

TEST(RasterProcOperations, ConvertsRowDepths) {
  struct Case {
    int From, To;
    std::vector<uint8_t> Source, Expect;
    int Bytes;
  };
  const TRGB Palette[2] = {TRGB{1, 2, 3}, TRGB{4, 5, 6}};
  // Rows are 3 pixels wide and packed from the high bits down: 0xA0 is 1, 0, 1, which at 4 bits
  // becomes 0x10, 0x10 with a spare nibble. From 32 to 24 bits every fourth byte is dropped, and a
  // target depth of 16 returns 0.
  const Case Cases[] = {
      {1, 8, {0xA0}, {1, 0, 1}, 3},
      {1, 4, {0xA0}, {0x10, 0x10}, 2},
      {1, 24, {0x80}, {4, 5, 6, 1, 2, 3, 1, 2, 3}, 9},
      {8, 1, {1, 0, 1}, {0xA0}, 1},
      {4, 8, {0x12, 0x30}, {1, 2, 3}, 3},
      {8, 4, {1, 2, 3}, {0xEE, 0xEE}, 2},  // no conversion: untouched, size given
      {32, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 5, 6, 7, 9, 10, 11}, 9},
      {8, 16, {1, 2, 3}, {0xEE}, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.From) + " to " + std::to_string(C.To));
    // The target starts as 0xEE so that a pair of depths without a conversion shows as untouched
    // bytes, even where a row size is returned.
    std::vector<uint8_t> Dest(C.Expect.size(), 0xEE);
    EXPECT_EQ(ConvertScanlineDepth(C.Source.data(), Dest.data(), C.From, C.To, 3, Palette, nullptr), C.Bytes);
    EXPECT_EQ(Dest, C.Expect);
  }
}

TEST(RasterProcOperations, ReordersChannels) {
  struct Case {
    const char* Order;
    TRGB Expect;  // from red 10, green 20, blue 30
  };
  // The letters, in either case, name the sources of blue, green and red in that order, as TRGB
  // stores them. So "BGR" changes nothing, while "rgb" swaps red and blue. 0 clears a channel; an
  // unknown letter or a missing one leaves it alone, as "B?" shows for green and red.
  const Case Cases[] = {{"rgb", {10, 20, 30}}, {"BGR", {30, 20, 10}}, {"B00", {30, 0, 0}},
                        {"GGG", {20, 20, 20}}, {"000", {0, 0, 0}},    {"B?", {30, 20, 10}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Order);
    TPxBitmap Image(1, 1, px24RGB), Wide(1, 1, pxRGB48);
    Image.SetRGB(0, 0, TRGB{30, 20, 10});
    // TRGB48 lists red first, the reverse of TRGB. The factor 257 stretches 8 bits to 16, as 255 *
    // 257 = 65535, so both images hold the same colour.
    Wide.SetRGB48(0, 0, TRGB48{10 * 257, 20 * 257, 30 * 257});
    ReorderChannels(Image, C.Order, nullptr, nullptr);
    ReorderChannels(Wide, C.Order, nullptr, nullptr);
    EXPECT_EQ(Image.GetRGB(0, 0), C.Expect);
    EXPECT_EQ(Wide.GetRGB48(0, 0),
              (TRGB48{static_cast<uint16_t>(C.Expect.r * 257), static_cast<uint16_t>(C.Expect.g * 257),
                      static_cast<uint16_t>(C.Expect.b * 257)}));
  }
}

TEST(RasterProcOperations, MatchesHistograms) {
  TPxBitmap Reference(16, 16, px24RGB), Target(16, 16, px24RGB);
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X) {
      // V runs from 0 to 255 with each level once, a flat histogram. The target's blue is V / 2,
      // so it holds the levels 0 to 127 twice each.
      const uint8_t V = static_cast<uint8_t>(Y * 16 + X);
      Reference.SetRGB(X, Y, TRGB{V, V, V});
      Target.SetRGB(X, Y, TRGB{static_cast<uint8_t>(V / 2), V, V});
    }
  TPxBitmap Same;
  Same.Assign(Reference);
  MatchHistogram(Reference, Same);
  // Steps of 17 walk down the diagonal from (0,0) to (15,15). Matching an image to its own
  // histogram may move a level by no more than 1.
  for (int I = 0; I < 256; I += 17) EXPECT_NEAR(Same.GetRGB(I % 16, I / 16).g, I, 1);
  // A blue channel squeezed into half the range is spread out again.
  MatchHistogram(Reference, Target);
  EXPECT_NEAR(Target.GetRGB(15, 15).b, 255, 1);
  // Here V is 128 and blue is 64, a level shared with V = 129. Both pixels must get the same new
  // value, hence the wider tolerance of 2.
  EXPECT_NEAR(Target.GetRGB(0, 8).b, 128, 2);
}

TEST(RasterProcOperations, SmallHelpers) {
  // A cast to int would give -1 here; the helper rounds towards minus infinity and leaves whole
  // numbers alone.
  EXPECT_EQ(FloorToInt(-1.5), -2);
  EXPECT_EQ(FloorToInt(-2.0), -2);
  EXPECT_EQ(FloorToInt(1.9), 1);
  // The colour number has red in its low byte and ARGB has blue there, so 0x56 and 0x12 change
  // places and the alpha goes on top.
  EXPECT_EQ(ColorToARGB(0x123456, 0x80), 0x80563412u);
  int X1 = 5, Y1 = 1, X2 = 2, Y2 = 3;
  // Each axis is ordered by itself: X is swapped, while Y, already in order, stays.
  OrderCorners(X1, Y1, X2, Y2);
  EXPECT_EQ(X1, 2);
  EXPECT_EQ(X2, 5);
  EXPECT_EQ(Y1, 1);
  TPxBitmap Image(2, 1, px24RGB);
  // Only pixel 1 becomes transparent; pixel 0 stays opaque and so keeps its black.
  Image.SetAlpha(1, 0, 0);
  FillTransparentWithColor(Image, TRGB{1, 2, 3});
  EXPECT_EQ(Image.GetRGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(Image.GetRGB(1, 0), (TRGB{1, 2, 3}));
}
