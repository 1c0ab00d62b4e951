/*
 * Builds the wipe regions that consist of rectangles. Each builder fills a local TComplexRegion
 * with horizontal bands first and vertical ones after them, then unites everything in one
 * CreateRegion call. Extents say how far a wipe has come and the modes say from which edge it
 * comes. Builders may add empty or inverted rectangles freely, because these are dropped when the
 * region is made.
 */
#include "imaging/processing/transitions/PxComplexRegion.h"

#include <algorithm>

namespace vindral {

void TComplexRegion::Clear() {
  FRects.clear();
  FRects.shrink_to_fit();
  FCount = FCapacity = 0;
  // The bounds start inside out, so the first AddRect replaces all four sides through min and max.
  FBounds = {2147483647, 2147483647, -2147483647, -2147483647};
}

void TComplexRegion::AddRect(int Left, int Top, int Right, int Bottom) {
  if (FCount == FCapacity) {
    // FCapacity is a count of its own that grows in steps of 500, and the vector is reserved to
    // match before the push.
    FCapacity += 500;
    FRects.reserve(static_cast<size_t>(FCapacity));
  }
  FRects.push_back({Left, Top, Right, Bottom});
  ++FCount;
  // Bounds and count take in empty and inverted rectangles too, though CreateRegion leaves those
  // out.
  FBounds.Left = std::min(FBounds.Left, Left);
  FBounds.Top = std::min(FBounds.Top, Top);
  FBounds.Right = std::max(FBounds.Right, Right);
  FBounds.Bottom = std::max(FBounds.Bottom, Bottom);
}

HRGN TComplexRegion::CreateRegion() const {
  if (FCount == 0) return std::nullopt;
  std::vector<QRegion> Parts;
  Parts.reserve(FRects.size());
  for (const TRect& R : FRects)
    if (R.Right > R.Left && R.Bottom > R.Top) Parts.push_back(RectRegion(R.Left, R.Top, R.Right, R.Bottom));
  return UnionAll(std::move(Parts));
}

// Bars lie in two interleaved sets. Modes 1 and 2 fill both from the right or both from the left,
// one set after the other, so X runs to 2 * W. Modes 4 and 5 bring the second set from the
// opposite side. Mode 3 grows both sets at once and is complete at X = W.
HRGN BarsRegion(int X, int Y, int W, int H, int HorzMode, int VertMode) {
  TComplexRegion Region;
  const int E = std::min(W, H) / 50 + 1;
  // The first set is full here and the second grows by what X exceeds W: with W = 100 and X = 150,
  // mode 2 covers 0 to 50 in the second set. The full bands are added whatever the mode, so a
  // caller with mode 0 must keep X at or below W.
  if (X > W) {
    for (int F = E; F < H + E; F += 2 * E) {
      const int Hb = F + E;
      if (HorzMode == 1 || HorzMode == 4) Region.AddRect(2 * W - X, F, W, Hb);
      if (HorzMode == 2 || HorzMode == 5) Region.AddRect(0, F, X - W, Hb);
      Region.AddRect(0, F - E, W, F);
    }
  } else {
    for (int F = 0; F < H + E; F += 2 * E) {
      const int Hb = F + E, G = Hb + E;
      if (HorzMode == 1 || HorzMode == 5) Region.AddRect(W - X, F, W, Hb);
      if (HorzMode == 2 || HorzMode == 4) Region.AddRect(0, F, X, Hb);
      if (HorzMode == 3) {
        Region.AddRect(0, Hb, X, G);
        Region.AddRect(W - X, F, W, Hb);
      }
    }
  }
  if (Y > H) {
    for (int V = E; V < W + E; V += 2 * E) {
      const int L = V + E;
      if (VertMode == 1 || VertMode == 4) Region.AddRect(V, 2 * H - Y, L, H);
      if (VertMode == 2 || VertMode == 5) Region.AddRect(V, 0, L, Y - H);
      Region.AddRect(V - E, 0, V, H);
    }
  } else {
    for (int V = 0; V < W + E; V += 2 * E) {
      const int L = V + E, M = L + E;
      if (VertMode == 1 || VertMode == 5) Region.AddRect(V, H - Y, L, H);
      if (VertMode == 2 || VertMode == 4) Region.AddRect(V, 0, L, Y);
      if (VertMode == 3) {
        Region.AddRect(V, H - Y, L, H);
        Region.AddRect(L, 0, M, Y);
      }
    }
  }
  return Region.CreateRegion();
}

HRGN ShreddedRegion(int X, int Y, int W, int H, int HorzMode, int VertMode, TRandomGenerator& Random) {
  TComplexRegion Region;
  const int E = std::min(W, H) / 200 + 1, W2 = W / 2;
  if (HorzMode != 0) {
    // The spread is a tenth of the width while the wipe runs and 0 once X reaches W. With W = 800
    // and X = 400, R falls between 320 and 479.
    const int L = X < W ? W / 10 : 0;
    for (int O = 0; O < H; O += E) {
      // Near the start R can be negative, which gives an inverted rectangle that CreateRegion
      // drops.
      int R = static_cast<int>(Random.RandomInt(static_cast<uint32_t>(2 * L))) + X - L;
      // The remainder makes strips overlap: H = 1000 with E = 6 gives strips 10 high every 6 rows.
      const int T = O + E + H % E;
      switch (HorzMode) {
        case 1:
          Region.AddRect(W - R, O, W, T);
          break;
        case 2:
          Region.AddRect(0, O, R, T);
          break;
        case 3:
          R /= 2;
          Region.AddRect(W2 - R, O, W2, T);
          Region.AddRect(W2, O, W2 + R, T);
          break;
        case 4:
          R /= 2;
          Region.AddRect(W - R, O, W, T);
          Region.AddRect(0, O, R, T);
          break;
        default:
          break;
      }
    }
  }
  if (VertMode != 0) {
    const int L = Y < H ? H / 10 : 0, H2 = H / 2;
    for (int O = 0; O < W; O += E) {
      int R = static_cast<int>(Random.RandomInt(static_cast<uint32_t>(2 * L))) + Y - L;
      const int T = O + E + W % E;
      switch (VertMode) {
        case 1:
          Region.AddRect(O, H - R, T, H);
          break;
        case 2:
          Region.AddRect(O, 0, T, R);
          break;
        case 3:
          R /= 2;
          Region.AddRect(O, H2 - R, T, H2);
          Region.AddRect(O, H2, T, H2 + R);
          break;
        case 4:
          R /= 2;
          Region.AddRect(O, H - R, T, H);
          Region.AddRect(O, 0, T, R);
          break;
        default:
          break;
      }
    }
  }
  return Region.CreateRegion();
}

namespace {

// A speckle I positions ahead of the edge: probability 2/I within the first
// K, 1/I beyond.
bool SpeckleShown(TRandomGenerator& Random, int I, int K) {
  const uint32_t Draw = Random.RandomInt(static_cast<uint32_t>(I));
  return I <= K ? Draw <= 1 : Draw == 0;
}

}  // namespace

HRGN SpeckledRegion(int X, int Y, int W, int H, int HorzMode, int VertMode, TRandomGenerator& Random) {
  TComplexRegion Region;
  if (HorzMode != 0) {
    const int G = X < W ? W / 10 : 0;
    // For W = 800, G is 80, S is 4, N is 20 and K is 15. The minimum of 2 for S keeps the row step
    // S / 2 above zero, so the loop ends. Once X reaches W, N is 0 and no speckles are drawn.
    const int S = std::max(G / 20, 2), N = G / S, K = (3 * G) / (4 * S);
    for (int Yr = 0; Yr < H; Yr += S / 2) {
      const int B = Yr + S;
      if (HorzMode == 1) {
        Region.AddRect(W - X, Yr, W, B);
        for (int I = N; I >= 1; --I)
          if (SpeckleShown(Random, I, K)) {
            const int X0 = W - X - S * I;
            Region.AddRect(X0, Yr, X0 + S, B);
          }
      } else {
        Region.AddRect(0, Yr, X, B);
        for (int I = N; I >= 1; --I)
          if (SpeckleShown(Random, I, K)) Region.AddRect(X + S * I - S, Yr, X + S * I, B);
      }
    }
  }
  if (VertMode != 0) {
    const int G = Y < H ? H / 10 : 0;
    const int S = std::max(G / 20, 2), N = G / S, K = (3 * G) / (4 * S);
    for (int Xc = 0; Xc < W; Xc += S / 2) {
      const int R = Xc + S;
      if (VertMode == 1) {
        Region.AddRect(Xc, H - Y, R, H);
        for (int I = N; I >= 1; --I)
          if (SpeckleShown(Random, I, K)) {
            const int Y0 = H - Y - S * I;
            Region.AddRect(Xc, Y0, R, Y0 + S);
          }
      } else {
        Region.AddRect(Xc, 0, R, Y);
        for (int I = N; I >= 1; --I)
          if (SpeckleShown(Random, I, K)) Region.AddRect(Xc, Y + S * I - S, R, Y + S * I);
      }
    }
  }
  return Region.CreateRegion();
}

}  // namespace vindral
