/*
 * Draws the numbered transition effects of a lookup table onto a canvas for a given percentage.
 * PxTransitionTable turns a code into a name and, from code 31 on, a draw function. That function
 * is an instance of DrawEffect, which passes its code to DrawDirectEffect or to DrawRegionEffect.
 * DrawDirectEffect takes the full and scaled sizes from ScaledSizeByPercent and copies or
 * stretches parts of the target into the frame. Many effects leave the rest of the frame as it
 * was, and the pushes remember in the context how far they have moved, so a run depends on its
 * earlier frames.
 */
#include "imaging/processing/transitions/pxXtraTransitions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "imaging/processing/transitions/PxRegionEffects.h"
#include "imaging/processing/transitions/PxTransitionBlit.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

// Scales the longer side first and derives the shorter one from it, so that both follow the shape
// of the picture. A 400 x 200 rectangle at 50 percent gives SW = 200 and then SH = 200 * 200 / 400
// = 100. W and H return the full size; at 100 percent SW and SH equal them.
void ScaledSizeByPercent(const TRect& ARect, int Percent, int& W, int& H, int& SW, int& SH) {
  W = ARect.Right - ARect.Left;
  H = ARect.Bottom - ARect.Top;
  if (W >= H) {
    SW = MulDiv(W, Percent, 100);
    SH = MulDiv(SW, H, W);
  } else {
    SH = MulDiv(H, Percent, 100);
    SW = MulDiv(SH, W, H);
  }
}

// Draws SrcRect into DestRect, reversed along the requested axes. The source is clipped to the
// bitmap without adjusting the destination, so a clipped source is stretched over the whole of
// DestRect. A canvas without an image draws nothing.
void StretchBltMirrored(TCanvas& Canvas, const TRect& DestRect, TBitmap& Bitmap, TRect SrcRect, bool MirrorX,
                        bool MirrorY) {
  QImage* Frame = CanvasImage(Canvas);
  if (!Frame) return;
  SrcRect.Left = std::max(SrcRect.Left, 0);
  SrcRect.Top = std::max(SrcRect.Top, 0);
  SrcRect.Right = std::min(SrcRect.Right, Bitmap.Width());
  SrcRect.Bottom = std::min(SrcRect.Bottom, Bitmap.Height());
  int X = DestRect.Left, Width = DestRect.Right - DestRect.Left;
  int Y = DestRect.Top, Height = DestRect.Bottom - DestRect.Top;
  // A mirrored axis is expressed as a negative size that starts from the far edge. For Left = 100
  // and Right = 140 this gives X = 141 and Width = -42.
  if (MirrorX) X = DestRect.Right + 1, Width = DestRect.Left - DestRect.Right - 2;
  if (MirrorY) Y = DestRect.Bottom + 1, Height = DestRect.Top - DestRect.Bottom - 2;
  StretchBlt(*Frame, X, Y, Width, Height, Bitmap.Image(), SrcRect.Left, SrcRect.Top, SrcRect.Width(), SrcRect.Height());
}

namespace {

// Position and size, unlike TRect, which holds edges; the lambdas below take boxes of this kind.
struct TBox {
  int X, Y, W, H;
};

// The effects that copy or stretch the target directly.
void DrawDirectEffect(int Code, TCanvas& Canvas, TBitmap& FromBitmap, TBitmap& ToBitmap, const TRect& ARect,
                      int Percent, TPxTransitionContext& Context) {
  QImage* FramePtr = CanvasImage(Canvas);
  if (!FramePtr) return;
  QImage& F = *FramePtr;
  const QImage& T = ToBitmap.Image();
  const QImage& S = FromBitmap.Image();
  int W, H, SW, SH;
  // ARect supplies the size alone: the coordinates below start at (0, 0), not at its corner.
  ScaledSizeByPercent(ARect, Percent, W, H, SW, SH);
  // Squeezes the whole target into the box.
  auto Expand = [&](TBox B) { StretchBlt(F, B.X, B.Y, B.W, B.H, T, 0, 0, W, H); };
  // Stretches one part of the target into a box that may reach past the frame's edges.
  auto Stretch = [&](TBox From, TBox Into) {
    StretchBlt(F, Into.X, Into.Y, Into.W, Into.H, T, From.X, From.Y, From.W, From.H);
  };
  // Reveals the target in place: the same box is read and written, so nothing is scaled.
  auto Wipe = [&](TBox B) { BitBlt(F, B.X, B.Y, B.W, B.H, T, B.X, B.Y); };
  // Moves the whole target at full size. Its offset reaches 0 at 100 percent, where SW equals W
  // and SH equals H.
  auto SlideIn = [&](int X, int Y) { BitBlt(F, X, Y, W, H, T, 0, 0); };
  const int W2 = W / 2, H2 = H / 2, Sw = SW / 2, Sh = SH / 2;
  switch (Code) {
    case iettExpandFromLeft:
      return Expand({0, 0, SW, H});
    case iettExpandFromRight:
      return Expand({W - SW, 0, SW, H});
    case iettExpandFromTop:
      return Expand({0, 0, W, SH});
    case iettExpandFromBottom:
      return Expand({0, H - SH, W, SH});
    case iettExpandFromTopLeft:
      return Expand({0, 0, SW, SH});
    case iettExpandFromTopRight:
      return Expand({W - SW, 0, SW, SH});
    case iettExpandFromBottomLeft:
      return Expand({0, H - SH, SW, SH});
    case iettExpandFromBottomRight:
      return Expand({W - SW, H - SH, SW, SH});
    // The target starts magnified and settles to its true size. With W = 400 and SW = 100, the
    // last 100 columns are stretched over 700 pixels from X = -300, which keeps the right edge at
    // 400. At 100 percent the box is exactly the frame.
    case iettExpandInFromLeft:
      return Stretch({W - SW, 0, SW, H}, {SW - W, 0, 2 * W - SW, H});
    case iettExpandInFromRight:
      return Stretch({0, 0, SW, H}, {0, 0, 2 * W - SW, H});
    case iettExpandInFromTop:
      return Stretch({0, H - SH, W, SH}, {0, SH - H, W, 2 * H - SH});
    case iettExpandInFromBottom:
      return Stretch({0, 0, W, SH}, {0, 0, W, 2 * H - SH});
    // Grows past both sides at once: with W = 400 and SW = 100 the middle 100 columns fill -300 to
    // 700, which is still centred on 200.
    case iettExpandInToVerticalCenter:
      return Stretch({(W - SW) / 2, 0, SW, H}, {SW - W, 0, 3 * W - 2 * SW, H});
    case iettExpandInToHorizon:
      return Stretch({0, (H - SH) / 2, W, SH}, {0, SH - H, W, 3 * H - 2 * SH});
    case iettExpandInFromSides:
      // Each half of the target is squeezed into its own growing strip, and the strips meet in the
      // middle at 100 percent.
      Stretch({0, 0, W2, H}, {0, 0, Sw, H});
      return Stretch({W2, 0, W2, H}, {W - Sw, 0, Sw, H});
    case iettExpandInFromTopAndBottom:
      Stretch({0, 0, W, H2}, {0, 0, W, Sh});
      return Stretch({0, H2, W, H2}, {0, H - Sh, W, Sh});
    case iettExpandOutFromHorizon:
      return Expand({0, (H - SH) / 2, W, SH});
    case iettExpandOutFromVerticalCenter:
      return Expand({(W - SW) / 2, 0, SW, H});
    case iettWipeFromTopLeft:
      return Wipe({0, 0, SW, SH});
    case iettWipeFromTopRight:
      return Wipe({W - SW, 0, SW, SH});
    case iettWipeFromBottomLeft:
      return Wipe({0, H - SH, SW, SH});
    case iettWipeFromBottomRight:
      return Wipe({W - SW, H - SH, SW, SH});
    case iettWipeInFromTopAndBottom:
      Wipe({0, 0, W, Sh});
      return Wipe({0, H - Sh, W, Sh});
    case iettWipeFromHorizon:
      return Wipe({0, (H - SH) / 2, W, SH});
    case iettWipeInFromSides:
      Wipe({0, 0, Sw, H});
      return Wipe({W - Sw, 0, Sw, H});
    case iettWipeOutFromVerticalCenter:
      return Wipe({(W - SW) / 2, 0, SW, H});
    case iettBuildUpFromRight: {  // from the left edge
      Wipe({0, 0, SW, H});
      // The strip just past the revealed part, at most a tenth of the width, is smeared over the
      // rest. With W = 400 and SW = 100, columns 100 to 139 fill columns 100 to 399. From SW = 360
      // on, M is the whole remainder and nothing is stretched.
      const int M = std::min(W - SW, W / 10);
      return Stretch({SW, 0, M, H}, {SW, 0, W - SW, H});
    }
    case iettBuildUpFromLeft: {  // from the right edge
      Wipe({W - SW, 0, SW, H});
      // The strip now ends where the revealed part begins: with W = 400 and SW = 100, columns 260
      // to 299 fill columns 0 to 299. The limit of 0 stops the strip at the picture's left edge
      // near the end.
      const int X0 = std::max(W - SW - W / 10, 0);
      return Stretch({X0, 0, W - SW - X0, H}, {0, 0, W - SW, H});
    }
    case iettBuildUpFromBottom: {  // from the top edge
      Wipe({0, 0, W, SH});
      const int M = std::min(H - SH, H / 10);
      return Stretch({0, SH, W, M}, {0, SH, W, H - SH});
    }
    case iettBuildUpFromTop: {  // from the bottom edge
      Wipe({0, H - SH, W, SH});
      const int Y0 = std::max(H - SH - H / 10, 0);
      return Stretch({0, Y0, W, H - SH - Y0}, {0, 0, W, H - SH});
    }
    case iettUnrollFromLeft: {
      const int L = SW;
      // R is the far edge of the rolled flap. Its width is half the revealed part at first, a
      // tenth of W in the middle and half the remainder at the end, so it grows from nothing and
      // vanishes again. For W = 1000, SW = 100 gives R = 150, 500 gives 600 and 900 gives 950.
      const int R = SW < W / 5 ? SW + SW / 2 : W < SW + W / 5 ? SW + (W - SW) / 2 : SW + W / 10;
      // The flap shows the columns that lie beyond R, reversed, like the back of a sheet still
      // rolled up: for L = 500 and R = 600 it takes columns 600 to 699. The flat part is drawn
      // afterwards so that it wins wherever the two touch.
      StretchBltMirrored(Canvas, {L, 0, R, H}, ToBitmap, {R, 0, 2 * R - L, H}, /*MirrorX=*/true, /*MirrorY=*/false);
      return Wipe({0, 0, SW, H});
    }
    case iettUnrollFromRight: {
      const int R = W - SW;
      // The same three phases measured from the right. For W = 1000 and SW = 100, R is 900 and L
      // is 850, and the flap reads columns 800 to 849; for SW = 900, R is 100 and L is 50.
      const int L = SW < W / 5 ? R - SW / 2 : R < W / 5 ? R - R / 2 : R - W / 10;
      StretchBltMirrored(Canvas, {L, 0, R, H}, ToBitmap, {2 * L - R, 0, L, H}, /*MirrorX=*/true, /*MirrorY=*/false);
      return Wipe({W - SW, 0, SW, H});
    }
    case iettUnrollFromTop: {
      const int L = SH;
      const int R = SH < H / 5 ? SH + SH / 2 : H < SH + H / 5 ? SH + (H - SH) / 2 : SH + H / 10;
      StretchBltMirrored(Canvas, {0, L, W, R}, ToBitmap, {0, R, W, 2 * R - L}, /*MirrorX=*/false, /*MirrorY=*/true);
      return Wipe({0, 0, W, SH});
    }
    case iettUnrollFromBottom: {
      const int R = H - SH;
      const int L = SH < H / 5 ? R - SH / 2 : R < H / 5 ? R - R / 2 : R - H / 10;
      StretchBltMirrored(Canvas, {0, L, W, R}, ToBitmap, {0, 2 * L - R, W, L}, /*MirrorX=*/false, /*MirrorY=*/true);
      return Wipe({0, H - SH, W, SH});
    }
    case iettSlideInFromLeft:
      return SlideIn(SW - W, 0);
    case iettSlideInFromRight:
      return SlideIn(W - SW, 0);
    case iettSlideInFromTop:
      return SlideIn(0, SH - H);
    case iettSlideInFromBottom:
      return SlideIn(0, H - SH);
    case iettShrinkToTopLeft:
      // A magnified corner shrinks to its true size: with W = 400 and SW = 100, the first 100
      // columns start out over 700 pixels, and the top left corner stays fixed.
      return Stretch({0, 0, SW, SH}, {0, 0, 2 * W - SW, 2 * H - SH});
    case iettShrinkToTopRight:
      return Stretch({W - SW, 0, SW, SH}, {SW - W, 0, 2 * W - SW, 2 * H - SH});
    case iettShrinkToBottomLeft:
      return Stretch({0, H - SH, SW, SH}, {0, SH - H, 2 * W - SW, 2 * H - SH});
    case iettShrinkToBottomRight:
      return Stretch({W - SW, H - SH, SW, SH}, {SW - W, SH - H, 2 * W - SW, 2 * H - SH});
    case iettShrinkToCenter:
      // Both axes overshoot equally on either side, so the centre of the picture stays in place
      // while the target shrinks to fit.
      return Stretch({(W - SW) / 2, (H - SH) / 2, SW, SH}, {SW - W, SH - H, 3 * W - 2 * SW, 3 * H - 2 * SH});
    case iettQuartersWipeInToCenter:
      Wipe({0, 0, Sw, Sh});
      Wipe({0, H - Sh, Sw, Sh});
      Wipe({W - Sw, H - Sh, Sw, Sh});
      return Wipe({W - Sw, 0, Sw, Sh});
    case iettQuartersExpandToCenter:
      Stretch({0, 0, W2, H2}, {0, 0, Sw, Sh});
      Stretch({0, H2, W2, H2}, {0, H - Sh, Sw, Sh});
      Stretch({W2, H2, W2, H2}, {W - Sw, H - Sh, Sw, Sh});
      return Stretch({W2, 0, W2, H2}, {W - Sw, 0, Sw, Sh});
    case iettQuartersSlideInToCenter:
      // Each quarter enters from a different side: top left from the left, top right from the top,
      // bottom right from the right and bottom left from the bottom.
      BitBlt(F, Sw - W2, 0, W2, H2, T, 0, 0);
      BitBlt(F, W2, Sh - H2, W2, H2, T, W2, 0);
      BitBlt(F, W - Sw, H2, W2, H2, T, W2, H2);
      return BitBlt(F, 0, H - Sh, W2, H2, T, 0, H2);
    case iettPageFlipEffect:
    case iettPageFlipEffect2: {
      const int Half = W / 2;
      Canvas.Pen.Color = clBlack;
      Canvas.Pen.Width = 1;
      Canvas.Pen.Style = psSolid;
      // The target's right half goes down first because the turning page covers part of it until
      // 50 percent. Left of the middle nothing is drawn until then, so the frame must still hold
      // the old picture there.
      Stretch({Half, 0, Half, H}, {Half, 0, Half, H});
      int Position;
      if (Percent > 50) {
        // In the second half of the turn the target's left half opens leftwards from the middle.
        // For W = 400 at 75 percent, Wd is 400 * 25 / 50 / 2 = 100, so it fills columns 100 to
        // 199.
        const int Wd = MulDiv(W, Percent - 50, 50) / 2;
        Stretch({0, 0, Half, H}, {Half - Wd, 0, Wd, H});
        Position = Half - Wd;
      } else {
        // In the first half the source's right half narrows towards the middle: for W = 400 at 25
        // percent, Wd is 100. At 50 percent it is 0, the page seen edge on.
        const int Wd = MulDiv(W, 50 - Percent, 100);
        StretchBlt(F, Half, 0, Wd, H, S, Half, 0, Half, H);
        Position = Half + Wd;
      }
      if (Code == iettPageFlipEffect2) {
        // The second variant adds a black line along the moving edge of the page.
        Canvas.MoveTo(Position, 0);
        Canvas.LineTo(Position, H);
      }
      return;
    }
    case iettPushLeftAndSlideOut:
    case iettPushRightAndSlideOut:
    case iettPushUpAndSlideOut:
    case iettPushDownAndSlideOut: {
      // Only the growth since the previous frame is pushed, so the frames
      // follow the percentage and not the number of ticks.
      const bool Across = Code == iettPushLeftAndSlideOut || Code == iettPushRightAndSlideOut;
      const int Extent = Across ? SW : SH;
      // With Pushed at 100 and an extent of 120, the frame moves by 20. A percentage that falls
      // back gives D = 0, since Pushed keeps the largest extent so far. Pushed has to be 0 when a
      // run begins, or the old picture would stay put until the extent passed the leftover value.
      const int D = std::max(Extent - Context.Pushed, 0);
      Context.Pushed = std::max(Context.Pushed, Extent);
      switch (Code) {
        case iettPushLeftAndSlideOut:
          // The shift reads and writes the same image in overlapping areas, so the copy must cope
          // with overlap. The target strip is then drawn at its full current width, which also
          // covers the columns the shift left behind.
          BitBlt(F, 0, 0, W - D, H, F, D, 0);
          return BitBlt(F, W - SW, 0, SW, H, T, 0, 0);
        case iettPushRightAndSlideOut:
          BitBlt(F, D, 0, W - D, H, F, 0, 0);
          return BitBlt(F, 0, 0, SW, H, T, W - SW, 0);
        case iettPushUpAndSlideOut:
          BitBlt(F, 0, 0, W, H - D, F, 0, D);
          return BitBlt(F, 0, H - SH, W, SH, T, 0, 0);
        default:
          BitBlt(F, 0, D, W, H - D, F, 0, 0);
          return BitBlt(F, 0, 0, W, SH, T, 0, H - SH);
      }
    }
    case iettPushAndSqueezeLeft:
      // The frame is its own source here: whatever it holds is squeezed into the space that is
      // left. This has to come before the target strip is drawn, or the strip would be squeezed as
      // well.
      StretchBlt(F, 0, 0, W - SW, H, F, 0, 0, W, H);
      return BitBlt(F, W - SW, 0, SW, H, T, 0, 0);
    case iettPushAndSqueezeRight:
      StretchBlt(F, SW, 0, W - SW, H, F, 0, 0, W, H);
      return BitBlt(F, 0, 0, SW, H, T, W - SW, 0);
    case iettPushAndSqueezeUp:
      StretchBlt(F, 0, 0, W, H - SH, F, 0, 0, W, H);
      return BitBlt(F, 0, H - SH, W, SH, T, 0, 0);
    case iettPushAndSqueezeDown:
      StretchBlt(F, 0, SH, W, H - SH, F, 0, 0, W, H);
      return BitBlt(F, 0, 0, W, SH, T, 0, H - SH);
    default:
      return;
  }
}

// Must agree with the cases of DrawDirectEffect: a code accepted here without a case there reaches
// the default and draws nothing.
bool IsDirectEffect(int Code) {
  return (Code >= 31 && Code <= 76) || Code == 186 || Code == 187 || (Code >= 151 && Code <= 158);
}

// The code is a template argument because the function pointers in the table share one signature,
// which has no room for it. Detail is passed on to the region effects alone.
template <int Code>
void DrawEffect(TCanvas& Canvas, TBitmap& FromBitmap, TBitmap& ToBitmap, const TRect& ARect, int Detail, int Percent,
                TPxTransitionContext& Context) {
  if (IsDirectEffect(Code))
    DrawDirectEffect(Code, Canvas, FromBitmap, ToBitmap, ARect, Percent, Context);
  else
    DrawRegionEffect(Code, Canvas, FromBitmap, ToBitmap, ARect, Detail, Percent, Context);
}

// The position in the list fixes the code: the first name is code 1. Inserting or moving a name
// shifts the names after it onto other effects.
constexpr std::string_view kNames[] = {
    "Cross Fade",
    "Fade Out",
    "Fade In",
    "Fade Out then In",
    "Wipe Left to Right",
    "Wipe Left to Right 2",
    "Wipe Right to Left",
    "Wipe Right to Left 2",
    "Wipe Top to Bottom",
    "Wipe Top to Bottom 2",
    "Wipe Bottom to Top",
    "Wipe Bottom to Top 2",
    "Slide from Top Left",
    "Slide from Top Right",
    "Slide from Bottom Left",
    "Slide from Bottom Right",
    "Push Left to Right",
    "Slide Out Left to Right",
    "Push Right to Left",
    "Slide Out Right to Left",
    "Push Top to Bottom",
    "Slide Out Top to Bottom",
    "Push Bottom to Top",
    "Slide Out Bottom to Top",
    "Random Points",
    "Random Boxes",
    "Wipe Out from Center",
    "Wipe In to Center",
    "Expand Out from Center",
    "Expand In to Center",
    "Expand from Left",
    "Expand from Right",
    "Expand from Top",
    "Expand from Bottom",
    "Expand from Top Left",
    "Expand from Top Right",
    "Expand from Bottom Left",
    "Expand from Bottom Right",
    "Expand in from Left",
    "Expand in from Right",
    "Expand in from Top",
    "Expand in from Bottom",
    "Expand in to Vertical Center",
    "Expand in to Horizon",
    "Expand in from Sides",
    "Expand in from Top and Bottom",
    "Expand out from Horizon",
    "Expand out from Vertical Center",
    "Wipe from Top Left",
    "Wipe from Top Right",
    "Wipe from Bottom Left",
    "Wipe from Bottom Right",
    "Wipe in from Top and Bottom",
    "Wipe from Horizon",
    "Wipe in from Sides",
    "Wipe out from Vertical Center",
    "Build up from Left",
    "Build up from Right",
    "Build up from Top",
    "Build up from Bottom",
    "Unroll from Left",
    "Unroll from Right",
    "Unroll from Top",
    "Unroll from Bottom",
    "Slide in from Left",
    "Slide in from Right",
    "Slide in from Top",
    "Slide in from Bottom",
    "Shrink to Top Left",
    "Shrink to Top Right",
    "Shrink to Bottom Left",
    "Shrink to Bottom Right",
    "Shrink to Center",
    "Quarters Wipe in to Center",
    "Quarters Expand to Center",
    "Quarters Slide in to Center",
    "Curved Wipe from Left",
    "Curved Wipe from Right",
    "Curved Wipe from Top",
    "Curved Wipe from Bottom",
    "Curved Wipe from Top Left",
    "Curved Wipe from Top Right",
    "Curved Wipe from Bottom Left",
    "Curved Wipe from Bottom Right",
    "Bars in from Left",
    "Bars in from Right",
    "Bars from Top",
    "Bars from Bottom",
    "Bars Left then Right",
    "Bars Right then Left",
    "Bars Top then Bottom",
    "Bars Bottom then Top",
    "Bars from both Sides",
    "Bars from Top and Bottom",
    "Shredded from Left",
    "Shredded from Right",
    "Shredded from Top",
    "Shredded from Bottom",
    "Shredded from Top and Left",
    "Shredded from Top and Right",
    "Shredded from Bottom and Left",
    "Shredded from Bottom and Right",
    "Shredded from Horizon and Left",
    "Shredded from Horizon and Right",
    "Shredded from Top and Vertical Center",
    "Shredded from Bottom and Vertical Center",
    "Shredded from Center",
    "Shredded to Center",
    "Shredded in to Horizon",
    "Shredded in to Vertical Center",
    "Shredded out from Horizon",
    "Shredded out from Vertical Center",
    "Expanding Rectangles",
    "Expanding Triangles",
    "Expanding Circles",
    "Expanding Diamonds",
    "Circular Wipe from Center",
    "Circular Wipe to Center",
    "Crisscross Wipe from Top Left",
    "Crisscross Wipe from Top Right",
    "Crisscross Wipe from Bottom Left",
    "Crisscross Wipe from Bottom Right",
    "Crisscross Wipe Bounce from Top Left",
    "Crisscross Wipe Bounce from Top Right",
    "Crisscross Wipe Bounce from Bottom Left",
    "Crisscross Wipe Bounce from Bottom Right",
    "Crisscross Wipe from Left Right and Top",
    "Crisscross Wipe from Left Right and Bottom",
    "Crisscross Wipe from Left Top and Bottom",
    "Crisscross Wipe from Top Left Right and Bottom",
    "Crisscross Wipe from Right Top and Bottom",
    "Crisscross Wipe from Bottom Left Top Right",
    "Wipe diagonal from Top Left",
    "Wipe diagonal from Top Right",
    "Wipe diagonal from Bottom Left",
    "Wipe diagonal from Bottom Right",
    "Diagonal Sweep Clockwise",
    "Diagonal Sweep Counter-Clockwise",
    "Sweep Clockwise",
    "Sweep Counter-Clockwise",
    "Starburst Clockwise",
    "Starburst Counter-Clockwise",
    "Rotational Rectangle Clockwise",
    "Rotational Rectangle Counter-Clockwise",
    "Rotational Star Clockwise",
    "Rotational Star Counter-Clockwise",
    "Speckled Wipe from Left",
    "Speckled Wipe from Right",
    "Speckled Wipe from Top",
    "Speckled Wipe from Bottom",
    "Push Left and Slide out",
    "Push Right and Slide out",
    "Push up and Slide out",
    "Push down and Slide out",
    "Push and Squeeze Left",
    "Push and Squeeze Right",
    "Push and Squeeze up",
    "Push and Squeeze down",
    "Horizontal Blinds",
    "Vertical Blinds",
    "Uneven Blinds from Left",
    "Uneven Blinds from Right",
    "Uneven Blinds from Top",
    "Uneven Blinds from Bottom",
    "Rectangles from the Left",
    "Rectangles from the Right",
    "Rectangles from the Top",
    "Rectangles from the Bottom",
    "Spiralling Rectangle Clockwise",
    "Spiralling Rectangle Counter-Clockwise",
    "Arrow Wipe from Left",
    "Arrow Wipe from Right",
    "Arrow Wipe from Top",
    "Arrow Wipe from Bottom",
    "Horizontal Bow Tie Wipe",
    "Vertical Bow Tie Wipe",
    "Diagonal Cross from Center",
    "Diagonal Cross to Center",
    "Zigzag Wipe from Horizon",
    "Zigzag Wipe from Vertical Center",
    "Diamond Wipe from Center",
    "Diamond Wipe to Center",
    "Diamond Wipe In and Out",
    "Triangular Wipe",
    "Random Big Boxes",
    "Page Flip",
    "Page Flip 2",
    "Zigzag Wipe To Horizon",
    "Zigzag Wipe To Vertical Center",
    "Random Hearts",
    "Random 5 Pointed Stars",
    "Random 6 Pointed Stars",
    "Random Explosions",
    "Expanding Hearts",
    "Expanding 5 Pointed Stars",
    "Expanding 6 Pointed Stars",
    "Expanding Explosions",
    "Expanding Lightning Bolts",
    "Heart Wipe from Center",
    "Heart Wipe to Center",
    "5 Pointed Star Wipe from Center",
    "5 Pointed Star Wipe to Center",
    "6 Pointed Star Wipe from Center",
    "6 Pointed Star Wipe to Center",
    "Explosion Wipe from Center",
    "Explosion Wipe to Center",
    "Cross Wipe from Center",
    "Cross Wipe to Center",
    "Heart Wipe In and Out",
    "5 Pointed Star Wipe In and Out",
    "6 Pointed Star Wipe In and Out",
    "Explosion Wipe In and Out",
};
// Catches a missing or extra name at compile time, but not two names in the wrong order.
static_assert(std::size(kNames) == kPxTransitionLastTableCode);

template <size_t... I>
constexpr std::array<TEffect, sizeof...(I)> BuildTable(std::index_sequence<I...>) {
  return {TEffect{kNames[I], I + 1 >= 31 ? &DrawEffect<int(I + 1)> : nullptr}...};
}

constexpr auto kTable = BuildTable(std::make_index_sequence<kPxTransitionLastTableCode>());

}  // namespace

// Returns null outside the table, so callers can pass an unchecked code. Otherwise the pointer
// leads into constant static data: it stays valid for the whole run and must not be freed.
const TEffect* PxTransitionTable(int Code) {
  if (Code < 1 || Code > kPxTransitionLastTableCode) return nullptr;
  return &kTable[size_t(Code - 1)];
}

}  // namespace vindral
