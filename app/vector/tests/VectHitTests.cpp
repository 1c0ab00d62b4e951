// Picking: the distance of a point to each kind (inside counting where the
// kind fills), the topmost of equal distances, the tolerance in screen
// pixels and selection by rectangle.
#include <gtest/gtest.h>

#include "app/vector/PxVectHit.h"

using namespace vindral;

namespace {

// The brush is clear unless given, so by default a box is hit by its outline and not by its
// interior.
int AddObj(TPxVectModel& M, TPxVKind K, int X1, int Y1, int X2, int Y2, TBrushStyle Brush = bsClear) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, K);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  M.GetObj(H)->BrushStyle = Brush;
  return H;
}

TEST(VectHit, EachKindMeasuresItsOwnDistance) {
  TPxVectModel M;
  const int Box = AddObj(M, ievkBOX, 10, 10, 50, 30);
  const int Filled = AddObj(M, ievkBOX, 10, 10, 50, 30, bsSolid);
  const int Line = AddObj(M, ievkLINE, 0, 0, 100, 0);
  const int Wide = AddObj(M, ievkLINE, 0, 0, 100, 0);
  // Half of the pen width comes off the distance: 7 below the line less 3 leaves 4.
  M.SetObjPenWidth(Wide, 6);
  const int Text = AddObj(M, ievkTEXT, 10, 10, 50, 30);
  const int Ellipse = AddObj(M, ievkELLIPSE, 0, 0, 100, 100, bsSolid);
  const int None = AddObj(M, ievkNONE, 0, 0, 10, 10);
  // Box at 30,20 is 10 from its top and bottom edges. Line at 104,3 lies 4 past the end and 3
  // beside it, hence 5. Text counts its inside despite the clear brush, and a kind without a shape
  // answers -1.
  const struct {
    int hobj, X, Y;
    double Distance;
  } Cases[] = {{Box, 30, 20, 10}, {Box, 30, 10, 0},     {Filled, 30, 20, 0}, {Box, 55, 20, 5},
               {Line, 50, 7, 7},  {Line, 104, 3, 5},    {Wide, 50, 7, 4},    {Text, 30, 20, 0},
               {Text, 30, 34, 4}, {Ellipse, 50, 50, 0}, {None, 5, 5, -1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.hobj) + " at " + std::to_string(C.X) + "," + std::to_string(C.Y));
    EXPECT_NEAR(ObjectDistance(M, C.hobj, C.X, C.Y, TPxHitOptions{}), C.Distance, 1e-9);
  }
  // The option makes the clear box answer 0 at the point that gave 10 above.
  EXPECT_EQ(ObjectDistance(M, Box, 30, 20, TPxHitOptions{.BoxInteriorHit = true}), 0);
}

TEST(VectHit, PickingTakesTheNearestThenTheTopmostWithinTheTolerance) {
  TPxVectModel M;
  const TRect All{0, 0, 1000, 1000};
  const int Lower = AddObj(M, ievkBOX, 10, 10, 50, 50, bsSolid);
  const int Upper = AddObj(M, ievkBOX, 20, 20, 60, 60, bsSolid);
  const int Far = AddObj(M, ievkLINE, 200, 200, 300, 200);
  double D = 0;
  // Both boxes contain 30,30 at distance 0, so the later one wins. Tolerance -1 sets no limit: the
  // search at 250,200 below still finds Upper, whose nearest corner is 60,60.
  EXPECT_EQ(FindObjectAt(M, 30, 30, true, D, All, -1, 1, {}), Upper);
  EXPECT_EQ(FindObjectAt(M, 12, 12, true, D, All, -1, 1, {}), Lower);
  // The tolerance is inclusive: 10 away is a hit, 11 is not. With the factor 0.5 it shrinks to 5,
  // so 6 away misses.
  EXPECT_EQ(FindObjectAt(M, 250, 210, true, D, All, 10, 1, {}), Far);
  EXPECT_EQ(FindObjectAt(M, 250, 211, true, D, All, 10, 1, {}), kNoObject);
  // At 200 % a screen pixel is half a bitmap pixel.
  EXPECT_EQ(FindObjectAt(M, 250, 206, true, D, All, 10, 0.5, {}), kNoObject);
  // Objects outside the visible area and unselectable ones (when asked) are passed over.
  EXPECT_EQ(FindObjectAt(M, 250, 200, true, D, TRect{0, 0, 100, 100}, -1, 1, {}), Upper);
  // Clears the selectable bit alone. The object stays visible, so only the flag passed as true or
  // false below decides whether it is found.
  M.GetObj(Upper)->Style &= static_cast<TPxVObjStyle>(~ievsSelectable);
  EXPECT_EQ(FindObjectAt(M, 30, 30, true, D, All, -1, 1, {}), Lower);
  EXPECT_EQ(FindObjectAt(M, 30, 30, false, D, All, -1, 1, {}), Upper);
}

TEST(VectHit, ARectangleSelectsWhatLiesWhollyInside) {
  TPxVectModel M;
  const int A = AddObj(M, ievkBOX, 10, 10, 50, 50);
  // Reaches to 90, beyond the rectangle's 60, so overlapping it is not enough.
  AddObj(M, ievkBOX, 40, 40, 90, 90);
  // Runs from right to left and starts on the rectangle's edge at X 60: neither the corner order
  // nor touching the edge may exclude it.
  const int L = AddObj(M, ievkLINE, 60, 20, 20, 30);
  SelectObjectsInRect(M, TRect{0, 0, 60, 60});
  // Stops the test here on a wrong count, before the entries are read by index.
  ASSERT_EQ(M.SelObjectsCount(), 2);
  EXPECT_EQ(M.SelObjects(0), A);
  EXPECT_EQ(M.SelObjects(1), L);
}

}  // namespace
