// The effects' masks against Qt's own rasteriser: a polygon (winding rule)
// or rounded rectangle filled through a QPainterPath without antialiasing
// must cover exactly the pixels the mask holds.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cmath>
#include <vector>

#include "player/EffectRegion.h"
#include "player/RegionEffects.h"

namespace vindral::player {
namespace {

// Both sizes are odd, so W / 2 = 30 and H / 2 = 21 name a true middle pixel. Mask and reference
// share this size, which lets them be compared pixel by pixel.
constexpr int W = 61, H = 43;

QImage Filled(const QPainterPath& Path) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(Qt::black);
  QPainter Canvas(&Image);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  Canvas.fillPath(Path, Qt::white);
  return Image;
}

// The pixels where mask and path disagree, as "x,y" for the failure text.
std::string Differences(const TEffectRegion& G, const QImage& Reference) {
  std::string Out;
  int Count = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // An RGB32 image reports its pixels with alpha 0xFF, so black reads as 0xFF000000. Without
      // masking the alpha off, every pixel would count as covered.
      const bool Path = (Reference.pixel(X, Y) & 0xFFFFFFu) != 0;
      if (Path == G.Contains(X, Y)) continue;
      // A plus marks a pixel that only the path covers, a minus one that only the mask holds. The
      // text stops after 12 pixels while the count goes on, so a large failure stays readable and
      // still tells its extent.
      if (++Count <= 12) Out += std::to_string(X) + "," + std::to_string(Y) + (Path ? "+ " : "- ");
    }
  if (Count > 12) Out += "... " + std::to_string(Count) + " in all";
  return Out;
}

struct TPolygonCase {
  const char* Name;
  std::vector<TPoint> Points;
};

TEST(RegionRaster, PolygonsCoverWhatAWindingPathCovers) {
  const int Cx = W / 2, Cy = H / 2;
  // Some points lie off the canvas on purpose: W and H are one past the last pixel, and the star
  // reaches from Cx - 40 = -10 and Cy - 28 = -7. The cases thus cover clipping at the edges as
  // well as the fill.
  std::vector<TPolygonCase> Cases = {
      {"diagonal from top left", {{0, 0}, {50, 0}, {0, 36}}},
      {"diagonal from bottom right", {{W, H}, {W - 50, H}, {W, H - 36}}},
      {"sweep half", {{0, H}, {0, 0}, {30, H}}},
      {"starburst arm", {{Cx, Cy}, {0, H}, {0, H - 17}}},
      {"thin sliver", {{3, 2}, {58, 5}, {4, 3}}},
      {"star",
       {{Cx - 40, Cy},
        {Cx - 10, Cy - 7},
        {Cx, Cy - 28},
        {Cx + 10, Cy - 7},
        {Cx + 40, Cy},
        {Cx + 10, Cy + 7},
        {Cx, Cy + 28},
        {Cx - 10, Cy + 7}}},
      // Self-crossing: the winding rule fills the overlap once, not as a hole.
      {"pentagram", {{30, 1}, {48, 40}, {2, 15}, {58, 15}, {12, 40}}},
      {"figure eight", {{5, 5}, {55, 38}, {55, 5}, {5, 38}}},
  };
  // The rotated rectangle of effect 149 at a few turns.
  for (double Angle : {0.3, 1.1, 2.5}) {
    // The box is 40 by 28 around the centre, from 10,7 to 50,35. It is set up anew for each angle
    // because RotatePoints turns the points in place, and the turns would otherwise add up.
    TPoint P[4] = {{Cx - 20, Cy - 14}, {Cx + 20, Cy - 14}, {Cx + 20, Cy + 14}, {Cx - 20, Cy + 14}};
    RotatePoints(P, 4, Cx, Cy, Angle);
    Cases.push_back({"turned rectangle", {P, P + 4}});
  }
  // The same Store is handed to each region in turn, so each case also expects a new region to
  // start empty.
  std::vector<uint8_t> Store;
  for (const TPolygonCase& Case : Cases) {
    TEffectRegion G(Store, W, H);
    G.AddPolygon(Case.Points.data(), int(Case.Points.size()));
    QPolygon Polygon;
    for (const TPoint& P : Case.Points) Polygon << QPoint(P.X, P.Y);
    QPainterPath Path;
    // A QPainterPath starts with the odd-even rule, which would leave the middle of the pentagram
    // as a hole.
    Path.setFillRule(Qt::WindingFill);
    Path.addPolygon(Polygon);
    Path.closeSubpath();
    EXPECT_EQ(Differences(G, Filled(Path)), "") << Case.Name;
  }
}

TEST(RegionRaster, SectorsCoverWhatTheirPolygonPathCovers) {
  constexpr double Pi = 3.14159265358979323846;
  const int Cx = W / 2, Cy = H / 2;
  // This is the distance from the centre to the corner 0,0, rounded up: the root of 900 + 441 is
  // about 36.6, which gives 37.
  const int Radius = int(std::ceil(std::sqrt(double(Cx) * Cx + double(Cy) * Cy)));
  std::vector<uint8_t> Store;
  for (int Progress : {2, 13, 50, 77, 99}) {
    TEffectRegion G(Store, W, H);
    // Progress is a percentage of a full turn that starts straight up. At 50 the end angle is Pi /
    // 2, straight down because Y grows downwards.
    const double End = Progress * Pi / 50 - Pi / 2;
    SectorRegion(G, Cx, Cy, Radius, Progress, End, -Pi / 2);
    QPolygon Polygon;
    Polygon << QPoint(Cx, Cy);
    for (int K = 0; K < Progress; ++K) {
      // The angle step is Pi / 50 whatever the progress, and the last point lies one step short of
      // End. Progress 2 thus gives the thin triangle 30,21, 30,-16 and 32,-16.
      const double T = -Pi / 2 + K * (End + Pi / 2) / Progress;
      Polygon << QPoint(int(std::nearbyint(Cx + std::cos(T) * Radius)), int(std::nearbyint(Cy + std::sin(T) * Radius)));
    }
    QPainterPath Path;
    Path.setFillRule(Qt::WindingFill);
    Path.addPolygon(Polygon);
    Path.closeSubpath();
    EXPECT_EQ(Differences(G, Filled(Path)), "") << "progress " << Progress;
  }
}

struct TRoundCase {
  int Left, Top, Right, Bottom, EllipseW, EllipseH;
};

TEST(RegionRaster, RoundedRectanglesCoverWhatARoundedPathCovers) {
  const TRoundCase Cases[] = {
      {10, 5, 50, 38, 20, 14},                // plain corners
      {-2 * W, -5, 30, H + 5, 2 * W, 2 * W},  // curved reveal from the left
      {W - 40, -2 * H, 3 * W, 30, 2 * W, 2 * H},
      {W / 2 - 20, H / 2 - 14, W / 2 + 20, H / 2 + 14, 36, 25},  // circular reveal
      {5, 5, 56, 38, 200, 200},                                  // ellipse wider than the box: clamped to it
  };
  std::vector<uint8_t> Store;
  for (const TRoundCase& C : Cases) {
    TEffectRegion G(Store, W, H);
    G.AddRoundRect(C.Left, C.Top, C.Right, C.Bottom, C.EllipseW, C.EllipseH);
    const double Width = C.Right - C.Left, Height = C.Bottom - C.Top;
    QPainterPath Path;
    // The ellipse sizes are full diameters while Qt takes radii, so they are first limited to the
    // box and then halved. In the last case 200 by 200 in a box of 51 by 33 becomes the radii 25.5
    // and 16.5, an ellipse that fills the box.
    Path.addRoundedRect(QRectF(C.Left, C.Top, Width, Height), std::min<double>(C.EllipseW, Width) / 2,
                        std::min<double>(C.EllipseH, Height) / 2);
    const std::string Diff = Differences(G, Filled(Path));
    EXPECT_EQ(Diff, "") << C.Left << "," << C.Top << "," << C.Right << "," << C.Bottom << " ellipse " << C.EllipseW
                        << "x" << C.EllipseH;
  }
}

}  // namespace
}  // namespace vindral::player
