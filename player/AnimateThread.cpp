// The worker of a threaded show player: one frame per Delay, each after the
// previous one was painted.

#include <QMetaObject>
#include <chrono>

#include "player/ShowPlayerPrivate.h"

namespace vindral::player {

namespace {

int64_t Ticks() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TAnimateThread::AnimateStep(int Step) {
  TCustomShowPlayer::TPrivate& P = *FOwner->P;
  if (!P.FrameEvent.WaitFor(*this)) return;
  P.FrameEvent.Reset();
  const bool Reverse = P.Reverse.load();
  FOwner->SetProgress(NextProgress(P.Progress.load(), Step, Reverse));
  if (ProgressComplete(P.Progress.load(), Reverse)) Terminate();
}

void TAnimateThread::Execute() {
  TCustomShowPlayer::TPrivate& P = *FOwner->P;
  P.WorkerStarted.store(true);
  // The end is reported in every case, also when a frame's handler throws:
  // the GUI thread then finishes the transition instead of waiting forever.
  // It learns of the end from the flag, not from the message: a stop may
  // have handled it already.
  struct TReportEnd {
    TCustomShowPlayer* Owner;
    TCustomShowPlayer::TPrivate& P;
    ~TReportEnd() {
      P.WorkerEnded.store(true);
      QMetaObject::invokeMethod(Owner, "AnimationDone", Qt::QueuedConnection);
    }
  } ReportEnd{FOwner, P};
  int Step = P.Step.load();
  while (!Terminated()) {
    const int64_t Start = Ticks();
    AnimateStep(Step);
    if (Terminated()) break;
    const int Used = int(Ticks() - Start);
    const int Delay = P.Delay.load();
    if (Delay - Used >= 0) P.FrameEvent.Sleep(*this, Delay - Used);
    Step = TimedStep(P.Step.load(), Delay, Used, P.ExactTiming.load(), Step);
  }
}

}  // namespace vindral::player
