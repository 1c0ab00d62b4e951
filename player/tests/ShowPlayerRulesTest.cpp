/*
 * Checks the arithmetic behind a transition on plain numbers and rectangles, without a control, a
 * thread or a clock. The first tests follow the progress from one end to the other and the limits
 * and timing of its step. The others place a picture in a control and carry a changed area of the
 * picture over to the control, using the results of the placement functions as their input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/ShowPlayerRules.h"

namespace vindral::player {
namespace {

// Steps as a transition does and records each value after the start, so 0 or 100 itself is missing
// at the beginning. The limit of 200 values turns a progress that never ends into a failed
// comparison instead of a hang.
std::vector<int> Sequence(int Step, bool Reverse) {
  std::vector<int> Values;
  int Progress = Reverse ? 100 : 0;
  while (!ProgressComplete(Progress, Reverse) && Values.size() < 200) {
    Progress = NextProgress(Progress, Step, Reverse);
    Values.push_back(Progress);
  }
  return Values;
}

TEST(ShowPlayerRules, ProgressEndsExactlyAtItsEnd) {
  std::vector<int> Four;
  for (int V = 4; V <= 100; V += 4) Four.push_back(V);
  EXPECT_EQ(Sequence(4, false), Four);
  // The last step is cut short: 90 + 30 would be 120 but ends at 100, and in reverse 10 - 30 ends
  // at 0.
  EXPECT_EQ(Sequence(30, false), (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(Sequence(30, true), (std::vector<int>{70, 40, 10, 0}));
  EXPECT_EQ(Sequence(100, false), (std::vector<int>{100}));
  EXPECT_EQ(Sequence(1, false).size(), 100u);
  EXPECT_EQ(Sequence(50, true), (std::vector<int>{50, 0}));
}

TEST(ShowPlayerRules, StepIsKeptWithinOneToAHundred) {
  const std::pair<int, int> Cases[] = {{0, 1}, {1, 1}, {4, 4}, {100, 100}, {500, 100}, {-3, 1}};
  for (const auto& [Given, Stored] : Cases) EXPECT_EQ(ClampStep(Given), Stored) << Given;
}

TEST(ShowPlayerRules, SlowFramesTakeLargerStepsOnlyWithExactTiming) {
  // The step grows by the time used over the delay: 4 * 80 / 40 = 8. The last case would give 30 *
  // 1000 / 10 = 3000 and is held at 100.
  const struct {
    int Step, Delay, Used;
    bool Exact;
    int Current, Expected;
  } Cases[] = {
      {4, 40, 10, true, 8, 4},   // in time: back to the own step
      {4, 40, 80, true, 4, 8},   // twice the time, twice the step
      {4, 40, 80, false, 4, 4},  // without exact timing the step stays
      {4, 0, 5, true, 4, 4},     // no delay: frame after frame, no division
      {4, 0, 0, true, 4, 4},    {30, 10, 1000, true, 30, 100},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TimedStep(C.Step, C.Delay, C.Used, C.Exact, C.Current), C.Expected)
        << C.Step << " " << C.Delay << " " << C.Used << " " << C.Exact;
}

TEST(ShowPlayerRules, FitKeepsTheShapeAndCentres) {
  // The tighter side sets the scale and the rest is split in two. A 3 by 2 source in 100 by 100
  // becomes 67 high, and half of the remaining 33 rounds down to a top of 16.
  const struct {
    TRect Source, Dest, Expected;
  } Cases[] = {
      {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 75}},
      {{0, 0, 100, 200}, {0, 0, 100, 100}, {25, 0, 75, 100}},
      {{0, 0, 80, 80}, {10, 10, 110, 60}, {35, 10, 85, 60}},
      {{0, 0, 3, 2}, {0, 0, 100, 100}, {0, 16, 100, 83}},
  };
  for (const auto& C : Cases) EXPECT_EQ(FitRect(C.Source, C.Dest), C.Expected);
}

TEST(ShowPlayerRules, PictureSitsTopLeftOrCentred) {
  EXPECT_EQ(PictureRect(40, 30, 100, 80, false), (TRect{0, 0, 40, 30}));
  EXPECT_EQ(PictureRect(40, 30, 100, 80, true), (TRect{30, 25, 70, 55}));
  // Larger than the control: centring moves it up and left.
  EXPECT_EQ(PictureRect(120, 90, 100, 80, true), (TRect{-10, -5, 110, 85}));
}

TEST(ShowPlayerRules, RepaintedAreaFollowsThePlacement) {
  const TRect Client{0, 0, 200, 100};
  const TRect Pic = PictureRect(40, 30, 200, 100, true);
  // Unstretched and centred: moved by the picture's place, clipped to it.
  EXPECT_EQ(InvalidArea({0, 0, 40, 30}, Pic, Client, {}, true), Pic);
  // Pic starts at 80,35, so the columns 10 to 50 move to 90 to 130 and are cut at the picture's
  // right edge, 120.
  EXPECT_EQ(InvalidArea({10, 0, 50, 30}, Pic, Client, {}, true), (TRect{90, 35, 120, 65}));
  // Stretched over the client area, or fitted into it.
  EXPECT_EQ(InvalidArea({0, 0, 40, 30}, Pic, Client, {.Stretch = true}, true), Client);
  // Half of the picture's width maps to half of the client's: 20 of 40 columns become 100 of 200.
  EXPECT_EQ(InvalidArea({0, 0, 20, 30}, Pic, Client, {.Stretch = true}, true), (TRect{0, 0, 100, 100}));
  const TRect Fitted = FitRect(Pic, Client);
  EXPECT_EQ(InvalidArea({0, 0, 40, 30}, Pic, Client, {.Stretch = true, .StretchFine = true}, true), Fitted);
}

}  // namespace
}  // namespace vindral::player
