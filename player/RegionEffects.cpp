// The region-clipped effects (58..117, 123..127, 136..150): each frame builds
// its region from the measure of the frame and draws the new picture through it.

#include "player/RegionEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "player/EffectRegion.h"
#include "player/PSEffect.h"

namespace vindral::player {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Round as the run-time library does: halves to even.
int RoundEven(double V) {
  // nearbyint follows the floating-point rounding mode, by default nearest with ties to even, so
  // 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(V));
}

}  // namespace

// Hk and Vk choose the side the horizontal and vertical bars grow from, and 0 leaves that
// direction out. Kinds 1, 2, 4 and 5 take two passes: an amount up to the side's length grows
// every other bar, and the amount beyond it grows the bars between. Kind 1 comes from the right
// (or bottom) in both passes and kind 2 from the left (or top), while 4 and 5 change sides for the
// second pass. Kind 3 grows both sets at once from opposite sides.
void BarsRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, int S) {
  const int W = G.Width(), H = G.Height();
  if (Hk != 0) {
    if (A <= W) {
      // Within one grain of the far side the bars snap to full length, so the first pass closes
      // before the second begins. With W = 100 and S = 4, an A of 97 becomes 100.
      if (A + S > W) A = W;
      for (int I = 0; I < H + 5; I += 10) {
        if (Hk == 1 || Hk == 5) G.AddRect(W - A, I, W, I + 5);
        if (Hk == 2 || Hk == 4) G.AddRect(0, I, A, I + 5);
        if (Hk == 3) {
          G.AddRect(0, I + 5, A, I + 10);
          G.AddRect(W - A, I, W, I + 5);
        }
      }
    } else {
      // The first set stays filled while the gaps close. With W = 100 and A = 130 the gap bars
      // cover 70..100 from the right (200 - 130) or 0..30 from the left (130 - 100).
      for (int I = 5; I < H + 5; I += 10) {
        G.AddRect(0, I - 5, W, I);
        if (Hk == 1 || Hk == 4) G.AddRect(2 * W - A, I, W, I + 5);
        if (Hk == 2 || Hk == 5) G.AddRect(0, I, A - W, I + 5);
      }
    }
  }
  if (Vk != 0) {
    // The columns of one pass share their height: one row of them, laid
    // over all the rows they cover (the same union as rectangle by rectangle).
    std::vector<uint8_t> First(size_t(W), 0), Second(size_t(W), 0);
    // Bars start up to W + 4 and end past the picture, so both ends are clamped here: the row
    // holds exactly W entries.
    auto Columns = [W](std::vector<uint8_t>& Row, int From, int To) {
      for (int X = std::max(From, 0); X < std::min(To, W); ++X) Row[size_t(X)] = 1;
    };
    if (B <= H) {
      if (B + S > H) B = H;
      for (int J = 0; J < W + 5; J += 10) {
        if (Vk == 1 || Vk == 5 || Vk == 3) Columns(First, J, J + 5);
        if (Vk == 2 || Vk == 4) Columns(Second, J, J + 5);
        if (Vk == 3) Columns(Second, J + 5, J + 10);
      }
      // First holds the columns that rise from the bottom edge and Second those that come down
      // from the top; a row left at zero adds no columns.
      G.AddRowPattern(H - B, H, First.data());
      G.AddRowPattern(0, B, Second.data());
    } else {
      std::vector<uint8_t> Full(size_t(W), 0);
      for (int J = 5; J < W + 5; J += 10) {
        Columns(Full, J - 5, J);
        if (Vk == 1 || Vk == 4) Columns(First, J, J + 5);
        if (Vk == 2 || Vk == 5) Columns(Second, J, J + 5);
      }
      G.AddRowPattern(0, H, Full.data());
      // The columns between grow by B - H here. With H = 100 and B = 130 that is rows 70..100 from
      // the bottom or 0..30 from the top.
      G.AddRowPattern(2 * H - B, H, First.data());
      G.AddRowPattern(0, B - H, Second.data());
    }
  }
}

// The kinds are 1 from the right (or bottom), 2 from the left (or top), 3 from the middle outward
// and anything else from both sides inward. Each ragged end is the plain edge plus the difference
// of two draws, which centres the raggedness on the edge: W = 700 gives a range of 100 and so
// offsets of -99..99. The generator is not reseeded here, so the ends change from frame to frame.
// The order of the draws decides the pattern.
void ShredRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, TRandomGenerator& Random) {
  const int W = G.Width(), H = G.Height();
  auto Rnd = [&Random](int Range) { return int(Random.RandomInt(uint32_t(std::max(Range, 0)))); };
  if (Hk != 0) {
    const uint32_t J = A < W ? uint32_t(W / 7) : 0;
    for (int O = 0; O < H; O += 5) {
      // Every band is 5 + H % 5 rows high but the next starts 5 rows on, so neighbours can
      // overlap. With H = 103 the bands are 8 high and share 3 rows, where the longer of the two
      // shows.
      const int Bottom = O + H % 5 + 5;
      const int R1 = Rnd(int(J)), R2 = Rnd(int(J));
      if (Hk == 1) {
        G.AddRect(W - A + R1 - R2, O, W, Bottom);
      } else if (Hk == 2) {
        G.AddRect(0, O, A + R1 - R2, Bottom);
      } else {
        const int R3 = Rnd(int(J)), R4 = Rnd(int(J));
        if (Hk == 3) {
          // Without raggedness, W = 700 and A = 200 give 250..350 and 350..450, two halves that
          // meet in the middle. Kind 4 would give 600..700 and 0..100 instead.
          G.AddRect(Half(W - A + R1 - R2), O, Half(W), Bottom);
          G.AddRect(Half(W), O, Half(A + W + R3 - R4), Bottom);
        } else {
          G.AddRect(W - Half(A + R1 - R2), O, W, Bottom);
          G.AddRect(0, O, Half(A + R3 - R4), Bottom);
        }
      }
    }
  }
  if (Vk != 0) {
    const uint32_t J = B < H ? uint32_t(H / 7) : 0;
    for (int O = 0; O < W; O += 5) {
      const int Right = O + W % 5 + 5;
      const int R1 = Rnd(int(J)), R2 = Rnd(int(J));
      if (Vk == 1) {
        G.AddRect(O, H - B + R1 - R2, Right, H);
      } else if (Vk == 2) {
        G.AddRect(O, 0, Right, B + R1 - R2);
      } else {
        const int R3 = Rnd(int(J)), R4 = Rnd(int(J));
        if (Vk == 3) {
          G.AddRect(O, Half(H - B + R1 - R2), Right, Half(H));
          G.AddRect(O, Half(H), Right, Half(B + H + R3 - R4));
        } else {
          G.AddRect(O, H - Half(B + R1 - R2), Right, H);
          G.AddRect(O, 0, Right, Half(B + R3 - R4));
        }
      }
    }
  }
}

// Kind 1 grows from the right (or bottom), any other nonzero kind from the left (or top). The
// fringe ahead of the solid part is a tenth of the side deep and is divided into cells of F
// pixels. Once the solid part reaches the far side E is 0, so the speckle loops do not run.
void SpeckleRegion(TEffectRegion& G, int A, int B, int Hk, int Vk, TRandomGenerator& Random) {
  const int W = G.Width(), H = G.Height();
  // A speckle I cells ahead of the edge shows with the chance 2/I near the
  // edge and 1/I farther out.
  auto Shows = [&Random](int I, int E, int F) {
    // With W = 800, E is 80 and F is 4, which makes 20 cells, and the limit is 60 / 4 = 15. Cells
    // 2..15 show when the draw is 0 or 1, cells 16..20 only on 0, and the cell next to the edge
    // always shows.
    const uint32_t K = I <= (3 * E / F) / 4 ? 1 : 0;
    return K >= Random.RandomInt(uint32_t(I));
  };
  if (Hk != 0) {
    const int E = A < W ? W / 10 : 0;
    const int F = std::max(E / 20, 2);
    // F is at least 2, so the step F / 2 is at least 1 and the loop ends. Strips are F high and
    // overlap by half, which lets speckles of neighbouring strips merge into uneven shapes.
    for (int S = 0; S < H; S += F / 2) {
      if (Hk == 1) {
        G.AddRect(W - A, S, W, S + F);
        for (int I = E / F; I >= 1; --I)
          if (Shows(I, E, F)) G.AddRect(W - A - F * I, S, W - A - F * I + F, S + F);
      } else {
        G.AddRect(0, S, A, S + F);
        for (int I = E / F; I >= 1; --I)
          if (Shows(I, E, F)) G.AddRect(A + F * I - F, S, A + F * I, S + F);
      }
    }
  }
  if (Vk != 0) {
    const int E = B < H ? H / 10 : 0;
    const int F = std::max(E / 20, 2);
    for (int S = 0; S < W; S += F / 2) {
      if (Vk == 1) {
        G.AddRect(S, H - B, S + F, H);
        for (int I = E / F; I >= 1; --I)
          if (Shows(I, E, F)) G.AddRect(S, H - B - F * I, S + F, H - B - F * I + F);
      } else {
        G.AddRect(S, 0, S + F, B);
        for (int I = E / F; I >= 1; --I)
          if (Shows(I, E, F)) G.AddRect(S, B + F * I - F, S + F, B + F * I);
      }
    }
  }
}

void TriangleRegion(TEffectRegion& G, TPoint P1, TPoint P2, TPoint P3) {
  const TPoint Points[3] = {P1, P2, P3};
  G.AddPolygon(Points, 3);
}

// The polygon is the centre followed by N points on the arc. An N below 1 returns at once, which
// also keeps the division by N defined.
void SectorRegion(TEffectRegion& G, int Cx, int Cy, int Radius, int N, double EndAngle, double StartAngle) {
  if (N < 1) return;
  std::vector<TPoint> Points;
  Points.reserve(size_t(N) + 1);
  Points.push_back({Cx, Cy});
  // K stops at N - 1, so the last arc point lies one step before EndAngle. The polygon closes from
  // there back to the centre.
  for (int K = 0; K < N; ++K) {
    const double T = StartAngle + K * (EndAngle - StartAngle) / N;
    Points.push_back({RoundEven(Cx + std::cos(T) * Radius), RoundEven(Cy + std::sin(T) * Radius)});
  }
  G.AddPolygon(Points.data(), int(Points.size()));
}

// Works in place. As Y runs downward in the picture, a positive angle turns clockwise on the
// screen: a point to the right of the centre moves below it after a quarter turn.
void RotatePoints(TPoint* Points, int Count, int Cx, int Cy, double Angle) {
  const double C = std::cos(Angle), S = std::sin(Angle);
  for (int I = 0; I < Count; ++I) {
    // Both offsets are taken before the point is overwritten, since each new coordinate needs both
    // old ones.
    const double X = Points[I].X - Cx, Y = Points[I].Y - Cy;
    Points[I] = {RoundEven(Cx + C * X - S * Y), RoundEven(Cy + S * X + C * Y)};
  }
}

// Each triangle has legs of 2 * Xc and 2 * Yc and is centred on its grid point by its bounding
// box. At X = W, Xc equals the grid spacing Wc, so the legs are twice the spacing and a triangle
// fills the whole cell above and to the left of its point.
void TriangleGridRegion(TEffectRegion& G, int X, int Y, int S) {
  const int W = G.Width(), H = G.Height();
  const int Cell = S > 1 ? S / 2 : S;
  if (Cell < 1) return;
  const int Xc = X / Cell, Yc = Y / Cell, Wc = W / Cell, Hc = H / Cell;
  if (Xc <= 0 || Yc <= 0) return;
  // All triangles are the one about (0, 0) moved by whole pixels, which
  // moves its pixels with it: its rows, filled once like any polygon, are
  // laid at every point.
  std::vector<uint8_t> Store;
  // The sample triangle has a mask of its own, just large enough for it, and starts at (0, 0), so
  // no part of it has a negative coordinate.
  TEffectRegion One(Store, 2 * Xc, 2 * Yc);
  TriangleRegion(One, {0, 0}, {2 * Xc, 0}, {0, 2 * Yc});
  std::vector<std::pair<int, int>> Rows;
  // One span from First to Last describes a row completely because a triangle is convex. A row
  // without pixels gives First = Last and so an empty span. Subtracting Xc makes the spans
  // relative to the grid point.
  for (int Row = 0; Row < 2 * Yc; ++Row) {
    int First = 0;
    while (First < 2 * Xc && !One.Contains(First, Row)) ++First;
    int Last = First;
    while (Last < 2 * Xc && One.Contains(Last, Row)) ++Last;
    Rows.emplace_back(First - Xc, Last - Xc);
  }
  // Both indexes include 0 and Cell, so there are Cell + 1 points each way and the outer ones lie
  // at or near the picture's edges.
  for (int I = Cell; I >= 0; --I)
    for (int J = Cell; J >= 0; --J)
      for (int K = 0; K < int(Rows.size()); ++K) {
        const int Top = I * Hc - Yc + K;
        G.AddRect(J * Wc + Rows[size_t(K)].first, Top, J * Wc + Rows[size_t(K)].second, Top + 1);
      }
}

namespace {

// Slats of a blind: from Start every Period pixels, Progress percent of the
// period wide; a period below one pixel is taken as one, so the loop ends.
void VerticalSlats(TEffectRegion& G, int Period, int Progress, bool FromRight) {
  const int W = G.Width(), H = G.Height();
  Period = std::max(Period, 1);
  // A period of 40 at Progress 25 gives slats 10 wide: 0..10, 40..50 and so on. Seen from the
  // right edge of a picture 100 wide, they are 90..100, 50..60 and 10..20.
  const int Width = Progress * Period / 100;
  if (FromRight) {
    for (int K = 0; W - K * Period >= 0; ++K) G.AddRect(W - Width - K * Period, 0, W - K * Period, H);
  } else {
    for (int K = 0; K * Period < W; ++K) G.AddRect(K * Period, 0, K * Period + Width, H);
  }
}

void HorizontalSlats(TEffectRegion& G, int Period, int Progress, bool FromBottom) {
  const int W = G.Width(), H = G.Height();
  Period = std::max(Period, 1);
  const int Height = Progress * Period / 100;
  if (FromBottom) {
    for (int K = 0; H - K * Period >= 0; ++K) G.AddRect(0, H - Height - K * Period, W, H - K * Period);
  } else {
    for (int K = 0; K * Period < H; ++K) G.AddRect(0, K * Period, W, K * Period + Height);
  }
}

// Stripes growing from the middle of each period.
void HorizontalStripes(TEffectRegion& G, int Period, int Progress) {
  const int W = G.Width(), H = G.Height();
  Period = std::max(Period, 1);
  // Grow is half of the stripe's thickness, hence the 200. A period of 40 at Progress 50 gives 10,
  // so the first stripe covers rows 10..30 about its middle at 20.
  const int Grow = Progress * Period / 200;
  for (int K = 0; Half(Period) - Grow + K * Period < H; ++K)
    G.AddRect(0, Half(Period) - Grow + K * Period, W, Half(Period) + Grow + K * Period);
}

void VerticalStripes(TEffectRegion& G, int Period, int Progress) {
  const int W = G.Width(), H = G.Height();
  Period = std::max(Period, 1);
  const int Grow = Progress * Period / 200;
  for (int K = 0; Half(Period) - Grow + K * Period < W; ++K)
    G.AddRect(Half(Period) - Grow + K * Period, 0, Half(Period) + Grow + K * Period, H);
}

// Adds the shape of one style to G. The shapes of a style add up, so effects with two directions
// simply call two builders; only 85 and 99 combine shapes otherwise. A style without a case leaves
// G as it came.
void BuildRegion(int Style, TEffectRegion& G, const TEffectMetrics& M, int Progress, TEffectContext& Context) {
  const int W = M.W, H = M.H, X = M.X, Y = M.Y, S = M.S;
  TRandomGenerator& Rnd = Context.Random;
  switch (Style) {
    case 58:
      // The far side lies at -2 * W, well outside the picture, so only the rounded right end is
      // seen as it moves with 2 * X. The 5 extra pixels carry the shape past the top and bottom
      // edges.
      G.AddRoundRect(-2 * W, -5, 2 * X, H + 5, 2 * W, 2 * W);
      break;
    case 59:
      G.AddRoundRect(W - 2 * X, -5, 3 * W, H + 5, 2 * W, 2 * W);
      break;
    case 69:
      G.AddRoundRect(-5, -2 * H, W + 5, 2 * Y, 2 * H, 2 * H);
      break;
    case 70:
      G.AddRoundRect(-5, H - 2 * Y, W + 5, 3 * H, 2 * H, 2 * H);
      break;
    case 80:
      // Only one rounded corner, near (2 * X, 2 * Y), passes through the picture; the opposite
      // sides stay far outside. The next three cases mirror this for the other corners.
      G.AddRoundRect(-2 * W, -2 * H, 2 * X, 2 * Y, 2 * W, 2 * H);
      break;
    case 81:
      G.AddRoundRect(W - 2 * X, -2 * H, 3 * W, 2 * Y, 2 * W, 2 * H);
      break;
    case 82:
      G.AddRoundRect(-2 * W, H - 2 * Y, 2 * X, 3 * H, 2 * W, 2 * H);
      break;
    case 83:
      G.AddRoundRect(W - 2 * X, H - 2 * Y, 3 * W, 3 * H, 2 * H, 2 * H);
      break;
    case 84:
      // The shape grows from the centre to 2 * X by 2 * Y. Its corner measures are nine tenths of
      // those sides, for instance 180 on a side of 200, so it looks nearly like an ellipse.
      G.AddRoundRect(Half(W) - X, Half(H) - Y, Half(W) + X, Half(H) + Y, 9 * X / 5, 9 * Y / 5);
      break;
    case 85:
      // The whole picture goes in first, and the Xor then cuts the middle out again, leaving a
      // frame that closes inward. The hole is 2 * (W - X) wide: with W = 800 and X = 600 it runs
      // from 200 to 600.
      G.AddRect(0, 0, W, H);
      G.AddRoundRect(X - Half(W), Y - Half(H), 3 * W / 2 - X, 3 * H / 2 - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5,
                     TRegionMode::Xor);
      break;
    case 60:
      // The amount is doubled because this kind runs in two passes, each as long as the side.
      BarsRegion(G, 2 * X, 0, 1, 0, S);
      break;
    case 61:
      BarsRegion(G, 2 * X, 0, 2, 0, S);
      break;
    case 62:
      BarsRegion(G, 2 * X, 0, 4, 0, S);
      break;
    case 63:
      BarsRegion(G, 2 * X, 0, 5, 0, S);
      break;
    case 64:
      // Kind 3 fills both sets in one pass, so X is not doubled, and the grain of 0 turns the
      // snapping off.
      BarsRegion(G, X, 0, 3, 0, 0);
      break;
    case 71:
      BarsRegion(G, 0, 2 * Y, 0, 1, S);
      break;
    case 72:
      BarsRegion(G, 0, 2 * Y, 0, 2, S);
      break;
    case 73:
      BarsRegion(G, 0, 2 * Y, 0, 4, S);
      break;
    case 74:
      BarsRegion(G, 0, 2 * Y, 0, 5, S);
      break;
    case 75:
      BarsRegion(G, 0, Y, 0, 3, 0);
      break;
    case 86:
      BarsRegion(G, 2 * X, 2 * Y, 1, 1, S);
      break;
    case 87:
      BarsRegion(G, 2 * X, 2 * Y, 1, 2, S);
      break;
    case 88:
      BarsRegion(G, 2 * X, 2 * Y, 2, 1, S);
      break;
    case 89:
      BarsRegion(G, 2 * X, 2 * Y, 2, 2, S);
      break;
    case 90:
      BarsRegion(G, 2 * X, 2 * Y, 4, 4, S);
      break;
    case 91:
      BarsRegion(G, 2 * X, 2 * Y, 4, 5, S);
      break;
    case 92:
      BarsRegion(G, 2 * X, 2 * Y, 5, 4, S);
      break;
    case 93:
      BarsRegion(G, 2 * X, 2 * Y, 5, 5, S);
      break;
    case 94:
      // The amounts are not doubled here, because the kind 3 bars alone cover the whole picture
      // once their amount reaches the full side.
      BarsRegion(G, X, Y, 1, 3, S);
      break;
    case 95:
      BarsRegion(G, X, Y, 2, 3, S);
      break;
    case 96:
      BarsRegion(G, X, Y, 3, 1, S);
      break;
    case 97:
      BarsRegion(G, X, Y, 3, 2, S);
      break;
    case 98:
      BarsRegion(G, X, Y, 3, 3, 0);
      break;
    case 99: {
      BarsRegion(G, 2 * X, 2 * Y, 1, 1, S);
      // G already uses MaskA, so the second region needs MaskB; sharing one buffer would mix the
      // two shapes before they are intersected. A pixel shows only where the bars from the right
      // or bottom and those from the left or top both cover it.
      TEffectRegion Other(Context.MaskB, W, H);
      BarsRegion(Other, 2 * X, 2 * Y, 2, 2, S);
      G.IntersectWith(Other);
      break;
    }
    case 65:
      ShredRegion(G, X, 0, 1, 0, Rnd);
      break;
    case 66:
      ShredRegion(G, X, 0, 2, 0, Rnd);
      break;
    case 67:
      ShredRegion(G, X, 0, 3, 0, Rnd);
      break;
    case 68:
      ShredRegion(G, X, 0, 4, 0, Rnd);
      break;
    case 76:
      ShredRegion(G, 0, Y, 0, 1, Rnd);
      break;
    case 77:
      ShredRegion(G, 0, Y, 0, 2, Rnd);
      break;
    case 78:
      ShredRegion(G, 0, Y, 0, 3, Rnd);
      break;
    case 79:
      ShredRegion(G, 0, Y, 0, 4, Rnd);
      break;
    case 100:
      ShredRegion(G, X, Y, 1, 1, Rnd);
      break;
    case 101:
      ShredRegion(G, X, Y, 1, 2, Rnd);
      break;
    case 102:
      ShredRegion(G, X, Y, 2, 1, Rnd);
      break;
    case 103:
      ShredRegion(G, X, Y, 2, 2, Rnd);
      break;
    case 104:
      ShredRegion(G, X, Y, 1, 3, Rnd);
      break;
    case 105:
      ShredRegion(G, X, Y, 2, 3, Rnd);
      break;
    case 106:
      ShredRegion(G, X, Y, 3, 1, Rnd);
      break;
    case 107:
      ShredRegion(G, X, Y, 3, 2, Rnd);
      break;
    case 108:
      ShredRegion(G, X, Y, 3, 3, Rnd);
      break;
    case 109:
      ShredRegion(G, X, Y, 4, 4, Rnd);
      break;
    case 110:
      // The legs are doubled so that at X = W and Y = H the slanted side passes through the
      // opposite corner and the triangle covers the picture.
      TriangleRegion(G, {0, 0}, {2 * X, 0}, {0, 2 * Y});
      break;
    case 111:
      TriangleRegion(G, {W, 0}, {W - 2 * X, 0}, {W, 2 * Y});
      break;
    case 112:
      TriangleRegion(G, {0, H}, {2 * X, H}, {0, H - 2 * Y});
      break;
    case 113:
      TriangleRegion(G, {W, H}, {W - 2 * X, H}, {W, H - 2 * Y});
      break;
    case 114:
      // Each triangle keeps one full side and widens with X. At X = W they are the two halves on
      // either side of the diagonal from the upper left to the lower right corner.
      TriangleRegion(G, {0, H}, {0, 0}, {X, H});
      TriangleRegion(G, {W, H}, {W, 0}, {W - X, 0});
      break;
    case 115:
      TriangleRegion(G, {W, 0}, {0, 0}, {W, Y});
      TriangleRegion(G, {W, H}, {0, H}, {0, H - Y});
      break;
    case 116: {
      const TPoint Mid{Half(W), Half(H)};
      // Four triangles share the centre and grow along one side each: up the left, rightward along
      // the top, leftward along the bottom and down the right, so the motion runs clockwise. At
      // full size each fills a quarter.
      TriangleRegion(G, Mid, {0, H}, {0, H - Y});
      TriangleRegion(G, {0, 0}, {X, 0}, Mid);
      TriangleRegion(G, {W - X, H}, Mid, {W, H});
      TriangleRegion(G, Mid, {W, 0}, {W, Y});
      break;
    }
    case 117:
      TriangleGridRegion(G, X, Y, S);
      break;
    case 123:
      SpeckleRegion(G, X, Y, 1, 0, Rnd);
      break;
    case 124:
      SpeckleRegion(G, X, Y, 2, 0, Rnd);
      break;
    case 125:
      SpeckleRegion(G, X, Y, 0, 1, Rnd);
      break;
    case 126:
      SpeckleRegion(G, X, Y, 0, 2, Rnd);
      break;
    case 127: {
      // Every frame draws the same sequence, so a square once shown stays.
      Rnd.SetState(int32_t(uint32_t(W) * uint32_t(H)));
      const int Cell = S > 1 ? S / 2 : S;
      // Every grid point takes one draw in a fixed order, whether it shows or not, so its number
      // is the same in each frame as long as the grid is. Raising Progress then only adds squares.
      // A square reaches one cell to each side of its point, and so overlaps its neighbours.
      for (int Cx = 0; Cx < W; Cx += Cell)
        for (int Cy = 0; Cy < H; Cy += Cell)
          if (Rnd.RandomInt(100) < uint32_t(Progress)) G.AddRect(Cx - Cell, Cy - Cell, Cx + Cell, Cy + Cell);
      break;
    }
    case 136:
      VerticalSlats(G, W / S, Progress, false);
      break;
    case 137:
      HorizontalSlats(G, H / S, Progress, false);
      break;
    case 138:
      // The period itself is X here, so the slats grow wider and fewer as the frame's measure
      // grows. X = 400 at Progress 50 gives slats 200 wide, 400 apart.
      VerticalSlats(G, X, Progress, false);
      break;
    case 139:
      VerticalSlats(G, X, Progress, true);
      break;
    case 140:
      HorizontalSlats(G, Y, Progress, false);
      break;
    case 141:
      HorizontalSlats(G, Y, Progress, true);
      break;
    case 145:
      HorizontalStripes(G, H / S, Progress);
      VerticalSlats(G, X, Progress, false);
      break;
    case 146:
      HorizontalStripes(G, H / S, Progress);
      VerticalSlats(G, X, Progress, true);
      break;
    case 147:
      VerticalStripes(G, W / S, Progress);
      HorizontalSlats(G, Y, Progress, false);
      break;
    case 148:
      VerticalStripes(G, W / S, Progress);
      HorizontalSlats(G, Y, Progress, true);
      break;
    case 142: {
      // The half sides are X / S and Y / S, while the points lie W / Cell and H / Cell apart. With
      // W = 800 and S = 20 the points are 80 apart; X = 400 gives squares 40 wide, and X = 800
      // gives 80, where they meet.
      const int Xs = X / S, Ys = Y / S;
      const int Cell = S > 1 ? S / 2 : S;
      const int Wc = W / Cell, Hc = H / Cell;
      for (int I = Cell; I >= 0; --I)
        for (int J = Cell; J >= 0; --J) G.AddRect(J * Wc - Xs, I * Hc - Ys, J * Wc + Xs, I * Hc + Ys);
      break;
    }
    case 143:
    case 144: {
      const int Cx = Half(W), Cy = Half(H);
      // The distance from the centre to a corner, rounded up: 400 by 300 gives 250. A smaller
      // radius would leave the corners out.
      const int Radius = int(std::ceil(std::sqrt(double(Cx) * Cx + double(Cy) * Cy)));
      // The sweep starts at the top, -Pi / 2, and runs clockwise for 143 and the other way for
      // 144. With N = Progress each step is Pi / 50, or 3.6 degrees, in every frame. For 143,
      // Progress 25 puts End at 0, straight to the right.
      const double End = (Style == 143 ? Progress : -Progress) * Pi / 50 - Pi / 2;
      SectorRegion(G, Cx, Cy, Radius, Progress, End, -Pi / 2);
      break;
    }
    case 149:
    case 150: {
      const int Cx = Half(W), Cy = Half(H);
      const int Hx = Half(X), Hy = Half(Y);
      // Progress 100 would be one full turn, so 25 is a quarter turn.
      const double Angle = Progress * Pi / 50;
      if (Style == 149) {
        TPoint P[4] = {{Cx - Hx, Cy - Hy}, {Cx + Hx, Cy - Hy}, {Cx + Hx, Cy + Hy}, {Cx - Hx, Cy + Hy}};
        RotatePoints(P, 4, Cx, Cy, Angle);
        G.AddPolygon(P, 4);
      } else {
        // Tips at twice X or Y from the centre alternate with inner corners at half of them. The
        // points go once round the star, an order the outline depends on.
        TPoint P[8] = {{Cx - 2 * X, Cy}, {Cx - Hx, Cy - Hy}, {Cx, Cy - 2 * Y}, {Cx + Hx, Cy - Hy},
                       {Cx + 2 * X, Cy}, {Cx + Hx, Cy + Hy}, {Cx, Cy + 2 * Y}, {Cx - Hx, Cy + Hy}};
        RotatePoints(P, 8, Cx, Cy, Angle);
        G.AddPolygon(P, 8);
      }
      break;
    }
    default:
      break;
  }
}

// The common body: build the region, draw the whole new picture through it.
template <int Style>
void ClipDraw(QImage& Display, const QImage& Image, TRect& R, int Step, int Progress, TEffectContext& Context) {
  // A TEffectProc is a plain function pointer without room for a style number, so each style has
  // its own instantiation. The mask lives in the context and can be reused by the next frame.
  const TEffectMetrics M = EffectMetrics(R, Step, Progress);
  if (M.W <= 0 || M.H <= 0) return;
  TEffectRegion G(Context.MaskA, M.W, M.H);
  BuildRegion(Style, G, M, Progress, Context);
  G.DrawThrough(Display, Image);
}

// The gaps, 118..122 and 128..135, belong to effects that are not drawn through a region.
bool IsRegionStyle(int Style) {
  return (Style >= 58 && Style <= 117) || (Style >= 123 && Style <= 127) || (Style >= 136 && Style <= 150);
}

template <int... N>
constexpr std::array<TEffectProc, sizeof...(N)> MakeProcs(std::integer_sequence<int, N...>) {
  return {&ClipDraw<N + 1>...};
}

// Holds an entry for each of the 150 numbers, with style N at index N - 1. Entries outside the
// region styles exist too, but RegionEffect never hands them out.
constexpr auto Procs = MakeProcs(std::make_integer_sequence<int, EffectCount>{});

}  // namespace

TEffectProc RegionEffect(int Style) {
  // The style check comes first and also bounds the index, so 0, negative and too large numbers
  // give nullptr.
  return IsRegionStyle(Style) ? Procs[size_t(Style - 1)] : nullptr;
}

}  // namespace vindral::player
