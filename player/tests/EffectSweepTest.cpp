// Every effect through the player, on pictures from one pixel to a screen,
// with the smallest, the default and the largest step, both ways: each
// transition must end, and end on the picture it runs to.

#include <gtest/gtest.h>

#include <ostream>

#include "EffectPictures.h"
#include "player/PSEffect.h"
#include "player/ShowPlayer.h"

namespace vindral::player {
namespace {

using namespace testing;

struct TSweep {
  int Width, Height;
  bool Reverse;
};

void PrintTo(const TSweep& Sweep, std::ostream* Out) {
  *Out << Sweep.Width << "x" << Sweep.Height << (Sweep.Reverse ? " reverse" : " forward");
}

class EffectSweep : public ::testing::TestWithParam<TSweep> {};

TEST_P(EffectSweep, EveryStyleEndsOnItsPicture) {
  const TSweep& Sweep = GetParam();
  const QImage Old = Plain(Sweep.Width, Sweep.Height, 0xFF336699u);
  const QImage New = CodedPicture(Sweep.Width, Sweep.Height);
  for (int Style = 1; Style <= EffectCount; ++Style)
    for (int Step : {1, 4, 100}) {
      SCOPED_TRACE(::testing::Message() << "style " << Style << " step " << Step);
      TShowPlayer Player;
      Player.SetThreaded(false);
      Player.SetDelay(0);
      Player.SetBgMode(bmNone);
      Player.SetColor(QColor(0x33, 0x66, 0x99));
      Player.SetStyle(Style);
      Player.SetStep(Step);
      Player.SetReverse(Sweep.Reverse);
      Player.SetPicture(New);
      int Frames = 0;
      Player.OnAfterNewFrame = [&](TCustomShowPlayer*, QImage& Picture, QImage& Screen) {
        ++Frames;
        ASSERT_EQ(Screen.size(), Picture.size());
      };
      Player.Execute();
      ASSERT_FALSE(Player.Busy());
      EXPECT_EQ(Frames, (100 + Step - 1) / Step);
      // Forward the last frame is the new picture; in reverse the progress
      // runs down to 0, which shows the screen as it was.
      const QImage Last = Player.FrameSnapshot();
      if (Sweep.Reverse)
        ASSERT_EQ(Last, Old);
      else
        ASSERT_EQ(Last, New);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EffectSweep,
                         ::testing::Values(TSweep{1, 1, false}, TSweep{1, 1, true}, TSweep{2, 3, false},
                                           TSweep{2, 3, true}, TSweep{17, 5, false}, TSweep{17, 5, true},
                                           TSweep{640, 480, false}, TSweep{640, 480, true}),
                         [](const ::testing::TestParamInfo<TSweep>& Info) {
                           return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height) +
                                  (Info.param.Reverse ? "Reverse" : "Forward");
                         });

}  // namespace
}  // namespace vindral::player
