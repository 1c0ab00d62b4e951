#include "imaging/model/PxGeometry.h"

#include <algorithm>
#include <cmath>

namespace vindral {

int CosineRamp[256];

namespace {
// Filled before main, so the cosine blend can read it from the first call.
const bool kRampFilled = [] {
  for (int i = 0; i < 256; ++i) CosineRamp[i] = static_cast<int>(std::nearbyint(64 - 64 * std::cos(i * M_PI / 255)));
  return true;
}();
}  // namespace

void FitSizeKeepAspect(int Width, int Height, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight) {
  if (Width == 0 || Height == 0) return;
  double s = std::min(static_cast<double>(BoxHeight) / Height, static_cast<double>(BoxWidth) / Width);
  NewWidth = static_cast<int>(Width * s);
  NewHeight = static_cast<int>(Height * s);
  if (NewWidth == 0) NewWidth = 1;
  if (NewHeight == 0) NewHeight = 1;
}

void BezierPoints(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int Count) {
  if (Count < 1) return;
  double step = 1.0 / Count, t = 0;
  for (int i = 0; i < Count; ++i) {
    t += step;
    double u = 1 - t;
    double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    Points[i].X = static_cast<int>(std::nearbyint(a * P0.X + b * P1.X + c * P2.X + d * P3.X));
    Points[i].Y = static_cast<int>(std::nearbyint(a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y));
  }
}

bool IsPointInScaledPolygon(int X, int Y, const TPoint* Points, int Count, int OriginX, int OriginY, int OffsetX,
                            int OffsetY, double ScaleX, double ScaleY) {
  bool inside = false;
  auto px = [&](int i) { return OffsetX + ScaleX * (Points[i].X - OriginX); };
  auto py = [&](int i) { return OffsetY + ScaleY * (Points[i].Y - OriginY); };
  for (int i = 0; i < Count; ++i) {
    int j = i == 0 ? Count - 1 : i - 1;
    double xi = px(i), yi = py(i), xj = px(j), yj = py(j);
    if (((yi <= Y && Y < yj) || (yj <= Y && Y < yi)) && X < xi + (xj - xi) * (Y - yi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

double SegmentDistance(int PX, int PY, int X1, int Y1, int X2, int Y2) {
  auto toPoint = [](double dx, double dy) {
    if (std::fabs(dx) >= 45001 || std::fabs(dy) >= 45001) return 1000000.0;
    return std::sqrt(dx * dx + dy * dy);
  };
  if (X1 == X2 && Y1 == Y2) return toPoint(PX - X1, PY - Y1);
  double bx = X2 - X1, by = Y2 - Y1;
  double t = ((PX - X1) * bx + (PY - Y1) * by) / (bx * bx + by * by);
  if (t > 1) return toPoint(PX - X2, PY - Y2);
  if (t < 0) return toPoint(PX - X1, PY - Y1);
  return std::fabs((PX - X1) * by - (PY - Y1) * bx) / std::sqrt(bx * bx + by * by);
}

double DistanceToEllipse(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth) {
  double best = 2147483647.0;
  int half = PenWidth / 2;
  for (int k = -half; k <= half; ++k) {
    int rx = (Right - Left) / 2 + k, ry = (Bottom - Top) / 2 + k;
    int dx = X - Left - (Right - Left) / 2, dy = Y - Top - (Bottom - Top) / 2;
    int n = static_cast<int>(std::min(rx, ry) * 2 * M_PI);
    if (!Filled) n /= 8;
    n = std::max(n, 2);
    int qx = rx, qy = 0;
    for (int w = 1; w <= n; ++w) {
      double a = 2 * M_PI / n * w;
      int x = static_cast<int>(std::cos(a) * rx), y = static_cast<int>(std::sin(a) * ry);
      double d = Filled ? std::trunc(SegmentDistance(dx, dy, 0, 0, x, y)) : SegmentDistance(dx, dy, qx, qy, x, y);
      best = std::min(best, d);
      qx = x;
      qy = y;
    }
  }
  return best;
}

double DistanceToRectangle(int X, int Y, int Left, int Top, int Right, int Bottom, bool Filled, int PenWidth) {
  double best = 2147483647.0;
  int half = PenWidth / 2;
  for (int k = -half; k <= half; ++k) {
    int l = Left + k, t = Top + k, r = Right + k, b = Bottom + k;
    if (Filled && X >= l && X <= r && Y >= t && Y <= b) return 0;
    double d = std::min({SegmentDistance(X, Y, l, t, r, t), SegmentDistance(X, Y, r, t, r, b),
                         SegmentDistance(X, Y, l, b, r, b), SegmentDistance(X, Y, l, t, l, b)});
    best = std::min(best, d);
  }
  return best;
}

}  // namespace vindral
