/*
 * Runs a timed change from one picture to another, or a pan and zoom over one picture, and hands
 * each frame to an owner and to callbacks. A start stops the running transition, prepares equally
 * sized 24-bit bitmaps, caches their row pointers, locks the owner's painting and starts the
 * timer. Each tick draws the current step, 0 to 1024, paints it and derives the next step from the
 * elapsed time. Drawing goes to the built-in effects, the pan and zoom or the effect table. The
 * frame persists between steps and many effects add to it, and the row pointers must be rebuilt
 * whenever the bitmaps are replaced.
 */
#include "imaging/processing/transitions/PxTransitionEffects.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxBlend.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/transitions/PxTransitionBlit.h"

namespace vindral {

// Shared by all instances and read at each pan and zoom frame, so a change takes effect in the
// middle of a run.
TResampleFilter PanZoomFilter = rfNone;

// The count wraps after about 49.7 days. Only unsigned differences between two readings are
// meaningful, and these stay right across a wrap.
uint32_t SteadyTickCount() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

// FitSizeCentered: the destination of a W × H picture fitted into the
// frame; a zero size leaves all four at 0.
TRect FitSizeCentered(int Width, int Height, int FrameW, int FrameH) {
  if (Width <= 0 || Height <= 0 || FrameW <= 0 || FrameH <= 0) return {};
  // The tighter side decides the scale, and small pictures are enlarged too. A 200 × 100 picture
  // in a 100 × 100 frame gets scale 0.5 and lands as 100 × 50 at (0, 25).
  const double Scale =
      double(Width) / FrameW > double(Height) / FrameH ? double(FrameW) / Width : double(FrameH) / Height;
  const int W = RoundHalfEven(Width * Scale), H = RoundHalfEven(Height * Scale);
  const int X = int(std::trunc(FrameW / 2.0 - W / 2.0)), Y = int(std::trunc(FrameH / 2.0 - H / 2.0));
  return {X, Y, X + W, Y + H};
}

}  // namespace

TPxTransitionEffects::TPxTransitionEffects(TPxTransitionOwner* Owner, TPxTickSource Clock)
    : FOwner(Owner), FClock(std::move(Clock)) {
  for (TBitmap* B : {&FSource, &FTarget, &FFrame}) {
    B->SetPixelFormat(pf24bit);
    B->SetSize(1, 1);
  }
  FTimerContext = std::make_unique<QObject>();
  FTimer = std::make_unique<QTimer>();
  // The interval sets only how often a frame is tried. Steps come from the clock, so late ticks
  // skip ahead instead of lengthening the transition.
  FTimer->setInterval(1);
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimerContext.get(), [this] { TimerTick(); });
}

TPxTransitionEffects::~TPxTransitionEffects() {
  FTimer->stop();
  ClearRows();
}

bool TPxTransitionEffects::TimerActive() const {
  return FTimer->isActive();
}

// Empty lists also tell DrawFrame that there is nothing to draw on.
void TPxTransitionEffects::ClearRows() {
  FSourceRows.clear();
  FTargetRows.clear();
  FFrameRows.clear();
}

void TPxTransitionEffects::BuildRows() {
  ClearRows();
  // ScanLine detaches shared pixels first, so the rows stay valid as long as
  // nobody assigns to the bitmaps.
  for (int Y = 0; Y < int(FHeight); ++Y) {
    FSourceRows.push_back(FSource.ScanLine(Y));
    FTargetRows.push_back(FTarget.ScanLine(Y));
    FFrameRows.push_back(FFrame.ScanLine(Y));
  }
}

// An owner that paints its own background takes precedence over its plain colour; without an owner
// the colour is black.
void TPxTransitionEffects::FillBackground(TBitmap& Bitmap) {
  if (FOwner && FOwner->PaintsOwnBackground()) {
    FOwner->PaintBackgroundTo(Bitmap);
    return;
  }
  const TColor Back = FOwner ? FOwner->Background() : clBlack;
  TCanvas& C = Bitmap.Canvas();
  C.Brush.Color = Back;
  C.Brush.Style = bsSolid;
  C.FillRect({0, 0, Bitmap.Width(), Bitmap.Height()});
}

// Sizes are raised to at least 1 × 1, so an empty client area still gives usable rows. Replacing
// the bitmaps invalidates the cached row pointers, so BuildRows has to follow.
void TPxTransitionEffects::Prepare(int W, int H) {
  FWidth = uint32_t(std::max(W, 1));
  FHeight = uint32_t(std::max(H, 1));
  for (TBitmap* B : {&FSource, &FTarget, &FFrame}) {
    // A fresh pixel block of its own, shared with no other bitmap.
    *B = TBitmap();
    B->SetPixelFormat(pf24bit);
    B->SetSize(int(FWidth), int(FHeight));
  }
}

void TPxTransitionEffects::Start(const TBitmap& Source, const TBitmap& Target, TPxTransitionType Transition,
                                 int Duration, TPxTransitionTiming Timing, bool UpdateOnStop) {
  // A refused code returns before Stop, so a transition already running goes on.
  if (Transition == iettNone || Transition > kPxTransitionLastTableCode) return;
  Stop();
  const TSize Client = FOwner ? FOwner->ClientSize() : TSize{Target.Width(), Target.Height()};
  Prepare(Client.cx, Client.cy);
  auto Place = [&](const TBitmap& Picture, TBitmap& Into) {
    FillBackground(Into);
    const TRect R = FitSizeCentered(Picture.Width(), Picture.Height(), int(FWidth), int(FHeight));
    if (R.Width() <= 0 || R.Height() <= 0 || Picture.Image().isNull()) return;
    // Equal format and size allow a plain copy; anything else is scaled and converted by the
    // painter below.
    if (Picture.Image().format() == Into.Image().format() && Picture.Width() == R.Width() &&
        Picture.Height() == R.Height()) {
      BitBlt(Into.Image(), R.Left, R.Top, R.Width(), R.Height(), Picture.Image(), 0, 0);
      return;
    }
    QPainter P(&Into.Image());
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
    P.drawImage(QRect(R.Left, R.Top, R.Width(), R.Height()), Picture.Image());
  };
  Place(Source, FSource);
  Place(Target, FTarget);
  // The frame starts as the source because many effects draw only the newly revealed part over it.
  CopySourceToFrame();
  BuildRows();
  FPanZoomSource = nullptr;
  FTransition = Transition;
  FDuration = Duration;
  FTiming = Timing;
  FUpdateOnStop = UpdateOnStop;
  FStep = 0;
  FRandomCount = 0;
  // One seed per transition stands for the target picture: the random
  // effects repeat it every frame, and scripts' shared sequence never moves.
  FContext.TargetState = int32_t(FContext.Random.RandomInt(0xFFFFFFFFu));
  FContext.Pushed = 0;
  if (FOwner) FOwner->LockPaint();
  // The clock is read after the pictures are prepared, so that work takes nothing from the
  // duration.
  FStartTick = FClock();
  FRunning = true;
  FTimer->start();
}

void TPxTransitionEffects::StartPanZoom(TPxBitmap& Source, const TRect& StartRect, const TRect& EndRect, int Duration,
                                        TPxTransitionTiming Timing) {
  Stop();
  const TSize Client = FOwner ? FOwner->ClientSize() : TSize{Source.Width(), Source.Height()};
  Prepare(Client.cx, Client.cy);
  BuildRows();
  // Only the address is kept: the caller's picture has to stay alive until Stop clears this
  // pointer. Both rectangles are in this picture's pixels.
  FPanZoomSource = &Source;
  FStartRect = StartRect;
  FEndRect = EndRect;
  FTransition = iettPanZoom;
  FDuration = Duration;
  FTiming = Timing;
  FUpdateOnStop = false;
  FStep = 0;
  FRandomCount = 0;
  FContext.Pushed = 0;
  if (FOwner) FOwner->LockPaint();
  FStartTick = FClock();
  FRunning = true;
  FTimer->start();
}

void TPxTransitionEffects::Stop() {
  // A second Stop does nothing, so the owner is unlocked and the stop callback called once per
  // run.
  if (!FRunning || FTransition == iettNone) return;
  FTimer->stop();
  // Cleared before the owner and the callback are called, so a Stop from inside them returns at
  // once.
  FRunning = false;
  // The rows go with the pixels they point into.
  ClearRows();
  // Gives up the large pixel blocks while keeping valid bitmaps.
  for (TBitmap* B : {&FFrame, &FSource, &FTarget}) {
    B->SetWidth(1);
    B->SetHeight(1);
  }
  FWidth = FHeight = 1;
  FPanZoomSource = nullptr;
  if (FOwner) {
    // Unlocking does not repaint by itself; the update follows only when the caller of Start asked
    // for it.
    FOwner->UnlockPaintNoRepaint();
    if (FUpdateOnStop) FOwner->Update();
  }
  if (FOnTransitionStop) FOnTransitionStop(FOwner);
}

// Maps elapsed time to a step from 0 to 1024. Linear timing gives 256 after 250 of 1000 ms; no
// duration means the end at once.
int TPxTransitionEffects::StepAt(uint32_t Elapsed, int Duration, TPxTransitionTiming Timing) {
  if (Duration <= 0) return 1024;
  const double T = double(Elapsed) / Duration;
  double Step;
  switch (Timing) {
    case ietmExponential:
      // Slow at first, then fast: the curve begins near step 6 and has reached about 1003 when the
      // time is up.
      Step = std::exp(T * 5 - 2.718) / 10 * 1024;
      break;
    case ietmLogarithmic:
      // ln 0 is never taken: the curve starts at 0.
      Step = T <= 0 ? 0 : (std::log(T * 10) + 2.718) / 5 * 1024;
      break;
    default:
      Step = T * 1024;
      break;
  }
  // The logarithm is below zero for about the first 0.7 % of the time, which counts as step 0.
  if (!(Step > 0)) return 0;
  if (Step >= 1024) return 1024;
  return int(std::trunc(Step));
}

// The order matters: the step callback comes before drawing, the owner and the paint callback get
// the finished frame, and the time is checked last, so at least one frame is shown however short
// the duration.
void TPxTransitionEffects::TimerTick() {
  if (!FRunning) return;
  if (FOnTransitionStep) FOnTransitionStep(FOwner, FStep);
  const bool Instant = FDuration <= 0;
  // Without a duration the first tick is the last: it shows the end at once.
  if (Instant) FStep = 1024;
  if (Instant && FTransition != iettPanZoom)
    std::memcpy(FFrame.Image().bits(), FTarget.Image().constBits(), size_t(FFrame.Image().sizeInBytes()));
  else
    DrawFrame(FStep);
  if (FOwner) FOwner->PaintFrame(FFrame);
  if (FOnTransitionPaint) FOnTransitionPaint(FOwner, &FFrame, this, FStep);
  // The unsigned subtraction gives the right time even if the tick count wrapped since the start.
  const uint32_t Elapsed = FClock() - FStartTick;
  if (Instant || int64_t(Elapsed) >= int64_t(FDuration)) {
    // The frame just drawn used the step from the previous tick and usually falls short of 1024.
    // The full target is therefore painted here, before Stop shrinks the bitmaps.
    if (FUpdateOnStop && FTransition != iettPanZoom) {
      if (FOwner) FOwner->PaintFrame(FTarget);
      if (FOnTransitionPaint) FOnTransitionPaint(FOwner, &FTarget, this, 1024);
    }
    Stop();
  }
  // This step is drawn by the next tick, not by this one.
  FStep = StepAt(Elapsed, FDuration, FTiming);
}

void TPxTransitionEffects::DrawFrame(int AStep) {
  if (FFrameRows.empty()) return;
  FStep = std::clamp(AStep, 0, 1024);
  // The range test relies on the built-in codes being consecutive.
  if (FTransition >= iettCrossDissolve && FTransition <= iettCenterZoom2)
    DrawBuiltIn();
  else if (FTransition == iettPanZoom)
    DrawPanZoom();
  else
    DrawTableTransition();
}

void TPxTransitionEffects::CopySourceToFrame() {
  // One block copy is enough because Prepare gave both bitmaps the same size and format.
  std::memcpy(FFrame.Image().bits(), FSource.Image().constBits(), size_t(FFrame.Image().sizeInBytes()));
}

void TPxTransitionEffects::DrawTableTransition() {
  if (FStep == 0) {
    CopySourceToFrame();
    return;
  }
  const TEffect* Effect = PxTransitionTable(FTransition);
  // A code without a table entry leaves the frame as it was.
  if (!Effect || !Effect->Proc) return;
  // Table effects work in percent, so neighbouring steps can share a value; step 512 is 50.
  const int Percent = RoundHalfEven(FStep / 1024.0 * 100);
  Effect->Proc(FFrame.Canvas(), FSource, FTarget, {0, 0, int(FWidth), int(FHeight)}, 1, Percent, FContext);
}

// Back is in blue, green, red order like the pixels. The two weights add up to 1024, so the shift
// by 10 restores the range: fading out to black at S = 256 turns 200 into 200 × 768 / 1024 = 150.
void TPxTransitionEffects::Fade(const uint8_t Back[3], bool Out, int S) {
  const int R = 1024 - S, W = int(FWidth);
  for (uint32_t Y = 0; Y < FHeight; ++Y) {
    const uint8_t* P = Out ? FSourceRows[Y] : FTargetRows[Y];
    uint8_t* F = FFrameRows[Y];
    // Fade out: (B × s + S × r); fade in: (B × r + T × s).
    const int WB = Out ? S : R, WP = Out ? R : S;
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) F[3 * X + C] = uint8_t((Back[C] * WB + P[3 * X + C] * WP) >> 10);
  }
}

void TPxTransitionEffects::DrawBuiltIn() {
  const int W = int(FWidth), H = int(FHeight), S = FStep, R = 1024 - S;
  QImage& F = FFrame.Image();
  const QImage& T = FTarget.Image();
  const QImage& Src = FSource.Image();
  const int Code = FTransition;
  // These codes build on what earlier steps left in the frame, so step 0 has to put the source
  // back.
  if (S == 0 && ((Code >= 5 && Code <= 16) || Code == 27 || Code == 29)) CopySourceToFrame();
  // Takes the 1024th part in 64 bits and drops the fraction: step 512 of width 101 gives 50.
  auto Mul = [](int64_t A, int64_t B) { return int(A * B >> 10); };
  auto Red = [&](int X0, int Y0, int X1, int Y1) {
    TCanvas& C = FFrame.Canvas();
    C.Pen.Color = clRed;
    C.MoveTo(X0, Y0);
    C.LineTo(X1, Y1);
  };
  const size_t Line = size_t(F.bytesPerLine());
  switch (Code) {
    case iettCrossDissolve:
      for (int Y = 0; Y < H; ++Y) {
        const uint8_t *A = FSourceRows[Y], *B = FTargetRows[Y];
        uint8_t* D = FFrameRows[Y];
        for (int I = 0; I < 3 * W; ++I) D[I] = uint8_t((A[I] * R + B[I] * S) >> 10);
      }
      return;
    case iettFadeOut:
    case iettFadeIn:
    case iettFadeOutIn: {
      const TRGB B = PxColorToTRGB(FOwner ? FOwner->Background() : clBlack);
      const uint8_t Back[3] = {B.b, B.g, B.r};
      if (Code == iettFadeOut) return Fade(Back, true, S);
      if (Code == iettFadeIn) return Fade(Back, false, S);
      // Each half runs at double speed. At 512 the second half begins with weight 0 for the
      // target, which is the plain background where the first half was heading.
      return S < 512 ? Fade(Back, true, 2 * S) : Fade(Back, false, 2 * S - 1024);
    }
    case iettLeftRight1:
    case iettLeftRight2: {
      const int X = Mul(S, W);
      BitBlt(F, 0, 0, X, H, T, 0, 0);
      // The line needs no erasing: it lies on the first column not yet revealed, and the copy of a
      // later, larger step covers it.
      if (Code == iettLeftRight2) Red(X, 0, X, H);
      return;
    }
    case iettRightLeft1:
    case iettRightLeft2: {
      const int X = RoundHalfEven(W * R / 1024.0);
      BitBlt(F, X, 0, RoundHalfEven(S * W / 1024.0), H, T, X, 0);
      if (Code == iettRightLeft2) Red(X, 0, X, H);
      return;
    }
    case iettUpDown1:
    case iettUpDown2: {
      const int Y = RoundHalfEven(S * H / 1024.0);
      BitBlt(F, 0, 0, W, Y, T, 0, 0);
      if (Code == iettUpDown2) Red(0, Y, W, Y);
      return;
    }
    case iettDownUp1:
    case iettDownUp2: {
      const int Y = RoundHalfEven(H * R / 1024.0);
      BitBlt(F, 0, Y, W, RoundHalfEven(S * H / 1024.0), T, 0, Y);
      if (Code == iettDownUp2) Red(0, Y, W, Y);
      return;
    }
    case iettFromUpLeft:
      // The whole target slides in from the corner and BitBlt cuts what is still outside. At S =
      // 256 and W = 100 the offset is -75, so the target's right 25 columns show at the left edge.
      return BitBlt(F, -Mul(R, W), -Mul(R, H), W, H, T, 0, 0);
    case iettFromUpRight:
      return BitBlt(F, Mul(R, W), -Mul(R, H), W, H, T, 0, 0);
    case iettFromBottomLeft:
      return BitBlt(F, -Mul(R, W), Mul(R, H), W, H, T, 0, 0);
    case iettFromBottomRight:
      return BitBlt(F, Mul(R, W), Mul(R, H), W, H, T, 0, 0);
    case iettMoveLeftRight1:
    case iettMoveLeftRight2:
    case iettMoveRightLeft1:
    case iettMoveRightLeft2: {
      // C is the column where the two pictures meet. It grows for the left-to-right codes and
      // shrinks for the others, a choice that relies on the order of the codes.
      const int C = Code <= iettMoveLeftRight2 ? Mul(S, W) : Mul(R, W);
      for (int Y = 0; Y < H; ++Y) {
        uint8_t* D = FFrameRows[Y];
        const uint8_t *Sr = FSourceRows[Y], *Tr = FTargetRows[Y];
        const size_t Lc = 3 * size_t(C), Rc = 3 * size_t(W - C);
        switch (Code) {
          case iettMoveLeftRight1:
            // Both pictures move right together; in the next case the target lies still while the
            // source moves off it.
            std::memcpy(D, Tr + Rc, Lc);
            std::memcpy(D + Lc, Sr, Rc);
            break;
          case iettMoveLeftRight2:
            std::memcpy(D, Tr, Lc);
            std::memcpy(D + Lc, Sr, Rc);
            break;
          case iettMoveRightLeft1:
            // Both pictures move left together; in the default case the source lies still and the
            // target slides over it.
            std::memcpy(D, Sr + Rc, Lc);
            std::memcpy(D + Lc, Tr, Rc);
            break;
          default:
            std::memcpy(D, Sr, Lc);
            std::memcpy(D + Lc, Tr, Rc);
            break;
        }
      }
      return;
    }
    case iettMoveUpDown1:
    case iettMoveUpDown2:
    case iettMoveDownUp1:
    case iettMoveDownUp2: {
      // The same scheme for rows: N is the row where the pictures meet, and only the choice of
      // source row differs between the four codes.
      const int N = Code <= iettMoveUpDown2 ? Mul(S, H) : Mul(R, H);
      for (int Y = 0; Y < H; ++Y) {
        const uint8_t* From;
        if (Code == iettMoveUpDown1)
          From = Y < N ? FTargetRows[H - N + Y] : FSourceRows[Y - N];
        else if (Code == iettMoveUpDown2)
          From = Y < N ? FTargetRows[Y] : FSourceRows[Y - N];
        else if (Code == iettMoveDownUp1)
          From = Y < N ? FSourceRows[H - N + Y] : FTargetRows[Y - N];
        else
          From = Y < N ? FSourceRows[H - N + Y] : FTargetRows[Y];
        std::memcpy(FFrameRows[Y], From, Line);
      }
      return;
    }
    case iettRandomPoints: {
      if (S == 0) {
        CopySourceToFrame();
        return;
      }
      // N is the total number of points per row up to this step, and only the difference from the
      // last step is drawn. With W = 100, step 512 gives 142. Points may repeat, so the total
      // rises to more than five times the width to reach nearly the whole row.
      const int N = RoundHalfEven(double(int64_t(W) * S) * (S / 180.0) / 1024);
      const int D = N - FRandomCount;
      FRandomCount = N;
      for (int Y = 0; Y < H; ++Y) {
        uint8_t* Fr = FFrameRows[Y];
        const uint8_t* Tr = FTargetRows[Y];
        for (int I = 0; I < D; ++I) {
          const uint32_t X = FContext.Random.RandomInt(uint32_t(W));
          std::memcpy(Fr + 3 * X, Tr + 3 * X, 3);
        }
      }
      return;
    }
    case iettRandomBoxes: {
      if (S == 0) {
        CopySourceToFrame();
        return;
      }
      // The same growth as for the points, counted in 8 × 8 boxes over the whole picture.
      const int N = RoundHalfEven(double(S) * double((int64_t(W) * H) / 64) * (S / 180.0) / 1024);
      const int D = N - FRandomCount;
      FRandomCount = N;
      for (int I = 0; I < D; ++I) {
        // Clearing the low three bits snaps to a grid of 8, so 13 becomes 8 and boxes coincide or
        // stay apart. BitBlt cuts those crossing the right or bottom edge.
        const int X = int(FContext.Random.RandomInt(uint32_t(W)) & ~7u);
        const int Y = int(FContext.Random.RandomInt(uint32_t(H)) & ~7u);
        BitBlt(F, X, Y, 8, 8, T, X, Y);
      }
      return;
    }
    case iettCenter1: {
      const int X = W / 2 - Mul(S, W / 2), Y = H / 2 - Mul(S, H / 2);
      return BitBlt(F, X, Y, Mul(S, W), Mul(S, H), T, X, Y);
    }
    case iettCenter2: {
      // The target has to be laid down first: the shrinking source rectangle goes on top, and what
      // it no longer covers must show the target.
      BitBlt(F, 0, 0, W, H, T, 0, 0);
      const int X = W / 2 - Mul(R, W / 2), Y = H / 2 - Mul(R, H / 2);
      return BitBlt(F, X, Y, Mul(R, W), Mul(R, H), Src, X, Y);
    }
    case iettCenterZoom1:
      // At step 0 the size is zero and StretchBlt returns without drawing, leaving the source
      // copied above.
      return StretchBlt(F, W / 2 - Mul(S, W / 2), H / 2 - Mul(S, H / 2), Mul(S, W), Mul(S, H), T, 0, 0, W, H);
    case iettCenterZoom2:
      BitBlt(F, 0, 0, W, H, T, 0, 0);
      return StretchBlt(F, W / 2 - Mul(R, W / 2), H / 2 - Mul(R, H / 2), Mul(R, W), Mul(R, H), Src, 0, 0, W, H);
    default:
      return;
  }
}

void TPxTransitionEffects::DrawPanZoom() {
  if (!FPanZoomSource) return;
  const int W = int(FWidth), H = int(FHeight), S = FStep;
  // Moves linearly from C0 to C1: from 100 to 300, step 512 gives 200.
  auto At = [S](int C0, int C1) { return int(std::trunc(C0 - S * ((C0 - C1) / 1024.0))); };
  int Left = At(FStartRect.Left, FEndRect.Left), Top = At(FStartRect.Top, FEndRect.Top);
  // The right and bottom edges are interpolated themselves and the size follows from them, so each
  // edge moves steadily.
  int Cw = At(FStartRect.Right, FEndRect.Right) - Left, Ch = At(FStartRect.Bottom, FEndRect.Bottom) - Top;
  const int PicW = FPanZoomSource->Width(), PicH = FPanZoomSource->Height();
  bool Clipped = false;
  // A crop starting at -20 loses 20 columns of its width and starts at 0, so its right edge stays
  // in place.
  if (Left < 0) Cw += Left, Left = 0, Clipped = true;
  if (Cw > PicW) Cw = PicW, Clipped = true;
  if (Top < 0) Ch += Top, Top = 0, Clipped = true;
  if (Ch > PicH) Ch = PicH, Clipped = true;
  // A crop running past the right or bottom edge would read outside the
  // picture: it is cut there and fitted like the others.
  if (Left + Cw > PicW) Cw = PicW - Left, Clipped = true;
  if (Top + Ch > PicH) Ch = PicH - Top, Clipped = true;
  TRect Dest{0, 0, W, H};
  // A cut crop no longer has the intended proportions, so it is centred at its own and the rest
  // shows the background. An uncut crop is stretched over the whole frame.
  if (Clipped) {
    Dest = FitSizeCentered(Cw, Ch, W, H);
    FillBackground(FFrame);
  }
  // Tested after the background fill, so a crop entirely outside the picture shows the background
  // alone.
  if (Dest.Width() <= 0 || Dest.Height() <= 0 || Cw <= 0 || Ch <= 0) return;
  FPanZoomSource->DrawToTBitmap(FFrame, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Left, Top, Cw, Ch, 255,
                                PanZoomFilter, pxboCopy);
}

}  // namespace vindral
