/*
 * Plays a transition from what the control shows to a new picture. Execute captures the old screen
 * and converts the picture, then Animate advances the progress on a worker thread or in
 * RunUnthreaded; in manual mode the caller does it through SetProgress. Each step rebuilds the
 * frame from the old screen in UpdateFrame and asks for a paint, which Render composes over the
 * background. FrameLock guards the frame and its two source images, while settings such as the
 * progress, style and delay are atomic. FinishTransition ends a run, whether it completed or was
 * stopped, and leaves the last frame on show.
 */
#include "player/ShowPlayer.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "player/EffectBlit.h"
#include "player/ShowPlayerPrivate.h"

namespace vindral::player {

namespace {

// QRect::right() is left + width - 1, while a TRect's right edge lies one past the last pixel, so
// both far edges are computed from the size.
TRect ToTRect(const QRect& R) {
  return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

QRect ToQRect(const TRect& R) {
  return QRect(R.Left, R.Top, R.Width(), R.Height());
}

// With equal size and format the pixels go into Dest's own buffer, so a frame needs no new image.
// Otherwise Dest becomes a deep copy. The shorter line length is used because the two images may
// pad their lines differently.
void CopyPixels(QImage& Dest, const QImage& Source) {
  if (Dest.size() != Source.size() || Dest.format() != Source.format()) {
    Dest = Source.copy();
    return;
  }
  const size_t Bytes = size_t(std::min(Dest.bytesPerLine(), Source.bytesPerLine()));
  for (int Y = 0; Y < Dest.height(); ++Y) std::memcpy(Dest.scanLine(Y), Source.constScanLine(Y), Bytes);
}

// Milliseconds of a steady clock, so setting the system time cannot stretch or cut a delay.
int64_t Ticks() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TCustomShowPlayer::TCustomShowPlayer(QWidget* Owner) : QWidget(Owner), P(std::make_unique<TPrivate>()) {
  // The control draws its whole area itself, from its offscreen image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  resize(100, 100);
  // The timer only ends the event wait in RunUnthreaded; precise timing matters there because
  // delays may be a few milliseconds.
  P->Wake.setSingleShot(true);
  P->Wake.setTimerType(Qt::PreciseTimer);
  // Each player draws its shreds and speckles from a sequence of its own,
  // so a worker thread and the GUI never share one generator state.
  P->Effects.Random.SetState(int32_t(Ticks() ^ int64_t(reinterpret_cast<uintptr_t>(this) >> 4)));
}

TCustomShowPlayer::~TCustomShowPlayer() {
  Halt();
}

// FDestroying is set first so that FinishTransition raises no events from an object being
// destroyed. The second part covers a worker that is still there afterwards, for instance because
// Stop returned early while another stop was under way. Wake releases the worker from its wait for
// a paint; without it WaitFor could block.
void TCustomShowPlayer::Halt() {
  FDestroying = true;
  if (Busy()) Stop();
  if (P->Thread) {
    P->Thread->Terminate();
    P->FrameEvent.Wake();
    P->Thread->WaitFor();
  }
}

// The base destructor halts too, but by then the derived part is gone; halting here ends the
// worker while the object is still whole.
TShowPlayer::~TShowPlayer() {
  Halt();
}

// Properties ---------------------------------------------------------------

void TCustomShowPlayer::SetPicture(const QImage& Value) {
  // A running transition keeps using its own converted copy, so the new picture first appears with
  // the next Execute.
  FPicture = Value;
  DoChange();
  if (FAutoSize) AdjustClientSize();
}

void TCustomShowPlayer::SetBgPicture(const QImage& Value) {
  FBgPicture = Value;
  // The setters ask for no repaint while paintEvent is running.
  if (!FInPaint) update();
}

void TCustomShowPlayer::SetBgMode(TBackgroundMode Value) {
  if (Value == FBgMode) return;
  FBgMode = Value;
  if (!FBgPicture.isNull() && !FInPaint) update();
}

void TCustomShowPlayer::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  // The rectangle depends on the centring and must be renewed before the repaint uses it.
  if (!FPicture.isNull()) RecomputePicRect();
  if (!FrameSnapshot().isNull() && !FInPaint) update();
}

void TCustomShowPlayer::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  if (!FInPaint) update();
}

void TCustomShowPlayer::SetStretchFine(bool Value) {
  if (Value == FStretchFine) return;
  FStretchFine = Value;
  if (!FInPaint) update();
}

void TCustomShowPlayer::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  if (FAutoSize) AdjustClientSize();
}

void TCustomShowPlayer::SetColor(const QColor& Value) {
  FColor = Value;
  if (!FInPaint) update();
}

int TCustomShowPlayer::Style() const {
  return P->Style.load();
}

// Values outside 0..150 are ignored, not clamped; 0 leaves the drawing to OnCustomDraw.
void TCustomShowPlayer::SetStyle(int Value) {
  if (Value < 0 || Value > EffectCount || Value == Style()) return;
  // Every frame here is 32 bits a pixel already, which the pixel effects
  // (118..122) address directly; the lock keeps a running frame whole.
  std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
  P->Style.store(Value);
}

std::string TCustomShowPlayer::StyleName() const {
  return EffectName(Style());
}

void TCustomShowPlayer::SetStyleName(const std::string& Value) {
  const int Found = EffectStyleByName(Value);
  if (Found >= 0) SetStyle(Found);
}

int TCustomShowPlayer::Step() const {
  return P->Step.load();
}

void TCustomShowPlayer::SetStep(int Value) {
  P->Step.store(ClampStep(Value));
}

int TCustomShowPlayer::Delay() const {
  return P->Delay.load();
}

void TCustomShowPlayer::SetDelay(int Value) {
  P->Delay.store(std::clamp(Value, 0, 65535));
}

bool TCustomShowPlayer::ExactTiming() const {
  return P->ExactTiming.load();
}

void TCustomShowPlayer::SetExactTiming(bool Value) {
  P->ExactTiming.store(Value);
}

bool TCustomShowPlayer::Reverse() const {
  return P->Reverse.load();
}

void TCustomShowPlayer::SetReverse(bool Value) {
  P->Reverse.store(Value);
}

// FManual changes before the worker is stopped because AnimationDone reads it: in manual mode the
// transition stays open and the caller goes on from the current progress. Switching back to
// automatic during a transition resumes from there. Without a transition only the progress is
// reset to its starting end.
void TCustomShowPlayer::SetManual(bool Value) {
  if (Value == FManual) return;
  FManual = Value;
  StopAnimation();
  if (!Busy())
    P->Progress.store(Reverse() ? 100 : 0);
  else if (!FManual)
    Animate();
}

int TCustomShowPlayer::Progress() const {
  return P->Progress.load();
}

bool TCustomShowPlayer::Busy() const {
  return P->Busy.load();
}

// The deep copy is made under the lock, so the caller gets one whole frame that later frames do
// not change.
QImage TCustomShowPlayer::FrameSnapshot() const {
  std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
  return P->FrameBitmap.copy();
}

// Events -------------------------------------------------------------------

void TCustomShowPlayer::DoChange() {
  if (OnChange) OnChange(this);
}
void TCustomShowPlayer::DoProgress() {
  if (OnProgress) OnProgress(this);
}
// Without a handler, style 0 leaves the old screen in the frame until Progress reaches 100.
void TCustomShowPlayer::DoCustomDraw(QImage& Picture, QImage& Screen) {
  if (OnCustomDraw) OnCustomDraw(this, Picture, Screen);
}
void TCustomShowPlayer::DoBeforeNewFrame(QImage& Picture, QImage& Screen) {
  if (OnBeforeNewFrame) OnBeforeNewFrame(this, Picture, Screen);
}
void TCustomShowPlayer::DoAfterNewFrame(QImage& Picture, QImage& Screen) {
  if (OnAfterNewFrame) OnAfterNewFrame(this, Picture, Screen);
}
void TCustomShowPlayer::DoComplete() {
  if (OnComplete) OnComplete(this);
}
void TCustomShowPlayer::DoStart(QImage& Picture, QImage& Screen) {
  if (OnStart) OnStart(this, Picture, Screen);
}
void TCustomShowPlayer::DoStop() {
  if (OnStop) OnStop(this);
}

void TCustomShowPlayer::enterEvent(QEnterEvent* Event) {
  QWidget::enterEvent(Event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomShowPlayer::leaveEvent(QEvent* Event) {
  QWidget::leaveEvent(Event);
  if (OnMouseLeave) OnMouseLeave(this);
}

// Layout and painting ------------------------------------------------------

void TCustomShowPlayer::AdjustClientSize() {
  if (FPicture.isNull() || FAlign == alClient) return;
  const int W = (FAlign == alTop || FAlign == alBottom) ? width() : FPicture.width();
  const int H = (FAlign == alLeft || FAlign == alRight) ? height() : FPicture.height();
  resize(W, H);
}

// Uses the size of the frame, not of FPicture, so PrepareTransition has to create the new frame
// before calling this.
void TCustomShowPlayer::RecomputePicRect() {
  int W, H;
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    W = P->FrameBitmap.width();
    H = P->FrameBitmap.height();
  }
  FPicRect = PictureRect(W, H, width(), height(), FCenter);
}

void TCustomShowPlayer::PaintBackground(QPainter& Canvas, const QRect& Rect) {
  // The colour goes first because a centred or partly transparent background picture need not
  // cover everything.
  Canvas.fillRect(Rect, FColor);
  if (FBgPicture.isNull()) return;
  const int PW = FBgPicture.width(), PH = FBgPicture.height();
  switch (FBgMode) {
    case bmTiled:
      // Both bounds included, so the last partial tile is drawn too.
      for (int Row = 0; Row <= Rect.height() / PH; ++Row)
        for (int Column = 0; Column <= Rect.width() / PW; ++Column)
          Canvas.drawImage(QPoint(Rect.left() + Column * PW, Rect.top() + Row * PH), FBgPicture);
      break;
    case bmStretched:
      Canvas.drawImage(Rect, FBgPicture);
      break;
    case bmCentered:
      // A picture larger than the area gets a negative offset and loses the same amount on both
      // sides: (100 - 300) / 2 is -100.
      Canvas.drawImage(QPoint(Rect.left() + (Rect.width() - PW) / 2, Rect.top() + (Rect.height() - PH) / 2),
                       FBgPicture);
      break;
    case bmNone:
      break;
  }
}

void TCustomShowPlayer::Render(QPainter& Canvas, const QRect& Area, bool WithFrame) {
  const QRect Client(0, 0, width(), height());
  Canvas.setClipRect(Area);
  // Held until the drawing is done, so no worker can change the frame while it is being read.
  std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
  const QImage& Frame = P->FrameBitmap;
  const bool DrawFrame = WithFrame && !Frame.isNull();
  const QRect Target = ToQRect(FrameTarget(FPicRect, ToTRect(Client), {FStretch, FStretchFine}));
  // A frame that covers the whole area leaves no background to show.
  if (!DrawFrame || !Target.contains(Area)) PaintBackground(Canvas, Client);
  if (!DrawFrame) return;
  if (FStretch)
    Canvas.drawImage(Target, Frame);
  else
    Canvas.drawImage(Target.topLeft(), Frame);
}

// A control of zero size still gets an image of 1 by 1, since a painter cannot work on a null
// image.
void TCustomShowPlayer::RenderOffscreen(const QRect& Area, bool WithFrame) {
  QImage& Offscreen = P->OffscreenBitmap;
  if (Offscreen.size() != size()) {
    Offscreen = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    Offscreen.fill(FColor);
  }
  QPainter Canvas(&Offscreen);
  Render(Canvas, Area, WithFrame);
}

// The inner block ends the painter before the flag is cleared and the event set. The event tells a
// waiting worker that its frame has been painted.
void TCustomShowPlayer::paintEvent(QPaintEvent* Event) {
  if (FInPaint) return;
  FInPaint = true;
  // The window's backing store is the offscreen image of the paint: the
  // composition goes there directly, one full copy fewer per frame. The
  // offscreen image proper serves the capture of the old screen.
  {
    QPainter Window(this);
    Render(Window, Event->rect(), true);
  }
  FInPaint = false;
  P->FrameEvent.Set();
}

void TCustomShowPlayer::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (!FPicture.isNull()) RecomputePicRect();
  if (!FrameSnapshot().isNull()) update();
}

// repaint draws before it returns, unlike update. The event is set even if the control is hidden
// or the area is empty; otherwise a worker would wait for a paint that never comes.
void TCustomShowPlayer::PaintNow(const TRect& R) {
  const TRect Client{0, 0, width(), height()};
  const TRect Area = InvalidArea(R, FPicRect, Client, {FStretch, FStretchFine}, FCenter);
  if (isVisible() && Area.Width() > 0 && Area.Height() > 0) repaint(ToQRect(Area));
  P->FrameEvent.Set();
}

// On the control's own thread the paint happens at once. Other threads only store the area and
// queue a single call; frames arriving before it runs widen the area instead of queueing more. {0,
// 0, 50, 50} and {40, 40, 90, 60} become {0, 0, 90, 60}.
void TCustomShowPlayer::RequestPaint(const TRect& R) {
  if (QThread::currentThread() == thread()) {
    PaintNow(R);
    return;
  }
  {
    std::lock_guard<std::mutex> Lock(P->PostLock);
    if (P->PendingPaint) {
      P->PendingArea = {std::min(P->PendingArea.Left, R.Left), std::min(P->PendingArea.Top, R.Top),
                        std::max(P->PendingArea.Right, R.Right), std::max(P->PendingArea.Bottom, R.Bottom)};
      return;
    }
    P->PendingArea = R;
    P->PendingPaint = true;
  }
  // The slot is found by its name at run time, so renaming FramePosted needs a change here too.
  QMetaObject::invokeMethod(this, "FramePosted", Qt::QueuedConnection);
}

// The area is taken and the flag cleared before painting, so a frame that arrives meanwhile queues
// a call of its own. The lock is released first so that the paint does not hold up the worker.
void TCustomShowPlayer::FramePosted() {
  TRect R;
  {
    std::lock_guard<std::mutex> Lock(P->PostLock);
    if (!P->PendingPaint) return;
    R = P->PendingArea;
    P->PendingPaint = false;
  }
  PaintNow(R);
}

// Transitions --------------------------------------------------------------

void TCustomShowPlayer::Execute() {
  if (FPicture.isNull() || Busy()) return;
  // Set before the preparation, so a nested Execute is refused and an OnStart handler can already
  // use SetProgress.
  P->Busy.store(true);
  try {
    PrepareTransition();
    if (!FManual && !FStopping) Animate();
  } catch (...) {
    // Without this reset a failure would leave the player busy and every later Execute would
    // return at once.
    P->Busy.store(false);
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    P->PictureBitmap = QImage();
    P->OldScreenBitmap = QImage();
    throw;
  }
}

void TCustomShowPlayer::PrepareTransition() {
  // What the control shows now, unless the transition starts from the bare
  // background; composed here, as a hidden control has never painted it.
  const QRect Client(0, 0, width(), height());
  // Must come before FrameBitmap is replaced below, because the old frame is part of what is
  // captured.
  RenderOffscreen(Client, FOverDraw);

  FPicWidth = FPicture.width();
  FPicHeight = FPicture.height();
  QImage Old(FPicWidth, FPicHeight, QImage::Format_RGB32);
  Old.fill(FColor);
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    P->FrameBitmap = QImage(FPicWidth, FPicHeight, QImage::Format_RGB32);
  }
  RecomputePicRect();
  // All images of a transition have the picture's own size. The part of the screen that the new
  // frame will occupy is therefore brought to that size, and FPicRect must already describe the
  // new frame.
  const TRect Capture = FrameTarget(FPicRect, ToTRect(Client), {FStretch, FStretchFine});
  StretchCopy(Old, {0, 0, FPicWidth, FPicHeight}, P->OffscreenBitmap, Capture, P->Effects);

  QImage Picture;
  // RGB32 carries no transparency, so a picture with an alpha channel is first laid over the
  // control's colour.
  if (FPicture.hasAlphaChannel()) {
    Picture = QImage(FPicWidth, FPicHeight, QImage::Format_RGB32);
    Picture.fill(FColor);
    QPainter Canvas(&Picture);
    Canvas.drawImage(QPoint(0, 0), FPicture);
  } else {
    Picture = FPicture.convertToFormat(QImage::Format_RGB32);
  }
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    P->OldScreenBitmap = Old;
    P->PictureBitmap = Picture;
    // Gives the new frame its first defined pixels. It has to be a copy, since the old screen must
    // stay unchanged as the start of every later frame.
    CopyPixels(P->FrameBitmap, P->OldScreenBitmap);
  }
  P->Progress.store(Reverse() ? 100 : 0);
  DoStart(P->PictureBitmap, P->OldScreenBitmap);
}

// The caller holds FrameLock. Starting from the old screen each time means that frames do not
// build on each other, so the progress may jump or run backward. At 0 the old screen stays, at 100
// the picture is copied whole, and between them the effect draws and may change R, the area to
// repaint.
TRect TCustomShowPlayer::UpdateFrame() {
  QImage& Frame = P->FrameBitmap;
  QImage& Picture = P->PictureBitmap;
  CopyPixels(Frame, P->OldScreenBitmap);
  DoBeforeNewFrame(Picture, Frame);
  TRect R{0, 0, FPicWidth, FPicHeight};
  const int Now = Progress();
  if (Now >= 100) {
    CopyPixels(Frame, Picture);
  } else if (Now >= 1) {
    const int Current = Style();
    if (Current == 0) {
      DoCustomDraw(Picture, Frame);
    } else if (const TEffect* Effect = EffectEntry(Current)) {
      Effect->Proc(Frame, Picture, R, Step(), Now, P->Effects);
    }
  }
  DoAfterNewFrame(Picture, Frame);
  return R;
}

// Ignored outside a transition and for an unchanged value. The frame is built under the lock,
// which is released before the paint request and OnProgress, so neither runs while this call holds
// it. The event arises on the calling thread.
void TCustomShowPlayer::SetProgress(int Value) {
  if (!Busy()) return;
  Value = std::clamp(Value, 0, 100);
  TRect R;
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    if (Value == Progress()) return;
    P->Progress.store(Value);
    R = UpdateFrame();
  }
  RequestPaint(R);
  DoProgress();
}

void TCustomShowPlayer::Animate() {
  if (FThreaded) {
    // Cleared before the start, as AnimationDone would otherwise take the last worker's end for
    // that of the new one.
    P->WorkerStarted.store(false);
    P->WorkerEnded.store(false);
    // No frame of a new worker is waiting for its paint yet, even when the
    // last worker ended between a frame and its paint.
    P->FrameEvent.Set();
    P->Thread = std::make_unique<TAnimateThread>(this);
    P->Thread->Start();
    return;
  }
  RunUnthreaded();
}

void TCustomShowPlayer::RunUnthreaded() {
  auto Running = [this] { return Busy() && !FStopping && !FManual; };
  for (;;) {
    // Measured from before the drawing, so the delay includes the time the frame takes.
    const int64_t Start = Ticks();
    SetProgress(NextProgress(Progress(), Step(), Reverse()));
    if (ProgressComplete(Progress(), Reverse()) || !Running()) break;
    // Window messages keep flowing between frames; a Delay of 0 runs one
    // frame after another.
    const int Delay = this->Delay();
    for (;;) {
      // With a Delay of 40 and 12 ms used, 28 remain and the timer gets 29, because the loop ends
      // only once more than 40 ms have passed. Other events can end the wait sooner, so the time
      // is checked again each round.
      const int64_t Left = Delay - (Ticks() - Start);
      if (Left > 0) {
        P->Wake.start(int(Left) + 1);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
      }
      if (!Running() || Delay == 0 || Ticks() - Start > Delay) break;
    }
    P->Wake.stop();
    if (!Running()) break;
  }
  // A switch to manual mode leaves the transition open for the caller. Busy is already false if a
  // handler called Stop while events were being processed, so the end is not reported twice.
  if (Busy() && (FStopping || !FManual)) FinishTransition();
}

bool TCustomShowPlayer::StopAnimation() {
  if (!P->Thread) return false;
  P->Thread->Terminate();
  P->FrameEvent.Wake();
  // The worker never waits for this thread: its paints are queued calls,
  // and its only wait, for the frame event, ends on the termination.
  P->Thread->WaitFor();
  AnimationDone();
  return true;
}

// Acts only once the worker has ended, and joins the thread before freeing its object. In manual
// mode the transition itself goes on.
void TCustomShowPlayer::AnimationDone() {
  if (!P->Thread || !P->WorkerEnded.load()) return;
  P->Thread->WaitFor();
  P->Thread.reset();
  if (FStopping || !FManual) FinishTransition();
}

// Busy falls first, so a second call does nothing and an OnComplete handler may start the next
// transition. OnComplete is raised only for a run that was not stopped, OnStop for both, and
// neither during destruction.
void TCustomShowPlayer::FinishTransition() {
  if (!Busy()) return;
  P->Busy.store(false);
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    P->PictureBitmap = QImage();
    P->OldScreenBitmap = QImage();
  }
  if (FDestroying) return;
  if (!FStopping) DoComplete();
  DoStop();
}

// FStopping turns away nested calls from handlers and keeps OnComplete from being raised. Without
// a worker the transition is finished directly; otherwise this goes through StopAnimation, which
// waits for the thread.
void TCustomShowPlayer::Stop() {
  if (!Busy() || FStopping) return;
  FStopping = true;
  if (FManual || !P->Thread)
    FinishTransition();
  else
    StopAnimation();
  FStopping = false;
}

// Refused during a transition, which needs the frame. Dropping the last frame leaves just the
// background to paint.
void TCustomShowPlayer::Clear() {
  if (Busy()) return;
  {
    std::lock_guard<std::recursive_mutex> Lock(P->FrameLock);
    if (P->FrameBitmap.isNull()) return;
    P->FrameBitmap = QImage();
  }
  update();
}

}  // namespace vindral::player
