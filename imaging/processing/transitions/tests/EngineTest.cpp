// The transition engine driven by a fake clock, tick by tick.

#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/transitions/tests/TransitionTestUtil.h"

namespace vindral {
namespace {

using testing::PixelAt;
using testing::Solid;
using testing::TFakeClock;
using testing::TRecordingOwner;

// Drives the engine through its life with a clock the tests set by hand: start, ticks, final paint
// and stop. The recording owner keeps the last shown picture, a lock count and a log of calls, so
// both pixels and call order can be checked. Timing tests go through TimerTick, where a tick draws
// the step computed by the tick before it. Tests of single effects call DrawFrame with a step and
// read the engine's frame directly. The pan-zoom tests at the end check cropping, fitting and the
// background around the picture.
const QRgb kSourceColour = qRgb(200, 10, 10), kTargetColour = qRgb(10, 220, 10);

// Owner and Clock stand before Engine because members are built in declaration order and destroyed
// in reverse, so what the engine was given outlives it.
struct Fixture {
  TRecordingOwner Owner;
  TFakeClock Clock;
  TPxTransitionEffects Engine{&Owner, Clock.Source()};
  void Start(TPxTransitionType Code, int Duration = 1000, TPxTransitionTiming Timing = ietmLinear,
             bool UpdateOnStop = false, TBitmap Source = Solid(40, 30, kSourceColour),
             TBitmap Target = Solid(40, 30, kTargetColour)) {
    Engine.Start(Source, Target, Code, Duration, Timing, UpdateOnStop);
  }
  // Elapsed is an absolute offset from clock value 5000, not an addition to the last tick:
  // TickAt(250) followed by TickAt(1000) ends at 1000.
  void TickAt(uint32_t Elapsed) {
    Clock.Now = 5000 + Elapsed;
    Engine.TimerTick();
  }
};

// Linear time is capped at 1024 once the duration has passed. The other curves need not meet both
// ends: the exponential one begins at 6 and ends at 1003, the logarithmic one is still 0 at 6 ms
// and already 1024 at 999 ms.
TEST(TransitionTiming, CurvesStartAndEndWhereTheyShould) {
  struct Case {
    uint32_t Elapsed;
    TPxTransitionTiming Timing;
    int Step;
  } Cases[] = {
      {0, ietmLinear, 0},           {500, ietmLinear, 512},        {1000, ietmLinear, 1024}, {2000, ietmLinear, 1024},
      {0, ietmExponential, 6},      {1000, ietmExponential, 1003}, {0, ietmLogarithmic, 0},  {6, ietmLogarithmic, 0},
      {999, ietmLogarithmic, 1024}, {500, ietmLogarithmic, 886},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(::testing::Message() << K.Elapsed << " " << int(K.Timing));
    EXPECT_EQ(TPxTransitionEffects::StepAt(K.Elapsed, 1000, K.Timing), K.Step);
  }
  // A wrapped tick counter still gives the right elapsed time.
  TRecordingOwner Owner;
  // Adding 500 passes zero after 256 and leaves the counter at 244. Unsigned subtraction of the
  // start value still gives 500, hence step 512.
  uint32_t Now = 0xFFFFFF00u;
  TPxTransitionEffects Engine(&Owner, [&] { return Now; });
  Engine.Start(Solid(4, 4, kSourceColour), Solid(4, 4, kTargetColour), iettCrossDissolve, 1000, ietmLinear, false);
  Now += 500;
  Engine.TimerTick();
  EXPECT_EQ(Engine.Step(), 512);
}

TEST(TransitionEngine, ATickDrawsThePreviousStepThenComputesTheNext) {
  Fixture F;
  std::vector<int> Steps;
  // The callback gets the step being drawn, not the one computed afterwards for the next tick.
  F.Engine.FOnTransitionStep = [&](TPxTransitionOwner* Sender, int Step) {
    EXPECT_EQ(Sender, &F.Owner);
    Steps.push_back(Step);
  };
  F.Start(iettCrossDissolve);
  EXPECT_TRUE(F.Engine.Running());
  EXPECT_TRUE(F.Engine.TimerActive());
  EXPECT_EQ(F.Owner.Locks, 1);
  F.TickAt(0);
  // The mask leaves out the alpha byte, so only the colour channels are compared.
  EXPECT_EQ(F.Owner.Shown.pixel(3, 3) & 0xFFFFFF, kSourceColour & 0xFFFFFF);
  F.TickAt(500);
  F.TickAt(600);
  // The tick at 0 draws 0 and computes 0, the tick at 500 draws 0 and computes 512, and the tick
  // at 600 draws 512 and computes 614.
  EXPECT_EQ(Steps, (std::vector<int>{0, 0, 512}));
  EXPECT_EQ(F.Engine.Step(), 614);
  // The frame of step 512: (S × 512 + T × 512) >> 10 per channel.
  EXPECT_EQ(F.Owner.Shown.pixel(3, 3) & 0xFFFFFF, qRgb(105, 115, 10) & 0xFFFFFF);
}

TEST(TransitionEngine, TheLastTickPaintsThenShowsTheTargetThenStops) {
  for (bool UpdateOnStop : {false, true}) {
    SCOPED_TRACE(UpdateOnStop);
    Fixture F;
    std::vector<std::string>& Log = F.Owner.Log;
    F.Engine.SetOnTransitionPaint([&](TPxTransitionOwner*, TBitmap* Bitmap, TPxTransitionEffects* Engine, int Step) {
      EXPECT_EQ(Engine, &F.Engine);
      Log.push_back("event " + std::to_string(Step) + (PixelAt(*Bitmap, 1, 1) == kTargetColour ? " target" : ""));
    });
    F.Engine.FOnTransitionStop = [&](TPxTransitionOwner*) { Log.push_back("stop"); };
    F.Start(iettCrossDissolve, 1000, ietmLinear, UpdateOnStop);
    F.TickAt(250);
    // Drops the entries of the start and the first tick, so the log holds the final tick alone.
    Log.clear();
    F.TickAt(1000);
    // The step pending from the tick at 250 is 256, and it is painted even though the time is
    // already up.
    std::vector<std::string> Expected = {"paint", "event 256"};
    if (UpdateOnStop) Expected.insert(Expected.end(), {"paint", "event 1024 target"});
    Expected.push_back("unlock");
    // The owner is unlocked before its update, and the stop event comes last, when the engine has
    // finished with the owner.
    if (UpdateOnStop) Expected.push_back("update");
    Expected.push_back("stop");
    EXPECT_EQ(Log, Expected);
    EXPECT_FALSE(F.Engine.Running());
    EXPECT_FALSE(F.Engine.TimerActive());
    EXPECT_EQ(F.Owner.Locks, 0);
    // The pixels and the rows into them are gone together.
    EXPECT_EQ(F.Engine.RowCount(), 0u);
    EXPECT_EQ(F.Engine.Frame().Width(), 1);
    EXPECT_EQ(F.Engine.Source().Height(), 1);
    Log.clear();
    // Once stopped, a late tick or another Stop must leave no trace, or the owner would be
    // unlocked twice.
    F.TickAt(1200);
    F.Engine.Stop();
    EXPECT_TRUE(Log.empty());
  }
}

// The target appears although UpdateOnStop is false here. A run with a positive duration would end
// on its last computed step instead.
TEST(TransitionEngine, AZeroDurationShowsTheTargetAtOnce) {
  for (int Duration : {0, -5}) {
    Fixture F;
    int Stops = 0;
    F.Engine.FOnTransitionStop = [&](TPxTransitionOwner*) { ++Stops; };
    F.Start(iettRandomPoints, Duration);
    F.TickAt(0);
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(F.Owner.Shown.pixel(20, 20) & 0xFFFFFF, kTargetColour & 0xFFFFFF);
    EXPECT_FALSE(F.Engine.Running());
  }
}

// A refused code must not lock the owner, since no stop would follow to unlock it.
TEST(TransitionEngine, NoneAndUnknownCodesDoNothing) {
  for (int Code : {int(iettNone), 214, 255}) {
    Fixture F;
    F.Start(TPxTransitionType(Code));
    EXPECT_FALSE(F.Engine.Running()) << Code;
    EXPECT_EQ(F.Owner.Locks, 0);
    F.TickAt(10);
    EXPECT_TRUE(F.Owner.Log.empty());
  }
}

TEST(TransitionEngine, PicturesAreFittedAndCentredOnTheBackground) {
  Fixture F;
  F.Owner.Size = {40, 30};
  // 20 × 30 fitted into 40 × 30 stays 20 wide, from x = 10.
  F.Start(iettCrossDissolve, 1000, ietmLinear, false, Solid(20, 30, kSourceColour), Solid(80, 30, kTargetColour));
  // Read while the transition runs, because stopping reduces these bitmaps to 1 × 1.
  const TBitmap& S = F.Engine.Source();
  ASSERT_EQ(S.Width(), 40);
  EXPECT_EQ(PixelAt(S, 9, 15), qRgb(0, 0, 255));  // the owner's background, blue
  EXPECT_EQ(PixelAt(S, 10, 15), kSourceColour);
  EXPECT_EQ(PixelAt(S, 29, 15), kSourceColour);
  EXPECT_EQ(PixelAt(S, 30, 15), qRgb(0, 0, 255));
  // 80 × 30 halves to 40 × 15, from y = 7.
  const TBitmap& T = F.Engine.Target();
  EXPECT_EQ(PixelAt(T, 20, 6), qRgb(0, 0, 255));
  EXPECT_EQ(PixelAt(T, 20, 8), kTargetColour);
  EXPECT_EQ(PixelAt(T, 20, 23), qRgb(0, 0, 255));
}

TEST(BuiltInEffects, FadeOutThenInSwitchesAtTheMiddle) {
  Fixture F;
  F.Start(iettFadeOutIn);
  TBitmap Ref;
  // Each half runs at double speed: step 511 equals a fade out at 2 × 511 = 1022, and step 512 a
  // fade in at 0, which is plain background.
  F.Engine.DrawFrame(511);
  // A deep copy is needed because the next DrawFrame paints into the same frame bitmap.
  const QImage At511 = F.Engine.Frame().Image().copy();
  F.Engine.DrawFrame(512);
  const QImage At512 = F.Engine.Frame().Image().copy();
  Fixture Out, In;
  Out.Start(iettFadeOut);
  Out.Engine.DrawFrame(1022);
  In.Start(iettFadeIn);
  In.Engine.DrawFrame(0);
  EXPECT_EQ(At511, Out.Engine.Frame().Image());
  EXPECT_EQ(At512, In.Engine.Frame().Image());
  EXPECT_EQ(At512.pixel(5, 5) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
}

TEST(BuiltInEffects, PushLeftToRightAtTheMiddle) {
  Fixture F;
  F.Owner.Size = {100, 20};
  // Offsets 0 and 100 give red values 0..99 and 100..199, so one value tells both the picture and
  // the column. Column 0 at the middle should show target column 50, that is 150.
  const auto Ramp = [](int Offset) {
    return testing::Picture(100, 20, [Offset](int X, int) { return qRgb(X + Offset, 0, 0); });
  };
  F.Start(iettMoveLeftRight1, 1000, ietmLinear, false, Ramp(0), Ramp(100));
  F.Engine.DrawFrame(512);
  for (int X = 0; X < 100; ++X) {
    // the target's right 50 columns on the left, the source's left 50 on the right
    const int Expected = X < 50 ? 100 + 50 + X : X - 50;
    ASSERT_EQ(qRed(PixelAt(F.Engine.Frame(), X, 7)), Expected) << X;
  }
}

TEST(BuiltInEffects, RandomBoxesStayOnTheEightPixelGrid) {
  Fixture F;
  F.Owner.Size = {100, 60};
  F.Start(iettRandomBoxes, 1000, ietmLinear, false, Solid(100, 60, qRgb(0, 0, 0)), Solid(100, 60, kTargetColour));
  // The steps add up on one frame, since boxes drawn earlier stay in place.
  for (int Step : {0, 100, 300, 600}) F.Engine.DrawFrame(Step);
  const TBitmap& Frame = F.Engine.Frame();
  int Changed = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) {
      if (PixelAt(Frame, X, Y) != kTargetColour) continue;
      ++Changed;
      // a whole box from the multiple of 8 below, cut at the edges
      for (int By = Y & ~7; By < std::min((Y & ~7) + 8, 60); ++By)
        for (int Bx = X & ~7; Bx < std::min((X & ~7) + 8, 100); ++Bx)
          ASSERT_EQ(PixelAt(Frame, Bx, By), kTargetColour) << X << "," << Y;
    }
  // Without this the test would pass on a frame where no box was drawn.
  EXPECT_GT(Changed, 0);
}

TEST(PanZoom, ACropInsideThePictureFillsTheFrame) {
  TPxBitmap Picture;
  Picture.Allocate(200, 100, px24RGB);
  for (int Y = 0; Y < 100; ++Y) {
    uint8_t* Row = Picture.Scanline(Y);
    // The third byte of a pixel is read back as red below. Its constant 250 marks picture pixels
    // against the blue background, whose red is 0.
    for (int X = 0; X < 200; ++X) Row[3 * X] = 0, Row[3 * X + 1] = uint8_t(X), Row[3 * X + 2] = 250;
  }
  Fixture F;
  F.Owner.Size = {100, 100};
  // Inside the picture: stretched over the whole frame whatever the aspect.
  F.Engine.StartPanZoom(Picture, {0, 0, 100, 50}, {0, 0, 100, 50}, 1000, ietmLinear);
  // Start and end rectangles are equal, so the crop does not depend on which step this tick draws.
  F.TickAt(10);
  for (int Y : {0, 50, 99}) {
    EXPECT_EQ(qRed(F.Owner.Shown.pixel(0, Y)), 250);
    EXPECT_EQ(qRed(F.Owner.Shown.pixel(99, Y)), 250);
  }
  // Partly left of the picture: the crop is clipped, fitted and centred on the background.
  F.Engine.StartPanZoom(Picture, {-50, 0, 150, 100}, {-50, 0, 150, 100}, 1000, ietmLinear);
  F.TickAt(20);
  // 150 × 100 fitted into 100 × 100: 100 × 67 from y = Trunc(50 - 33.5) = 16.
  const QImage& Shown = F.Owner.Shown;
  EXPECT_EQ(Shown.pixel(50, 15) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(qRed(Shown.pixel(50, 16)), 250);
  EXPECT_EQ(qRed(Shown.pixel(50, 82)), 250);
  EXPECT_EQ(Shown.pixel(50, 83) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
  // The end of a pan-zoom never shows a target, even when asked to update.
  F.Owner.Log.clear();
  F.TickAt(1010);  // the second start was at 10
  // A single paint and no update: the last step is drawn and the owner is released.
  EXPECT_EQ(F.Owner.Log, (std::vector<std::string>{"paint", "unlock"}));
}

// The crop has no width and lies outside the picture, so nothing is left to scale. The frame must
// still be cleared to the background.
TEST(PanZoom, AZeroCropDrawsNothingOverTheClearedFrame) {
  TPxBitmap Picture;
  Picture.Allocate(50, 50, px24RGB);
  Fixture F;
  F.Owner.Size = {20, 20};
  F.Engine.StartPanZoom(Picture, {-10, -10, -10, 0}, {-10, -10, -10, 0}, 1000, ietmLinear);
  F.TickAt(5);
  EXPECT_EQ(F.Owner.Shown.pixel(10, 10) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
}

TEST(PanZoom, AViewThatPaintsItsOwnBackgroundClearsTheFrame) {
  // The image view paints its background style (here a two-colour split)
  // instead of a plain fill with its colour.
  struct TOwnBackgroundOwner : TRecordingOwner {
    bool PaintsOwnBackground() override { return true; }
    void PaintBackgroundTo(TBitmap& Target) override {
      TCanvas& C = Target.Canvas();
      C.Brush.Style = bsSolid;
      // Canvas colours hold red in the low byte, while qRgb holds it in the third, so the
      // constants here and in the checks look swapped.
      C.Brush.Color = 0x000000FF;  // red
      C.FillRect({0, 0, Target.Width(), Target.Height()});
      C.Brush.Color = 0x0000FF00;  // green
      // Painted over the red, this leaves rows 0 to 9 green and 10 to 19 red. A fill with one
      // colour could not satisfy both background checks.
      C.FillRect({0, 0, Target.Width(), Target.Height() / 2});
    }
  };
  TPxBitmap Picture;
  Picture.Allocate(50, 50, px24RGB);
  // Cleared row by row, 50 pixels × 3 bytes, so nothing is assumed about padding between rows.
  for (int Y = 0; Y < 50; ++Y) std::fill_n(Picture.Scanline(Y), 150, uint8_t(0));
  TOwnBackgroundOwner Owner;
  Owner.Size = {40, 20};
  TFakeClock Clock;
  TPxTransitionEffects Engine(&Owner, Clock.Source());
  // Partly left of the picture: fitted 20 × 20 in the middle, the view's own background around it.
  Engine.StartPanZoom(Picture, {-25, 0, 25, 50}, {-25, 0, 25, 50}, 1000, ietmLinear);
  Engine.TimerTick();
  EXPECT_EQ(Owner.Shown.pixel(2, 2) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(Owner.Shown.pixel(2, 17) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Owner.Shown.pixel(20, 10) & 0xFFFFFF, 0u);  // the picture is black
}

}  // namespace
}  // namespace vindral
