/*
 * Works out where the picture sits, which window area a frame repaints and how progress advances.
 * It keeps no state, so each result depends on the arguments alone. InvalidArea picks its target
 * by the same rule as FrameTarget; change both together, or repaints miss the drawn frame.
 */
#include "player/ShowPlayerRules.h"

#include <algorithm>

#include "platform/rtl/MulDiv.h"

namespace vindral::player {

TRect FitRect(const TRect& Source, const TRect& Dest) {
  const int SW = Source.Width(), SH = Source.Height(), DW = Dest.Width(), DH = Dest.Height();
  if (SW <= 0 || SH <= 0) return Dest;
  int W, H;
  // The tighter side sets the scale: a 200x100 source in a 100x100 area gives W = 100, H = 50 and
  // Top = 25.
  if (double(DH) / SH > double(DW) / SW) {
    W = DW;
    H = MulDiv(SH, DW, SW);
  } else {
    H = DH;
    W = MulDiv(SW, DH, SH);
  }
  const int Left = Dest.Left + (DW - W) / 2, Top = Dest.Top + (DH - H) / 2;
  return {Left, Top, Left + W, Top + H};
}

TRect PictureRect(int PicWidth, int PicHeight, int ClientWidth, int ClientHeight, bool Center) {
  TRect R{0, 0, PicWidth, PicHeight};
  if (Center) {
    const int DX = (ClientWidth - PicWidth) / 2, DY = (ClientHeight - PicHeight) / 2;
    R = {DX, DY, DX + PicWidth, DY + PicHeight};
  }
  return R;
}

TRect FrameTarget(const TRect& PicRect, const TRect& Client, TPlacement Placement) {
  if (!Placement.Stretch) return PicRect;
  if (Placement.StretchFine) return FitRect(PicRect, Client);
  return Client;
}

TRect InvalidArea(const TRect& R, const TRect& PicRect, const TRect& Client, TPlacement Placement, bool Center) {
  if (Placement.Stretch) {
    const TRect Target = Placement.StretchFine ? FitRect(PicRect, Client) : Client;
    // An empty picture would otherwise make the divisor zero.
    const int PW = std::max(PicRect.Width(), 1), PH = std::max(PicRect.Height(), 1);
    return {Target.Left + MulDiv(R.Left, Target.Width(), PW), Target.Top + MulDiv(R.Top, Target.Height(), PH),
            Target.Left + MulDiv(R.Right, Target.Width(), PW), Target.Top + MulDiv(R.Bottom, Target.Height(), PH)};
  }
  TRect A = R;
  if (Center) A = {R.Left + PicRect.Left, R.Top + PicRect.Top, R.Right + PicRect.Left, R.Bottom + PicRect.Top};
  // An R outside the picture comes out with Right <= Left or Bottom <= Top.
  return {std::max(A.Left, PicRect.Left), std::max(A.Top, PicRect.Top), std::min(A.Right, PicRect.Right),
          std::min(A.Bottom, PicRect.Bottom)};
}

// The limit is tested first, so 98 with a step of 4 gives 100, and 3 in reverse gives 0.
int NextProgress(int Current, int Step, bool Reverse) {
  if (Reverse) return Current > Step ? Current - Step : 0;
  return Current < 100 - Step ? Current + Step : 100;
}

bool ProgressComplete(int Progress, bool Reverse) {
  return Reverse ? Progress <= 0 : Progress >= 100;
}

int ClampStep(int Step) {
  return std::clamp(Step, 1, 100);
}

int TimedStep(int Step, int Delay, int Used, bool ExactTiming, int Current) {
  if (Delay - Used >= 0) return Step;
  // Also keeps a zero Delay out of the division: step 4 with 60 of 40 ms used becomes 6.
  if (!ExactTiming || Delay <= 0) return Current;
  return std::clamp(MulDiv(Step, Used, Delay), 1, 100);
}

}  // namespace vindral::player
