/*
 * Turns drawing operations into QPainter calls. Operations that paint hand a lambda to Run, which
 * picks the painter: the active one of a paint event, one on an RGB copy of a palette image, or a
 * new one on the device. Prepare first loads clip, transform, pen and brush; the lambda then
 * overrides what its operation needs otherwise. The pen position outlives the single call: LineTo
 * starts from it, and LineTo and TextOut move it.
 */
#include "platform/graphics/Canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace vindral {

namespace {

QPainter::CompositionMode PenComposition(TPenMode Mode) {
  switch (Mode) {
    case pmBlack:
      return QPainter::RasterOp_ClearDestination;
    case pmWhite:
      return QPainter::RasterOp_SetDestination;
    case pmNop:
      return QPainter::CompositionMode_Destination;
    case pmNot:
      return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
      return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
      return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
      return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
      return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
      return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
      return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
      return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
      return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
      return QPainter::RasterOp_NotSourceXorDestination;
    default:
      return QPainter::CompositionMode_Source;
  }
}

QPainter::CompositionMode CopyComposition(TCopyMode Mode) {
  switch (Mode) {
    case cmSrcInvert:
      return QPainter::RasterOp_SourceXorDestination;
    case cmSrcAnd:
      return QPainter::RasterOp_SourceAndDestination;
    case cmSrcPaint:
      return QPainter::RasterOp_SourceOrDestination;
    case cmNotSrcCopy:
      return QPainter::RasterOp_NotSource;
    case cmDstInvert:
      return QPainter::RasterOp_NotDestination;
    case cmBlackness:
      return QPainter::RasterOp_ClearDestination;
    case cmWhiteness:
      return QPainter::RasterOp_SetDestination;
    // With source 0xF0 over destination 0xCC this gives 0xF0 & 0x33 = 0x30.
    case cmSrcErase:
      return QPainter::RasterOp_SourceAndNotDestination;
    case cmNotSrcErase:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case cmMergePaint:
      return QPainter::RasterOp_NotSourceOrDestination;
    default:
      return QPainter::CompositionMode_Source;
  }
}

// The points of a line from A towards B, B itself excluded, as the system
// draws lines.
std::vector<QPoint> LinePoints(TPoint A, TPoint B) {
  // Bresenham's algorithm with Dy kept negative, so one error term serves all directions. From
  // (0,0) to (3,1) Err starts at 2 and the points are (0,0), (1,0) and (2,1). Equal ends give an
  // empty list.
  std::vector<QPoint> Points;
  int Dx = std::abs(B.X - A.X), Dy = -std::abs(B.Y - A.Y);
  int Sx = A.X < B.X ? 1 : -1, Sy = A.Y < B.Y ? 1 : -1, Err = Dx + Dy;
  int X = A.X, Y = A.Y;
  while (X != B.X || Y != B.Y) {
    Points.emplace_back(X, Y);
    int E2 = 2 * Err;
    if (E2 >= Dy) Err += Dy, X += Sx;
    if (E2 <= Dx) Err += Dx, Y += Sy;
  }
  return Points;
}

}  // namespace

Qt::PenStyle QtPenStyle(TPenStyle Style) {
  switch (Style) {
    case psDash:
      return Qt::DashLine;
    case psDot:
      return Qt::DotLine;
    case psDashDot:
      return Qt::DashDotLine;
    case psDashDotDot:
      return Qt::DashDotDotLine;
    case psClear:
      return Qt::NoPen;
    default:
      return Qt::SolidLine;
  }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle Style) {
  switch (Style) {
    case bsClear:
      return Qt::NoBrush;
    case bsHorizontal:
      return Qt::HorPattern;
    case bsVertical:
      return Qt::VerPattern;
    case bsFDiagonal:
      return Qt::FDiagPattern;
    case bsBDiagonal:
      return Qt::BDiagPattern;
    case bsCross:
      return Qt::CrossPattern;
    case bsDiagCross:
      return Qt::DiagCrossPattern;
    default:
      return Qt::SolidPattern;
  }
}

QFont TCanvas::QtFont() const {
  QFont AFont(QString::fromStdString(Font.Name));
  AFont.setPointSize(Font.Size > 0 ? Font.Size : 8);
  AFont.setBold(Font.Style & fsBold);
  AFont.setItalic(Font.Style & fsItalic);
  AFont.setUnderline(Font.Style & fsUnderline);
  AFont.setStrikeOut(Font.Style & fsStrikeOut);
  return AFont;
}

TCanvasUse TCanvas::ShapeUse() const {
  return (Pen.Style != psClear ? TCanvasUse::Pen : TCanvasUse::None) |
         (Brush.Style != bsClear ? TCanvasUse::Brush : TCanvasUse::None);
}

void TCanvas::Prepare(QPainter& Painter, TCanvasUse Use) const {
  Painter.setRenderHint(QPainter::Antialiasing, false);
  // Set before the transform, so FTransform does not move the clip. An empty region must be
  // skipped, since Qt would clip everything away.
  if (!FClip.isEmpty()) Painter.setClipRegion(FClip);
  Painter.setTransform(FTransform);
  if (Uses(Use, TCanvasUse::Pen)) {
    QPen APen(ToQColor(Pen.Color));
    // A Qt pen of width 0 is cosmetic and ignores scaling; a width of at least 1 follows the
    // transform.
    APen.setWidth(Pen.Width < 1 ? 1 : Pen.Width);
    APen.setStyle(QtPenStyle(Pen.Style));
    APen.setCapStyle(Qt::FlatCap);
    APen.setJoinStyle(Qt::MiterJoin);
    Painter.setPen(APen);
    // The mode belongs to the whole painter, so a shape's fill is combined by the pen mode as
    // well; without a pen the painter keeps its current mode.
    Painter.setCompositionMode(PenComposition(Pen.Mode));
  } else {
    Painter.setPen(Qt::NoPen);
  }
  Painter.setBrush(Uses(Use, TCanvasUse::Brush) ? QBrush(ToQColor(Brush.Color), QtBrushStyle(Brush.Style)) : QBrush());
}

template <typename Paint>
void TCanvas::Run(Paint APaint, TCanvasUse Use) {
  if (FActive) {
    // The painter belongs to the paint event, so whatever Prepare and the lambda change is undone
    // afterwards.
    FActive->save();
    Prepare(*FActive, Use);
    APaint(*FActive);
    FActive->restore();
    return;
  }
  if (!FDevice) return;
  auto* Image = dynamic_cast<QImage*>(FDevice);
  if (Image && Image->isNull()) return;
  if (Image && Image->format() == QImage::Format_Indexed8) {
    // Qt cannot paint on palette images: paint a copy, map back to the palette.
    QImage Work = Image->convertToFormat(QImage::Format_RGB32);
    {
      // The inner block ends this painter before Work is read.
      QPainter Painter(&Work);
      Prepare(Painter, Use);
      APaint(Painter);
    }
    // Maps each pixel to the palette the image already has, so its colour table stays as it was.
    // The whole image is converted both ways for every call, which makes many small operations
    // costly.
    QImage Back = Work.convertToFormat(QImage::Format_Indexed8, Image->colorTable(), Qt::ThresholdDither);
    // Back into the same pixel block, as drawing into a DIB leaves it where
    // it is: bitmaps over this image hold pointers to its rows.
    const size_t Bytes = static_cast<size_t>(std::min(Image->bytesPerLine(), Back.bytesPerLine()));
    for (int Y = 0; Y < Image->height() && Y < Back.height(); ++Y)
      std::memcpy(Image->scanLine(Y), Back.constScanLine(Y), Bytes);
    return;
  }
  QPainter Painter;
  // Qt refuses some devices, such as a widget outside its paint event; the operation then draws
  // nothing.
  if (!Painter.begin(FDevice)) return;
  Prepare(Painter, Use);
  APaint(Painter);
}

void TCanvas::LineTo(int X, int Y) {
  TPoint From = FPenPos;
  // Moved before the pen check: a clear pen draws nothing but still advances the position.
  FPenPos = {X, Y};
  if (Pen.Style == psClear) return;
  // Thin solid lines are set point by point, because this leaves the end point out exactly; wide
  // and dashed ones go through Qt's own line drawing.
  if (Pen.Width <= 1 && Pen.Style == psSolid) {
    std::vector<QPoint> Points = LinePoints(From, {X, Y});
    Run([&](QPainter& P) { P.drawPoints(Points.data(), static_cast<int>(Points.size())); }, TCanvasUse::Pen);
  } else {
    Run([&](QPainter& P) { P.drawLine(From.X, From.Y, X, Y); }, TCanvasUse::Pen);
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (X2 <= X1 || Y2 <= Y1) return;
  // An outline one pixel wide covers one column and one row more than the size given to drawRect:
  // Rectangle(0, 0, 10, 5) passes 9 and 4 and covers columns 0 to 9 and rows 0 to 4.
  Run([&](QPainter& P) { P.drawRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1); }, ShapeUse());
}

void TCanvas::FillRect(const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Run([&](QPainter& P) { P.fillRect(R.Left, R.Top, R.Width(), R.Height(), P.brush()); }, TCanvasUse::Brush);
}

void TCanvas::FrameRect(const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Run(
      [&](QPainter& P) {
        QBrush B = P.brush();
        P.fillRect(R.Left, R.Top, R.Width(), 1, B);
        P.fillRect(R.Left, R.Bottom - 1, R.Width(), 1, B);
        P.fillRect(R.Left, R.Top, 1, R.Height(), B);
        P.fillRect(R.Right - 1, R.Top, 1, R.Height(), B);
      },
      TCanvasUse::Brush);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (X2 <= X1 || Y2 <= Y1) return;
  Run([&](QPainter& P) { P.drawEllipse(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1); }, ShapeUse());
}

void TCanvas::Polygon(const TPoint* Points, int Count) {
  if (Count < 2) return;
  QPolygon Polygon;
  for (int I = 0; I < Count; ++I) Polygon << QPoint(Points[I].X, Points[I].Y);
  // The outline is closed from the last point to the first; with the odd-even rule, regions that a
  // self-crossing outline encloses twice stay unfilled.
  Run([&](QPainter& P) { P.drawPolygon(Polygon, Qt::OddEvenFill); }, ShapeUse());
}

void TCanvas::Polyline(const TPoint* Points, int Count) {
  if (Count < 1) return;
  MoveTo(Points[0].X, Points[0].Y);
  // With a thin solid pen each LineTo leaves out its end, which the next one draws as its start,
  // so joints are set once under modes such as pmXor and the final point stays unset.
  for (int I = 1; I < Count; ++I) LineTo(Points[I].X, Points[I].Y);
}

TSize TCanvas::TextExtent(const std::string& Text) const {
  QFontMetrics Metrics(QtFont());
  return TSize{Metrics.horizontalAdvance(QString::fromStdString(Text)), Metrics.height()};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  QString AText = QString::fromStdString(Text);
  QFont AFont = QtFont();
  QFontMetrics Metrics(AFont);
  int W = Metrics.horizontalAdvance(AText), H = Metrics.height();
  Run(
      [&](QPainter& P) {
        P.setFont(AFont);
        // The origin moves to the text's corner first, so that the rotation turns around (X, Y).
        P.translate(X, Y);
        // QPainter turns clockwise for positive angles: Orientation 900 becomes rotate(-90), a
        // quarter turn counter-clockwise.
        if (Font.Orientation) P.rotate(-Font.Orientation / 10.0);
        if (Brush.Style != bsClear) P.fillRect(0, 0, W, H, ToQColor(Brush.Color));
        P.setPen(ToQColor(Font.Color));
        // drawText expects the baseline, which lies the ascent below the top of the text.
        P.drawText(0, Metrics.ascent(), AText);
      },
      TCanvasUse::None);
  FPenPos = {X + W, Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  // Prepare reads the clip from FClip, so the rectangle is put there for this one TextOut and the
  // former clip comes back afterwards.
  QRegion Saved = FClip;
  QRegion Clip(R.Left, R.Top, R.Width(), R.Height());
  FClip = Saved.isEmpty() ? Clip : Saved.intersected(Clip);
  TextOut(X, Y, Text);
  FClip = Saved;
}

void TCanvas::DrawImage(const TRect& Dest, const QImage& Image, const TRect& Source) {
  if (Image.isNull()) return;
  Run(
      [&](QPainter& P) {
        // Prepare sets no mode for an operation without a pen, so CopyMode takes effect here; a
        // Dest size other than Source's scales the image.
        P.setCompositionMode(CopyComposition(CopyMode));
        P.drawImage(QRect(Dest.Left, Dest.Top, Dest.Width(), Dest.Height()), Image,
                    QRect(Source.Left, Source.Top, Source.Width(), Source.Height()));
      },
      TCanvasUse::None);
}

void TCanvas::Draw(int X, int Y, const TBitmap& Bitmap) {
  const QImage& Image = Bitmap.Image();
  DrawImage(TRect{X, Y, X + Image.width(), Y + Image.height()}, Image, TRect{0, 0, Image.width(), Image.height()});
}

void TCanvas::StretchDraw(const TRect& R, const TBitmap& Bitmap) {
  const QImage& Image = Bitmap.Image();
  DrawImage(R, Image, TRect{0, 0, Image.width(), Image.height()});
}

TColor TCanvas::Pixel(int X, int Y) const {
  auto* Image = dynamic_cast<QImage*>(FDevice);
  // Read from the image directly, so clip and transform do not count; a widget or a printer page
  // yields black as well.
  if (!Image || !Image->valid(X, Y)) return clBlack;
  QRgb C = Image->pixel(X, Y);
  // Red goes into the low byte: red 255, green 128, blue 0 gives 0x0080FF.
  return qRed(C) | (qGreen(C) << 8) | (qBlue(C) << 16);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  Run(
      [&](QPainter& P) {
        P.setCompositionMode(QPainter::CompositionMode_Source);
        P.fillRect(X, Y, 1, 1, ToQColor(Color));
      },
      TCanvasUse::None);
}

}  // namespace vindral

namespace vindral {

void TCanvas::SetPixels(const std::vector<TPoint>& Points, TColor Color) {
  if (Points.empty()) return;
  std::vector<QPoint> APoints;
  APoints.reserve(Points.size());
  for (const TPoint& P : Points) APoints.emplace_back(P.X, P.Y);
  // One Run for all points: a palette image is then converted once instead of once for each point.
  Run(
      [&](QPainter& P) {
        P.setCompositionMode(QPainter::CompositionMode_Source);
        P.setPen(QPen(ToQColor(Color), 1));
        P.drawPoints(APoints.data(), static_cast<int>(APoints.size()));
      },
      TCanvasUse::None);
}

}  // namespace vindral
