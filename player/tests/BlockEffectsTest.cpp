#include <gtest/gtest.h>

#include <cstdlib>

#include "EffectPictures.h"
#include "player/EffectBlit.h"
#include "player/PSEffect.h"

namespace vindral::player {
namespace {

using namespace testing;

// One frame of Style over the old colour at Progress.
QImage Frame(int Style, const QImage& New, int Step, int Progress) {
  QImage Display = Plain(New.width(), New.height(), OldColour);
  TRect R = Rect(0, 0, New.width(), New.height());
  TEffectContext Context;
  EffectEntry(Style)->Proc(Display, New, R, Step, Progress, Context);
  EXPECT_EQ(R, Rect(0, 0, New.width(), New.height())) << "the whole picture is repainted";
  return Display;
}

TEST(BlockEffects, ExpandFromRightStretchesTheWholePictureIntoTheRightHalf) {
  const QImage New = CodedPicture(400, 300);
  const QImage F = Frame(1, New, 4, 50);
  for (int Y = 0; Y < 300; Y += 37) {
    for (int X = 0; X < 200; ++X) ASSERT_EQ(At(F, X, Y), OldColour) << X << "," << Y;
    int Previous = -1;
    for (int X = 200; X < 400; ++X) {
      const uint32_t P = At(F, X, Y);
      ASSERT_NE(P, OldColour) << X;
      // Each destination column takes one of the two source columns of its cell.
      const int Column = CodedColumn(P);
      EXPECT_GE(Column, 2 * (X - 200));
      EXPECT_LE(Column, 2 * (X - 200) + 1);
      EXPECT_GT(Column, Previous);
      Previous = Column;
      EXPECT_EQ(CodedRow(P), Y);
    }
  }
}

TEST(BlockEffects, RevealFromLeftCopiesUnscaled) {
  const QImage New = CodedPicture(400, 300);
  const QImage F = Frame(5, New, 4, 50);
  for (int Y = 0; Y < 300; Y += 13)
    for (int X = 0; X < 400; ++X) ASSERT_EQ(At(F, X, Y), X < 200 ? At(New, X, Y) : OldColour) << X << "," << Y;
}

TEST(BlockEffects, SlideInMovesThePictureWithoutScaling) {
  // 300 x 400 at 25: Y = 100; effect 20 puts the picture's top rows at H - Y.
  const QImage New = CodedPicture(300, 400);
  const QImage F = Frame(20, New, 4, 25);
  for (int Y = 0; Y < 400; ++Y) ASSERT_EQ(At(F, 7, Y), Y < 300 ? OldColour : At(New, 7, Y - 300)) << Y;
}

TEST(BlockEffects, UnrollShowsTheNextStretchFoldedBack) {
  // 100 x 10 at 50: X = 50, roll width W div 10 = 10; the mirrored strip
  // from columns 60..69 lies right of the revealed half.
  const QImage New = CodedPicture(100, 10);
  const QImage F = Frame(14, New, 4, 50);
  for (int X = 0; X < 50; ++X) EXPECT_EQ(At(F, X, 3), At(New, X, 3)) << X;
  int Previous = 100;
  for (int X = 50; X <= 60; ++X) {
    const uint32_t P = At(F, X, 3);
    ASSERT_NE(P, OldColour) << X;
    EXPECT_GE(CodedColumn(P), 60);
    EXPECT_LT(CodedColumn(P), 70);
    EXPECT_LE(CodedColumn(P), Previous) << "mirrored";
    Previous = CodedColumn(P);
  }
  EXPECT_GE(CodedColumn(At(F, 50, 3)), 68);
  EXPECT_EQ(CodedColumn(At(F, 60, 3)), 60);
  for (int X = 62; X < 100; ++X) EXPECT_EQ(At(F, X, 3), OldColour) << X;
}

TEST(BlockEffects, PushMovesTheOldPictureOut) {
  // The old picture is coded too, so its moved pixels can be traced.
  const QImage New = Plain(100, 20, 0xFF00FF00u);
  QImage Display = CodedPicture(100, 20);
  TRect R = Rect(0, 0, 100, 20);
  TEffectContext Context;
  EffectEntry(128)->Proc(Display, New, R, 4, 30, Context);
  for (int X = 0; X < 100; ++X) {
    const uint32_t P = At(Display, X, 5);
    if (X < 30)
      EXPECT_EQ(P, 0xFF00FF00u) << X;
    else
      EXPECT_EQ(CodedColumn(P), X - 30) << X;
  }
  // Push and squeeze: the whole old picture shrinks into the rest.
  Display = CodedPicture(100, 20);
  EffectEntry(130)->Proc(Display, New, R, 4, 50, Context);
  EXPECT_LE(CodedColumn(At(Display, 50, 5)), 1);
  EXPECT_GE(CodedColumn(At(Display, 99, 5)), 98);
  EXPECT_EQ(At(Display, 49, 5), 0xFF00FF00u);
}

TEST(BlockEffects, BuildUpOnTinyPicturesDoesNotDivideByZero) {
  // The grain is 0 before it is kept at 1 for these sizes and steps.
  for (int Style : {16, 17, 33, 34})
    for (int Size : {1, 2, 5, 44}) {
      const QImage New = CodedPicture(Size, Size);
      const QImage F = Frame(Style, New, 1, 60);
      EXPECT_EQ(F.size(), New.size());
    }
}

TEST(PixelEffects, FadeHalfwayFromBlackToWhiteGives127) {
  QImage Display = Plain(4, 3, 0x00000000u);
  Display.scanLine(1)[1 * 4 + 3] = 0x12;
  const QImage New = Plain(4, 3, 0xFFFFFFFFu);
  BlendBitmaps(Display, New, 50);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) {
      const uint8_t* P = Display.constScanLine(Y) + X * 4;
      EXPECT_EQ(P[0], 127);
      EXPECT_EQ(P[1], 127);
      EXPECT_EQ(P[2], 127);
      EXPECT_EQ(P[3], X == 1 && Y == 1 ? 0x12 : 0xFF) << "the fourth byte stays";
    }
}

TEST(PixelEffects, FadeWeighsEachChannel) {
  const struct {
    uint32_t Old, New;
    int Progress;
    uint32_t Expected;
  } Cases[] = {
      // Blue: (99 · 0x30 + 1 · 0x60) div 100 = 48 = 0x30: truncated, never rounded up.
      {0xFF102030u, 0xFF405060u, 1, 0xFF102030u},
      {0xFF000000u, 0xFFFFFFFFu, 99, 0xFFFCFCFCu},
      {0xFFFF0000u, 0xFF0000FFu, 25, 0xFFBF003Fu},
  };
  for (const auto& C : Cases) {
    QImage Display = Plain(1, 1, C.Old);
    BlendBitmaps(Display, Plain(1, 1, C.New), C.Progress);
    EXPECT_EQ(At(Display, 0, 0), C.Expected) << std::hex << C.Old << " " << C.New << " " << std::dec << C.Progress;
  }
}

TEST(PixelEffects, PivotSwingsAboutItsCorner) {
  // Almost in place at the end: nearly every pixel shows the new picture's
  // pixel within a step of its own place; the quarter turn at the start
  // shows almost nothing.
  const QImage New = CodedPicture(64, 48);
  for (int Style : {119, 120, 121, 122}) {
    const QImage Late = Frame(Style, New, 4, 99);
    int Near = 0;
    for (int Y = 0; Y < 48; ++Y)
      for (int X = 0; X < 64; ++X) {
        const uint32_t P = At(Late, X, Y);
        Near += P != OldColour && std::abs(CodedColumn(P) - X) <= 2 && std::abs(CodedRow(P) - Y) <= 2;
      }
    EXPECT_GT(Near, 64 * 48 * 9 / 10) << Style;
    const QImage Early = Frame(Style, New, 4, 1);
    int Old = 0;
    for (int Y = 0; Y < 48; ++Y)
      for (int X = 0; X < 64; ++X) Old += At(Early, X, Y) == OldColour;
    EXPECT_GT(Old, 64 * 48 * 9 / 10) << Style;
  }
}

TEST(PixelEffects, PivotRefusesSizesBeyondItsFixedPoint) {
  EXPECT_TRUE(PivotSizeSupported(640, 480));
  EXPECT_TRUE(PivotSizeSupported(23000, 23000));
  EXPECT_FALSE(PivotSizeSupported(32767, 1));
  EXPECT_FALSE(PivotSizeSupported(40000, 2));
  // Too wide for 16.16: the new picture shows at once instead of a wrapped swing.
  const QImage New = CodedPicture(40000, 2);
  const QImage F = Frame(119, New, 4, 50);
  EXPECT_EQ(F, New);
}

}  // namespace
}  // namespace vindral::player

namespace vindral::player {
namespace {

TEST(EffectBlit, CopyWithinTheFrameReadsThePixelsAsTheyWere) {
  // Moving, squeezing or mirroring the frame into itself must give what a
  // copy from a separate picture of the same pixels gives.
  const struct {
    TRect Dest, Source;
  } Cases[] = {
      {{0, 7, 40, 30}, {0, 0, 40, 23}},   // push down
      {{0, 0, 40, 23}, {0, 7, 40, 30}},   // push up
      {{0, 9, 40, 30}, {0, 0, 40, 30}},   // squeeze down
      {{0, 0, 40, 21}, {0, 0, 40, 30}},   // squeeze up
      {{11, 0, 40, 30}, {0, 0, 29, 30}},  // push right
      {{0, 0, 29, 30}, {11, 0, 40, 30}},  // push left
      {{13, 0, 40, 30}, {0, 0, 40, 30}},  // squeeze right
      {{0, 30, 40, 0}, {0, 0, 40, 30}},   // mirrored: rows from both sides
      {{0, 5, 40, 25}, {0, 0, 40, 30}},   // shrunk into the middle
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Dest.Left << "," << C.Dest.Top << "," << C.Dest.Right << ","
                                      << C.Dest.Bottom);
    TEffectContext Context;
    QImage InPlace = testing::CodedPicture(40, 30);
    const QImage Separate = InPlace.copy();
    QImage Expected = InPlace.copy();
    StretchCopy(InPlace, C.Dest, InPlace, C.Source, Context);
    StretchCopy(Expected, C.Dest, Separate, C.Source, Context);
    EXPECT_EQ(InPlace, Expected);
  }
}

}  // namespace
}  // namespace vindral::player
