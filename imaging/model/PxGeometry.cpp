/*
 * Integer pixel geometry computed through doubles: fitting sizes, sampling curves and measuring
 * how far a point lies from a shape. The ellipse and rectangle distances are both reduced to
 * SegmentDistance over short or straight edges, and the smallest value wins. Apart from the ramp
 * table, filled once at start-up, the functions share no state.
 */
#include "imaging/model/PxGeometry.h"

#include <algorithm>
#include <cmath>

namespace vindral {

int CosineRamp[256];

namespace {
// Filled before main, so the cosine blend can read it from the first call.
const bool kRampFilled = [] {
  for (int I = 0; I < 256; ++I) CosineRamp[I] = static_cast<int>(std::nearbyint(64 - 64 * std::cos(I * M_PI / 255)));
  return true;
}();
}  // namespace

void FitSizeKeepAspect(int Width, int Height, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight) {
  if (Width == 0 || Height == 0) return;
  // The smaller ratio makes both sides fit. For 400 x 300 in a 100 x 100 box it is min(0.333,
  // 0.25) = 0.25, giving 100 x 75.
  double S = std::min(static_cast<double>(BoxHeight) / Height, static_cast<double>(BoxWidth) / Width);
  NewWidth = static_cast<int>(Width * S);
  NewHeight = static_cast<int>(Height * S);
  // Truncation can bring a thin side to zero, as with 1000 x 2 in 100 x 100, so at least one pixel
  // is kept.
  if (NewWidth == 0) NewWidth = 1;
  if (NewHeight == 0) NewHeight = 1;
}

void BezierPoints(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int Count) {
  if (Count < 1) return;
  double Step = 1.0 / Count, T = 0;
  for (int I = 0; I < Count; ++I) {
    // T is summed up and may miss 1 by a tiny amount at the end; rounding to whole pixels absorbs
    // that.
    T += Step;
    double U = 1 - T;
    double A = U * U * U, B = 3 * T * U * U, C = 3 * T * T * U, D = T * T * T;
    Points[I].X = static_cast<int>(std::nearbyint(A * P0.X + B * P1.X + C * P2.X + D * P3.X));
    Points[I].Y = static_cast<int>(std::nearbyint(A * P0.Y + B * P1.Y + C * P2.Y + D * P3.Y));
  }
}

bool IsPointInScaledPolygon(int X, int Y, const TPoint* Points, int Count, int OriginX, int OriginY, int OffsetX,
                            int OffsetY, double ScaleX, double ScaleY) {
  bool Inside = false;
  auto Px = [&](int I) { return OffsetX + ScaleX * (Points[I].X - OriginX); };
  auto Py = [&](int I) { return OffsetY + ScaleY * (Points[I].Y - OriginY); };
  for (int I = 0; I < Count; ++I) {
    int J = I == 0 ? Count - 1 : I - 1;
    double Xi = Px(I), Yi = Py(I), Xj = Px(J), Yj = Py(J);
    // Each edge crossed to the right of the point flips Inside. The half-open ranges count a
    // shared corner once and leave out horizontal edges, so Yj - Yi is never zero when the
    // division runs.
    if (((Yi <= Y && Y < Yj) || (Yj <= Y && Y < Yi)) && X < Xi + (Xj - Xi) * (Y - Yi) / (Yj - Yi)) Inside = !Inside;
  }
  return Inside;
}

double SegmentDistance(int PX, int PY, int X1, int Y1, int X2, int Y2) {
  auto ToPoint = [](double Dx, double Dy) {
    // Far end points get a fixed large distance instead of a computed one.
    if (std::fabs(Dx) >= 45001 || std::fabs(Dy) >= 45001) return 1000000.0;
    return std::sqrt(Dx * Dx + Dy * Dy);
  };
  if (X1 == X2 && Y1 == Y2) return ToPoint(PX - X1, PY - Y1);
  double Bx = X2 - X1, By = Y2 - Y1;
  // T is the foot of the perpendicular along the segment, 0 at the first end and 1 at the second.
  // For (0,0)-(10,0), the point (5,3) gives T = 0.5 and distance 3, while (13,4) gives 1.3 and is
  // measured to (10,0), distance 5.
  double T = ((PX - X1) * Bx + (PY - Y1) * By) / (Bx * Bx + By * By);
  if (T > 1) return ToPoint(PX - X2, PY - Y2);
  if (T < 0) return ToPoint(PX - X1, PY - Y1);
  return std::fabs((PX - X1) * By - (PY - Y1) * Bx) / std::sqrt(Bx * Bx + By * By);
}

double DistanceToEllipse(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth) {
  double Best = 2147483647.0;
  int Half = PenWidth / 2;
  for (int K = -Half; K <= Half; ++K) {
    int Rx = (Right - Left) / 2 + K, Ry = (Bottom - Top) / 2 + K;
    int Dx = X - Left - (Right - Left) / 2, Dy = Y - Top - (Bottom - Top) / 2;
    // The step count follows the circumference of the smaller radius: radii 40 and 20 give 125
    // spokes when filled, or 15 chords for an outline.
    int N = static_cast<int>(std::min(Rx, Ry) * 2 * M_PI);
    if (!Filled) N /= 8;
    N = std::max(N, 2);
    int Qx = Rx, Qy = 0;
    for (int W = 1; W <= N; ++W) {
      double A = 2 * M_PI / N * W;
      int AX = static_cast<int>(std::cos(A) * Rx), AY = static_cast<int>(std::sin(A) * Ry);
      // A filled ellipse is measured against spokes from its centre, and truncation turns anything
      // closer than one pixel to a spoke into 0. An outline is measured against the chord from the
      // previous point.
      double D = Filled ? std::trunc(SegmentDistance(Dx, Dy, 0, 0, AX, AY)) : SegmentDistance(Dx, Dy, Qx, Qy, AX, AY);
      Best = std::min(Best, D);
      Qx = AX;
      Qy = AY;
    }
  }
  return Best;
}

double DistanceToRectangle(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth) {
  double Best = 2147483647.0;
  int Half = PenWidth / 2;
  for (int K = -Half; K <= Half; ++K) {
    int L = Left + K, T = Top + K, R = Right + K, B = Bottom + K;
    // The borders count as inside. The test expects Left <= Right and Top <= Bottom.
    if (Filled && X >= L && X <= R && Y >= T && Y <= B) return 0;
    double D = std::min({SegmentDistance(X, Y, L, T, R, T), SegmentDistance(X, Y, R, T, R, B),
                         SegmentDistance(X, Y, L, B, R, B), SegmentDistance(X, Y, L, T, L, B)});
    Best = std::min(Best, D);
  }
  return Best;
}

}  // namespace vindral
