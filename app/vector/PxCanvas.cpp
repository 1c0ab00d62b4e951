/*
 * Draws shapes and text on a QImage through one QPainter that stays open as long as the canvas
 * lives. The shape methods load the public Pen and Brush into the painter at the time of the call,
 * so a caller sets those fields first. FAntialias chooses between whole-pixel drawing and geometry
 * shifted by half a pixel. FPos, where LineTo starts, is also moved by Line, Polyline and TextOut.
 * Measuring and text output share FFont, so SetFont comes before both.
 */
#include "app/vector/PxCanvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>
#include <cstdlib>

#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

QString Unicode(const std::string& Text) {
  return QString::fromStdString(Windows1252ToUtf8(Text));
}

}  // namespace

int LogFontQuality(int TextQuality) {
  // Index 5 gives 3, the one value for which FontFromLogFont turns antialiasing off; an index
  // outside 0..6 gives 0.
  static const int Map[7] = {4, 5, 6, 0, 1, 3, 2};
  return TextQuality >= 0 && TextQuality < 7 ? Map[TextQuality] : 0;
}

QFont FontFromLogFont(const TLogFontA& Font, int Height, int TextQuality) {
  QFont F(QString::fromStdString(Windows1252ToUtf8(FaceName(Font))));
  F.setWeight(static_cast<QFont::Weight>(std::clamp(Font.lfWeight > 0 ? Font.lfWeight : 400, 100, 900)));
  F.setItalic(Font.lfItalic);
  F.setUnderline(Font.lfUnderline);
  F.setStrikeOut(Font.lfStrikeOut);
  if (Height < 0) {
    F.setPixelSize(std::max(1, -Height));
  } else if (Height > 0) {
    // A positive height is the cell: ascent plus descent.
    QFont Probe = F;
    // The ratio of cell to character height is taken at 100 pixels, where rounding matters little.
    // With ascent 93 and descent 22 the cell is 115, so a Height of 23 gives 23 * 100 / 115 = 20
    // pixels.
    Probe.setPixelSize(100);
    const QFontMetrics M(Probe);
    const int Cell = std::max(1, M.ascent() + M.descent());
    F.setPixelSize(std::max(1, static_cast<int>(std::lround(Height * 100.0 / Cell))));
  } else {
    F.setPixelSize(12);
  }
  const int Quality = LogFontQuality(TextQuality);
  F.setStyleStrategy(Quality == 3 ? QFont::NoAntialias : QFont::PreferAntialias);
  F.setHintingPreference(QFont::PreferFullHinting);
  return F;
}

TPxCanvas::TPxCanvas(TCanvas& Canvas, bool Smooth, bool Antialias)
    : TPxCanvas(*dynamic_cast<QImage*>(Canvas.Device()), Smooth, Antialias) {}

TPxCanvas::TPxCanvas(QImage& Image, bool Smooth, bool Antialias)
    : FImage(&Image), FSmooth(Smooth), FAntialias(Smooth && Antialias) {
  FPainter = std::make_unique<QPainter>(FImage);
  FPainter->setRenderHint(QPainter::Antialiasing, FAntialias);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, FAntialias);
}

TPxCanvas::~TPxCanvas() = default;

QColor TPxCanvas::Colour(TColor Color, int Transparency) const {
  QColor C = ToQColor(Color);
  if (IsGrayPlane()) {
    // qGray weighs red, green and blue 11:16:5 out of 32, so pure red becomes 255 * 11 / 32 = 87.
    const int G = qGray(C.rgb());
    C = QColor(G, G, G);
  }
  if (FSmooth) C.setAlpha(std::clamp(Transparency, 0, 255));
  return C;
}

void TPxCanvas::PreparePen() {
  if (Pen.Style == psClear) {
    FPainter->setPen(Qt::NoPen);
    return;
  }
  QPen P(Colour(Pen.Color, Pen.Transparency));
  if (FSmooth)
    P.setWidthF(std::max(Pen.Width, 1.0));
  else
    P.setWidth(std::max(1, static_cast<int>(Pen.Width)));
  P.setStyle(QtPenStyle(Pen.Style));
  P.setCapStyle(P.widthF() > 1 ? Qt::RoundCap : Qt::SquareCap);
  P.setJoinStyle(FSmooth && Pen.LineJoin == 2 ? Qt::RoundJoin : Qt::MiterJoin);
  FPainter->setPen(P);
  // The mode stays on the painter after the stroke, which is why Rectangle's fill and SetPixel set
  // their own.
  FPainter->setCompositionMode(Pen.Mode == pmNot   ? QPainter::RasterOp_NotDestination
                               : Pen.Mode == pmXor ? QPainter::RasterOp_SourceXorDestination
                                                   : QPainter::CompositionMode_SourceOver);
}

void TPxCanvas::PrepareBrush() {
  FPainter->setBrush(
      Brush.Style == bsClear ? QBrush() : QBrush(Colour(Brush.Color, Brush.Transparency), QtBrushStyle(Brush.Style)));
}

void TPxCanvas::LineTo(int X, int Y) {
  const TPoint From = FPos;
  // The position moves even when the pen is clear, so a chain of LineTo calls stays connected.
  FPos = {X, Y};
  if (Pen.Style == psClear || From == FPos) return;
  if (!FAntialias && Pen.Width <= 1) {
    // The system's lines stop one pixel short of their end.
    int Dx = std::abs(X - From.X), Dy = -std::abs(Y - From.Y);
    // Bresenham stepping, with the loop ending on the target before adding it. From (0,0) to (3,1)
    // it collects (0,0), (1,0) and (2,1).
    const int Sx = From.X < X ? 1 : -1, Sy = From.Y < Y ? 1 : -1;
    int Err = Dx + Dy, PX = From.X, PY = From.Y;
    std::vector<QPoint> Points;
    while (PX != X || PY != Y) {
      Points.emplace_back(PX, PY);
      const int E2 = 2 * Err;
      if (E2 >= Dy) Err += Dy, PX += Sx;
      if (E2 <= Dx) Err += Dx, PY += Sy;
    }
    PreparePen();
    QPen P = FPainter->pen();
    P.setCapStyle(Qt::SquareCap);
    FPainter->setPen(P);
    FPainter->drawPoints(Points.data(), static_cast<int>(Points.size()));
    return;
  }
  PreparePen();
  const double O = Offset();
  FPainter->drawLine(QPointF(From.X + O, From.Y + O), QPointF(X + O, Y + O));
}

void TPxCanvas::Line(int X1, int Y1, int X2, int Y2) {
  FPos = {X2, Y2};
  if (Pen.Style == psClear) return;
  PreparePen();
  const double O = Offset();
  if (X1 == X2 && Y1 == Y2)
    FPainter->drawPoint(QPointF(X1 + O, Y1 + O));
  else
    FPainter->drawLine(QPointF(X1 + O, Y1 + O), QPointF(X2 + O, Y2 + O));
}

void TPxCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  if (Brush.Style != bsClear) {
    PrepareBrush();
    FPainter->setPen(Qt::NoPen);
    // An earlier stroke may have left an XOR or NOT mode on the painter; the fill is painted
    // normally and Pen.Mode applies to the outline alone.
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter->drawRect(QRect(X1, Y1, X2 - X1, Y2 - Y1));
  }
  if (Pen.Style == psClear) return;
  PreparePen();
  // The area is already filled, so the outline is drawn hollow. A one-pixel outline reaches one
  // pixel past the size given to drawRect, hence the -1 below: for (0,0)-(10,5) the fill covers x
  // 0..9, and a width of 9 puts the right edge on x = 9 too.
  FPainter->setBrush(QBrush());
  const double O = Offset();
  if (FAntialias)
    FPainter->drawRect(QRectF(X1 + O, Y1 + O, X2 - X1 - 1, Y2 - Y1 - 1));
  else
    FPainter->drawRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1);
}

void TPxCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int CornerW, int CornerH) {
  // Corners are not swapped as in Rectangle, so reversed ones draw nothing.
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  PreparePen();
  PrepareBrush();
  const double O = Offset();
  FPainter->drawRoundedRect(QRectF(X1 + O, Y1 + O, X2 - X1 - 1, Y2 - Y1 - 1), CornerW / 2.0, CornerH / 2.0);
}

void TPxCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  // One call draws both fill and outline, so a mode such as pmXor acts on the fill too.
  PreparePen();
  PrepareBrush();
  const double O = Offset();
  if (FAntialias)
    FPainter->drawEllipse(QRectF(X1 + O, Y1 + O, X2 - X1 - 1, Y2 - Y1 - 1));
  else
    FPainter->drawEllipse(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1);
}

void TPxCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.size() < 2) return;
  QPolygonF P;
  const double O = Offset();
  for (const TPoint& T : Points) P << QPointF(T.X + O, T.Y + O);
  PreparePen();
  PrepareBrush();
  FPainter->drawPolygon(P, Qt::OddEvenFill);
}

void TPxCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  // A single path gives the corners the pen's joins and keeps transparent segments from darkening
  // where they meet. Thin aliased lines go through LineTo instead, which draws a shared corner
  // once and leaves out the last point.
  if (FAntialias || Pen.Width > 1) {
    QPolygonF P;
    for (const TPoint& T : Points) P << QPointF(T.X + Offset(), T.Y + Offset());
    PreparePen();
    FPainter->setBrush(QBrush());
    FPainter->drawPolyline(P);
    FPos = Points.back();
    return;
  }
  MoveTo(Points[0].X, Points[0].Y);
  for (size_t I = 1; I < Points.size(); ++I) LineTo(Points[I].X, Points[I].Y);
}

void TPxCanvas::Arc(int X1, int Y1, int X2, int Y2, int SX, int SY, int EX, int EY) {
  if (X2 - X1 < 1 || Y2 - Y1 < 1 || Pen.Style == psClear) return;
  const double CX = (X1 + X2) / 2.0, CY = (Y1 + Y2) / 2.0;
  // Degrees counter-clockwise on the screen (y grows downwards).
  const double A0 = std::atan2(-(SY - CY), SX - CX) * 180 / M_PI;
  const double A1 = std::atan2(-(EY - CY), EX - CX) * 180 / M_PI;
  // For the box (0,0)-(10,10) with start (10,5) and end (5,0), A0 is 0, A1 is 90 and Span 90,
  // passed to Qt as 90 * 16 = 1440. With start and end exchanged, -90 becomes 270; equal angles
  // give a full turn.
  double Span = A1 - A0;
  while (Span <= 0) Span += 360;
  PreparePen();
  FPainter->setBrush(QBrush());
  const double O = Offset();
  FPainter->drawArc(QRectF(X1 + O, Y1 + O, X2 - X1 - 1, Y2 - Y1 - 1), static_cast<int>(std::lround(A0 * 16)),
                    static_cast<int>(std::lround(Span * 16)));
}

void TPxCanvas::SetPixel(int X, int Y, TColor Color) {
  if (!FImage->valid(X, Y)) return;
  // Source replaces the pixel instead of blending with it. SourceOver is put back because text
  // output sets no mode of its own.
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  FPainter->fillRect(X, Y, 1, 1, Colour(Color, 255));
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

int TPxCanvas::TextWidth(const std::string& Text) const {
  return QFontMetrics(FFont).horizontalAdvance(Unicode(Text));
}

int TPxCanvas::TextHeight(const std::string& Text) const {
  (void)Text;
  const QFontMetrics M(FFont);
  return M.ascent() + M.descent();
}

int TPxCanvas::Ascent() const {
  return QFontMetrics(FFont).ascent();
}

int TPxCanvas::Descent() const {
  return QFontMetrics(FFont).descent();
}

int TPxCanvas::InternalLeading() const {
  const QFontMetrics M(FFont);
  return std::max(0, M.ascent() + M.descent() - FFont.pixelSize());
}

TSize TPxCanvas::GlyphBox(unsigned char C) const {
  const QRect R = QFontMetrics(FFont).boundingRect(QChar(Windows1252Char(C)));
  return {R.width(), R.height()};
}

void TPxCanvas::TextOut(int X, int Y, const std::string& Text) {
  const QString S = Unicode(Text);
  const QFontMetrics M(FFont);
  const int W = M.horizontalAdvance(S);
  FPainter->save();
  FPainter->setFont(FFont);
  FPainter->translate(X, Y);
  // The origin has moved already, so the text turns about (X, Y). FEscapement counts tenths of a
  // degree counter-clockwise and Qt turns clockwise: 900 becomes -90 and the text runs upwards.
  if (FEscapement) FPainter->rotate(-FEscapement / 10.0);
  int DX = 0, DY = M.ascent();
  if (TextAlign == ptaBaseline) DY = 0;
  if (TextAlign == ptaBaselineCenter) DY = 0, DX = -W / 2;
  if (TextBackground && Brush.Style != bsClear)
    FPainter->fillRect(DX, DY - M.ascent(), W, M.ascent() + M.descent(), Colour(Brush.Color, Brush.Transparency));
  FPainter->setPen(Colour(FontColor, Pen.Transparency));
  FPainter->drawText(DX, DY, S);
  FPainter->restore();
  FPos = {X + W, Y};
}

void TPxCanvas::TextRect(const TRect& Clip, int X, int Y, const std::string& Text) {
  FPainter->save();
  // The clip is set before TextOut turns the painter, so it stays upright around turned text.
  FPainter->setClipRect(QRect(Clip.Left, Clip.Top, Clip.Right - Clip.Left, Clip.Bottom - Clip.Top));
  TextOut(X, Y, Text);
  FPainter->restore();
}

}  // namespace vindral
