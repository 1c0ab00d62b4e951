// The decorations and measurement objects: line-end triangles, the label of
// a labelled line, rulers and angles.

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/vector/PxVectRender.h"

namespace vindral {

namespace {

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2; offsets to either side of a point therefore
// stay symmetric. The value must fit in an int.
int Trunc(double V) {
  return static_cast<int>(V);
}

// Rulers whose ticks would come closer than this many to a surface pixel
// draw none: at fine units (nanometres) there would be hundreds of thousands
// per pixel and every repaint would hang.
constexpr double kMaxTicksPerPixel = 10.0;

// Measure labels take only the face of the object's font: their weight and
// slant are the plain ones, their size is in points.
QFont LabelFont(const TLogFontA& Font, double SY) {
  TLogFontA F;
  SetFaceName(F, FaceName(Font));
  QFont Q = FontFromLogFont(F, -1, 0);
  // The sign of lfHeight is dropped, and small results are raised to 3 points. A height of -11 at
  // SY = 2 gives 22 points.
  Q.setPointSize(std::max(3, Trunc(std::abs(Font.lfHeight) * SY)));
  return Q;
}

}  // namespace

// E is the end being decorated and O the opposite end, which only supplies the direction. Shape 1
// has its base on E and points toward O; shape 2 has its apex on E, as an arrowhead does. Other
// shapes draw nothing and leave Extent alone.
void TPxVectRenderer::DrawLineEnd(TPxCanvas& C, TPoint E, TPoint O, int Shape, int Width, int Length, TRect& Extent) {
  if (Shape != 1 && Shape != 2) return;
  const double HW = Width / 2.0;
  // Coinciding ends have no direction, so the triangle is pointed straight up, which is -pi/2 with
  // y growing downward.
  const double D = E == O ? -M_PI / 2 : std::atan2(O.Y - E.Y, O.X - E.X);
  const double NX = std::cos(D + M_PI / 2), NY = std::sin(D + M_PI / 2);
  const TPoint Tip{E.X + Trunc(Length * std::cos(D)), E.Y + Trunc(Length * std::sin(D))};
  const TPoint Base = Shape == 1 ? E : Tip;
  const TPoint Apex = Shape == 1 ? Tip : E;
  // The base corners lie half the width to each side of Base, along the normal. For E = (0,0), O =
  // (100,0), Width 6, Length 10 and shape 2, they are (10,3) and (10,-3), with the apex at (0,0).
  const std::vector<TPoint> T{
      {Base.X + Trunc(HW * NX), Base.Y + Trunc(HW * NY)}, {Base.X - Trunc(HW * NX), Base.Y - Trunc(HW * NY)}, Apex};
  C.Polygon(T);
  for (const TPoint& P : T) GrowExtent(Extent, P.X, P.Y);
}

// Draws the label at A, or at B when LabelPosition is 1, and stores its box in O.LabelRect.
// ObjectDistance reads that box, so drawing is what makes the label itself hittable.
void TPxVectRenderer::DrawLineLabel(TPxCanvas& C, TPoint A, TPoint B, TPxVObject& O, double SX, double SY,
                                    TRect& Extent) {
  (void)SX;
  if (O.Text.empty()) return;
  TPoint P = A, Q = B;
  if (O.LabelPosition == 1) std::swap(P, Q);
  const TLogFontA LF = O.Font ? *O.Font : TLogFontA{};
  C.SetFont(FontFromLogFont(LF, Trunc(LF.lfHeight * SY), O.TextQuality), LF.lfEscapement);
  C.FontColor = O.PenColor;
  const int TW = C.TextWidth(O.Text), TH = C.TextHeight(O.Text);
  // The box is pushed away from the line: it goes left of P when the other end lies to the right,
  // and above P when the other end lies below.
  const int X = P.X < Q.X ? P.X - TW : P.X, Y = P.Y < Q.Y ? P.Y - TH : P.Y;
  const double T = LF.lfEscapement / 10.0 * M_PI / 180;
  // Shifts the start of rotated text so that it stays around its box; lfEscapement is in tenths of
  // a degree. Unrotated text gets no shift. At 900 with TW = 40 and TH = 10, DY is 50 / 2 = 25,
  // and DX is 10 for TextAlign 0.
  const int DY = Trunc(TH - std::cos(T) * TH + std::sin(T) * TW) / 2;
  int DX = 0;
  if (O.TextAlign == 0) DX = std::abs(Trunc(TH * std::sin(T)));
  if (O.TextAlign == 1) DX = Trunc(TW - TW * std::cos(T));
  if (O.TextAlign == 2 || O.TextAlign == 3) DX = Trunc(TW - TW * std::cos(T) - TH * std::sin(T)) / 2;
  C.Brush.Color = O.LabelBrushColor;
  C.Brush.Style = static_cast<TBrushStyle>(O.LabelBrushStyle);
  C.Pen.Style = O.LabelBorder != 0 ? psSolid : psClear;
  C.Pen.Color = O.PenColor;
  if (O.LabelBorder == 2) {
    C.RoundRect(X, Y, X + TW + 1, Y + TH + 1, 10, 10);
  } else if (O.LabelBorder == 3) {
    // The ellipse reaches one text height above and below the text, so its extent has to be added
    // separately from the common box below.
    C.Ellipse(X, Y - TH, X + TW + 1, Y + 2 * TH + 1);
    GrowExtent(Extent, X, Y - TH);
    GrowExtent(Extent, X + TW, Y + 2 * TH);
  } else {
    C.Rectangle(X, Y, X + TW + 1, Y + TH + 1);
  }
  GrowExtent(Extent, X, Y);
  GrowExtent(Extent, X + TW + 1, Y + TH + 1);
  C.Brush.Style = bsClear;
  C.TextRect(TRect{X, Y, X + TW, Y + TH}, X + DX, Y + DY, O.Text);
  if (FMap) {
    // Surface coordinates are FFactor times the screen's, so they are divided first and only then
    // mapped to the bitmap. The lower bound of 1 prevents a division by zero.
    const int F = std::max(FFactor, 1);
    O.LabelRect = {FMap->XScr2Bmp(X / F), FMap->YScr2Bmp(Y / F), FMap->XScr2Bmp((X + TW) / F),
                   FMap->YScr2Bmp((Y + TH) / F)};
  } else {
    const int F = std::max(FFactor, 1);
    O.LabelRect = {X / F, Y / F, (X + TW) / F, (Y + TH) / F};
  }
}

std::string TPxVectRenderer::RulerText(double Value, int RulerUnit) {
  return FModel.FormatMeasure(Value) + " " + UnitName(RulerUnit);
}

// Kind 0 draws a scale with ticks counted from A; kinds 1 to 3 draw end bars and a length text
// near one end, in the middle or near the other end. Other kinds leave just the line. A and B are
// surface points, and InvSX and InvSY must not be zero. A negative Len asks for the length to be
// worked out here.
void TPxVectRenderer::DrawRuler(TPxCanvas& C, TPoint A, TPoint B, double Len, int RulerKind, int RulerUnit,
                                TColor Color, int PenWidth, double InvSX, double InvSY, const TLogFontA& Font,
                                TRect& Extent) {
  if (A == B) return;
  const double SX = 1 / InvSX, SY = 1 / InvSY;
  const int X1 = A.X, Y1 = A.Y, X2 = B.X, Y2 = B.Y;
  C.Pen.Mode = pmCopy;
  C.Pen.Width = PenWidth;
  C.Pen.Style = psSolid;
  C.Pen.Color = Color;
  // Differences in doubles: the ends may lie the whole Integer range apart.
  const double DX12 = double(X2) - X1, DY12 = double(Y2) - Y1;
  const double LLine = std::hypot(DX12, DY12);
  double Theta;
  if (X1 == X2)
    Theta = Y1 < Y2 ? -M_PI / 2 : M_PI / 2;
  else
    Theta = std::acos(-std::abs(DX12) / LLine);
  const bool First = (X2 < X1 && Y2 < Y1) || (X1 < X2 && Y1 < Y2);
  // Q is a direction at right angles to the line, used for ticks and end bars. From (0,0) to
  // (100,100) Theta is 135 degrees and Q is 360 - 135 + 90 = 315, which points up and to the
  // right.
  const double Q = First ? 2 * M_PI - Theta + M_PI / 2 : Theta + M_PI / 2;
  C.SetFont(LabelFont(Font, SY), 0);
  C.FontColor = Color;
  C.Brush.Style = bsClear;
  C.Line(X1, Y1, X2, Y2);
  GrowExtent(Extent, X1, Y1);
  GrowExtent(Extent, X2, Y2);
  double KX, KY;
  FModel.CalcUnitFactors(RulerUnit, KX, KY);
  if (RulerKind == 0) {
    double CosQ = std::cos(Q), SinQ = std::sin(Q), CosQP = std::cos(Q + M_PI), SinQP = std::sin(Q + M_PI);
    // For a horizontal ruler exact values replace the tiny remainders that cos and sin leave at
    // multiples of pi/2.
    if (Y1 == Y2) CosQ = 0, SinQ = -1, CosQP = 0, SinQP = 1;
    // K and N are ticks per surface pixel, a tick being a tenth of a unit. Centimetres at 96 dpi
    // and scale 1 give 2.54 / 96 * 10 = 0.265, or a tick about every 3.8 pixels.
    const double K = KX / SX * 10, N = KY / SY * 10;
    if (K == 0 || N == 0) return;
    if (std::abs(K) > kMaxTicksPerPixel || std::abs(N) > kMaxTicksPerPixel) return;
    const int L = std::min(X1, X2), R = std::max(X1, X2), T = std::min(Y1, Y2), Bm = std::max(Y1, Y2);
    // Tick I lies at I x (DX, DY) from A. Only the ticks near the surface are
    // walked: a ruler reaching far beyond it (a zoomed view, a file's huge
    // coordinates) would otherwise take billions of steps per repaint.
    const double DX = X1 <= X2 ? SinQP / K : SinQ / K, DY = X1 <= X2 ? CosQ / N : CosQP / N;
    // Ticks and numbers stick out from the line, so points somewhat outside the surface can still
    // leave marks on it.
    const double Margin = 64 + 4.0 * C.TextHeight("0") + 12 * std::max(SX, SY);
    // Last starts as the number of ticks that fit the whole line, plus one for rounding. The tiny
    // lower bound keeps the division defined.
    double First = 0, Last = std::ceil(LLine / std::max(std::hypot(DX, DY), 1e-300)) + 1;
    // Narrows First..Last to the ticks whose coordinate A0 + I * D lies between Lo and Hi, one
    // spare tick on each side. With A0 = -1000, D = 4, Lo = -100 and Hi = 900 the bounds are 225
    // and 475, widened to 224 and 476. A coordinate that hardly changes keeps the range or, if it
    // is outside, empties it through Last = -1.
    auto Window = [&](double A0, double D, double Lo, double Hi) {
      if (std::abs(D) < 1e-12) {
        if (A0 < Lo || A0 > Hi) Last = -1;
        return;
      }
      double I0 = (Lo - A0) / D, I1 = (Hi - A0) / D;
      if (I0 > I1) std::swap(I0, I1);
      First = std::max(First, std::floor(I0) - 1), Last = std::min(Last, std::ceil(I1) + 1);
    };
    Window(X1, DX, -Margin, C.Image().width() + Margin);
    Window(Y1, DY, -Margin, C.Image().height() + Margin);
    if (Last < First) return;
    for (int64_t I = static_cast<int64_t>(First); I <= static_cast<int64_t>(Last); ++I) {
      double OX, OY;
      if (X1 <= X2)
        OX = double(I) / K * SinQP, OY = double(I) / N * CosQ;
      else
        OX = double(I) / K * SinQ, OY = double(I) / N * CosQP;
      // In 64 bits: the offsets of a huge ruler exceed the Integer range.
      auto At = [](int Base, double Offset) { return static_cast<int64_t>(Base) + static_cast<int64_t>(Offset); };
      const int64_t BX = At(X1, OX), BY = At(Y1, OY);
      // The spare ticks can fall past the ends of the line; this drops them.
      if (BX >= L && BX <= R && BY >= T && BY <= Bm) {
        // Half lengths: the tick extends this far to both sides of the line. Every tenth tick
        // marks a whole unit and is longest, every fifth is of middle length.
        const double Hh = I % 10 == 0 ? Trunc(12 * SY) : I % 5 == 0 ? Trunc(8 * SY) : Trunc(6 * SY);
        const int TX1 = static_cast<int>(At(X1, CosQ * Hh + OX)), TY1 = static_cast<int>(At(Y1, SinQ * Hh + OY));
        const int TX2 = static_cast<int>(At(X1, CosQP * Hh + OX)), TY2 = static_cast<int>(At(Y1, SinQP * Hh + OY));
        C.Line(TX1, TY1, TX2, TY2);
        GrowExtent(Extent, TX1, TY1);
        GrowExtent(Extent, TX2, TY2);
        if (I % 10 == 0) {
          const std::string S = std::to_string(I / 10);
          const double M = 2.0 * C.TextHeight(S) + 1, HW2 = C.TextWidth(S) / 2;
          int X, Y;
          if (First) {
            X = Trunc(M * CosQ + TX1 - 2 * CosQ * HW2 + HW2 * SinQ);
            Y = Trunc(M * SinQ + TY1 - HW2 * CosQ) + 20;
          } else {
            X = Trunc(M * CosQ + TX1 + HW2 * SinQ);
            Y = Trunc(M * SinQ + TY1 + HW2 * CosQ) + 20;
          }
          C.TextOut(X, Y, S);
          GrowExtent(Extent, X - 15, Y - 15);
          GrowExtent(Extent, X + 15, Y + 15);
        }
      }
      if (std::trunc(std::hypot(OX, OY)) >= LLine) break;
    }
    return;
  }
  if (RulerKind < 1 || RulerKind > 3) return;
  const int HX = Trunc(9 * SX), HY = Trunc(9 * SY);
  for (const TPoint& P : {A, B}) {
    // Each bar runs 9 scaled pixels to either side of the end point, along Q and its opposite.
    const int EX1 = P.X + Trunc(std::cos(Q) * HX), EY1 = P.Y + Trunc(std::sin(Q) * HY);
    const int EX2 = P.X + Trunc(std::cos(Q + M_PI) * HX), EY2 = P.Y + Trunc(std::sin(Q + M_PI) * HY);
    C.Line(EX1, EY1, EX2, EY2);
    GrowExtent(Extent, EX1, EY1);
    GrowExtent(Extent, EX2, EY2);
  }
  // The direction of A->B in mathematical orientation (y up), 0..2 pi.
  double Dir = std::atan2(-DY12, DX12);
  if (Dir < 0) Dir += 2 * M_PI;
  // Back to the surface's sense, where y grows downward. With upright labels a line running right
  // to left has Ang = pi, which becomes 0 so that the text does not stand on its head.
  double Ang = 2 * M_PI - Dir;
  if (RulerLabelsUpright && Ang > M_PI / 2 && Ang <= 3 * M_PI / 2) Ang -= M_PI;
  const bool Flipped = RulerLabelsUpright && Dir >= 1.5707953267948966 && Dir <= 3 * M_PI / 2;
  QFont Rotated = LabelFont(Font, SY);
  // The font takes tenths of a degree in the opposite sense, so a line going straight down, Ang =
  // pi/2, gives -900.
  C.SetFont(Rotated, Trunc(-Ang * 180 / M_PI * 10));
  // Each axis goes back to bitmap pixels and into units by itself, because the factors can differ.
  // With 300 by 400 surface pixels, scale 2 and factor 0.1 this gives 15 and 20, hence 25.
  if (Len < 0) Len = std::hypot(std::abs(DX12) / SX * KX, std::abs(DY12) / SY * KY);
  std::string Text = RulerText(Len, RulerUnit);
  if (OnPresentMeasure) OnPresentMeasure(Text, Len, ievtLENGTH);
  // The space keeps the text clear of the end bar, and must be added before the width is measured.
  if (RulerKind == 1) Text = " " + Text;
  if (RulerKind == 3) Text += " ";
  const int TW = C.TextWidth(Text), TH = C.TextHeight(Text);
  const double CA = std::cos(Ang), SA = std::sin(Ang);
  int PX, PY;
  if (RulerKind == 1) {
    PX = Flipped ? X2 : X1, PY = Flipped ? Y2 : Y1;
  } else if (RulerKind == 2) {
    // Centres the text on the line. With a length of 100 and a text width of 40 it starts (100 -
    // 40) / 2 = 30 from A. Flipped text reads from B toward A: with A at 100 and B at 0 it starts
    // at 100 - 140 / 2 = 30 and so covers 30 to 70.
    if (!Flipped)
      PX = X1 + Trunc(CA * (LLine - TW) / 2), PY = Y1 + Trunc(SA * (LLine - TW) / 2);
    else
      PX = X1 - Trunc(CA * (TW + LLine) / 2), PY = Y1 - Trunc(SA * (TW + LLine) / 2);
  } else {
    if (!Flipped)
      PX = X1 + Trunc(CA * (LLine - TW)), PY = Y1 + Trunc(SA * (LLine - TW));
    else
      PX = X2 + Trunc(CA * (LLine - TW)), PY = Y2 + Trunc(SA * (LLine - TW));
  }
  C.TextOut(PX, PY, Text);
  GrowExtent(Extent, PX - 15, PY - 15);
  GrowExtent(Extent, PX + 15, PY + 15);
  // The corner of the text diagonally opposite its start, turned by Ang, so that the extent covers
  // slanted text too.
  const int FX = PX + Trunc(CA * TW - SA * TH), FY = PY + Trunc(SA * TW + CA * TH);
  GrowExtent(Extent, FX - 15, FY - 15);
  GrowExtent(Extent, FX + 15, FY + 15);
}

// Gives the angle at P[1], from 0 to 360 degrees, by the law of cosines; NaN when a point is not
// placed yet. The order of the outer points matters: (10,0), (0,0), (0,10) gives 270, and the
// reverse order gives 90.
double TPxVectRenderer::AngleDegrees(const std::array<TPoint, 3>& P) const {
  for (const TPoint& T : P)
    if (T.X == kUnplaced) return std::numeric_limits<double>::quiet_NaN();
  auto Len = [](TPoint U, TPoint V) {
    const double L = std::hypot(double(U.X - V.X), double(U.Y - V.Y));
    // Coinciding points count as 1 apart, which keeps the division by both arm lengths defined.
    return L == 0 ? 1.0 : L;
  };
  const double A01 = Len(P[0], P[1]), A12 = Len(P[1], P[2]), A02 = Len(P[0], P[2]);
  // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
  double A = std::acos(std::clamp((A12 * A12 + A01 * A01 - A02 * A02) / (2 * A01 * A12), -1.0, 1.0));
  const double CX = P[1].X - P[0].X, CY = P[1].Y - P[0].Y, EX = P[2].X - P[0].X, EY = P[2].Y - P[0].Y;
  const double Cross = CX * EY - CY * EX;
  int Orientation;
  if (Cross > 0)
    Orientation = 1;
  else if (Cross < 0)
    Orientation = -1;
  else if (CX * EX < 0 || CY * EY < 0)
    Orientation = -1;
  else
    Orientation = CX * CX + CY * CY < EX * EX + EY * EY ? 1 : 0;
  // acos reaches 180 degrees at most; the side on which the points turn decides whether the reflex
  // angle is meant. Orientations 1 and 0 leave the angle as it is.
  if (Orientation == -1) A = 2 * M_PI - A;
  return A / M_PI * 180;
}

std::string TPxVectRenderer::AngleText(const std::array<TPoint, 3>& Points) const {
  const double Deg = AngleDegrees(Points);
  // With AngleShowSmaller 270 is shown as 90. NaN fails the comparison and passes unchanged to
  // FormatMeasure, which writes "NAN".
  return FModel.FormatMeasure(AngleShowSmaller && Deg >= 180 ? 360 - Deg : Deg) + "\xb0";
}

// Points are bitmap coordinates, mapped to the screen when there is a map and then multiplied by
// F. The arms are drawn as far as they are placed; the text and the arc need all three points.
void TPxVectRenderer::DrawAngle(TPxCanvas& C, const std::array<TPoint, 3>& Points, int F, double InvSX, double InvSY,
                                const TLogFontA& Font, int PenWidth, TColor Color, TRect& Extent) {
  (void)InvSX;
  if (Points[0].X == kUnplaced) return;
  C.Pen.Mode = pmCopy;
  C.Pen.Width = PenWidth;
  C.Pen.Style = psSolid;
  C.Pen.Color = Color;
  C.SetFont(LabelFont(Font, 1 / InvSY), 0);
  C.FontColor = Color;
  C.Brush.Style = bsClear;
  std::vector<TPoint> Mapped;
  for (const TPoint& P : Points) {
    // Points count up to the first unplaced one, so an angle in the making shows as a partial
    // polyline.
    if (P.X == kUnplaced) break;
    Mapped.push_back({(FMap ? FMap->XBmp2Scr(P.X) : P.X) * F, (FMap ? FMap->YBmp2Scr(P.Y) : P.Y) * F});
    GrowExtent(Extent, Mapped.back().X, Mapped.back().Y);
  }
  C.Polyline(Mapped);
  if (Mapped.size() < 3) return;
  // Measured on the bitmap points, not the mapped ones, so rounding during mapping does not change
  // the value shown.
  const double Deg = AngleDegrees(Points);
  const bool Smaller = AngleShowSmaller && Deg >= 180;
  const std::string Text = AngleText(Points);
  const int VX = Mapped[1].X, VY = Mapped[1].Y;
  C.TextOut(VX, VY, Text);
  GrowExtent(Extent, VX, VY);
  GrowExtent(Extent, VX + C.TextWidth(Text), VY + C.TextHeight(Text));
  // The radius is a quarter of the shorter arm: arms of 100 and 60 give 25 and 15, so 15.
  const int R = std::min(Trunc(std::hypot(VX - Mapped[2].X, VY - Mapped[2].Y)) / 4,
                         Trunc(std::hypot(VX - Mapped[0].X, VY - Mapped[0].Y)) / 4);
  // Swapping the start and end points draws the other part of the circle, so the arc agrees with
  // the 360 - Deg in the text.
  if (Smaller)
    C.Arc(VX - R, VY - R, VX + R, VY + R, Mapped[2].X, Mapped[2].Y, Mapped[0].X, Mapped[0].Y);
  else
    C.Arc(VX - R, VY - R, VX + R, VY + R, Mapped[0].X, Mapped[0].Y, Mapped[2].X, Mapped[2].Y);
  GrowExtent(Extent, VX - R, VY - R);
  GrowExtent(Extent, VX + R, VY + R);
}

}  // namespace vindral
