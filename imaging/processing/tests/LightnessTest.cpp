// The lightness operations: the mapping of automatic levels and the black
// and white points, the range of an image and the mapped pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxLightness.h"

namespace vindral {
namespace {

TEST(LightnessMap, MapsAndRefusesZeroSpans) {
  using K = TLightnessMap;
  // Defined is false when the span to stretch is zero: LMin equals LMax for automatic levels, or
  // the click lies on LMax for the black point or on LMin for the white point. A map from 0 to 1
  // is defined but changes nothing. In the white point rows 0.2 to 0.6 stretches to 0.2 to 1, so
  // 0.4 becomes 0.2 + 0.2 * 2 = 0.6.
  struct Case {
    K::TKind Kind;
    double LMin, LMax, LClicked;
    bool Defined, Changes;
    double In, Out;
  } Cases[] = {
      {K::AutoLevels, 0.2, 0.8, 0, true, true, 0.2, 0.0},
      {K::AutoLevels, 0.2, 0.8, 0, true, true, 0.8, 1.0},
      {K::AutoLevels, 0.2, 0.8, 0, true, true, 0.5, 0.5},
      {K::AutoLevels, 0.0, 0.5, 0, true, true, 0.25, 0.5},
      {K::AutoLevels, 0.0, 1.0, 0, true, false, 0.3, 0.3},
      {K::AutoLevels, 0.5, 0.5, 0, false, false, 0.5, 0.5},  // flat image
      {K::AutoLevels, 0.0, 0.0, 0, false, false, 0.0, 0.0},  // all black
      {K::BlackPoint, 0.0, 0.8, 0.2, true, true, 0.2, 0.0},
      {K::BlackPoint, 0.0, 0.8, 0.2, true, true, 0.1, 0.0},
      {K::BlackPoint, 0.0, 0.8, 0.2, true, true, 0.8, 0.8},
      {K::BlackPoint, 0.0, 0.8, 0.8, false, false, 0.8, 0.8},  // clicked at the brightest
      {K::WhitePoint, 0.2, 1.0, 0.6, true, true, 0.6, 1.0},
      {K::WhitePoint, 0.2, 1.0, 0.6, true, true, 0.4, 0.6},
      {K::WhitePoint, 0.2, 1.0, 0.6, true, true, 0.2, 0.2},
      {K::WhitePoint, 0.2, 1.0, 0.2, false, false, 0.2, 0.2},  // clicked at the darkest
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Kind << " " << C.LMin << ".." << C.LMax << " at " << C.LClicked);
    TLightnessMap Map{C.Kind, C.LMin, C.LMax, C.LClicked};
    EXPECT_EQ(Map.Defined(), C.Defined);
    EXPECT_EQ(Map.Changes(), C.Changes);
    // Apply is checked only for maps that change something, so its result for an undefined map is
    // left open.
    if (C.Changes) {
      EXPECT_NEAR(Map.Apply(C.In), C.Out, 1e-9);
    }
  }
}

// A W x 1 grey image of the given levels.
void GreyRow(TPxBitmap& B, const std::vector<uint8_t>& Levels) {
  // Equal channels make the lightness simply level / 255: 51 gives 0.2 and 204 gives 0.8.
  B.Allocate(static_cast<int>(Levels.size()), 1, px24RGB);
  for (size_t X = 0; X < Levels.size(); ++X) B.SetRGB(static_cast<int>(X), 0, TRGB{Levels[X], Levels[X], Levels[X]});
}

TEST(Lightness, RangeSpansTheImage) {
  TPxBitmap B;
  GreyRow(B, {51, 204, 102});
  // -1 lies outside the range of lightness, so an output that is not written fails the checks.
  double LMin = -1, LMax = -1;
  LightnessRange(B, LMin, LMax);
  EXPECT_NEAR(LMin, 0.2, 1e-9);
  EXPECT_NEAR(LMax, 0.8, 1e-9);
}

TEST(Lightness, MapsOnlyTheSelectedPixelsAndReportsEveryRow) {
  TPxBitmap B;
  B.Allocate(2, 3, px24RGB);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 2; ++X) B.SetRGB(X, Y, TRGB{64, 64, 64});
  TPxMask Mask;
  Mask.AllocateBits(2, 3, 8);
  Mask.SetPixel(1, 2, 255);
  // The click is at the image's own level, so a selected pixel goes from 64 to 255 and an
  // untouched one stays recognisable.
  TLightnessMap Map{TLightnessMap::WhitePoint, 0, 1, 64 / 255.0};
  std::vector<int> Rows;
  ApplyLightness(B, Map, &Mask, [&](int Percent) { Rows.push_back(Percent); });
  EXPECT_EQ(B.GetRGB(1, 2).r, 255);
  EXPECT_EQ(B.GetRGB(0, 2).r, 64);
  EXPECT_EQ(B.GetRGB(1, 0).r, 64);
  // Progress runs from 0 on the first row to 100 on the last, here in steps of 100 / 2. Rows 0 and
  // 1 report although they have no selected pixel.
  EXPECT_EQ(Rows, (std::vector<int>{0, 50, 100}));
}

TEST(Lightness, KeepsHueAndSaturation) {
  TPxBitmap B;
  B.Allocate(1, 1, px24RGB);
  B.SetRGB(0, 0, MakeTRGB(128, 64, 32));
  double H0, S0, L0;
  ConvertRGBToHSL(B.GetRGB(0, 0), H0, S0, L0);
  // The lightness of this colour is (128 + 32) / 2 / 255 = 0.314, which maps to (0.314 - 0.1) /
  // 0.4 = 0.53, far from both ends where clipping would lose the hue.
  TLightnessMap Map{TLightnessMap::AutoLevels, 0.1, 0.5, 0};
  ApplyLightness(B, Map, nullptr, nullptr);
  double H1, S1, L1;
  ConvertRGBToHSL(B.GetRGB(0, 0), H1, S1, L1);
  // The result is stored in bytes again, so hue, saturation and lightness come back only to within
  // rounding.
  EXPECT_NEAR(H1, H0, 0.02);
  EXPECT_NEAR(S1, S0, 0.02);
  EXPECT_NEAR(L1, Map.Apply(L0), 0.01);
}

}  // namespace
}  // namespace vindral
