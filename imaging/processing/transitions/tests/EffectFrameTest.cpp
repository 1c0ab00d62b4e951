// Frames of single effects drawn headless at chosen percentages.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "imaging/processing/transitions/PxComplexRegion.h"
#include "imaging/processing/transitions/PxRegionEffects.h"
#include "imaging/processing/transitions/tests/TransitionTestUtil.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {
namespace {

using testing::Picture;
using testing::PixelAt;
using testing::RunEffect;
using testing::Solid;

const QRgb kSource = qRgb(10, 200, 30);
const QRgb kLine = qRgb(0, 0, 0);

// A target whose red channel tells the column and green the row.
TBitmap Ramp(int W, int H) {
  return Picture(W, H, [](int X, int Y) { return qRgb(X & 255, Y & 255, 128); });
}

TEST(DirectEffects, ExpandFromRightSqueezesTheWholeTargetIntoTheRightHalf) {
  TPxTransitionContext Context;
  const TBitmap Frame = RunEffect(iettExpandFromRight, Solid(200, 100, kSource), Ramp(200, 100), {50}, Context);
  for (int Y = 0; Y < 100; Y += 9) {
    EXPECT_EQ(PixelAt(Frame, 99, Y), kSource);
    for (int K = 1; K < 99; K += 7) {
      // column 100 + K shows target column about 2K
      EXPECT_NEAR(qRed(PixelAt(Frame, 100 + K, Y)), 2 * K + 0.5, 2.0) << K;
      EXPECT_NEAR(qGreen(PixelAt(Frame, 100 + K, Y)), Y, 2.0);
    }
  }
}

TEST(DirectEffects, PageFlipFoldsToTheMiddleThenUnfolds) {
  const TBitmap Source = Solid(200, 100, kSource), Target = Ramp(200, 100);
  TPxTransitionContext Context;
  // At 50 the source's right half has width 0 and the line is at the middle.
  const TBitmap At50 = RunEffect(iettPageFlipEffect2, Source, Target, {50}, Context);
  for (int Y = 0; Y < 100; Y += 11) {
    EXPECT_EQ(PixelAt(At50, 100, Y), kLine);
    EXPECT_EQ(PixelAt(At50, 99, Y), kSource);
    for (int X = 101; X < 200; X += 13) EXPECT_EQ(PixelAt(At50, X, Y), PixelAt(Target, X, Y)) << X;
  }
  // At 51 the target's left half comes in MulDiv(W, 1, 50) div 2 = 2 wide, the line at its left edge.
  EXPECT_EQ(MulDiv(200, 1, 50) / 2, 2);
  const TBitmap At51 = RunEffect(iettPageFlipEffect2, Source, Target, {51}, Context);
  for (int Y = 0; Y < 100; Y += 11) {
    EXPECT_EQ(PixelAt(At51, 97, Y), kSource);
    EXPECT_EQ(PixelAt(At51, 98, Y), kLine);
    EXPECT_NE(PixelAt(At51, 99, Y), kSource);
  }
  // Without the line, the same fold.
  const TBitmap Plain = RunEffect(iettPageFlipEffect, Source, Target, {51}, Context);
  EXPECT_NE(PixelAt(Plain, 98, 50), kLine);
}

TEST(DirectEffects, QuartersLandExactlyInPlaceAtTheEnd) {
  TPxTransitionContext Context;
  const TBitmap Target = Ramp(200, 100);
  for (int Code : {iettQuartersWipeInToCenter, iettQuartersSlideInToCenter}) {
    const TBitmap Frame = RunEffect(Code, Solid(200, 100, kSource), Target, {30, 70, 100}, Context);
    EXPECT_EQ(Frame.Image(), Target.Image()) << Code;
  }
}

TEST(DirectEffects, PushAndSlideOutFollowsThePercentageNotTheTicks) {
  const TBitmap Source = Ramp(120, 60), Target = Solid(120, 60, kSource);
  for (int Code : {iettPushLeftAndSlideOut, iettPushRightAndSlideOut, iettPushUpAndSlideOut, iettPushDownAndSlideOut}) {
    SCOPED_TRACE(Code);
    TPxTransitionContext Once, Often;
    const TBitmap A = RunEffect(Code, Source, Target, {10, 30}, Once);
    const TBitmap B = RunEffect(Code, Source, Target, {10, 10, 10, 20, 30, 30, 30, 30, 30, 30, 30, 30}, Often);
    EXPECT_EQ(A.Image(), B.Image());
    // Left: the old content moved left by SW = 36, the target's first 36 columns at the right.
    if (Code == iettPushLeftAndSlideOut) {
      EXPECT_EQ(PixelAt(A, 0, 5), PixelAt(Source, 36, 5));
      EXPECT_EQ(PixelAt(A, 119 - 36, 5), PixelAt(Source, 119, 5));
      EXPECT_EQ(PixelAt(A, 120 - 36, 5), kSource);
    }
  }
}

TEST(RegionEffects, SweepHasOneRimPointPerPercent) {
  TPxTransitionContext Context;
  const HRGN Pie = EffectRegion(iettSweepClockwise, 200, 200, 1, 25, Context);
  ASSERT_TRUE(Pie);
  auto At = [](double Angle, double Radius) {
    return QPoint(100 + int(std::lround(std::cos(Angle) * Radius)), 100 + int(std::lround(std::sin(Angle) * Radius)));
  };
  constexpr double Pi = std::numbers::pi;
  // 25 rim points from the top clockwise, the last at -π/50: a step short of the horizontal.
  EXPECT_TRUE(Pie->contains(At(-Pi / 4, 80)));
  EXPECT_TRUE(Pie->contains(At(-1.5 * Pi / 50, 80)));
  EXPECT_FALSE(Pie->contains(At(-0.4 * Pi / 50, 80)));
  EXPECT_FALSE(Pie->contains(At(Pi / 8, 80)));
  EXPECT_FALSE(Pie->contains(At(-Pi / 2 - 0.1, 80)));
  EXPECT_TRUE(Pie->contains(At(-Pi / 2 + 0.05, 130)));  // the rim reaches the corners' radius
  // Counter-clockwise mirrors it.
  const HRGN Ccw = EffectRegion(iettSweepCounterClockwise, 200, 200, 1, 25, Context);
  EXPECT_TRUE(Ccw->contains(At(-3 * Pi / 4, 80)));
  EXPECT_FALSE(Ccw->contains(At(-Pi / 4, 80)));
}

TEST(RegionEffects, TriangularWipeOn900By600IsASixBySixGrid) {
  // b = MulDiv(900, 1, 90) = 10, halved to 5: W' = 180, H' = 120. At 50: SW' = 90, SH' = 60.
  TPxTransitionContext Context;
  const HRGN R = EffectRegion(iettTriangularWipeEffect, 900, 600, 1, 50, Context);
  ASSERT_TRUE(R);
  for (int N = 0; N <= 5; ++N)
    for (int M = 0; M <= 5; ++M) {
      SCOPED_TRACE(::testing::Message() << M << "," << N);
      const int X = M * 180, Y = N * 120;
      EXPECT_TRUE(R->contains(QPoint(X - 45, Y - 30)) || X - 45 < 0 || Y - 30 < 0);
      EXPECT_FALSE(R->contains(QPoint(X + 60, Y + 40)));  // beyond the hypotenuse
    }
  EXPECT_TRUE(R->contains(QPoint(5 * 180 + 10, 5 * 120 - 50)));  // the grid runs to m = n = 5
}

TEST(RegionEffects, CrisscrossFromBottomLeftTopRightRevealsWhereBothPatternsMeet) {
  TPxTransitionContext Context;
  for (int Percent : {20, 45, 70}) {
    SCOPED_TRACE(Percent);
    const HRGN R = EffectRegion(iettCrisscrossWipeFromBottomLeftTopRight, 160, 100, 1, Percent, Context);
    int W, H, SW, SH;
    ScaledSizeByPercent({0, 0, 160, 100}, Percent, W, H, SW, SH);
    const HRGN A = BarsRegion(2 * SW, 2 * SH, W, H, 1, 1), B = BarsRegion(2 * SW, 2 * SH, W, H, 2, 2);
    ASSERT_TRUE(R && A && B);
    EXPECT_EQ(*R, A->intersected(*B));
    EXPECT_FALSE(A->subtracted(*R).isEmpty());
    EXPECT_FALSE(B->subtracted(*R).isEmpty());
  }
}

TEST(RegionEffects, RandomShapesOnceShownStayShown) {
  TPxTransitionContext Context;
  Context.TargetState = 991;
  Context.Random.SetState(42);
  for (int Code : {iettRandomHearts, iettRandomStar5s, iettRandomBigBoxesEffect}) {
    SCOPED_TRACE(Code);
    const HRGN At40 = EffectRegion(Code, 300, 200, 1, 40, Context);
    const HRGN At60 = EffectRegion(Code, 300, 200, 1, 60, Context);
    ASSERT_TRUE(At40 && At60);
    EXPECT_FALSE(At40->isEmpty());
    EXPECT_TRUE(At40->subtracted(*At60).isEmpty());
    EXPECT_FALSE(At60->subtracted(*At40).isEmpty());
  }
  EXPECT_EQ(Context.Random.State(), 42);  // the engine's sequence goes on where it was
  // Explosions swap outline between odd and even percentages.
  const HRGN Odd = EffectRegion(iettRandomExplosions, 300, 200, 1, 99, Context);
  const HRGN Even = EffectRegion(iettRandomExplosions, 300, 200, 1, 100, Context);
  EXPECT_FALSE(Odd->subtracted(*Even).isEmpty());
}

TEST(RegionEffects, CrossWipeStartsFromTheWholeSourceEveryFrame) {
  TPxTransitionContext Context;
  const TBitmap Source = Solid(120, 90, kSource), Target = Solid(120, 90, qRgb(250, 250, 250));
  TBitmap Frame = Solid(120, 90, qRgb(1, 2, 3));
  TBitmap S = Source, T = Target;
  PxTransitionTable(iettCrossWipeOut)->Proc(Frame.Canvas(), S, T, {0, 0, 120, 90}, 1, 10, Context);
  EXPECT_EQ(PixelAt(Frame, 0, 0), kSource);
  EXPECT_EQ(PixelAt(Frame, 60, 45), qRgb(250, 250, 250));
}

TEST(RegionEffects, DiamondToCenterAtZeroRevealsNothing) {
  TPxTransitionContext Context;
  const HRGN R = EffectRegion(iettDiamondWipeToCenter, 200, 100, 1, 0, Context);
  ASSERT_TRUE(R);
  EXPECT_TRUE(R->intersected(QRect(0, 0, 200, 100)).isEmpty());
}

TEST(RegionEffects, EmptyPatternsDrawNothing) {
  TPxTransitionContext Context;
  // Blinds, rectangles, grids and random members without any element.
  for (int Code : {iettUnevenBlindsFromLeft, iettRectanglesFromTheTop})
    EXPECT_FALSE(EffectRegion(Code, 200, 100, 1, 0, Context)) << Code;
  EXPECT_FALSE(EffectRegion(iettRandomHearts, 200, 100, 1, 0, Context));
}

}  // namespace
}  // namespace vindral
