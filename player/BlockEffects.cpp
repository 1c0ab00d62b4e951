// The block family (1..57) and the push family (128..135): one to four
// rectangle copies per frame, in the order the table of effects gives.

#include <algorithm>
#include <array>
#include <utility>

#include "player/EffectBlit.h"
#include "player/PSEffect.h"

namespace vindral::player {

namespace {

// Carries the arguments that C and D pass on, so a case below states little more than its
// rectangles. D may read and write overlapping pixels of one image; StretchCopy copes with that
// through its order of rows or a copy.
struct TBlock {
  QImage& Display;
  const QImage& Image;
  TEffectContext& Context;
  // Dest ← Src of the new picture.
  void C(const TRect& Dest, const TRect& Src) const { StretchCopy(Display, Dest, Image, Src, Context); }
  // Dest ← the same rectangle of the new picture.
  void C(const TRect& Same) const { StretchCopy(Display, Same, Image, Same, Context); }
  // Dest ← Src of the frame itself (the old picture as the frame began).
  void D(const TRect& Dest, const TRect& Src) const { StretchCopy(Display, Dest, Display, Src, Context); }
};

// The roll width of the unroll effects: the strip folded back next to the
// revealed part, narrower near both ends of the transition.
int RollWidth(int X, int W) {
  // With W = 200 the strip is 5 wide at X = 10, 20 at X = 100 and 10 at X = 180. The taper at the
  // far end also keeps the mirrored source inside the picture: it ends at X + 2 * Roll, here 180 +
  // 20 = 200.
  if (X < W / 5) return Half(X);
  if (W - X < W / 5) return Half(W - X);
  return W / 10;
}

// X and Y measure the progress since the transition began, not since the last frame, so each call
// works out its rectangles afresh. They may reach past the picture, because StretchCopy clips
// them, and an empty one, such as Rect(0, 0, X, H) at X = 0, draws nothing.
void DrawBlock(int Style, QImage& Display, const QImage& Image, const TRect& R, int Step, int Progress,
               TEffectContext& Context) {
  const TEffectMetrics M = EffectMetrics(R, Step, Progress);
  const int W = M.W, H = M.H, X = M.X, Y = M.Y, S = M.S;
  const TRect Whole{0, 0, W, H};
  const TBlock B{Display, Image, Context};
  using vindral::Rect;
  switch (Style) {
    // The whole picture is squeezed into the part opened so far: with W = 200 and X = 50 it fills
    // columns 150 to 199.
    case 1:
      B.C(Rect(W - X, 0, W, H), Whole);
      break;
    case 2:
      B.C(Rect(0, 0, X, H), Whole);
      break;
    // The destination keeps the full width and hangs over the edge, so the picture moves without
    // being scaled. With W = 200 and X = 50 it spans 150 to 350, and source columns 0 to 49 show.
    case 3:
      B.C(Rect(W - X, 0, 2 * W - X, H), Whole);
      break;
    case 4:
      B.C(Rect(X - W, 0, X, H), Whole);
      break;
    case 5:
      B.C(Rect(0, 0, X, H));
      break;
    case 6:
      B.C(Rect(W - X, 0, W, H));
      break;
    // The first X columns are spread over 2 * W - X, so the stretch eases to none as X nears W.
    // With W = 200 and X = 50, 50 columns cover 350, of which the display shows 200.
    case 7:
      B.C(Rect(0, 0, 2 * W - X, H), Rect(0, 0, X, H));
      break;
    case 8:
      B.C(Rect(X - W, 0, W, H), Rect(W - X, 0, W, H));
      break;
    // The middle X columns are spread over 3 * W - 2 * X: with W = 200 and X = 100, columns 50 to
    // 149 land on -100 to 299, four times as wide.
    case 9:
      B.C(Rect(X - W, 0, 2 * W - X, H), Rect(Half(W - X), 0, Half(W + X), H));
      break;
    case 10:
      B.C(Rect(Half(W - X), 0, Half(W + X), H), Whole);
      break;
    case 11:
      B.C(Rect(Half(W - X), 0, Half(W + X), H));
      break;
    // The extra column on both sides closes the middle when the width is odd. With W = X = 5 and a
    // half of 2, the strips are 0..3 and 2..5; without it column 2 would stay old.
    case 12:
      B.C(Rect(0, 0, Half(X) + 1, H));
      B.C(Rect(W - Half(X) - 1, 0, W, H));
      break;
    case 13:
      B.C(Rect(0, 0, Half(X) + 1, H), Rect(0, 0, Half(W) + 1, H));
      B.C(Rect(W - Half(X) - 1, 0, W, H), Rect(Half(W), 0, W, H));
      break;
    // The mirrored strip has to go first. MirrorCopy widens its destination by a pixel on either
    // side, so it also writes column X - 1, which the plain copy then puts right.
    case 14: {
      const int Roll = RollWidth(X, W);
      MirrorCopy(Display, Rect(X, 0, X + Roll, H), Image, /*FlipV=*/false, /*FlipH=*/true,
                 Rect(X + Roll, 0, X + 2 * Roll, H), Context);
      B.C(Rect(0, 0, X, H));
      break;
    }
    case 15: {
      const int Roll = RollWidth(X, W);
      MirrorCopy(Display, Rect(W - X - Roll, 0, W - X, H), Image, /*FlipV=*/false, /*FlipH=*/true,
                 Rect(W - X - 2 * Roll, 0, W - X - Roll, H), Context);
      B.C(Rect(W - X, 0, W, H));
      break;
    }
    // Beyond the revealed part, a strip of W / S columns is smeared over all that remains. With W
    // = 200, S = 20 and X = 100, columns 100 to 109 fill 100 to 199.
    case 16:
      B.C(Rect(0, 0, X, H));
      B.C(Rect(X, 0, W, H), Rect(X, 0, std::min(X + W / S, W), H));
      break;
    case 17:
      B.C(Rect(W - X, 0, W, H));
      B.C(Rect(0, 0, W - X, H), Rect(std::max(W - X - W / S, 0), 0, W - X, H));
      break;
    // Styles 18 to 34 repeat 1 to 17 in the same order with rows for columns, so a change to one
    // style usually belongs in its partner 17 further on as well.
    case 18:
      B.C(Rect(0, H - Y, W, H), Whole);
      break;
    case 19:
      B.C(Rect(0, 0, W, Y), Whole);
      break;
    case 20:
      B.C(Rect(0, H - Y, W, 2 * H - Y), Whole);
      break;
    case 21:
      B.C(Rect(0, Y - H, W, Y), Whole);
      break;
    case 22:
      B.C(Rect(0, 0, W, Y));
      break;
    case 23:
      B.C(Rect(0, H - Y, W, H));
      break;
    case 24:
      B.C(Rect(0, 0, W, 2 * H - Y), Rect(0, 0, W, Y));
      break;
    case 25:
      B.C(Rect(0, Y - H, W, H), Rect(0, H - Y, W, H));
      break;
    case 26:
      B.C(Rect(0, Y - H, W, 2 * H - Y), Rect(0, Half(H - Y), W, Half(H + Y)));
      break;
    case 27:
      B.C(Rect(0, Half(H - Y), W, Half(H + Y)), Whole);
      break;
    case 28:
      B.C(Rect(0, Half(H - Y), W, Half(H + Y)));
      break;
    case 29:
      B.C(Rect(0, 0, W, Half(Y) + 1));
      B.C(Rect(0, H - Half(Y) - 1, W, H));
      break;
    case 30:
      B.C(Rect(0, 0, W, Half(Y) + 1), Rect(0, 0, W, Half(H) + 1));
      B.C(Rect(0, H - Half(Y) - 1, W, H), Rect(0, Half(H), W, H));
      break;
    case 31: {
      const int Roll = RollWidth(Y, H);
      MirrorCopy(Display, Rect(0, Y, W, Y + Roll), Image, /*FlipV=*/true, /*FlipH=*/false,
                 Rect(0, Y + Roll, W, Y + 2 * Roll), Context);
      B.C(Rect(0, 0, W, Y));
      break;
    }
    case 32: {
      const int Roll = RollWidth(Y, H);
      MirrorCopy(Display, Rect(0, H - Y - Roll, W, H - Y), Image, /*FlipV=*/true, /*FlipH=*/false,
                 Rect(0, H - Y - 2 * Roll, W, H - Y - Roll), Context);
      B.C(Rect(0, H - Y, W, H));
      break;
    }
    case 33:
      B.C(Rect(0, 0, W, Y));
      B.C(Rect(0, Y, W, H), Rect(0, Y, W, std::min(Y + H / S, H)));
      break;
    case 34:
      B.C(Rect(0, H - Y, W, H));
      B.C(Rect(0, 0, W, H - Y), Rect(0, std::max(H - Y - H / S, 0), W, H - Y));
      break;
    // From here both axes move at once. EffectMetrics keeps Y in proportion to X, so an X by Y
    // rectangle has the picture's shape, apart from rounding.
    case 35:
      B.C(Rect(W - X, H - Y, W, H), Whole);
      break;
    case 36:
      B.C(Rect(W - X, 0, W, Y), Whole);
      break;
    case 37:
      B.C(Rect(0, 0, X, Y), Whole);
      break;
    case 38:
      B.C(Rect(0, H - Y, X, H), Whole);
      break;
    case 39:
      B.C(Rect(W - X, H - Y, 2 * W - X, 2 * H - Y), Whole);
      break;
    case 40:
      B.C(Rect(W - X, Y - H, 2 * W - X, Y), Whole);
      break;
    case 41:
      B.C(Rect(X - W, Y - H, X, Y), Whole);
      break;
    case 42:
      B.C(Rect(X - W, H - Y, X, 2 * H - Y), Whole);
      break;
    case 43:
      B.C(Rect(0, 0, X, Y));
      break;
    case 44:
      B.C(Rect(0, H - Y, X, H));
      break;
    case 45:
      B.C(Rect(W - X, H - Y, W, H));
      break;
    case 46:
      B.C(Rect(W - X, 0, W, Y));
      break;
    case 47:
      B.C(Rect(0, 0, 2 * W - X, 2 * H - Y), Rect(0, 0, X, Y));
      break;
    case 48:
      B.C(Rect(0, Y - H, 2 * W - X, H), Rect(0, H - Y, X, H));
      break;
    case 49:
      B.C(Rect(X - W, Y - H, W, H), Rect(W - X, H - Y, W, H));
      break;
    case 50:
      B.C(Rect(X - W, 0, W, 2 * H - Y), Rect(W - X, 0, W, Y));
      break;
    case 51:
      B.C(Rect(X - W, Y - H, 2 * W - X, 2 * H - Y), Rect(Half(W - X), Half(H - Y), Half(W + X), Half(H + Y)));
      break;
    case 52:
      B.C(Rect(Half(W - X), Half(H - Y), Half(W + X), Half(H + Y)), Whole);
      break;
    case 53:
      B.C(Rect(Half(W - X), Half(H - Y), Half(W + X), Half(H + Y)));
      break;
    // The four strips overlap in the corners, but each pixel comes from its own place in the new
    // picture, so their order does not matter.
    case 54:
      B.C(Rect(0, 0, W, Half(Y)));
      B.C(Rect(0, H - Half(Y), W, H));
      B.C(Rect(0, 0, Half(X), H));
      B.C(Rect(W - Half(X), 0, W, H));
      break;
    case 55:
      B.C(Rect(0, 0, Half(X) + 1, Half(Y) + 1));
      B.C(Rect(0, H - Half(Y) - 1, Half(X) + 1, H));
      B.C(Rect(W - Half(X) - 1, H - Half(Y) - 1, W, H));
      B.C(Rect(W - Half(X) - 1, 0, W, Half(Y) + 1));
      break;
    case 56:
      B.C(Rect(0, 0, Half(X) + 1, Half(Y) + 1), Rect(0, 0, Half(W) + 1, Half(H) + 1));
      B.C(Rect(0, H - Half(Y), Half(X) + 1, H), Rect(0, Half(H) + 1, Half(W) + 1, H));
      B.C(Rect(W - Half(X), H - Half(Y), W, H), Rect(Half(W) + 1, Half(H) + 1, W, H));
      B.C(Rect(W - Half(X), 0, W, Half(Y) + 1), Rect(Half(W) + 1, 0, W, Half(H) + 1));
      break;
    // The quarters enter like a pinwheel: top left from the left, top right from above, bottom
    // right from the right, bottom left from below. They overlap by a pixel or so to hide the
    // seams.
    case 57:
      B.C(Rect(Half(X - W), 0, Half(X) + 1, Half(H) + 1), Rect(0, 0, Half(W) + 1, Half(H) + 1));
      B.C(Rect(Half(W) - 1, Half(Y - H), W, Half(Y) + 1), Rect(Half(W) - 1, 0, W, Half(H) + 1));
      B.C(Rect(W - Half(X), Half(H) - 1, Half(W - X) + W, H), Rect(Half(W) + 1, Half(H) - 1, W, H));
      B.C(Rect(0, H - Half(Y), Half(W) + 1, Half(H - Y) + H), Rect(0, Half(H) + 1, Half(W) + 1, H));
      break;
    // D must run before C, which overwrites columns that D still has to read. With W = 200 and X =
    // 50, old columns 0 to 149 move to 50 to 199, then new columns 150 to 199 fill the gap.
    // Display must hold the complete old picture at the start of each frame, since X is the total
    // shift.
    case 128:
      B.D(Rect(X, 0, W, H), Rect(0, 0, W - X, H));
      B.C(Rect(0, 0, X, H), Rect(W - X, 0, W, H));
      break;
    case 129:
      B.D(Rect(0, 0, W - X, H), Rect(X, 0, W, H));
      B.C(Rect(W - X, 0, W, H), Rect(0, 0, X, H));
      break;
    // Unlike 128, the whole old picture is shrunk into the remaining W - X columns instead of
    // sliding out.
    case 130:
      B.D(Rect(X, 0, W, H), Whole);
      B.C(Rect(0, 0, X, H), Rect(W - X, 0, W, H));
      break;
    case 131:
      B.D(Rect(0, 0, W - X, H), Whole);
      B.C(Rect(W - X, 0, W, H), Rect(0, 0, X, H));
      break;
    case 132:
      B.D(Rect(0, Y, W, H), Rect(0, 0, W, H - Y));
      B.C(Rect(0, 0, W, Y), Rect(0, H - Y, W, H));
      break;
    case 133:
      B.D(Rect(0, 0, W, H - Y), Rect(0, Y, W, H));
      B.C(Rect(0, H - Y, W, H), Rect(0, 0, W, Y));
      break;
    case 134:
      B.D(Rect(0, Y, W, H), Whole);
      B.C(Rect(0, 0, W, Y), Rect(0, H - Y, W, H));
      break;
    case 135:
      B.D(Rect(0, 0, W, H - Y), Whole);
      B.C(Rect(0, H - Y, W, H), Rect(0, 0, W, Y));
      break;
    default:
      break;
  }
}

// TEffectProc has no style argument, so each number gets a function of its own. R is a non-const
// reference only to fit that type; nothing here changes it.
template <int Style>
void BlockProc(QImage& Display, const QImage& Image, TRect& R, int Step, int Progress, TEffectContext& Context) {
  DrawBlock(Style, Display, Image, R, Step, Progress, Context);
}

// The sequence starts at 0 and styles at 1, hence N + 1: entry 0 draws style 1.
template <int... N>
constexpr std::array<TEffectProc, sizeof...(N)> MakeProcs(std::integer_sequence<int, N...>) {
  return {&BlockProc<N + 1>...};
}

constexpr auto Procs = MakeProcs(std::make_integer_sequence<int, EffectCount>{});

}  // namespace

// Procs has an entry for every style, but those outside the two families would reach the default
// case and draw nothing. Returning null for them lets BuildTable ask RegionEffect instead.
TEffectProc BlockEffect(int Style) {
  if ((Style >= 1 && Style <= 57) || (Style >= 128 && Style <= 135)) return Procs[size_t(Style - 1)];
  return nullptr;
}

}  // namespace vindral::player
