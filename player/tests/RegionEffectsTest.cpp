#include <gtest/gtest.h>

#include "EffectPictures.h"
#include "player/EffectRegion.h"
#include "player/PSEffect.h"
#include "player/RegionEffects.h"

namespace vindral::player {
namespace {

using namespace testing;

QImage Frame(int Style, const QImage& New, int Step, int Progress, TEffectContext& Context) {
  QImage Display = Plain(New.width(), New.height(), OldColour);
  TRect R = Rect(0, 0, New.width(), New.height());
  EffectEntry(Style)->Proc(Display, New, R, Step, Progress, Context);
  return Display;
}

QImage Frame(int Style, const QImage& New, int Step, int Progress) {
  TEffectContext Context;
  return Frame(Style, New, Step, Progress, Context);
}

int NewPixels(const QImage& F) {
  int Count = 0;
  for (int Y = 0; Y < F.height(); ++Y)
    for (int X = 0; X < F.width(); ++X) Count += At(F, X, Y) != OldColour;
  return Count;
}

TEST(RegionEffects, BarsFromRightFillEveryOtherBand) {
  // 100 x 50 at 25 with step 4: X = 25, A = 50, S = 4.
  const QImage New = CodedPicture(100, 50);
  const QImage F = Frame(60, New, 4, 25);
  for (int Y = 0; Y < 50; ++Y) {
    const bool Band = (Y % 10) < 5;
    for (int X = 0; X < 100; ++X) ASSERT_EQ(At(F, X, Y), Band && X >= 50 ? At(New, X, Y) : OldColour) << X << "," << Y;
  }
}

TEST(RegionEffects, VerticalBarsAreTheHorizontalOnesTransposed) {
  // The columns are laid row by row, the bands rectangle by rectangle; both
  // passes of every kind must still give the same shape turned by 90 degrees.
  constexpr int W = 37, H = 23;
  std::vector<uint8_t> StoreA, StoreB;
  for (int Kind = 1; Kind <= 5; ++Kind)
    for (int Amount : {0, 3, H / 2, H - 2, H, H + 7, 2 * H - 1, 2 * H})
      for (int Snap : {0, 4}) {
        TEffectRegion Vertical(StoreA, W, H), Horizontal(StoreB, H, W);
        BarsRegion(Vertical, 0, Amount, 0, Kind, Snap);
        BarsRegion(Horizontal, Amount, 0, Kind, 0, Snap);
        for (int Y = 0; Y < H; ++Y)
          for (int X = 0; X < W; ++X)
            ASSERT_EQ(Vertical.Contains(X, Y), Horizontal.Contains(Y, X))
                << "kind " << Kind << " amount " << Amount << " snap " << Snap << " at " << X << "," << Y;
      }
}

TEST(RegionEffects, TriangleGridIsTheUnionOfItsTriangles) {
  // The grid lays one triangle's rows at every point; the polygons one by
  // one must give the same pixels.
  std::vector<uint8_t> StoreA, StoreB;
  const struct {
    int W, H, X, Y, S;
  } Cases[] = {{64, 48, 20, 15, 8}, {64, 48, 3, 2, 8}, {97, 31, 50, 16, 21}, {40, 40, 39, 39, 3},
               {50, 30, 25, 15, 1}, {50, 30, 0, 0, 9}, {33, 77, 7, 17, 100}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.W << "x" << C.H << " X " << C.X << " Y " << C.Y << " S " << C.S);
    TEffectRegion Grid(StoreA, C.W, C.H), Reference(StoreB, C.W, C.H);
    TriangleGridRegion(Grid, C.X, C.Y, C.S);
    const int Cell = C.S > 1 ? C.S / 2 : C.S;
    const int Xc = C.X / Cell, Yc = C.Y / Cell, Wc = C.W / Cell, Hc = C.H / Cell;
    for (int I = Cell; I >= 0; --I)
      for (int J = Cell; J >= 0; --J)
        TriangleRegion(Reference, {J * Wc - Xc, I * Hc - Yc}, {J * Wc + Xc, I * Hc - Yc}, {J * Wc - Xc, I * Hc + Yc});
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < C.W; ++X) ASSERT_EQ(Grid.Contains(X, Y), Reference.Contains(X, Y)) << X << "," << Y;
  }
}

TEST(RegionEffects, RandomSquaresAreTheSameEveryRunAndOnlyGrow) {
  const QImage New = CodedPicture(90, 60);
  TEffectContext A, B;
  A.Random.SetState(12345);
  B.Random.SetState(-7);
  QImage Previous = Plain(90, 60, OldColour);
  for (int Progress = 1; Progress < 100; Progress += 7) {
    const QImage Fa = Frame(127, New, 4, Progress, A), Fb = Frame(127, New, 4, Progress, B);
    ASSERT_EQ(Fa, Fb) << Progress;
    for (int Y = 0; Y < 60; ++Y)
      for (int X = 0; X < 90; ++X)
        if (At(Previous, X, Y) != OldColour) {
          ASSERT_NE(At(Fa, X, Y), OldColour) << Progress << ": " << X << "," << Y;
        }
    EXPECT_GE(NewPixels(Fa), NewPixels(Previous));
    Previous = Fa;
  }
  EXPECT_GT(NewPixels(Previous), 90 * 60 * 8 / 10);
}

TEST(RegionEffects, SweepsAtTheFirstPercentAreEmpty) {
  const QImage New = CodedPicture(80, 60);
  for (int Style : {143, 144}) {
    EXPECT_EQ(NewPixels(Frame(Style, New, 4, 1)), 0) << Style;
    EXPECT_GT(NewPixels(Frame(Style, New, 4, 2)), 0) << Style;
  }
  // Clockwise on the screen: the first quarter lies right of the top.
  const QImage Quarter = Frame(143, New, 4, 25);
  EXPECT_NE(At(Quarter, 70, 10), OldColour);
  EXPECT_EQ(At(Quarter, 10, 10), OldColour);
  const QImage Anti = Frame(144, New, 4, 25);
  EXPECT_EQ(At(Anti, 70, 10), OldColour);
  EXPECT_NE(At(Anti, 10, 10), OldColour);
}

TEST(RegionEffects, CircularRevealsGrowAndShrinkAboutTheCentre) {
  const QImage New = CodedPicture(200, 100);
  const QImage In = Frame(84, New, 4, 30), Out = Frame(85, New, 4, 70);
  EXPECT_NE(At(In, 100, 50), OldColour);
  EXPECT_EQ(At(In, 0, 0), OldColour);
  EXPECT_EQ(At(Out, 100, 50), OldColour);
  EXPECT_NE(At(Out, 0, 0), OldColour);
  EXPECT_LT(NewPixels(In), NewPixels(Frame(84, New, 4, 60)));
  EXPECT_LT(NewPixels(Out), NewPixels(Frame(85, New, 4, 90)));
}

TEST(RegionEffects, ShredsDrawFromThePlayersOwnGenerator) {
  // The same state gives the same ragged edges; another state others.
  const QImage New = CodedPicture(140, 70);
  TEffectContext A, B, C;
  A.Random.SetState(99);
  B.Random.SetState(99);
  C.Random.SetState(100);
  const QImage Fa = Frame(65, New, 4, 40, A), Fb = Frame(65, New, 4, 40, B), Fc = Frame(65, New, 4, 40, C);
  EXPECT_EQ(Fa, Fb);
  EXPECT_NE(Fa, Fc);
  EXPECT_NE(A.Random.State(), 99) << "the state moved on";
}

TEST(RegionEffects, PeriodsOfZeroEndTheirLoops) {
  // Tiny pictures, the smallest and the largest steps and the first frames
  // give periods and grains of 0; every such frame must end.
  const int Styles[] = {117, 127, 136, 137, 138, 139, 140, 141, 142, 145, 146, 147, 148};
  for (int Style : Styles)
    for (QSize Size : {QSize(1, 1), QSize(2, 3), QSize(1, 40), QSize(40, 1)})
      for (int Step : {1, 100})
        for (int Progress : {1, 2, 50, 99}) {
          const QImage New = CodedPicture(Size.width(), Size.height());
          const QImage F = Frame(Style, New, Step, Progress);
          ASSERT_EQ(F.size(), New.size());
        }
}

TEST(EffectRegion, PixelsBelongWhenTheirCentresLieInside) {
  std::vector<uint8_t> Store;
  TEffectRegion G(Store, 10, 10);
  G.AddRect(2, 3, 5, 4);
  EXPECT_TRUE(G.Contains(2, 3));
  EXPECT_TRUE(G.Contains(4, 3));
  EXPECT_FALSE(G.Contains(5, 3));
  EXPECT_FALSE(G.Contains(2, 4));
  // A triangle over the whole square keeps the pixels below its diagonal;
  // centres right on the diagonal belong to it, as Qt fills the polygon.
  TEffectRegion T(Store, 10, 10);
  const TPoint P[3] = {{0, 0}, {10, 0}, {0, 10}};
  T.AddPolygon(P, 3);
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 10; ++X) EXPECT_EQ(T.Contains(X, Y), X + Y <= 9) << X << "," << Y;
  // Clockwise or anticlockwise, the winding rule fills it alike.
  TEffectRegion U(Store, 10, 10);
  const TPoint Q[3] = {{0, 10}, {10, 0}, {0, 0}};
  U.AddPolygon(Q, 3);
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 10; ++X) EXPECT_EQ(U.Contains(X, Y), X + Y <= 9) << X << "," << Y;
}

TEST(EffectRegion, ExclusiveOrCutsAHole) {
  std::vector<uint8_t> Store;
  TEffectRegion G(Store, 20, 20);
  G.AddRect(0, 0, 20, 20);
  G.AddRoundRect(5, 5, 15, 15, 0, 0, TRegionMode::Xor);
  EXPECT_FALSE(G.Contains(10, 10));
  EXPECT_TRUE(G.Contains(4, 10));
  EXPECT_TRUE(G.Contains(15, 10));
  // Rounded corners drop the corner pixel but keep the edges' middles.
  TEffectRegion R(Store, 20, 20);
  R.AddRoundRect(0, 0, 20, 20, 10, 10);
  EXPECT_FALSE(R.Contains(0, 0));
  EXPECT_TRUE(R.Contains(10, 0));
  EXPECT_TRUE(R.Contains(0, 10));
  EXPECT_TRUE(R.Contains(10, 10));
}

TEST(EffectRegion, RotatedPointsRoundHalvesToEven) {
  TPoint P[2] = {{3, 0}, {0, 5}};
  RotatePoints(P, 2, 0, 0, 3.14159265358979323846 / 2);
  EXPECT_EQ(P[0], (TPoint{0, 3}));
  EXPECT_EQ(P[1], (TPoint{-5, 0}));
}

}  // namespace
}  // namespace vindral::player
