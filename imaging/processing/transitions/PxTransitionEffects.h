#pragma once
// TPxTransitionEffects animates the change from a source picture to a target
// picture inside an image view: a 1 ms timer in the GUI thread composes one
// frame per tick from the two pictures and the progress (a step 0..1024 taken
// from the clock through a timing curve), hands it to the owner view and
// ends when the duration has passed.
//
// No command of the program starts a transition; Start and StartPanZoom are
// there for the slideshow player and for tests.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "imaging/processing/transitions/PxTransitionTypes.h"
#include "imaging/processing/transitions/pxXtraTransitions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

class QTimer;

namespace vindral {

class TPxBitmap;

// What the engine needs of the view that shows the frames; the image view
// widget implements it.
class TPxTransitionOwner {
 public:
  virtual ~TPxTransitionOwner() = default;
  // Copies Frame onto the view at (0, 0) at once.
  virtual void PaintFrame(const TBitmap& Frame) = 0;
  virtual TColor Background() = 0;
  // The client size the frames are made for.
  virtual TSize ClientSize() = 0;
  // The paint lock: a start takes one level, the stop releases it without
  // repainting.
  virtual void LockPaint() {}
  virtual void UnlockPaintNoRepaint() {}
  // Repaints now.
  virtual void Update() {}
  // True for a view that paints its own background (style and colour);
  // PaintBackgroundTo then fills a whole bitmap with it.
  virtual bool PaintsOwnBackground() { return false; }
  virtual void PaintBackgroundTo(TBitmap& Target) { (void)Target; }
};

// The resampling filter of pan-zoom (nothing in the program changes it).
extern TResampleFilter PanZoomFilter;

// Milliseconds of a monotonic clock, wrapping at 2^32 as GetTickCount does.
using TPxTickSource = std::function<uint32_t()>;
uint32_t SteadyTickCount();

class TPxTransitionEffects {
 public:
  using TNotifyEvent = std::function<void(TPxTransitionOwner* Sender)>;
  using TPxTransitionStepEvent = std::function<void(TPxTransitionOwner* Sender, int Step)>;
  using TPxOnTransitionPaint =
      std::function<void(TPxTransitionOwner* Sender, TBitmap* Bitmap, TPxTransitionEffects* Transition, int Step)>;

  explicit TPxTransitionEffects(TPxTransitionOwner* Owner, TPxTickSource Clock = SteadyTickCount);
  ~TPxTransitionEffects();
  TPxTransitionEffects(const TPxTransitionEffects&) = delete;
  TPxTransitionEffects& operator=(const TPxTransitionEffects&) = delete;

  // Both pictures are drawn fitted and centred on the owner's background at
  // its client size. A running transition is stopped first; iettNone, pan-zoom
  // and unknown codes do nothing.
  void Start(const TBitmap& Source, const TBitmap& Target, TPxTransitionType Transition, int Duration,
             TPxTransitionTiming Timing, bool UpdateOnStop);
  // Crops Source (kept, not owned, until the stop) from StartRect at step 0
  // to EndRect at step 1024.
  void StartPanZoom(TPxBitmap& Source, const TRect& StartRect, const TRect& EndRect, int Duration,
                    TPxTransitionTiming Timing);
  void Stop();
  // The timer's handler; tests call it directly with a fake clock.
  void TimerTick();

  void SetOnTransitionPaint(TPxOnTransitionPaint Value) { FOnTransitionPaint = std::move(Value); }
  TNotifyEvent FOnTransitionStop;
  TPxTransitionStepEvent FOnTransitionStep;

  bool Running() const { return FRunning; }
  int Step() const { return FStep; }
  TPxTransitionType Transition() const { return FTransition; }
  int Width() const { return int(FWidth); }
  int Height() const { return int(FHeight); }
  const TBitmap& Frame() const { return FFrame; }
  const TBitmap& Source() const { return FSource; }
  const TBitmap& Target() const { return FTarget; }
  // Row arrays: empty whenever no transition holds pixels.
  size_t RowCount() const { return FFrameRows.size(); }
  bool TimerActive() const;

  // The frame of step Step for the current code, as a tick draws it (tests
  // and the benchmark compose frames without the clock).
  void DrawFrame(int AStep);
  // The step for Elapsed milliseconds of Duration by the curve.
  static int StepAt(uint32_t Elapsed, int Duration, TPxTransitionTiming Timing);

 private:
  void Prepare(int W, int H);
  void BuildRows();
  void ClearRows();
  void FillBackground(TBitmap& Bitmap);
  void DrawBuiltIn();
  void DrawTableTransition();
  void DrawPanZoom();
  void CopySourceToFrame();
  void Fade(const uint8_t Back[3], bool Out, int S);

  TBitmap FSource, FTarget, FFrame;
  TPxBitmap* FPanZoomSource = nullptr;
  std::vector<uint8_t*> FSourceRows, FTargetRows, FFrameRows;
  uint32_t FWidth = 0, FHeight = 0;
  bool FRunning = false;
  TPxTransitionOwner* FOwner;
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<QObject> FTimerContext;
  int32_t FStep = 0;
  int32_t FRandomCount = 0;
  TPxTransitionType FTransition = iettNone;
  int32_t FDuration = 1000;
  uint32_t FStartTick = 0;
  bool FUpdateOnStop = false;
  TRect FStartRect, FEndRect;
  TPxTransitionTiming FTiming = ietmLinear;
  TPxOnTransitionPaint FOnTransitionPaint;
  TPxTickSource FClock;
  TPxTransitionContext FContext;
};

}  // namespace vindral
