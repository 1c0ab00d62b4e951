#pragma once
// The show player control: shows a picture and changes from what it shows
// to a new picture through one of 150 transition effects, frame by frame,
// driven by a worker thread, by a timed loop in the caller's thread or step
// by step by the application (Manual).
//
// With Threaded on, the frames are drawn in the worker thread: SetProgress,
// the effect and the events OnBeforeNewFrame, OnCustomDraw, OnAfterNewFrame
// and OnProgress run there; OnStart, OnComplete and OnStop run in the GUI
// thread. The worker hands each frame's repaint to the GUI thread as a
// queued call and never waits for the GUI thread while the GUI thread waits
// for it.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "player/ShowPlayerRules.h"

namespace vindral::player {

class TCustomShowPlayer;
class TAnimateThread;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TShowNotifyEvent = std::function<void(TCustomShowPlayer* Sender)>;
using TCustomDrawEvent = std::function<void(TCustomShowPlayer* Sender, QImage& Picture, QImage& Screen)>;

class TCustomShowPlayer : public QWidget {
  Q_OBJECT

 public:
  explicit TCustomShowPlayer(QWidget* Owner = nullptr);
  ~TCustomShowPlayer() override;

  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& Value);
  const QImage& BgPicture() const { return FBgPicture; }
  void SetBgPicture(const QImage& Value);
  TBackgroundMode BgMode() const { return FBgMode; }
  void SetBgMode(TBackgroundMode Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool StretchFine() const { return FStretchFine; }
  void SetStretchFine(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value) { FAlign = Value; }
  QColor Color() const { return FColor; }
  void SetColor(const QColor& Value);

  int Style() const;
  void SetStyle(int Value);
  std::string StyleName() const;
  void SetStyleName(const std::string& Value);
  int Step() const;
  void SetStep(int Value);
  int Delay() const;
  void SetDelay(int Value);
  bool ExactTiming() const;
  void SetExactTiming(bool Value);
  bool Reverse() const;
  void SetReverse(bool Value);
  bool Manual() const { return FManual; }
  void SetManual(bool Value);
  bool OverDraw() const { return FOverDraw; }
  void SetOverDraw(bool Value) { FOverDraw = Value; }
  bool Threaded() const { return FThreaded; }
  void SetThreaded(bool Value) { FThreaded = Value; }
  // Kept for the designer; Linux gives ordinary threads one priority.
  TThreadPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TThreadPriority Value) { FThreadPriority = Value; }

  int Progress() const;
  // Values above 100 count as 100; acts only while a transition runs.
  void SetProgress(int Value);
  bool Busy() const;
  bool Stopping() const { return FStopping; }
  TRect PicRect() const { return FPicRect; }
  // A copy of what the control shows, taken under the frame lock.
  QImage FrameSnapshot() const;

  virtual void Execute();
  virtual void Stop();
  virtual void Clear();

  TShowNotifyEvent OnChange;
  TShowNotifyEvent OnProgress;
  TShowNotifyEvent OnComplete;
  TShowNotifyEvent OnStop;
  TShowNotifyEvent OnMouseEnter;
  TShowNotifyEvent OnMouseLeave;
  TCustomDrawEvent OnStart;
  TCustomDrawEvent OnBeforeNewFrame;
  TCustomDrawEvent OnAfterNewFrame;
  TCustomDrawEvent OnCustomDraw;

 protected:
  // Canvas draws into the offscreen image, clipped to the area being painted.
  virtual void PaintBackground(QPainter& Canvas, const QRect& Rect);
  virtual void DoChange();
  virtual void DoProgress();
  virtual void DoCustomDraw(QImage& Picture, QImage& Screen);
  virtual void DoBeforeNewFrame(QImage& Picture, QImage& Screen);
  virtual void DoAfterNewFrame(QImage& Picture, QImage& Screen);
  virtual void DoComplete();
  virtual void DoStart(QImage& Picture, QImage& Screen);
  virtual void DoStop();

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

  // Ends a running transition without events and waits for the worker. A
  // class that overrides the frame events calls it first in its destructor:
  // the worker calls them until it has ended.
  void Halt();

  void PrepareTransition();
  // Draws the frame of the current progress; called inside the frame lock.
  TRect UpdateFrame();
  void Animate();
  bool StopAnimation();
  void FinishTransition();

 private:
  friend class TAnimateThread;
  struct TPrivate;

  void AdjustClientSize();
  void RecomputePicRect();
  // Background and frame, within Area, into Canvas or the offscreen image.
  void Render(QPainter& Canvas, const QRect& Area, bool WithFrame);
  void RenderOffscreen(const QRect& Area, bool WithFrame);
  // Repaints the window area of picture rectangle R now in the GUI thread,
  // or asks the GUI thread to from the worker.
  void RequestPaint(const TRect& R);
  void PaintNow(const TRect& R);
  void RunUnthreaded();

  // Queued from the worker thread; they take what they need from the
  // private record under its own locks.
  Q_INVOKABLE void FramePosted();
  Q_INVOKABLE void AnimationDone();

  std::unique_ptr<TPrivate> P;
  QImage FPicture;
  QImage FBgPicture;
  TBackgroundMode FBgMode = bmTiled;
  bool FCenter = false;
  bool FStretch = false;
  bool FStretchFine = false;
  bool FAutoSize = true;
  TAlign FAlign = alNone;
  QColor FColor{0xF0, 0xF0, 0xF0};
  bool FManual = false;
  bool FOverDraw = true;
  bool FThreaded = true;
  TThreadPriority FThreadPriority = tpNormal;
  bool FStopping = false;
  bool FInPaint = false;
  bool FDestroying = false;
  TRect FPicRect;
  int FPicWidth = 0;
  int FPicHeight = 0;
};

class TShowPlayer : public TCustomShowPlayer {
  Q_OBJECT

 public:
  using TCustomShowPlayer::TCustomShowPlayer;
  ~TShowPlayer() override;
};

}  // namespace vindral::player
