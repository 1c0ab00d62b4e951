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

QColor ToQColor(TColor Color) {
  TColor c = ColorToRGB(Color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {

QPainter::CompositionMode PenComposition(TPenMode Mode) {
  switch (Mode) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNop: return QPainter::CompositionMode_Destination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_Source;
  }
}

QPainter::CompositionMode CopyComposition(TCopyMode Mode) {
  switch (Mode) {
    case cmSrcInvert: return QPainter::RasterOp_SourceXorDestination;
    case cmSrcAnd: return QPainter::RasterOp_SourceAndDestination;
    case cmSrcPaint: return QPainter::RasterOp_SourceOrDestination;
    case cmNotSrcCopy: return QPainter::RasterOp_NotSource;
    case cmDstInvert: return QPainter::RasterOp_NotDestination;
    case cmBlackness: return QPainter::RasterOp_ClearDestination;
    case cmWhiteness: return QPainter::RasterOp_SetDestination;
    case cmSrcErase: return QPainter::RasterOp_SourceAndNotDestination;
    case cmNotSrcErase: return QPainter::RasterOp_NotSourceAndNotDestination;
    case cmMergePaint: return QPainter::RasterOp_NotSourceOrDestination;
    default: return QPainter::CompositionMode_Source;
  }
}

Qt::PenStyle QtPenStyle(TPenStyle Style) {
  switch (Style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle Style) {
  switch (Style) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

// The points of a line from A towards B, B itself excluded, as the system
// draws lines.
std::vector<QPoint> LinePoints(TPoint a, TPoint b) {
  std::vector<QPoint> points;
  int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1, err = dx + dy;
  int x = a.X, y = a.Y;
  while (x != b.X || y != b.Y) {
    points.emplace_back(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  return points;
}

}  // namespace

QFont TCanvas::QtFont() const {
  QFont font(QString::fromStdString(Font.Name));
  font.setPointSize(Font.Size > 0 ? Font.Size : 8);
  font.setBold(Font.Style & fsBold);
  font.setItalic(Font.Style & fsItalic);
  font.setUnderline(Font.Style & fsUnderline);
  font.setStrikeOut(Font.Style & fsStrikeOut);
  return font;
}

void TCanvas::Prepare(QPainter& Painter, bool forPen, bool forBrush) const {
  Painter.setRenderHint(QPainter::Antialiasing, false);
  if (!Clip_.isEmpty()) Painter.setClipRegion(Clip_);
  Painter.setTransform(Transform_);
  if (forPen) {
    QPen pen(ToQColor(Pen.Color));
    pen.setWidth(Pen.Width < 1 ? 1 : Pen.Width);
    pen.setStyle(QtPenStyle(Pen.Style));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    Painter.setPen(pen);
    Painter.setCompositionMode(PenComposition(Pen.Mode));
  } else {
    Painter.setPen(Qt::NoPen);
  }
  Painter.setBrush(forBrush ? QBrush(ToQColor(Brush.Color), QtBrushStyle(Brush.Style)) : QBrush());
}

template <typename Paint>
void TCanvas::Run(Paint paint, bool forPen, bool forBrush) {
  if (Active_) {
    Active_->save();
    Prepare(*Active_, forPen, forBrush);
    paint(*Active_);
    Active_->restore();
    return;
  }
  if (!Device_) return;
  auto* image = dynamic_cast<QImage*>(Device_);
  if (image && image->isNull()) return;
  if (image && image->format() == QImage::Format_Indexed8) {
    // Qt cannot paint on palette images: paint a copy, map back to the palette.
    QImage work = image->convertToFormat(QImage::Format_RGB32);
    {
      QPainter painter(&work);
      Prepare(painter, forPen, forBrush);
      paint(painter);
    }
    QImage back = work.convertToFormat(QImage::Format_Indexed8, image->colorTable(), Qt::ThresholdDither);
    // Back into the same pixel block, as drawing into a DIB leaves it where
    // it is: bitmaps over this image hold pointers to its rows.
    const size_t bytes = static_cast<size_t>(std::min(image->bytesPerLine(), back.bytesPerLine()));
    for (int y = 0; y < image->height() && y < back.height(); ++y)
      std::memcpy(image->scanLine(y), back.constScanLine(y), bytes);
    return;
  }
  QPainter painter;
  if (!painter.begin(Device_)) return;
  Prepare(painter, forPen, forBrush);
  paint(painter);
}

void TCanvas::LineTo(int X, int Y) {
  TPoint from = PenPos_;
  PenPos_ = {X, Y};
  if (Pen.Style == psClear) return;
  if (Pen.Width <= 1 && Pen.Style == psSolid) {
    std::vector<QPoint> points = LinePoints(from, {X, Y});
    Run([&](QPainter& p) { p.drawPoints(points.data(), static_cast<int>(points.size())); }, true, false);
  } else {
    Run([&](QPainter& p) { p.drawLine(from.X, from.Y, X, Y); }, true, false);
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (X2 <= X1 || Y2 <= Y1) return;
  Run([&](QPainter& p) { p.drawRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1); }, Pen.Style != psClear, Brush.Style != bsClear);
}

void TCanvas::FillRect(const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Run([&](QPainter& p) { p.fillRect(R.Left, R.Top, R.Width(), R.Height(), p.brush()); }, false, true);
}

void TCanvas::FrameRect(const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Run([&](QPainter& p) {
    QBrush b = p.brush();
    p.fillRect(R.Left, R.Top, R.Width(), 1, b);
    p.fillRect(R.Left, R.Bottom - 1, R.Width(), 1, b);
    p.fillRect(R.Left, R.Top, 1, R.Height(), b);
    p.fillRect(R.Right - 1, R.Top, 1, R.Height(), b);
  }, false, true);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (X2 <= X1 || Y2 <= Y1) return;
  Run([&](QPainter& p) { p.drawEllipse(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1); }, Pen.Style != psClear, Brush.Style != bsClear);
}

void TCanvas::Polygon(const TPoint* Points, int Count) {
  if (Count < 2) return;
  QPolygon polygon;
  for (int i = 0; i < Count; ++i) polygon << QPoint(Points[i].X, Points[i].Y);
  Run([&](QPainter& p) { p.drawPolygon(polygon, Qt::OddEvenFill); }, Pen.Style != psClear, Brush.Style != bsClear);
}

void TCanvas::Polyline(const TPoint* Points, int Count) {
  if (Count < 1) return;
  MoveTo(Points[0].X, Points[0].Y);
  for (int i = 1; i < Count; ++i) LineTo(Points[i].X, Points[i].Y);
}

TSize TCanvas::TextExtent(const std::string& Text) const {
  QFontMetrics metrics(QtFont());
  return TSize{metrics.horizontalAdvance(QString::fromStdString(Text)), metrics.height()};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  QString text = QString::fromStdString(Text);
  QFont font = QtFont();
  QFontMetrics metrics(font);
  int w = metrics.horizontalAdvance(text), h = metrics.height();
  Run([&](QPainter& p) {
    p.setFont(font);
    p.translate(X, Y);
    if (Font.Orientation) p.rotate(-Font.Orientation / 10.0);
    if (Brush.Style != bsClear) p.fillRect(0, 0, w, h, ToQColor(Brush.Color));
    p.setPen(ToQColor(Font.Color));
    p.drawText(0, metrics.ascent(), text);
  }, false, false);
  PenPos_ = {X + w, Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  QRegion saved = Clip_;
  QRegion clip(R.Left, R.Top, R.Width(), R.Height());
  Clip_ = saved.isEmpty() ? clip : saved.intersected(clip);
  TextOut(X, Y, Text);
  Clip_ = saved;
}

void TCanvas::DrawImage(const TRect& Dest, const QImage& Image, const TRect& Source) {
  if (Image.isNull()) return;
  Run([&](QPainter& p) {
    p.setCompositionMode(CopyComposition(CopyMode));
    p.drawImage(QRect(Dest.Left, Dest.Top, Dest.Width(), Dest.Height()), Image,
                QRect(Source.Left, Source.Top, Source.Width(), Source.Height()));
  }, false, false);
}

void TCanvas::Draw(int X, int Y, const TBitmap& Bitmap) {
  const QImage& image = Bitmap.Image();
  DrawImage(TRect{X, Y, X + image.width(), Y + image.height()}, image, TRect{0, 0, image.width(), image.height()});
}

void TCanvas::StretchDraw(const TRect& R, const TBitmap& Bitmap) {
  const QImage& image = Bitmap.Image();
  DrawImage(R, image, TRect{0, 0, image.width(), image.height()});
}

TColor TCanvas::Pixel(int X, int Y) const {
  auto* image = dynamic_cast<QImage*>(Device_);
  if (!image || !image->valid(X, Y)) return clBlack;
  QRgb c = image->pixel(X, Y);
  return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  Run([&](QPainter& p) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(X, Y, 1, 1, ToQColor(Color));
  }, false, false);
}

}  // namespace vindral

namespace vindral {

void TCanvas::SetPixels(const std::vector<TPoint>& Points, TColor Color) {
  if (Points.empty()) return;
  std::vector<QPoint> points;
  points.reserve(Points.size());
  for (const TPoint& p : Points) points.emplace_back(p.X, p.Y);
  Run([&](QPainter& p) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setPen(QPen(ToQColor(Color), 1));
    p.drawPoints(points.data(), static_cast<int>(points.size()));
  }, false, false);
}

}  // namespace vindral
