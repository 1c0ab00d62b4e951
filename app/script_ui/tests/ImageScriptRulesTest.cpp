// The rules of the image script functions: colour integers, channel
// factors, the cut grid and the shared window iteration.

#include <gtest/gtest.h>

#include "app/script_ui/ImageScriptRules.h"

namespace vindral {
namespace {

TEST(ImageScriptRules, ColourIntegersAndFactors) {
  EXPECT_EQ(EncodeRGB(255, 0, 0), 0xFF0000);
  EXPECT_EQ(EncodeRGB(256, 0, 0), 0);
  EXPECT_EQ(EncodeRGB(1, 2, 3), 0x010203);
  int32_t R, G, B;
  DecodeRGB(int32_t(0xAB123456), R, G, B);
  EXPECT_EQ(R, 0x12);
  EXPECT_EQ(G, 0x34);
  EXPECT_EQ(B, 0x56);
  const struct {
    int32_t Value;
    double Factor;
    int32_t Expected;
  } Cases[] = {
      {100, 1.5, 150}, {200, 2.0, 255}, {5, 0.5, 2},  // 2.5 rounds to even
      {7, 0.5, 4},                                    // 3.5 rounds to even
      {-10, 1.0, -10}, {10, -2.0, -20}, {0, 1e300, 0}, {1, 1e300, 255},
  };
  for (const auto& C : Cases) EXPECT_EQ(MultiplyChannel(C.Value, C.Factor), C.Expected) << C.Value << " " << C.Factor;
}

TEST(ImageScriptRules, TheCutMovesToTheSixteenPixelGrid) {
  const struct {
    int Left, Top, Right, Bottom;
    int L, T, R, B;
  } Cases[] = {
      {10, 0, 100, 64, 16, 0, 95, 63},
      {8, 24, 40, 56, 0, 32, 31, 63},  // halves to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
      {0, 0, 0, 0, 0, 0, -1, -1},
  };
  for (const auto& C : Cases) {
    const TPxJPEGCutRect Rect = AlignCutRect(C.Left, C.Top, C.Right, C.Bottom);
    EXPECT_EQ(Rect.Left, C.L);
    EXPECT_EQ(Rect.Top, C.T);
    EXPECT_EQ(Rect.Right, C.R);
    EXPECT_EQ(Rect.Bottom, C.B);
  }
}

TEST(ImageScriptRules, TheWindowIterationSkipsTheBrowser) {
  // Each walk: First, then Next until it gives -1.
  const struct {
    std::vector<bool> Children;
    std::vector<int> Walk;
  } Cases[] = {
      {{}, {-1}},
      {{true}, {-1}},
      {{false}, {0}},
      {{false, false, false}, {0, 1, 2}},
      {{true, false, false}, {1, 2}},
      {{false, true, false}, {0, 2}},
      {{false, false, true}, {0, 1}},
  };
  for (const auto& C : Cases) {
    int Cursor = 5;
    std::vector<int> Walk = {WindowIterationFirst(Cursor, C.Children)};
    while (Walk.back() >= 0 && Walk.size() < 10) Walk.push_back(WindowIterationNext(Cursor, C.Children));
    if (Walk.size() > 1) Walk.pop_back();
    EXPECT_EQ(Walk, C.Walk);
  }
  // The cursor of a program that never called First starts at 0; after a
  // First that found nothing (-1) Next gives nothing.
  int Cursor = 0;
  EXPECT_EQ(WindowIterationNext(Cursor, {false, false}), 1);
  WindowIterationFirst(Cursor, {});
  EXPECT_EQ(Cursor, -1);
  EXPECT_EQ(WindowIterationNext(Cursor, {false, false}), -1);
}

TEST(ImageScriptRules, PixelFormatNumbers) {
  TPxPixelFormat F = pxNull;
  EXPECT_TRUE(PixelFormatOfNumber(6, F));
  EXPECT_EQ(F, px24RGB);
  EXPECT_TRUE(PixelFormatOfNumber(1, F));
  EXPECT_EQ(F, px1g);
  EXPECT_TRUE(PixelFormatOfNumber(7, F));
  EXPECT_EQ(F, px32RGB);
  EXPECT_FALSE(PixelFormatOfNumber(9, F));
  EXPECT_FALSE(PixelFormatOfNumber(-1, F));
}

}  // namespace
}  // namespace vindral
