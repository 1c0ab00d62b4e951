/*
 * Pins down the arithmetic of scanning with worked figures: millimetres against pixels, byte
 * counts, zoom areas, resolutions, limits of the area edits and the number text handed to SANE.
 * The cases are tables or single calls on free functions, so no scanner or window is needed. The
 * tests share no data, but the last one changes the process's numeric locale and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "SaneTestDevice.h"
#include "app/acquire/PxTWainParams.h"
#include "app/acquire/ScanRules.h"

namespace vindral {
namespace {

// Exact halves show the rule: 38.1 mm at 1 dpi is 1.5 pixels and gives 2, while 12.7 mm is 0.5 and
// gives 0.
TEST(ScanRules, ConversionsRoundHalvesToEven) {
  EXPECT_EQ(ScanRound(2.5), 2);
  EXPECT_EQ(ScanRound(3.5), 4);
  EXPECT_EQ(ScanRound(-0.5), 0);
  const struct {
    double MM, Dpi;
    int Pixels;
  } Cases[] = {{25.4, 100, 100}, {100, 100, 394}, {210, 75, 620}, {0, 300, 0}, {12.7, 1, 0}, {38.1, 1, 2}};
  for (const auto& C : Cases) EXPECT_EQ(ScanMMToPixels(C.MM, C.Dpi), C.Pixels) << C.MM << " mm at " << C.Dpi;
  EXPECT_DOUBLE_EQ(ScanPixelsToMM(100, 100), 25.4);
  EXPECT_EQ(ResolutionFor(600, 254), 60);
  // A length of zero gives resolution 0 instead of a division by zero.
  EXPECT_EQ(ResolutionFor(600, 0), 0);
}

// Black and white counts bits over the whole picture, without padding rows to bytes: 100 x 100 / 8
// is 1250, where padded rows of 13 bytes would make 1300. The scale is a percentage of the
// resolution, so 300 dpi at 200 gives 600 pixels. The unknown type 7 still gets its pixel size but
// 0 bytes.
TEST(ScanRules, SizeDisplayCountsBytesByImageType) {
  const TMMRect Inch{10, 20, 35.4, 45.4};  // 25.4 mm square
  const struct {
    int Type;
    double Dpi, Scale;
    int Pixels;
    long long Bytes;
  } Cases[] = {
      {ptBW, 100, 100, 100, 1250}, {ptGray, 100, 100, 100, 10000}, {ptRGB, 100, 100, 100, 30000},
      {ptRGB, 100, 50, 50, 7500},  {ptBW, 300, 200, 600, 45000},   {7, 100, 100, 100, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Type);
    const TScanSizeInfo I = ScanSizeInfo(C.Type, C.Dpi, C.Scale, Inch);
    EXPECT_NEAR(I.WidthMM, 25.4, 1e-9);
    EXPECT_EQ(I.WidthPix, C.Pixels);
    EXPECT_EQ(I.HeightPix, C.Pixels);
    EXPECT_EQ(I.Bytes, C.Bytes);
  }
  EXPECT_EQ(FormatThousands(1250), "1.250");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(12345678), "12.345.678");
  EXPECT_EQ(FormatMM(25.4), "25,4");
}

TEST(ScanRules, ZoomAddsTheMarginButNotBeyondThePreview) {
  const struct {
    TMMRect Edits, Zoom;
  } Cases[] = {
      {{50, 60, 100, 120}, {40, 50, 110, 130}},
      {{5, 3, 195, 150}, {0, 0, 200, 160}},  // clipped at every edge
      {{0, 0, 200, 160}, {0, 0, 200, 160}},
  };
  for (const auto& C : Cases) EXPECT_EQ(ZoomArea(C.Edits, 10, 200, 160), C.Zoom);
}

TEST(ScanRules, PreviewAndZoomResolutionsFitTheView) {
  // A 200 x 200 mm page in a 400 x 300 view: the height decides.
  EXPECT_EQ(PreviewResolution(400, 300, 200, 200), ResolutionFor(300, 200));
  // 300 pixels over 200 mm are 300 * 25.4 / 200 = 38.1, rounded to 38.
  EXPECT_EQ(PreviewResolution(400, 300, 200, 200), 38);
  // A small zoom area asks for more than the device has.
  EXPECT_EQ(ZoomResolution(400, 300, {0, 0, 5, 5}, 1200), 1200);
  // The width decides here, and 105 is 100 mm plus five percent. A fixed 5 mm would not fit the
  // case above: 300 pixels over 10 mm are just 762 dpi, below the 1200 expected.
  EXPECT_EQ(ZoomResolution(400, 300, {0, 0, 100, 50}, 1200), ResolutionFor(400, 105));
}

// Selections count from the zoom area's corner: left is (50 - 40) * 10 = 100. After a zoom, right
// is 702 - (110 - 100) * 10 = 602.
TEST(ScanRules, SelectionAndAreaEditsFollowEachOther) {
  const TMMRect Zoom{40, 50, 110, 130};
  const TMMRect Edits{50, 60, 100, 120};
  const double Dpi = 254;  // 10 pixels per mm
  const TPixRect S = EditsToSelection(Edits, Zoom, Dpi);
  EXPECT_EQ(S, (TPixRect{100, 100, 600, 700}));
  const TMMRect Back = SelectionToEdits(S, Zoom, Dpi);
  EXPECT_NEAR(Back.Left, 50, 1e-9);
  EXPECT_NEAR(Back.Bottom, 120, 1e-9);
  // After a zoom the far edges are measured from the new image's size.
  EXPECT_EQ(SelectionAfterZoom(Edits, Zoom, Dpi, 702, 801), (TPixRect{100, 100, 602, 701}));
}

// The ranges keep opposite edges at least 1 mm apart at the limits, so left ends at 199 on a 200
// mm page.
TEST(ScanRules, AreaRangesKeepTheEditsInsideThePreviewOrZoom) {
  const TAreaRanges P = PreviewAreaRanges(200, 160);
  EXPECT_EQ(P.Min, (TMMRect{0, 0, 1, 1}));
  EXPECT_EQ(P.Max, (TMMRect{199, 159, 200, 160}));
  const TAreaRanges Z = ZoomAreaRanges({40, 50, 110, 130});
  EXPECT_EQ(Z.Min, (TMMRect{40, 50, 41, 51}));
  EXPECT_EQ(Z.Max, (TMMRect{109, 129, 110, 130}));
  int Lo = 0, Hi = 0;
  CommonLimits(50, 1200, 75, 600, Lo, Hi);
  EXPECT_EQ(Lo, 75);
  EXPECT_EQ(Hi, 600);
}

TEST(TwainParams, ListedResolutionsSnapToTheNearest) {
  const std::vector<double> L{75, 150, 300, 600};
  const struct { double In, Out; } Cases[] = {{100, 75}, {112.5, 75}, {113, 150}, {1000, 600}, {10, 75}, {300, 300}};
  // 112.5 lies midway between 75 and 150, and the lower one wins.
  for (const auto& C : Cases) EXPECT_EQ(SnapResolution(C.In, L), C.Out) << C.In;
  EXPECT_EQ(SnapResolution(137, {}), 137);
}

TEST(TwainParams, NumbersReachSaneInTheCLocale) {
  EXPECT_EQ(SaneNumber(12.5), "12.5");
  EXPECT_EQ(SaneNumber(100), "100");
  EXPECT_EQ(SaneNumber(0), "0");
  EXPECT_EQ(SaneNumber(25.4), "25.4");
  for (double V : {12.5, 0.25, 199.4}) EXPECT_DOUBLE_EQ(std::stod(SaneNumber(V)), V);
  // A German desktop's numeric locale does not change the text SANE gets.
  if (testing::UseGermanNumericLocale()) {
    EXPECT_EQ(SaneNumber(12.5), "12.5");
    // Put back because the locale belongs to the process and std::stod in later tests would follow
    // it.
    std::setlocale(LC_NUMERIC, "C");
  }
}

}  // namespace
}  // namespace vindral
