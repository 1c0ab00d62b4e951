#include <gtest/gtest.h>

#include "imaging/processing/transitions/PxComplexRegion.h"
#include "imaging/processing/transitions/pxXCanvasUtils.h"

namespace vindral {
namespace {

bool RowCovered(const QRegion& R, int Y, int X0, int X1) {
  return R.intersected(QRect(X0, Y, X1 - X0, 1)) == QRegion(X0, Y, X1 - X0, 1);
}
bool RowEmpty(const QRegion& R, int Y, int X0, int X1) {
  return R.intersected(QRect(X0, Y, X1 - X0, 1)).isEmpty();
}

TEST(ComplexRegion, NoRectangleIsNoRegionButAnEmptyRectangleIsAnEmptyRegion) {
  TComplexRegion R;
  EXPECT_FALSE(R.CreateRegion().has_value());
  R.AddRect(5, 5, 5, 9);
  const HRGN Empty = R.CreateRegion();
  ASSERT_TRUE(Empty.has_value());
  EXPECT_TRUE(Empty->isEmpty());
  R.AddRect(0, 0, 10, 4);
  R.AddRect(2, 2, 12, 6);  // overlapping rectangles join
  EXPECT_EQ(*R.CreateRegion(), QRegion(0, 0, 10, 4).united(QRegion(2, 2, 10, 4)));
  EXPECT_EQ(R.Capacity(), 500);
  EXPECT_EQ(R.Bounds(), (TRect{0, 0, 12, 9}));
  for (int I = 0; I < 600; ++I) R.AddRect(I, 0, I + 1, 1);
  EXPECT_EQ(R.Capacity(), 1000);
  R.Clear();
  EXPECT_EQ(R.Count(), 0);
  EXPECT_EQ(R.Bounds(), (TRect{2147483647, 2147483647, -2147483647, -2147483647}));
}

TEST(BarsRegion, FirstPhaseFillsEveryOtherBand) {
  // W = H = 100: bands 3 thick; at X = W mode 1 covers (0, 0, 100, 3), (0, 6, 100, 9), ...
  const HRGN R = BarsRegion(100, 0, 100, 100, 1, 0);
  ASSERT_TRUE(R);
  for (int Y = 0; Y < 100; ++Y) {
    SCOPED_TRACE(Y);
    if (Y % 6 < 3)
      EXPECT_TRUE(RowCovered(*R, Y, 0, 100));
    else
      EXPECT_TRUE(RowEmpty(*R, Y, 0, 100));
  }
}

TEST(BarsRegion, SecondPhaseGrowsTheBandsBetweenFromTheOtherSide) {
  // Mode 4 at X = 150: every other band full, the bands between from x = 50 to the right edge.
  const HRGN R = BarsRegion(150, 0, 100, 100, 4, 0);
  ASSERT_TRUE(R);
  for (int Y = 0; Y < 100; ++Y) {
    SCOPED_TRACE(Y);
    if (Y % 6 < 3) {
      EXPECT_TRUE(RowCovered(*R, Y, 0, 100));
    } else {
      EXPECT_TRUE(RowEmpty(*R, Y, 0, 50));
      EXPECT_TRUE(RowCovered(*R, Y, 50, 100));
    }
  }
}

TEST(BandRegions, ShredsAndSpecklesPastTheEdgeCoverEverything) {
  struct Case {
    int HorzMode, VertMode;
  } Cases[] = {{1, 0}, {2, 0}, {0, 1}, {0, 2}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.HorzMode << "/" << K.VertMode);
    TRandomGenerator Random(77);
    const HRGN Shreds =
        ShreddedRegion(K.HorzMode ? 130 : 0, K.VertMode ? 90 : 0, 120, 80, K.HorzMode, K.VertMode, Random);
    ASSERT_TRUE(Shreds);
    EXPECT_TRUE(QRegion(0, 0, 120, 80).subtracted(*Shreds).isEmpty());
    // No jitter past the edge: shreds and speckles reach exactly the extent.
    const HRGN Speckles = SpeckledRegion(120, 80, 120, 80, K.HorzMode, K.VertMode, Random);
    ASSERT_TRUE(Speckles);
    // Speckle size 2 on rows (or columns) stepping by 1, no speckles ahead.
    QRegion Expected = K.HorzMode ? QRegion(0, 0, 120, 81) : QRegion(0, 0, 121, 80);
    EXPECT_EQ(*Speckles, Expected);
  }
}

TEST(ShapeRegion, BoxesAndSizesFollowTheShape) {
  // The star in the square (50, 0)-(149, 99) of a 200 × 100 box.
  const HRGN Star = CreateShapeRegion(0, 0, 0, 200, 100);
  ASSERT_TRUE(Star);
  const QRect Box = Star->boundingRect();
  EXPECT_EQ(Box.left(), 50);
  EXPECT_LE(Box.top(), 1);  // the tip is a single point
  EXPECT_GE(Box.top(), 0);
  EXPECT_LE(Box.right(), 149);
  EXPECT_LE(Box.bottom(), 99);
  EXPECT_GE(Box.right(), 147);
  // The cross: 75 wide from x = 112, bars 15 thick, the crossbar from y = Round(85 × 0.33) = 28.
  const HRGN Cross = CreateShapeRegion(10, 0, 0, 300, 100);
  ASSERT_TRUE(Cross);
  EXPECT_EQ(*Cross, QRegion(142, 0, 15, 100).united(QRegion(112, 28, 75, 15)));
  // Bit 7 is ignored; codes past the heart give no region.
  EXPECT_EQ(*CreateShapeRegion(128, 3, 4, 90, 60), *CreateShapeRegion(0, 3, 4, 90, 60));
  EXPECT_EQ(*CreateShapeRegion(128 + 15, 3, 4, 90, 60), *CreateShapeRegion(15, 3, 4, 90, 60));
  for (int Shape : {16, 50, 127, 255}) EXPECT_FALSE(CreateShapeRegion(uint8_t(Shape), 0, 0, 50, 50)) << Shape;
  EXPECT_EQ(*ShapeRegionInRect(1, {10, 20, 70, 60}), *CreateShapeRegion(1, 10, 20, 60, 40));
}

TEST(ShapeRegion, DegenerateOutlinesRevealNothing) {
  EXPECT_TRUE(PolygonRegion({0, 0, 10, 10}).isEmpty());
  EXPECT_TRUE(TriangleRegion(0, 0, 10, 10, 20, 20).isEmpty());
  EXPECT_TRUE(EllipseRegion(5, 5, 5, 20).isEmpty());
  // A 1 × 1 box puts every corner of an outline on one point.
  for (int Shape : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
    const HRGN R = CreateShapeRegion(uint8_t(Shape), 4, 4, 1, 1);
    ASSERT_TRUE(R) << Shape;
    EXPECT_TRUE(R->isEmpty()) << Shape;
  }
}

}  // namespace
}  // namespace vindral
