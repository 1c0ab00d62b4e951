/*
 * Turns an effect code and a percentage into the region of the frame that shows the target
 * picture, and draws through it. EffectRegion measures the frame once into a TGeometry and hands
 * it to a helper for the effect's family, which builds polygons, shapes or rectangles from the
 * scaled sizes. DrawRegionEffect then copies the target through the result, or for two zigzag
 * effects the source. Many shapes are deliberately larger than the frame, since they must cover
 * its corners at 100 percent.
 */
#include "imaging/processing/transitions/PxRegionEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/processing/transitions/PxComplexRegion.h"
#include "imaging/processing/transitions/PxTransitionBlit.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

// The centre comes first, then Count points in equal steps from StartAngle, the last one step
// short of EndAngle. The polygon closes back to the centre. With Count 0 the loop does not run, so
// nothing is divided by zero.
QRegion PieRegion(int CX, int CY, int Radius, double StartAngle, double EndAngle, int Count) {
  std::vector<TPoint> Points{{CX, CY}};
  for (int I = 0; I < Count; ++I) {
    const double A = StartAngle + I * (EndAngle - StartAngle) / Count;
    Points.push_back({CX + RoundHalfEven(std::cos(A) * Radius), CY + RoundHalfEven(std::sin(A) * Radius)});
  }
  return PolygonRegion(Points);
}

// Y grows downwards, so a positive angle turns clockwise on screen: a point right of the centre
// moves below it after a quarter turn.
void RotatePoints(std::vector<TPoint>& Points, int CX, int CY, double Angle) {
  const double C = std::cos(Angle), S = std::sin(Angle);
  for (TPoint& P : Points) {
    const double Dx = P.X - CX, Dy = P.Y - CY;
    P = {CX + RoundHalfEven(C * Dx - S * Dy), CY + RoundHalfEven(S * Dx + C * Dy)};
  }
}

namespace {

constexpr double kPi = std::numbers::pi;
// A marker for the cases that never reach ShapeRegionInRect; other shape values are passed to it
// as they are. The helpers draw it differently: an ellipse, a round rectangle or, in
// InAndOutShape, a diamond.
constexpr uint8_t kEllipse = 255;

// W and H are the frame, SW and SH the frame scaled to the percentage, CX and CY the centre,
// rounded down for odd sizes.
struct TGeometry {
  int W, H, SW, SH, CX, CY;
};

TGeometry Measure(int W, int H, int Percent) {
  TGeometry G{};
  ScaledSizeByPercent({0, 0, W, H}, Percent, G.W, G.H, G.SW, G.SH);
  G.CX = G.W / 2;
  G.CY = G.H / 2;
  return G;
}

QRegion FrameRegion(const TGeometry& G) {
  return RectRegion(0, 0, G.W, G.H);
}

// An empty list becomes "no region", in line with TComplexRegion::CreateRegion when nothing was
// added.
HRGN Union(std::vector<QRegion> Parts) {
  if (Parts.empty()) return std::nullopt;
  return UnionAll(std::move(Parts));
}

QRegion ShapeOrEllipse(uint8_t Shape, const TRect& Box) {
  if (Shape == kEllipse) return EllipseRegion(Box.Left, Box.Top, Box.Right, Box.Bottom);
  return ShapeRegionInRect(Shape, Box).value_or(QRegion());
}

// The random members draw the same sequence on every frame of a transition;
// afterwards the engine's generator goes on where it was.
class TRandomSequenceScope {
 public:
  // The state is saved in the initialiser list, before the body overwrites it with the
  // transition's own. The destructor puts it back on every way out, early returns included.
  explicit TRandomSequenceScope(TPxTransitionContext& Context) : FContext(Context), FSaved(Context.Random.State()) {
    Context.Random.SetState(Context.TargetState);
  }
  ~TRandomSequenceScope() { FContext.Random.SetState(FSaved); }
  TRandomSequenceScope(const TRandomSequenceScope&) = delete;
  TRandomSequenceScope& operator=(const TRandomSequenceScope&) = delete;

 private:
  TPxTransitionContext& FContext;
  int32_t FSaved;
};

HRGN BarsFor(const TGeometry& G, int HorzMode, int VertMode, bool Double) {
  // Modes other than 3 fill two sets of bars one after the other and need twice the travel. At 75
  // percent of a 400 wide frame, 300 becomes 600: the first set is full and the second has reached
  // 200. Mode 0 must give 0, or BarsRegion would add full bands for an unused direction.
  auto Extent = [&](int Mode, int Scaled) { return Mode == 0 ? 0 : Mode == 3 || !Double ? Scaled : 2 * Scaled; };
  return BarsRegion(Extent(HorzMode, G.SW), Extent(VertMode, G.SH), G.W, G.H, HorzMode, VertMode);
}

// The moving edge is a rounded end that has to leave the frame entirely. From the left at 100
// percent the right side stands at 2 * W and its corner arc, W wide, begins at x = W, just past
// the frame. The diagonal variants stop at one and a half times the frame, which is enough to take
// in the far corner.
HRGN CurvedWipe(int Code, const TGeometry& G) {
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH;
  switch (Code) {
    case iettCurvedWipeFromLeft:
      return RoundRectRegion(-2 * W, 0, 2 * SW, H + 1, 2 * W, 2 * W);
    case iettCurvedWipeFromRight:
      return RoundRectRegion(W - 2 * SW, 0, 3 * W, H + 1, 2 * W, 2 * W);
    case iettCurvedWipeFromTop:
      return RoundRectRegion(0, -2 * H, W + 1, 2 * SH, 2 * H, 2 * H);
    case iettCurvedWipeFromBottom:
      return RoundRectRegion(0, H - 2 * SH, W + 1, 3 * H, 2 * H, 2 * H);
    case iettCurvedWipeFromTopLeft:
      return RoundRectRegion(-W, -H, 3 * SW / 2, 3 * SH / 2, 2 * W, 2 * H);
    case iettCurvedWipeFromTopRight:
      return RoundRectRegion(W - 3 * SW / 2, -H, 2 * W, 3 * SH / 2, 2 * W, 2 * H);
    case iettCurvedWipeFromBottomLeft:
      return RoundRectRegion(-W, H - 3 * SH / 2, 3 * SW / 2, 2 * H, 2 * W, 2 * H);
    default:
      return RoundRectRegion(W - 3 * SW / 2, H - 3 * SH / 2, 2 * W, 2 * H, 2 * W, 2 * H);
  }
}

HRGN Blinds(int Code, const TGeometry& G, int Percent) {
  TComplexRegion R;
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH;
  switch (Code) {
    case iettHorizontalBlinds: {
      // Bars are centred on N, 3N, 5N and so on, and grow to A on both sides. At 100 percent A
      // equals N and neighbours touch.
      const int N = H / 40 + 1, A = MulDiv(N, Percent, 100);
      for (int C = N; C - N < H; C += 2 * N) R.AddRect(0, C - A, W, C + A);
      break;
    }
    case iettVerticalBlinds: {
      const int N = W / 40 + 1, A = MulDiv(N, Percent, 100);
      for (int C = N; C - N < W; C += 2 * N) R.AddRect(C - A, 0, C + A, H);
      break;
    }
    case iettUnevenBlindsFromLeft:
    case iettUnevenBlindsFromRight: {
      // SW is the loop step below, so 0 would never end. Bars get wider and fewer as the wipe goes
      // on: with W = 400, 10 percent gives ten bars of 4 and 50 percent two bars of 100, while 100
      // percent gives one bar over everything.
      if (SW <= 0) break;
      const int A = MulDiv(SW, Percent, 100);
      if (Code == iettUnevenBlindsFromLeft)
        for (int X = 0; X < W; X += SW) R.AddRect(X, 0, X + A, H);
      else
        for (int X = W; X > 0; X -= SW) R.AddRect(X - A, 0, X, H);
      break;
    }
    default: {
      if (SH <= 0) break;
      const int A = MulDiv(SH, Percent, 100);
      if (Code == iettUnevenBlindsFromTop)
        for (int Y = 0; Y < H; Y += SH) R.AddRect(0, Y, W, Y + A);
      else
        for (int Y = H; Y > 0; Y -= SH) R.AddRect(0, Y - A, W, Y);
      break;
    }
  }
  return R.CreateRegion();
}

HRGN Rectangles(int Code, const TGeometry& G, int Percent) {
  TComplexRegion R;
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH;
  if (Code == iettRectanglesFromTheLeft || Code == iettRectanglesFromTheRight) {
    const int N = H / 20;
    // Both values are loop steps and must not be 0; N is 0 for frames less than 20 rows high.
    if (SW <= 0 || N == 0) return std::nullopt;
    const int A = MulDiv(N, Percent, 100), B = MulDiv(SW, Percent, 100);
    // Bands are centred on -N, 2N, 5N and so on. Even at full size, 2N high on a pitch of 3N, they
    // leave gaps of N rows, which the upright bars fill as B approaches W.
    for (int Y = -N; Y < H; Y += 3 * N) R.AddRect(0, Y - A, W, Y + A);
    if (Code == iettRectanglesFromTheLeft)
      for (int X = 0; X < W; X += SW) R.AddRect(X, 0, X + B, H);
    else
      for (int X = W; X > 0; X -= SW) R.AddRect(X - B, 0, X, H);
  } else {
    const int N = W / 20;
    if (SH <= 0 || N == 0) return std::nullopt;
    const int A = MulDiv(N, Percent, 100), B = MulDiv(SH, Percent, 100);
    for (int X = -N; X < W; X += 3 * N) R.AddRect(X - A, 0, X + A, H);
    if (Code == iettRectanglesFromTheTop)
      for (int Y = 0; Y < H; Y += SH) R.AddRect(0, Y, W, Y + B);
    else
      for (int Y = H; Y > 0; Y -= SH) R.AddRect(0, Y - B, W, Y);
  }
  return R.CreateRegion();
}

HRGN GrowingGrid(int Code, const TGeometry& G, int Percent) {
  const int W = G.W, H = G.H, N = std::min(W, H) / 10 + 1;
  std::vector<QRegion> Parts;
  if (Code == iettExpandingRectangles) {
    TComplexRegion R;
    const int A = MulDiv(N, Percent, 100);
    for (int X = N; X - N < W; X += 2 * N)
      for (int Y = N; Y - N < H; Y += 2 * N) R.AddRect(X - A, Y - A, X + A, Y + A);
    return R.CreateRegion();
  }
  if (Code == iettExpandingTriangles) {
    // Percent over 50 lets each triangle reach twice the half cell at the end, since a triangle of
    // the cell's own size would leave its corners open.
    const int Cw = W / 10 + 1, Ch = H / 10 + 1, Dx = MulDiv(Cw, Percent, 50), Dy = MulDiv(Ch, Percent, 50);
    // The rows run one cell further than the frame needs for its centres: triangles narrow
    // downwards, and the lower corners of a cell are covered by the wide top of the row below.
    for (int X = Cw; X - Cw < W; X += 2 * Cw)
      for (int Y = Ch; Y - Ch < H + Ch; Y += 2 * Ch)
        Parts.push_back(TriangleRegion(X - Dx, Y - Dy, X, Y + Dy, X + Dx, Y - Dy));
    return Union(std::move(Parts));
  }
  if (Code == iettExpandingDiamonds) {
    // At 100 percent A is 2N, just enough for the diamond's sides to pass through the cell
    // corners, which lie N across and N down from its centre.
    const int A = MulDiv(N, Percent, 50);
    for (int X = N; X - N < W; X += 2 * N)
      for (int Y = N; Y - N < H; Y += 2 * N) Parts.push_back(PolygonRegion({X - A, Y, X, Y - A, X + A, Y, X, Y + A}));
    return Union(std::move(Parts));
  }
  uint8_t Shape;
  double Scale;
  switch (Code) {
    case iettExpandingCircles:
      Shape = kEllipse, Scale = 3;
      break;
    case iettExpandingHearts:
      Shape = 15, Scale = 3;
      break;
    case iettExpandingStar5:
      Shape = 0, Scale = 4;
      break;
    case iettExpandingStar6:
      Shape = 1, Scale = 4;
      break;
    case iettExpandingExplosions:
      Shape = 8, Scale = 4;
      break;
    default:
      Shape = 6, Scale = 6;
      break;
  }
  // C is half the shape's box, so Scale 3 ends at 1.5 times N. For a circle with N = 10 that is
  // 15, beyond the cell corner at about 14.1. The other shapes have notches or points and take
  // larger scales.
  const int C = MulDiv(RoundHalfEven(N * Scale), Percent, 200);
  for (int X = N; X - N < W; X += 2 * N)
    for (int Y = N; Y - N < H; Y += 2 * N) Parts.push_back(ShapeOrEllipse(Shape, {X - C, Y - C, X + C, Y + C}));
  return Union(std::move(Parts));
}

// Outward, the shape itself is the region and grows from the centre to at least twice the frame.
// Inward, the shape shrinks from such a size to nothing and the region is what lies around it.
HRGN ShapeWipe(const TGeometry& G, uint8_t Shape, bool Inward, double Scale) {
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH, CX = G.CX, CY = G.CY;
  TRect Box;
  int CornerW, CornerH;
  if (!Inward) {
    if (Scale == 1) {
      Box = {CX - SW, CY - SH, CX + SW, CY + SH};
    } else {
      const int F = RoundHalfEven(Scale * SW), Gv = RoundHalfEven(Scale * SH);
      Box = {CX - F, CY - Gv, CX + F, CY + Gv};
    }
    // The box is 2 * SW wide, so corners of 1.8 * SW make nearly an ellipse with short straight
    // sides. The inward case keeps the same ratio.
    CornerW = (SW * 9) / 5, CornerH = (SH * 9) / 5;
  } else {
    if (Scale == 1) {
      Box = {SW - CX, SH - CY, 3 * CX - SW, 3 * CY - SH};
    } else {
      // Here Scale adds to the plain box instead of multiplying it. With W = 400, SW = 100 and
      // Scale 1.3, F is 195 and the box runs from -295 to 695, where the plain one runs from -100
      // to 500.
      const int F = RoundHalfEven(Scale * (W - SW)) / 2, Gv = RoundHalfEven(Scale * (H - SH)) / 2;
      Box = {SW - CX - F, SH - CY - Gv, 3 * CX + F - SW, 3 * CY + Gv - SH};
    }
    CornerW = ((W - SW) * 9) / 5, CornerH = ((H - SH) * 9) / 5;
  }
  const QRegion ShapeRgn = Shape == kEllipse
                               ? RoundRectRegion(Box.Left, Box.Top, Box.Right, Box.Bottom, CornerW, CornerH)
                               : ShapeRegionInRect(Shape, Box).value_or(QRegion());
  // The exclusive or removes the shape from the frame. It may also leave parts of the shape
  // outside the frame in the region.
  return Inward ? FrameRegion(G).xored(ShapeRgn) : ShapeRgn;
}

// Two outlines start from the same place at 0 percent, where their exclusive or is empty. The
// outer one then grows past the frame while the inner one shrinks to the centre, and the target
// appears between them. Scale applies to the outer outline only.
HRGN InAndOutShape(const TGeometry& G, uint8_t Shape, double Scale) {
  const int Hw = G.SW / 2, Hh = G.SH / 2, CX = G.CX, CY = G.CY;
  if (Shape == kEllipse) {
    const QRegion Outer = PolygonRegion({-Hw, CY, CX, -Hh, 2 * CX + Hw, CY, CX, 2 * CY + Hh});
    const QRegion Inner = PolygonRegion({Hw, CY, CX, Hh, 2 * CX - Hw, CY, CX, 2 * CY - Hh});
    return Outer.xored(Inner);
  }
  const int L = RoundHalfEven(Scale * Hw), D = RoundHalfEven(Scale * Hh);
  const QRegion Outer = ShapeRegionInRect(Shape, {-L, -D, 2 * CX + L, 2 * CY + D}).value_or(QRegion());
  const QRegion Inner = ShapeRegionInRect(Shape, {Hw, Hh, 2 * CX - Hw, 2 * CY - Hh}).value_or(QRegion());
  return Outer.xored(Inner);
}

HRGN Sweep(int Code, const TGeometry& G, int Percent) {
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH, CX = G.CX, CY = G.CY;
  switch (Code) {
    case iettDiagonalSweepClockwise:
      // Two triangles pivot on opposite corners, and at 100 percent their long sides meet on the
      // frame's diagonal.
      return TriangleRegion(W, 0, 0, 0, W, SH).united(TriangleRegion(W, H, 0, H, 0, H - SH));
    case iettDiagonalSweepCounterClockwise:
      return TriangleRegion(0, H, 0, 0, SW, H).united(TriangleRegion(W, H, W, 0, W - SW, 0));
    case iettSweepClockwise:
    case iettSweepCounterClockwise: {
      // Half the diagonal, rounded up, so the pie reaches the corners: a 300 by 400 frame gives
      // 250. The products are taken as doubles so they cannot overflow an int.
      const int R = static_cast<int>(std::ceil(std::sqrt(double(CX) * CX + double(CY) * CY)));
      // 100 percent is a full turn and 25 percent a quarter. The sweep starts at -pi/2, which is
      // twelve o'clock with Y pointing down.
      const double Turn = Percent * kPi / 50;
      const double End = Code == iettSweepClockwise ? -kPi / 2 + Turn : -kPi / 2 - Turn;
      // Percent doubles as the number of points, which puts one every 3.6 degrees however far the
      // sweep has come.
      return PieRegion(CX, CY, R, -kPi / 2, End, Percent);
    }
    case iettStarburstClockwiseFromCenter:
      // Each triangle starts at one corner and runs along one side of the frame. At 100 percent
      // each fills the quarter between its side and the centre. The default case runs along the
      // other side from each corner.
      return UnionAll({TriangleRegion(CX, CY, 0, 0, SW, 0), TriangleRegion(CX, CY, 0, H, 0, H - SH),
                       TriangleRegion(CX, CY, W, H, W - SW, H), TriangleRegion(CX, CY, W, 0, W, SH)});
    default:
      return UnionAll({TriangleRegion(CX, CY, 0, 0, 0, SH), TriangleRegion(CX, CY, 0, H, SW, H),
                       TriangleRegion(CX, CY, W, H, W, H - SH), TriangleRegion(CX, CY, W, 0, W - SW, 0)});
  }
}

HRGN Rotation(int Code, const TGeometry& G, int Percent) {
  const int SW = G.SW, SH = G.SH, CX = G.CX, CY = G.CY;
  const bool Clockwise =
      Code == iettRotationalRectangle || Code == iettRotationalStar || Code == iettSpirallingRectangleClockwise;
  // Shapes make exactly one turn over the transition, so at 100 percent they stand upright again
  // and cover the frame.
  const double A = (Clockwise ? 1 : -1) * Percent * kPi / 50;
  std::vector<TPoint> Points;
  if (Code == iettRotationalStar || Code == iettRotationalStarCounterClockwise) {
    const int F = SW / 2, Gv = SH / 2;
    // The long points reach 2 * SW and 2 * SH. The notches between them lie at half the scaled
    // size, so at the end they fall on the frame's corners.
    Points = {{CX - 2 * SW, CY}, {CX - F, CY - Gv}, {CX, CY - 2 * SH}, {CX + F, CY - Gv},
              {CX + 2 * SW, CY}, {CX + F, CY + Gv}, {CX, CY + 2 * SH}, {CX - F, CY + Gv}};
    RotatePoints(Points, CX, CY, A);
  } else {
    const int Hw = SW / 2, Hh = SH / 2;
    Points = {{CX - Hw, CY - Hh}, {CX + Hw, CY - Hh}, {CX + Hw, CY + Hh}, {CX - Hw, CY + Hh}};
    // The pivot (SW, SH) moves with the percentage instead of staying in the centre, which makes
    // the rectangle swing. The full turn at 100 percent brings it home whatever the pivot.
    if (Code == iettSpirallingRectangleClockwise || Code == iettSpirallingRectangleCounterClockwise)
      RotatePoints(Points, SW, SH, A);
    else
      RotatePoints(Points, CX, CY, A);
  }
  return PolygonRegion(Points);
}

HRGN Arrow(int Code, const TGeometry& G) {
  const int W = G.W, H = G.H, SW = G.SW, SH = G.SH, CX = G.CX, CY = G.CY;
  switch (Code) {
    case iettArrowWipeFromLeft:
      // The tip travels 2 * SW so that at the end the triangle is still as high as the frame at
      // the far edge: its base is 2 * H and halves by x = W.
      return TriangleRegion(0, CY - SH, 2 * SW, CY, 0, CY + SH);
    case iettArrowWipeFromRight:
      return TriangleRegion(W, CY - SH, W - 2 * SW, CY, W, CY + SH);
    case iettArrowWipeFromTop:
      return TriangleRegion(CX - SW, 0, CX, 2 * SH, CX + SW, 0);
    case iettArrowWipeFromBottom:
      return TriangleRegion(CX - SW, H, CX, H - 2 * SH, CX + SW, H);
    case iettHorizontalBowTieWipe:
      // Two triangles share the width, so each tip needs only SW: at 100 percent each is still as
      // high as the frame in the middle.
      return TriangleRegion(0, CY - SH, SW, CY, 0, CY + SH).united(TriangleRegion(W, CY - SH, W - SW, CY, W, CY + SH));
    default:
      return TriangleRegion(CX - SW, 0, CX, 2 * SH, CX + SW, 0)
          .united(TriangleRegion(CX - SW, H, CX, H - 2 * SH, CX + SW, H));
  }
}

HRGN DiagonalCross(int Code, const TGeometry& G) {
  const int W = G.W, H = G.H, CX = G.CX, CY = G.CY;
  const bool Inward = Code == iettDiagonalCrossToCenter;
  // To the centre, the triangles grow in from the four sides and are themselves the region. From
  // the centre, they start full and shrink, and the cross between them is the region.
  const int Hw = Inward ? G.SW / 2 : (W - G.SW) / 2, Hh = Inward ? G.SH / 2 : (H - G.SH) / 2;
  const QRegion Parts[] = {
      TriangleRegion(0, CY - Hh, Hw, CY, 0, CY + Hh), TriangleRegion(W, CY - Hh, W - Hw, CY, W, CY + Hh),
      TriangleRegion(CX - Hw, 0, CX, Hh, CX + Hw, 0), TriangleRegion(CX - Hw, H, CX, H - Hh, CX + Hw, H)};
  if (Inward) return UnionAll({Parts[0], Parts[1], Parts[2], Parts[3]});
  QRegion R = FrameRegion(G);
  // The triangles meet only along their sides, so each exclusive or takes one out of the frame
  // without putting back part of another.
  for (const QRegion& P : Parts) R = R.xored(P);
  return R;
}

HRGN Zigzag(bool Horizontal, const TGeometry& G, int Percent) {
  std::vector<TPoint> Points;
  Points.reserve(24);
  if (Horizontal) {
    // B is half the band's thickness and includes the zigzag's own height N, or the teeth would
    // stay uncovered at the end. With H = 400 at 100 percent, N is 40 and B is 240: the upper
    // edge's lowest point is 200 + 40 - 240 = 0 and the lower edge's highest is 400.
    const int Sx = G.W / 10, N = G.H / 10, B = MulDiv(N, Percent, 100) + G.SH / 2;
    const int Y0 = G.CY + N - B, Y1 = G.CY - N - B, Y2 = G.CY + N + B, Y3 = G.CY + B - N;
    // Twelve points at a tenth of the width go one step past the frame and make up for the
    // rounding of Sx. The lower edge is walked backwards so the outline closes without crossing
    // itself.
    for (int K = 0; K <= 11; ++K) Points.push_back({K * Sx, K % 2 == 0 ? Y0 : Y1});
    for (int K = 11; K >= 0; --K) Points.push_back({K * Sx, K % 2 == 1 ? Y3 : Y2});
  } else {
    const int Sy = G.H / 10, N = G.W / 10, B = MulDiv(N, Percent, 100) + G.SW / 2;
    const int X0 = G.CX + N - B, X1 = G.CX - N - B, X2 = G.CX + N + B, X3 = G.CX + B - N;
    for (int K = 0; K <= 11; ++K) Points.push_back({K % 2 == 0 ? X0 : X1, K * Sy});
    for (int K = 11; K >= 0; --K) Points.push_back({K % 2 == 1 ? X3 : X2, K * Sy});
  }
  return PolygonRegion(Points);
}

HRGN Triangular(const TGeometry& G, int Detail) {
  // B is both the number of cells each way and the divisor for their size, hence at least 1. For
  // 640 by 480 with Detail 9 it is 64, halved to 32, giving cells of 20 by 15.
  int B = MulDiv(std::max(G.W, G.H), Detail, 90);
  if (B < 1)
    B = 1;
  else if (B > 1)
    B /= 2;
  const int Wp = G.W / B, Hp = G.H / B, SWp = G.SW / B, SHp = G.SH / B;
  std::vector<QRegion> Parts;
  for (int N = B; N >= 0; --N)
    for (int M = B; M >= 0; --M) {
      const int X = M * Wp, Y = N * Hp;
      // At 100 percent the legs are two cells long and the slanted side passes through (X, Y), so
      // the cell above and to the left is covered.
      Parts.push_back(TriangleRegion(X - SWp, Y - SHp, X + SWp, Y - SHp, X - SWp, Y + SHp));
    }
  return Union(std::move(Parts));
}

HRGN RandomElements(int Code, const TGeometry& G, int Percent, TPxTransitionContext& Context) {
  // Each cell draws the same number on every frame and only Percent rises, so a cell once shown
  // stays: a draw of 37 shows from 38 percent on. This needs one draw per cell in a fixed order,
  // whether it shows or not.
  TRandomSequenceScope SameSequence(Context);
  TRandomGenerator& Random = Context.Random;
  const int W = G.W, H = G.H;
  if (Code == iettRandomBigBoxesEffect) {
    TComplexRegion R;
    const int C = std::min(W, H) / 20 + 1;
    for (int X = C; X - C < W; X += 2 * C)
      for (int Y = C; Y - C < H; Y += 2 * C)
        if (int(Random.RandomInt(100)) < Percent) R.AddRect(X - C, Y - C, X + C, Y + C);
    return R.CreateRegion();
  }
  uint8_t Shape;
  int Divisor;
  double Spacing;
  switch (Code) {
    case iettRandomHearts:
      Shape = 15, Divisor = 12, Spacing = 0.6;
      break;
    case iettRandomStar5s:
      Shape = 0, Divisor = 14, Spacing = 0.4;
      break;
    case iettRandomStar6s:
      Shape = 1, Divisor = 14, Spacing = 0.4;
      break;
    default:
      // Explosions switch between two shapes on odd and even percentages, so they flicker as the
      // transition runs.
      Shape = Percent % 2 == 1 ? 9 : 8, Divisor = 18, Spacing = 0.5;
      break;
  }
  // A is half the shape's size and D half the spacing, smaller so that neighbours overlap. Hearts
  // on a frame with a shorter side of 480 get A = 41 and D = 24.
  const int A = std::min(W, H) / Divisor + 1, D = static_cast<int>(A * Spacing);
  // On tiny frames A is 1 and D rounds down to 0, which would keep the loops below from advancing.
  if (D <= 0) return std::nullopt;
  std::vector<QRegion> Parts;
  for (int X = D; X - D < W; X += 2 * D)
    for (int Y = D; Y - D < H; Y += 2 * D)
      if (int(Random.RandomInt(100)) < Percent)
        Parts.push_back(ShapeRegionInRect(Shape, {X - A, Y - A, X + A, Y + A}).value_or(QRegion()));
  return Union(std::move(Parts));
}

}  // namespace

// The range tests and the tables rely on the effect codes being consecutive and in the tables'
// order; a code inserted in the middle would shift every later entry.
HRGN EffectRegion(int Code, int W, int H, int Detail, int Percent, TPxTransitionContext& Context) {
  const TGeometry G = Measure(W, H, Percent);
  const int SW = G.SW, SH = G.SH;
  if (Code >= iettCurvedWipeFromLeft && Code <= iettCurvedWipeFromBottomRight) return CurvedWipe(Code, G);
  if (Code >= iettBarsInFromLeft && Code <= iettBarsFromTopAndBottom) {
    // Each pair holds the horizontal and the vertical mode for BarsRegion.
    static constexpr int8_t Modes[][2] = {{2, 0}, {1, 0}, {0, 2}, {0, 1}, {4, 0},
                                          {5, 0}, {0, 4}, {0, 5}, {3, 0}, {0, 3}};
    const auto& M = Modes[Code - iettBarsInFromLeft];
    return BarsFor(G, M[0], M[1], true);
  }
  if (Code >= iettShreddedFromLeft && Code <= iettShreddedOutFromVerticalCenter) {
    static constexpr int8_t Modes[][2] = {{2, 0}, {1, 0}, {0, 2}, {0, 1}, {2, 2}, {1, 2}, {2, 1}, {1, 1}, {2, 3},
                                          {1, 3}, {3, 2}, {3, 1}, {3, 3}, {4, 4}, {0, 4}, {4, 0}, {0, 3}, {3, 0}};
    const auto& M = Modes[Code - iettShreddedFromLeft];
    // The draws come straight from the context's generator without TRandomSequenceScope, so they
    // move it on instead of repeating one sequence.
    return ShreddedRegion(M[0] ? SW : 0, M[1] ? SH : 0, W, H, M[0], M[1], Context.Random);
  }
  if (Code >= iettExpandingRectangles && Code <= iettExpandingDiamonds) return GrowingGrid(Code, G, Percent);
  if (Code >= iettExpandingHearts && Code <= iettExpandingLightningBolts) return GrowingGrid(Code, G, Percent);
  if (Code >= iettCrisscrossWipeFromTopLeft && Code <= iettCrisscrossWipeFromRightTopAndBottom) {
    static constexpr int8_t Modes[][2] = {{2, 2}, {1, 2}, {2, 1}, {1, 1}, {4, 4}, {5, 4}, {4, 5},
                                          {5, 5}, {3, 2}, {3, 1}, {2, 3}, {3, 3}, {1, 3}};
    const auto& M = Modes[Code - iettCrisscrossWipeFromTopLeft];
    // Bounce effects and the ones before them fill their bars in two passes and get doubled
    // extents. Pairs with a mode 3 are complete at the plain extents.
    if (Code <= iettCrisscrossWipeBounceFromBottomRight) return BarsRegion(2 * SW, 2 * SH, W, H, M[0], M[1]);
    return BarsRegion(SW, SH, W, H, M[0], M[1]);
  }
  switch (Code) {
    case iettCircularWipeFromCenter:
      return ShapeWipe(G, kEllipse, false, 1);
    case iettCircularWipeToCenter:
      return ShapeWipe(G, kEllipse, true, 1);
    case iettHeartWipeOut:
    case iettHeartWipeIn:
      return ShapeWipe(G, 15, Code == iettHeartWipeIn, 1.3);
    case iettStar5WipeOut:
    case iettStar5WipeIn:
      return ShapeWipe(G, 0, Code == iettStar5WipeIn, 1.6);
    case iettStar6WipeOut:
    case iettStar6WipeIn:
      return ShapeWipe(G, 1, Code == iettStar6WipeIn, 1.3);
    case iettExplosionWipeOut:
    case iettExplosionWipeIn:
      return ShapeWipe(G, 8, Code == iettExplosionWipeIn, 1);
    case iettCrossWipeOut:
      return ShapeWipe(G, 10, false, 3.6);
    case iettCrossWipeIn:
      return ShapeWipe(G, 10, true, 3.5);
    case iettCrisscrossWipeFromBottomLeftTopRight: {
      const HRGN A = BarsRegion(2 * SW, 2 * SH, W, H, 1, 1), B = BarsRegion(2 * SW, 2 * SH, W, H, 2, 2);
      // Without either region there is no overlap, and both branches return the one that is
      // missing.
      if (!A || !B) return A ? B : A;
      return A->intersected(*B);
    }
    case iettWipeDiagonalFromTopLeft:
      // Legs of twice the scaled size put the slanted side through the opposite corner at 100
      // percent.
      return TriangleRegion(0, 0, 2 * SW, 0, 0, 2 * SH);
    case iettWipeDiagonalFromTopRight:
      return TriangleRegion(W, 0, W - 2 * SW, 0, W, 2 * SH);
    case iettWipeDiagonalFromBottomLeft:
      return TriangleRegion(0, H, 2 * SW, H, 0, H - 2 * SH);
    case iettWipeDiagonalFromBottomRight:
      return TriangleRegion(W, H, W - 2 * SW, H, W, H - 2 * SH);
    case iettDiagonalSweepClockwise:
    case iettDiagonalSweepCounterClockwise:
    case iettSweepClockwise:
    case iettSweepCounterClockwise:
    case iettStarburstClockwiseFromCenter:
    case iettStarburstCounterClockwiseFromCenter:
      return Sweep(Code, G, Percent);
    case iettRotationalRectangle:
    case iettRotationalRectangleCounterClockwise:
    case iettRotationalStar:
    case iettRotationalStarCounterClockwise:
    case iettSpirallingRectangleClockwise:
    case iettSpirallingRectangleCounterClockwise:
      return Rotation(Code, G, Percent);
    case iettSpeckledWipeFromLeft:
      return SpeckledRegion(SW, SH, W, H, 2, 0, Context.Random);
    case iettSpeckledWipeFromRight:
      return SpeckledRegion(SW, SH, W, H, 1, 0, Context.Random);
    case iettSpeckledWipeFromTop:
      return SpeckledRegion(SW, SH, W, H, 0, 2, Context.Random);
    case iettSpeckledWipeFromBottom:
      return SpeckledRegion(SW, SH, W, H, 0, 1, Context.Random);
    case iettHorizontalBlinds:
    case iettVerticalBlinds:
    case iettUnevenBlindsFromLeft:
    case iettUnevenBlindsFromRight:
    case iettUnevenBlindsFromTop:
    case iettUnevenBlindsFromBottom:
      return Blinds(Code, G, Percent);
    case iettRectanglesFromTheLeft:
    case iettRectanglesFromTheRight:
    case iettRectanglesFromTheTop:
    case iettRectanglesFromTheBottom:
      return Rectangles(Code, G, Percent);
    case iettArrowWipeFromLeft:
    case iettArrowWipeFromRight:
    case iettArrowWipeFromTop:
    case iettArrowWipeFromBottom:
    case iettHorizontalBowTieWipe:
    case iettVerticalBowTieWipe:
      return Arrow(Code, G);
    case iettDiagonalCrossFromCenter:
    case iettDiagonalCrossToCenter:
      return DiagonalCross(Code, G);
    case iettZigzagWipeFromHorizon:
      return Zigzag(true, G, Percent);
    case iettZigzagWipeFromVerticalCenter:
      return Zigzag(false, G, Percent);
    case iettZigzagWipeToHorizon:
      // Geometry and band both use the remaining percentage, so the band narrows. It marks the
      // part that keeps the source, which DrawRegionEffect handles separately.
      return Zigzag(true, Measure(W, H, 100 - Percent), 100 - Percent);
    case iettZigzagWipeToVerticalCenter:
      return Zigzag(false, Measure(W, H, 100 - Percent), 100 - Percent);
    case iettDiamondWipeFromCenter:
      return PolygonRegion({G.CX - SW, G.CY, G.CX, G.CY - SH, G.CX + SW, G.CY, G.CX, G.CY + SH});
    case iettDiamondWipeToCenter:
      // The diamond starts with its points half a frame outside each side, just holding the
      // frame's corners, and shrinks onto the centre.
      return FrameRegion(G).xored(
          PolygonRegion({SW - G.CX, G.CY, G.CX, SH - G.CY, 3 * G.CX - SW, G.CY, G.CX, 3 * G.CY - SH}));
    case iettDiagonalBoxWipe:
      return InAndOutShape(G, kEllipse, 1);
    case iettHeartWipeInAndOut:
      return InAndOutShape(G, 15, 1.6);
    case iettStar5WipeInAndOut:
      return InAndOutShape(G, 0, 2.4);
    case iettStar6WipeInAndOut:
      return InAndOutShape(G, 1, 1.6);
    case iettExplosionWipeInAndOut:
      return InAndOutShape(G, 8, 1.1);
    case iettTriangularWipeEffect:
      return Triangular(G, Detail);
    case iettRandomBigBoxesEffect:
    case iettRandomHearts:
    case iettRandomStar5s:
    case iettRandomStar6s:
    case iettRandomExplosions:
      return RandomElements(Code, G, Percent, Context);
    default:
      return std::nullopt;
  }
}

void DrawRegionEffect(int Code, TCanvas& Canvas, TBitmap& FromBitmap, TBitmap& ToBitmap, const TRect& ARect, int Detail,
                      int Percent, TPxTransitionContext& Context) {
  QImage* Frame = CanvasImage(Canvas);
  if (!Frame) return;
  // Only the size of ARect counts; the regions and the direct copies start at (0, 0).
  const int W = ARect.Right - ARect.Left, H = ARect.Bottom - ARect.Top;
  const HRGN Region = EffectRegion(Code, W, H, Detail, Percent, Context);
  if (Code == iettZigzagWipeToHorizon || Code == iettZigzagWipeToVerticalCenter) {
    // The band closing in keeps the source; everything else is the target.
    BitBlt(*Frame, 0, 0, W, H, ToBitmap.Image(), 0, 0);
    if (Region) BlitThroughRegion(*Frame, FromBitmap.Image(), *Region);
    return;
  }
  // The cross starts from the whole source every frame, so earlier frames
  // do not pile up around it.
  if (Code == iettCrossWipeOut || Code == iettCrossWipeIn) BitBlt(*Frame, 0, 0, W, H, FromBitmap.Image(), 0, 0);
  DrawThroughRegion(Canvas, ToBitmap.Image(), Region);
}

}  // namespace vindral
