#include <gtest/gtest.h>

#include <set>

#include "player/PSEffect.h"

namespace vindral::player {
namespace {

TEST(EffectTable, MetricsFollowTheLongerSide) {
  struct Case {
    int W, H, Step, Progress, X, Y, S;
  };
  const Case Cases[] = {
      {400, 300, 4, 50, 200, 150, 18}, {300, 400, 4, 25, 75, 100, 18},     {384, 100, 4, 50, 192, 50, 17},
      {100, 384, 4, 50, 50, 192, 17},  {640, 480, 100, 99, 634, 476, 711},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.W << "x" << C.H << " step " << C.Step << " at " << C.Progress);
    const TEffectMetrics M = EffectMetrics(Rect(0, 0, C.W, C.H), C.Step, C.Progress);
    EXPECT_EQ(M.W, C.W);
    EXPECT_EQ(M.H, C.H);
    EXPECT_EQ(M.X, C.X);
    EXPECT_EQ(M.Y, C.Y);
    EXPECT_EQ(M.S, C.S);
  }
}

TEST(EffectTable, GrainIsNeverZero) {
  // The grain rounds to 0 when the longer side times the step is below 45;
  // the build-up effects divide by it.
  for (int Side : {1, 2, 17, 44})
    for (int Step : {1, 2}) EXPECT_GE(EffectMetrics(Rect(0, 0, Side, 1), Step, 50).S, 1) << Side << " " << Step;
}

TEST(EffectTable, EveryEntryHasANameAndAProcedure) {
  std::set<std::string> Names;
  for (int N = 1; N <= EffectCount; ++N) {
    const TEffect* E = EffectEntry(N);
    ASSERT_NE(E, nullptr) << N;
    EXPECT_NE(E->Proc, nullptr) << N;
    EXPECT_FALSE(std::string(E->Name).empty()) << N;
    Names.insert(E->Name);
  }
  // Two names are given twice.
  EXPECT_EQ(Names.size(), size_t(EffectCount - 2));
  EXPECT_EQ(EffectEntry(0), nullptr);
  EXPECT_EQ(EffectEntry(151), nullptr);
}

TEST(EffectTable, NamesKeepTheirSpelling) {
  const std::pair<int, const char*> Cases[] = {
      {1, "Expand from right"},
      {18, "Expand from bottom"},
      {33, "Expand from bottom"},
      {25, "Expand in from top"},
      {34, "Expand in from top"},
      {76, "Unven shred from bottom"},
      {116, "Starburst clockwise from center"},
      {118, "Fade"},
      {134, "Push and sqeeze down"},
      {145, "Rectangles apear from left and disapear to right"},
      {150, "Rotational star"},
      {0, "Custom"},
  };
  for (const auto& [Style, Name] : Cases) EXPECT_EQ(EffectName(Style), Name) << Style;
  EXPECT_EQ(EffectName(151), "");
}

TEST(EffectTable, NamesFindTheLowestNumberWithoutRegardToCase) {
  const std::pair<const char*, int> Cases[] = {
      {"fade", 118}, {"FADE", 118}, {"Expand from bottom", 18}, {"expand in from top", 25},
      {"Custom", 0}, {"custom", 0}, {"Rotational star", 150},   {"Push and squeeze down", -1},
      {"", -1},      {"Fade ", -1},
  };
  for (const auto& [Name, Style] : Cases) EXPECT_EQ(EffectStyleByName(Name), Style) << Name;
}

}  // namespace
}  // namespace vindral::player
