#pragma once
// The effect table: a display name for every transition code 1..212 and,
// for the codes the engine does not draw itself (31..212), the procedure
// that draws one frame at a percentage.
//
// A procedure draws only what changes at this percentage; what it does not
// cover stays as the previous tick left it. The context is the engine's own
// per-transition state: its random generator (never the one scripts share),
// the seed that stands for this transition's target picture, and what the
// push effects have shifted so far.

#include <string_view>

#include "imaging/processing/transitions/PxTransitionTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Random.h"

namespace vindral {

struct TPxTransitionContext {
  TRandomGenerator Random;
  // Fixed for one transition: the random effects restart from it every
  // frame, so a shape once shown stays shown.
  int32_t TargetState = 0;
  // Push and slide out: the extent already pushed (SW or SH).
  int Pushed = 0;
};

using TPxTransitionProc = void (*)(TCanvas& Canvas, TBitmap& FromBitmap, TBitmap& ToBitmap, const TRect& ARect,
                                   int Detail, int Percent, TPxTransitionContext& Context);

struct TEffect {
  std::string_view Name;
  TPxTransitionProc Proc = nullptr;
};

// The entry of a code 1..212; nullptr for iettNone, iettPanZoom and others.
const TEffect* PxTransitionTable(int Code);

// W, H the size of ARect; SW × SH that size scaled by Percent, the longer
// side exactly.
void ScaledSizeByPercent(const TRect& ARect, int Percent, int& W, int& H, int& SW, int& SH);
// SrcRect (cut to the bitmap) stretched into DestRect, mirrored as asked.
void StretchBltMirrored(TCanvas& Canvas, const TRect& DestRect, TBitmap& Bitmap, TRect SrcRect, bool MirrorX,
                        bool MirrorY);

}  // namespace vindral
