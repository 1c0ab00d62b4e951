/*
 * Runs whole transitions on a real control and checks its events, its progress and the frame it
 * ends with. A test sets the properties and the picture, calls Execute and then lets the
 * transition run in one of three ways: inside Execute when unthreaded, in a worker while the test
 * processes events, or by SetProgress when manual. Busy tells whether a transition is open, and
 * counters filled by the event handlers show which events came and how often. Frames are compared
 * with generated pictures whose pixels are known.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "EffectPictures.h"
#include "player/ShowPlayer.h"

namespace vindral::player {
namespace {

using namespace testing;

// Processes events until Done or the time is up; false on the time-out.
template <typename F>
bool WaitUntil(F Done, int Milliseconds = 10000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done()) {
    if (Clock.elapsed() > Milliseconds) return false;
    // The call returns as soon as nothing is pending, so the loop polls Done. Events have to run
    // here because the end of a threaded transition is delivered in this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct TCounts {
  // The counters are atomic because a handler may run in the worker while the test reads them.
  std::atomic<int> Start{0}, Progress{0}, Complete{0}, Stop{0};
};

// The handlers keep a reference to C, so it must live as long as the player can raise events. They
// replace whatever was assigned before, and a test that later sets its own OnComplete has to count
// there itself.
void Count(TShowPlayer& Player, TCounts& C) {
  Player.OnStart = [&C](TCustomShowPlayer*, QImage&, QImage&) { ++C.Start; };
  Player.OnProgress = [&C](TCustomShowPlayer*) { ++C.Progress; };
  Player.OnComplete = [&C](TCustomShowPlayer*) { ++C.Complete; };
  Player.OnStop = [&C](TCustomShowPlayer* Sender) {
    ++C.Stop;
    EXPECT_FALSE(Sender->Busy()) << "the transition has ended when OnStop comes";
  };
}

// Other tests build on these values: where no step is set, progress runs 4, 8, 12 and so on, and a
// test that wants Execute to block must switch Threaded off.
TEST(ShowPlayer, StartsWithTheDefaults) {
  TShowPlayer Player;
  EXPECT_EQ(Player.Style(), 51);
  EXPECT_EQ(Player.Step(), 4);
  EXPECT_EQ(Player.Delay(), 40);
  EXPECT_EQ(Player.BgMode(), bmTiled);
  EXPECT_TRUE(Player.OverDraw());
  EXPECT_TRUE(Player.Threaded());
  EXPECT_TRUE(Player.AutoSize());
  EXPECT_FALSE(Player.Reverse());
  EXPECT_FALSE(Player.Manual());
  EXPECT_EQ(Player.Progress(), 0);
  EXPECT_EQ(Player.width(), 100);
  EXPECT_EQ(Player.height(), 100);
}

TEST(ShowPlayer, StyleAndStepSettersKeepTheirRanges) {
  TShowPlayer Player;
  // A style out of range is ignored and the old one stays, whereas SetStep below moves its value
  // to the nearest limit.
  Player.SetStyle(151);
  EXPECT_EQ(Player.Style(), 51);
  // Names are matched without regard to case, and StyleName gives back the effect's own spelling.
  Player.SetStyleName("fade");
  EXPECT_EQ(Player.Style(), 118);
  EXPECT_EQ(Player.StyleName(), "Fade");
  Player.SetStyleName("Expand from bottom");
  EXPECT_EQ(Player.Style(), 18);
  Player.SetStyleName("no such effect");
  // An unknown name leaves the style as it was.
  EXPECT_EQ(Player.Style(), 18);
  Player.SetStyleName("Custom");
  EXPECT_EQ(Player.Style(), 0);
  EXPECT_EQ(Player.StyleName(), "Custom");
  Player.SetStep(0);
  EXPECT_EQ(Player.Step(), 1);
  Player.SetStep(500);
  EXPECT_EQ(Player.Step(), 100);
}

TEST(ShowPlayer, AutoSizeTakesThePicturesSize) {
  TShowPlayer Player;
  int Changes = 0;
  Player.OnChange = [&](TCustomShowPlayer*) { ++Changes; };
  Player.SetPicture(CodedPicture(64, 48));
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Player.size(), QSize(64, 48));
  Player.SetAutoSize(false);
  Player.SetPicture(CodedPicture(30, 20));
  EXPECT_EQ(Player.size(), QSize(64, 48));
  // Switching AutoSize on applies the size of the picture already set, without waiting for the
  // next SetPicture.
  Player.SetAutoSize(true);
  EXPECT_EQ(Player.size(), QSize(30, 20));
}

TEST(ShowPlayer, UnthreadedTransitionShowsEveryStep) {
  const struct {
    int Step;
    bool Reverse;
    std::vector<int> Values;
  } Cases[] = {
      {4, false, {}},
      {30, false, {30, 60, 90, 100}},
      {30, true, {70, 40, 10, 0}},
      {100, false, {100}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "step " << C.Step << (C.Reverse ? " reverse" : ""));
    TShowPlayer Player;
    Player.SetThreaded(false);
    Player.SetDelay(0);
    Player.SetStep(C.Step);
    Player.SetReverse(C.Reverse);
    Player.SetPicture(CodedPicture(40, 30));
    std::vector<int> Seen;
    Player.OnProgress = [&](TCustomShowPlayer* Sender) { Seen.push_back(Sender->Progress()); };
    TCounts Counts;
    Player.OnComplete = [&](TCustomShowPlayer*) { ++Counts.Complete; };
    Player.OnStop = [&](TCustomShowPlayer*) { ++Counts.Stop; };
    // Unthreaded, Execute returns only after the last step, so the results can be checked without
    // waiting for events.
    Player.Execute();
    EXPECT_FALSE(Player.Busy());
    // Step 4 has an empty list in the table and is checked by samples: 100 / 4 = 25 values, of
    // which the one at index 23 is 24 * 4 = 96.
    if (C.Step == 4) {
      ASSERT_EQ(Seen.size(), 25u);
      EXPECT_EQ(Seen.front(), 4);
      EXPECT_EQ(Seen[23], 96);
      EXPECT_EQ(Seen.back(), 100);
    } else {
      EXPECT_EQ(Seen, C.Values);
    }
    EXPECT_EQ(Counts.Complete.load(), 1);
    EXPECT_EQ(Counts.Stop.load(), 1);
    // Only a forward run ends at 100 with the new picture as its frame; a reverse run ends at 0.
    if (!C.Reverse) {
      EXPECT_EQ(Player.FrameSnapshot(), Player.Picture());
    }
  }
}

TEST(ShowPlayer, ThreadedTransitionCompletesInTheGuiThread) {
  TShowPlayer Player;
  Player.SetDelay(1);
  Player.SetStep(10);
  Player.SetStyle(5);
  Player.SetPicture(CodedPicture(50, 40));
  Player.show();
  TCounts Counts;
  Count(Player, Counts);
  Qt::HANDLE CompleteThread = nullptr;
  // This takes the place of the handler set by Count, so it counts too, and it notes the thread it
  // is called in.
  Player.OnComplete = [&](TCustomShowPlayer*) {
    ++Counts.Complete;
    CompleteThread = QThread::currentThreadId();
  };
  Player.Execute();
  EXPECT_TRUE(Player.Busy()) << "a threaded start returns at once";
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }));
  EXPECT_EQ(Counts.Start.load(), 1);
  // Step 10 gives ten frames, and the one at 100 raises OnProgress like the others.
  EXPECT_EQ(Counts.Progress.load(), 10);
  EXPECT_EQ(Counts.Complete.load(), 1);
  EXPECT_EQ(Counts.Stop.load(), 1);
  EXPECT_EQ(CompleteThread, QThread::currentThreadId());
  EXPECT_EQ(Player.FrameSnapshot(), Player.Picture());
}

TEST(ShowPlayer, FailingFrameHandlerInTheWorkerStillEndsTheTransition) {
  // The worker reports its end in every case; a handler that throws must
  // not leave the control busy for good.
  TShowPlayer Player;
  Player.SetDelay(1);
  Player.SetStep(10);
  Player.SetStyle(5);
  Player.SetPicture(CodedPicture(50, 40));
  Player.show();
  TCounts Counts;
  Count(Player, Counts);
  std::atomic<int> Frames{0};
  Player.OnAfterNewFrame = [&](TCustomShowPlayer*, QImage&, QImage&) {
    // A full run would have ten frames, so a final count of exactly 3 shows that no frame was
    // attempted after the failure.
    if (++Frames == 3) throw std::runtime_error("handler failed");
  };
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }, 3000)) << "still busy after a failed frame";
  // OnStop comes for a failed transition as well, so an application can rely on it to learn of the
  // end.
  EXPECT_EQ(Counts.Stop.load(), 1);
  EXPECT_EQ(Frames.load(), 3);
  // The control takes the next transition.
  Player.OnAfterNewFrame = nullptr;
  // A whole second run must work after the failure: one more OnStop and the new picture as the
  // last frame.
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }));
  EXPECT_EQ(Counts.Stop.load(), 2);
  EXPECT_EQ(Player.FrameSnapshot(), Player.Picture());
}

TEST(ShowPlayer, StoppedThreadedTransitionKeepsItsFrame) {
  TShowPlayer Player;
  // Fifty steps of 20 ms take about a second, which leaves ample time to stop the run in the
  // middle.
  Player.SetDelay(20);
  Player.SetStep(2);
  Player.SetStyle(5);  // reveal from left: the new picture up to X
  Player.SetColor(QColor(Qt::white));
  // Without over draw the old screen is the plain background colour, so each column not yet
  // revealed must hold OldColour.
  Player.SetOverDraw(false);
  // At a width of 100 one percent is one column, so the progress is also the X where new meets
  // old.
  const QImage New = CodedPicture(100, 20);
  Player.SetPicture(New);
  Player.show();
  TCounts Counts;
  Count(Player, Counts);
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return Player.Progress() >= 20; }));
  Player.Stop();
  EXPECT_FALSE(Player.Busy());
  EXPECT_EQ(Counts.Stop.load(), 1);
  EXPECT_EQ(Counts.Complete.load(), 0);
  // The worker may go on between the end of the wait and Stop, so the progress is read after Stop
  // and not taken to be 20.
  const int Reached = Player.Progress();
  EXPECT_LT(Reached, 100);
  const QImage Frame = Player.FrameSnapshot();
  ASSERT_EQ(Frame.size(), New.size());
  for (int X = 0; X < 100; ++X)
    EXPECT_EQ(At(Frame, X, 7), X < Reached ? At(New, X, 7) : OldColour) << X << " at " << Reached;
  // Later events change nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(Counts.Stop.load(), 1);
  // Stopping an idle player raises no second OnStop.
  Player.Stop();
  EXPECT_EQ(Counts.Stop.load(), 1);
}

TEST(ShowPlayer, ClearWaitsForTheTransitionToEnd) {
  TShowPlayer Player;
  // A manual transition stays open until Stop, which keeps the player busy here without depending
  // on time.
  Player.SetManual(true);
  Player.SetPicture(CodedPicture(30, 30));
  Player.Execute();
  ASSERT_TRUE(Player.Busy());
  Player.SetProgress(50);
  // While the transition is open, Clear leaves the frame in place; the same call after Stop
  // empties it.
  Player.Clear();
  EXPECT_FALSE(Player.FrameSnapshot().isNull());
  Player.Stop();
  Player.Clear();
  EXPECT_TRUE(Player.FrameSnapshot().isNull());
}

TEST(ShowPlayer, ManualTransitionFollowsTheApplication) {
  TShowPlayer Player;
  Player.SetManual(true);
  Player.SetStyle(5);
  Player.SetColor(QColor(Qt::white));
  const QImage New = CodedPicture(100, 10);
  Player.SetPicture(New);
  TCounts Counts;
  Count(Player, Counts);
  // Progress set before Execute is dropped, not kept for the coming transition.
  Player.SetProgress(40);
  EXPECT_EQ(Player.Progress(), 0) << "no transition, no progress";
  Player.Execute();
  EXPECT_EQ(Counts.Start.load(), 1);
  Player.SetProgress(40);
  Player.SetProgress(40);
  EXPECT_EQ(Counts.Progress.load(), 1) << "the same value draws nothing";
  const QImage Frame = Player.FrameSnapshot();
  // At 40 percent of 100 columns the new picture fills 0 to 39, so column 40 is the first old one.
  EXPECT_EQ(At(Frame, 39, 5), At(New, 39, 5));
  EXPECT_EQ(At(Frame, 40, 5), OldColour);
  // Values above 100 are limited to 100. Reaching the end by hand neither closes the transition
  // nor raises OnComplete.
  Player.SetProgress(250);
  EXPECT_EQ(Player.Progress(), 100);
  EXPECT_TRUE(Player.Busy()) << "only Stop ends a manual transition";
  Player.Stop();
  EXPECT_EQ(Counts.Stop.load(), 1);
  EXPECT_EQ(Counts.Complete.load(), 0);
}

TEST(ShowPlayer, WithoutOverDrawEveryTransitionStartsFromTheBackground) {
  for (bool OverDraw : {true, false}) {
    SCOPED_TRACE(OverDraw ? "over draw" : "from the background");
    TShowPlayer Player;
    Player.SetThreaded(false);
    Player.SetDelay(0);
    Player.SetStep(50);
    Player.SetColor(QColor(0x20, 0x40, 0x60));
    Player.SetOverDraw(OverDraw);
    const QImage First = Plain(20, 10, 0xFF0000FFu), Second = Plain(20, 10, 0xFF00FF00u);
    Player.SetPicture(First);
    Player.Execute();
    QImage Screen;
    // Set after the first run, so it sees only the second start. The copy keeps the screen as it
    // was at that moment, whatever is drawn into the image afterwards.
    Player.OnStart = [&](TCustomShowPlayer*, QImage&, QImage& Old) { Screen = Old.copy(); };
    Player.SetPicture(Second);
    Player.Execute();
    ASSERT_EQ(Screen.size(), QSize(20, 10));
    // With over draw the second transition starts from the first picture's blue, otherwise from
    // the control's colour.
    EXPECT_EQ(At(Screen, 5, 5), OverDraw ? 0xFF0000FFu : 0xFF204060u);
    EXPECT_EQ(Player.FrameSnapshot(), Second);
  }
}

TEST(ShowPlayer, CustomStyleWithoutHandlerShowsTheOldPictureUntilTheEnd) {
  TShowPlayer Player;
  Player.SetThreaded(false);
  Player.SetDelay(0);
  Player.SetStep(25);
  Player.SetStyle(0);
  Player.SetColor(QColor(Qt::white));
  const QImage New = CodedPicture(16, 8);
  Player.SetPicture(New);
  std::vector<bool> Old;
  Player.OnAfterNewFrame = [&](TCustomShowPlayer*, QImage&, QImage& Screen) {
    Old.push_back(Screen == Plain(16, 8, OldColour));
  };
  Player.Execute();
  // The frames at 25, 50 and 75 still show the old screen; only the one at 100 holds the new
  // picture.
  EXPECT_EQ(Old, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(Player.FrameSnapshot(), New);
}

TEST(ShowPlayer, ExactTimingWithoutDelayRunsFrameAfterFrame) {
  TShowPlayer Player;
  Player.SetDelay(0);
  // With a delay of 0 there is no share of time to measure a frame against, so the step stays 5
  // and the run has 20 frames however slow they are.
  Player.SetExactTiming(true);
  Player.SetStep(5);
  Player.SetStyle(118);
  Player.SetPicture(CodedPicture(300, 200));
  std::vector<int> Seen;
  std::mutex Lock;
  Player.OnProgress = [&](TCustomShowPlayer* Sender) {
    // OnProgress may be raised in the worker, so the list is guarded here and again where the test
    // reads it.
    std::lock_guard<std::mutex> Hold(Lock);
    Seen.push_back(Sender->Progress());
  };
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }));
  std::lock_guard<std::mutex> Hold(Lock);
  ASSERT_EQ(Seen.size(), 20u);
  for (size_t I = 0; I < Seen.size(); ++I) EXPECT_EQ(Seen[I], int(I + 1) * 5);
}

TEST(ShowPlayer, ExactTimingTakesLargerStepsForSlowFrames) {
  TShowPlayer Player;
  Player.SetDelay(5);
  Player.SetExactTiming(true);
  Player.SetStep(2);
  Player.SetPicture(CodedPicture(40, 40));
  // Every frame takes about four times its share.
  Player.OnAfterNewFrame = [](TCustomShowPlayer*, QImage&, QImage&) { QThread::msleep(20); };
  std::atomic<int> Frames{0};
  Player.OnProgress = [&](TCustomShowPlayer*) { ++Frames; };
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }, 20000));
  // Frames of 20 ms against a delay of 5 raise the step from 2 to about 8, which makes some 13
  // frames; the limit of 30 leaves room for uneven timing.
  EXPECT_LT(Frames.load(), 30) << "50 frames at the own step";
}

TEST(ShowPlayer, StoppingAThreadedTransitionAgainAndAgain) {
  // The worker never waits for the GUI thread while the GUI thread waits for
  // it, so no stop can hang, whatever the worker is doing.
  TShowPlayer Player;
  // A hundred steps of 2 ms would take at least 200 ms.
  Player.SetDelay(2);  // no run can complete before its stop
  Player.SetStep(1);
  Player.SetStyle(65);
  Player.SetPicture(CodedPicture(64, 48));
  Player.show();
  TCounts Counts;
  Count(Player, Counts);
  for (int Run = 0; Run < 1000; ++Run) {
    Player.Execute();
    ASSERT_TRUE(Player.Busy()) << Run;
    // The runs take turns: stopped right after the start, after one round of events, and after at
    // least three steps, so Stop meets the worker at different points.
    if (Run % 3 == 1) QCoreApplication::processEvents();
    if (Run % 3 == 2) WaitUntil([&] { return Player.Progress() >= 3 || !Player.Busy(); });
    Player.Stop();
    ASSERT_FALSE(Player.Busy()) << Run;
  }
  EXPECT_EQ(Counts.Start.load(), 1000);
  EXPECT_EQ(Counts.Stop.load(), 1000);
  EXPECT_EQ(Counts.Complete.load(), 0);
}

TEST(ShowPlayer, DestroyingARunningPlayerEndsItsWorker) {
  // The counters stand outside the block so that they outlive the player, whose destructor runs at
  // the block's end with the transition still open.
  TCounts Counts;
  {
    TShowPlayer Player;
    Player.SetDelay(5);
    Player.SetPicture(CodedPicture(64, 48));
    Player.show();
    Count(Player, Counts);
    Player.Execute();
    // Progress 8 is the second frame, so the worker is in the middle of its run when the player
    // goes.
    WaitUntil([&] { return Player.Progress() >= 8; });
  }
  EXPECT_EQ(Counts.Stop.load(), 0) << "no events from a control being destroyed";
  EXPECT_EQ(Counts.Complete.load(), 0);
  // Anything the worker left in the queue would be handled now and must not reach the destroyed
  // player.
  QCoreApplication::processEvents();
}

TEST(ShowPlayer, SwitchingToManualHoldsAThreadedTransition) {
  TShowPlayer Player;
  Player.SetDelay(10);
  Player.SetPicture(CodedPicture(64, 48));
  TCounts Counts;
  Count(Player, Counts);
  Player.Execute();
  ASSERT_TRUE(WaitUntil([&] { return Player.Progress() >= 8; }));
  Player.SetManual(true);
  // Read after the switch, because a frame may still be finished before the transition is held.
  const int Held = Player.Progress();
  // The loop lasts at least 75 ms, time for about seven frames at a delay of 10 ms, so a worker
  // that went on would be noticed.
  for (int I = 0; I < 5; ++I) {
    QCoreApplication::processEvents();
    QThread::msleep(15);
  }
  EXPECT_EQ(Player.Progress(), Held);
  EXPECT_TRUE(Player.Busy());
  // Leaving manual mode lets the held transition run on to its normal end, with one OnComplete and
  // one OnStop.
  Player.SetManual(false);
  ASSERT_TRUE(WaitUntil([&] { return !Player.Busy(); }));
  EXPECT_EQ(Counts.Complete.load(), 1);
  EXPECT_EQ(Counts.Stop.load(), 1);
}

TEST(ShowPlayer, StopDuringTheUnthreadedLoopEndsIt) {
  TShowPlayer Player;
  Player.SetThreaded(false);
  Player.SetDelay(5);
  Player.SetPicture(CodedPicture(32, 32));
  TCounts Counts;
  Count(Player, Counts);
  // The timer can fire only because the unthreaded loop processes events between its frames. A
  // full run takes 25 * 5 = 125 ms, so 30 ms falls inside it.
  QTimer::singleShot(30, &Player, [&] { Player.Stop(); });
  Player.Execute();
  EXPECT_FALSE(Player.Busy());
  EXPECT_LT(Player.Progress(), 100);
  EXPECT_EQ(Counts.Stop.load(), 1);
  EXPECT_EQ(Counts.Complete.load(), 0);
}

TEST(ShowPlayer, ExecuteWithoutPictureOrWhileRunningDoesNothing) {
  TShowPlayer Player;
  TCounts Counts;
  Count(Player, Counts);
  // Without a picture there is nothing to show, so the player stays idle.
  Player.Execute();
  EXPECT_FALSE(Player.Busy());
  Player.SetManual(true);
  Player.SetPicture(CodedPicture(8, 8));
  Player.Execute();
  // The first transition is still open in manual mode, so this call is ignored and OnStart is not
  // raised again.
  Player.Execute();
  EXPECT_EQ(Counts.Start.load(), 1);
  Player.Stop();
}

}  // namespace
}  // namespace vindral::player

namespace vindral::player {
namespace {

using namespace testing;

// The screen a transition starts from, as OnStart hands it over.
QImage StartScreen(TShowPlayer& Player, const QImage& Picture) {
  QImage Screen;
  Player.OnStart = [&](TCustomShowPlayer*, QImage&, QImage& Old) { Screen = Old.copy(); };
  Player.SetPicture(Picture);
  Player.Execute();
  // The handler refers to the local Screen and must be removed before the function returns, or the
  // next start would write to a dead variable.
  Player.OnStart = nullptr;
  return Screen;
}

TEST(ShowPlayer, BackgroundPictureIsTiledStretchedOrCentred) {
  QImage Tile(3, 2, QImage::Format_RGB32);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) Tile.setPixel(X, Y, CodedPixel(X, Y));
  const uint32_t Colour = 0xFF102030u;
  // The tile is 3 by 2 on a screen of 10 by 10. Tiled, 7,5 falls on 7 % 3 = 1 and 5 % 2 = 1.
  // Centred, it starts at 3,4 and ends at 5,5, so 2,4 is just outside and shows the colour.
  const struct {
    TBackgroundMode Mode;
    QPoint At;
    uint32_t Expected;
  } Cases[] = {
      {bmTiled, {0, 0}, CodedPixel(0, 0)},
      {bmTiled, {7, 5}, CodedPixel(1, 1)},
      {bmTiled, {9, 9}, CodedPixel(0, 1)},
      {bmNone, {4, 4}, Colour},
      {bmCentered, {3, 4}, CodedPixel(0, 0)},
      {bmCentered, {5, 5}, CodedPixel(2, 1)},
      {bmCentered, {2, 4}, Colour},
      {bmStretched, {0, 0}, CodedPixel(0, 0)},
      {bmStretched, {9, 9}, CodedPixel(2, 1)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Mode << " at " << C.At.x() << "," << C.At.y());
    TShowPlayer Player;
    Player.SetThreaded(false);
    Player.SetDelay(0);
    Player.SetStep(100);
    // The background is drawn into the start screen only when over draw is off.
    Player.SetOverDraw(false);
    Player.SetColor(QColor::fromRgb(Colour));
    Player.SetBgPicture(Tile);
    Player.SetBgMode(C.Mode);
    const QImage Screen = StartScreen(Player, Plain(10, 10, 0xFFFFFFFFu));
    ASSERT_EQ(Screen.size(), QSize(10, 10));
    EXPECT_EQ(At(Screen, C.At.x(), C.At.y()), C.Expected);
  }
}

TEST(ShowPlayer, NextTransitionStartsFromWhereThePictureWasShown) {
  // Centred or stretched, the old screen is taken from where the previous
  // picture was drawn, back at the new picture's size.
  const QImage First = CodedPicture(40, 20), Second = Plain(40, 20, 0xFF00FF00u);
  // Mode 0 centres the picture, 1 stretches it, and 2 stretches it with StretchFine.
  for (int Mode = 0; Mode < 3; ++Mode) {
    SCOPED_TRACE(Mode);
    TShowPlayer Player;
    Player.SetThreaded(false);
    Player.SetDelay(0);
    Player.SetStep(100);
    Player.SetAutoSize(false);
    // The control is exactly three times the picture in both directions, so stretching and
    // shrinking back can restore each pixel. AutoSize has to be off, or the control would take the
    // picture's size and nothing would be moved or scaled.
    Player.resize(120, 60);
    Player.SetCenter(Mode == 0);
    Player.SetStretch(Mode > 0);
    Player.SetStretchFine(Mode == 2);
    StartScreen(Player, First);
    const QImage Screen = StartScreen(Player, Second);
    EXPECT_EQ(Screen, First);
  }
}

}  // namespace
}  // namespace vindral::player
