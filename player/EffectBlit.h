#pragma once
// The canvas copy the block effects are made of: a stretching blit with the
// plain source copy and the nearest pixel (the old system's COLORONCOLOR
// mode). A destination rectangle with Left > Right or Top > Bottom is drawn
// mirrored between its two edges.

#include <QImage>

#include "platform/graphics/Types.h"

namespace vindral::player {

struct TEffectContext;

// Copies rectangle Source of Src into rectangle Dest of Dst, stretched or
// shrunk when the sizes differ. Pixels outside either image are left alone.
// Src may be Dst itself: the copy then reads the pixels as they were.
void StretchCopy(QImage& Dst, const TRect& Dest, const QImage& Src, const TRect& Source, TEffectContext& Context);

// Copies Source ∩ Image's rectangle into Dest mirrored: with FlipH the blit
// runs from Dest.Right + 1 to Dest.Left - 1, with FlipV from Dest.Bottom + 1
// to Dest.Top - 1.
void MirrorCopy(QImage& Dst, const TRect& Dest, const QImage& Image, bool FlipV, bool FlipH, const TRect& Source,
                TEffectContext& Context);

}  // namespace vindral::player
