// Every transition code is named and draws every percentage at the smallest
// frame sizes and every tenth at full HD without faults (this program also
// runs in the sanitizer build).

#include <gtest/gtest.h>

#include <set>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/transitions/pxXCanvasUtils.h"
#include "imaging/processing/transitions/tests/TransitionTestUtil.h"

namespace vindral {
namespace {

using testing::Picture;
using testing::TRecordingOwner;

// Checks the effect table entry by entry, then runs the engine with each code from 1 to 212 over
// small and full HD frames. RunAll starts an engine on two patterned pictures, hands it steps
// through DrawFrame without moving the clock, and lets one last tick end the run. Apart from the
// table checks, little is compared here: the drawing itself has to finish without a fault.
TEST(TransitionTable, EveryCodeHasADisplayNameAndOnlyTheEngineCodesLackAProcedure) {
  EXPECT_EQ(PxTransitionTable(iettNone), nullptr);
  EXPECT_EQ(PxTransitionTable(iettPanZoom), nullptr);
  EXPECT_EQ(PxTransitionTable(-1), nullptr);
  std::set<std::string_view> Names;
  for (int Code = 1; Code <= 212; ++Code) {
    const TEffect* E = PxTransitionTable(Code);
    ASSERT_NE(E, nullptr) << Code;
    EXPECT_FALSE(E->Name.empty()) << Code;
    EXPECT_EQ(E->Proc != nullptr, Code >= 31) << Code;
    Names.insert(E->Name);
  }
  // A set drops duplicates, so 212 entries mean that no two codes share a name.
  EXPECT_EQ(Names.size(), 212u);
  EXPECT_EQ(PxTransitionTable(iettCrossDissolve)->Name, "Cross Fade");
  EXPECT_EQ(PxTransitionTable(iettRandomHearts)->Name, "Random Hearts");
  EXPECT_EQ(PxTransitionTable(iettDiagonalBoxWipe)->Name, "Diamond Wipe In and Out");
  EXPECT_EQ(PxTransitionTable(iettExplosionWipeInAndOut)->Name, "Explosion Wipe In and Out");
}

// Percents must rise, because an effect draws only what changes and builds on the frame left by
// the step before. A failed ASSERT leaves just this helper; the caller goes on with its next code.
void RunAll(int Code, int W, int H, const std::vector<int>& Percents) {
  TRecordingOwner Owner;
  Owner.Size = {W, H};
  uint32_t Now = 0;
  TPxTransitionEffects Engine(&Owner, [&] { return Now; });
  const TBitmap Source = Picture(W, H, [](int X, int Y) { return qRgb(X * 7, Y * 3, 90); });
  const TBitmap Target = Picture(W, H, [](int X, int Y) { return qRgb(200, X ^ Y, Y * 5); });
  Engine.Start(Source, Target, TPxTransitionType(Code), 1000, ietmLinear, true);
  ASSERT_TRUE(Engine.Running());
  for (int P : Percents) {
    // Engine steps run from 0 to 1024. 33 percent gives 337.92, so step 338, and 338 / 1024 × 100
    // = 33.008 rounds back to 33.
    const int Step = RoundHalfEven(P * 10.24);
    ASSERT_EQ(RoundHalfEven(Step / 1024.0 * 100), P);
    Engine.DrawFrame(Step);
  }
  // The size is read before the closing tick, since stopping shrinks the frame bitmap.
  ASSERT_EQ(Engine.Frame().Width(), W);
  ASSERT_EQ(Engine.Frame().Height(), H);
  Now = 1000;
  Engine.TimerTick();
  EXPECT_FALSE(Engine.Running());
}

// Includes 0, and 100 when Stride divides it: a stride of 10 gives 11 values. Stride must be
// positive or the loop never ends.
std::vector<int> Every(int Stride) {
  std::vector<int> P;
  for (int I = 0; I <= 100; I += Stride) P.push_back(I);
  return P;
}

TEST(EveryCode, DrawsEveryPercentageOnTinyFrames) {
  for (int Code = 1; Code <= 212; ++Code) {
    SCOPED_TRACE(Code);
    RunAll(Code, 1, 1, Every(1));
    RunAll(Code, 3, 2, Every(1));
    RunAll(Code, 2, 3, Every(1));
  }
}

TEST(EveryCode, PanZoomClipsAnyRectangle) {
  for (TSize Size : {TSize{1, 1}, TSize{3, 2}, TSize{64, 48}}) {
    TPxBitmap Source;
    Source.Allocate(5, 4, px24RGB);
    TRecordingOwner Owner;
    Owner.Size = Size;
    uint32_t Now = 0;
    TPxTransitionEffects Engine(&Owner, [&] { return Now; });
    // For a 5 × 4 picture: the whole, one larger on all sides, zero size, inverted, fully left of
    // it, partly past the corner, and fully past it. Each serves as start and as end, and each new
    // start replaces a run that has not ended.
    const TRect Rects[] = {{0, 0, 5, 4},      {-9, -9, 20, 20}, {4, 3, 4, 3},  {3, 3, 1, 1},
                           {-100, 0, -50, 2}, {3, 2, 8, 7},     {9, 9, 12, 12}};
    for (const TRect& A : Rects)
      for (const TRect& B : Rects) {
        Engine.StartPanZoom(Source, A, B, 1000, ietmLinear);
        for (int Step = 0; Step <= 1024; Step += 64) Engine.DrawFrame(Step);
      }
  }
}

class EveryCodeAtFullHD : public ::testing::TestWithParam<int> {};

TEST_P(EveryCodeAtFullHD, DrawsEveryTenthPercent) {
  // One band of codes per test, so the suite runs them side by side.
  for (int Code = GetParam(); Code < GetParam() + 27 && Code <= 212; ++Code) {
    SCOPED_TRACE(Code);
    RunAll(Code, 1920, 1080, Every(10));
  }
}

// The starts lie 27 apart to match the band width in the test. The last band, from 190, is cut at
// 212 and holds 23 codes.
INSTANTIATE_TEST_SUITE_P(Codes, EveryCodeAtFullHD, ::testing::Values(1, 28, 55, 82, 109, 136, 163, 190));

}  // namespace
}  // namespace vindral
