/*
 * Paints the whole panel into an image from a TGradPanLook, with the widget as a thin shell around
 * it. RenderGradPan fills the base colour, then lays down the background, the caption and the
 * bevels, each over the one before. TGradPan keeps one look, its setters change a field and ask
 * for a repaint, and paintEvent renders afresh from that look. The helpers take the look as an
 * argument, so the same look and size can be painted without a widget.
 */
#include "puzzler/Gradpan.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace vindral::puzzler {
namespace {

// Nearest picture pixel for each target pixel, by integer division, so a
// stretched picture is the same on every platform and in every test.
void StretchInto(QImage& Target, const QImage& Picture, QRect Into) {
  if (Into.width() <= 0 || Into.height() <= 0) return;
  // The rows are read as QRgb, so the source must be in a 32-bit format; Target has to be one too,
  // which RenderGradPan sees to.
  const QImage Source = Picture.convertToFormat(QImage::Format_RGB32);
  for (int Y = 0; Y < Into.height(); ++Y) {
    const int TY = Into.top() + Y;
    if (TY < 0 || TY >= Target.height()) continue;
    // Y stays below the target height, so the row index stays below the source height. A 50-pixel
    // picture stretched to 100 repeats each row twice: rows 98 and 99 both read row 49. The 64-bit
    // product keeps large sizes from overflowing.
    const auto* Row = reinterpret_cast<const QRgb*>(
        Source.constScanLine(static_cast<int>(static_cast<long long>(Y) * Source.height() / Into.height())));
    auto* Out = reinterpret_cast<QRgb*>(Target.scanLine(TY));
    for (int X = 0; X < Into.width(); ++X) {
      const int TX = Into.left() + X;
      if (TX < 0 || TX >= Target.width()) continue;
      Out[TX] = Row[static_cast<long long>(X) * Source.width() / Into.width()];
    }
  }
}

void PaintPicture(QImage& Target, const TGradPanLook& Look) {
  const int W = Target.width();
  const int H = Target.height();
  // Without a usable picture the area becomes flat ColorStart, which also keeps the tile counts
  // below from dividing by zero.
  if (Look.Bitmap.isNull() || Look.Bitmap.width() == 0 || Look.Bitmap.height() == 0) {
    QPainter(&Target).fillRect(0, 0, W, H, ToQColor(Look.ColorStart));
    return;
  }
  // The picture is inset just in the Ctl3D look: a bevel width of 1 and a border of 3 give a
  // margin of 5.
  const int M = Look.Ctl3D ? 2 * Look.BevelWidth + Look.BorderWidth : 0;
  // On a 185 x 41 panel without a margin the picture covers 184 x 40, and the last column and row
  // keep the base colour.
  if (Look.BackGroundEffect == bdStretchImage) {
    // The far corner (W - M - 1, H - M - 1) is exclusive, as the system's
    // stretch copy treats its rectangle.
    StretchInto(Target, Look.Bitmap, QRect(QPoint(M, M), QPoint(W - M - 2, H - M - 2)));
    return;
  }
  QPainter Painter(&Target);
  const int PW = Look.Bitmap.width();
  const int PH = Look.Bitmap.height();
  // The extra tile covers the remainder: 185 pixels with a 50-pixel picture give 4 columns, the
  // last one cut off at the image's edge. With a margin, the last tiles may run into its right and
  // bottom parts.
  const int Across = (W - 2 * M) / PW + 1;
  const int Down = (H - 2 * M) / PH + 1;
  for (int Row = 0; Row < Down; ++Row)
    for (int Col = 0; Col < Across; ++Col) Painter.drawImage(M + Col * PW, M + Row * PH, Look.Bitmap);
}

// Draws one ring per pixel of width, moving inwards. The bottom and right lines come last and so
// own the top-right and bottom-left corners. Every cut except bvRaised comes out lowered, so
// callers sort out bvNone beforehand.
void DrawBevel(QPainter& Painter, QRect Box, TBevelCut Cut, int Width) {
  const QColor TopLeft = Cut == bvRaised ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80);
  const QColor BottomRight = Cut == bvRaised ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white);
  for (int I = 0; I < Width; ++I) {
    const QRect R = Box.adjusted(I, I, -I, -I);
    // On a small panel the rings can use up the box before Width is reached.
    if (R.width() <= 0 || R.height() <= 0) break;
    Painter.fillRect(R.left(), R.top(), R.width(), 1, TopLeft);
    Painter.fillRect(R.left(), R.top(), 1, R.height(), TopLeft);
    Painter.fillRect(R.left(), R.bottom(), R.width(), 1, BottomRight);
    Painter.fillRect(R.right(), R.top(), 1, R.height(), BottomRight);
  }
}

// Reference point of the caption in panel coordinates, before any turning.
struct TCaptionPlace {
  int X = 0;
  int Y = 0;
  // -1 left-aligned, 0 centred, +1 right-aligned along the text's direction.
  int Align = -1;
};

// H is the font's line height. Column and Row index the small tables below, in the order left,
// right, centre and top, centre, bottom. For 185 x 41, E = 1, H = 13 and both centred, the
// unturned caption gets X = 92, Y = 20 - 6 = 14 and Align 0.
TCaptionPlace PlaceCaption(const TGradPanLook& Look, QSize Size, int H) {
  const int W = Size.width();
  const int Ht = Size.height();
  const int E = Look.BorderWidth + Look.BevelWidth;
  const int Column = Look.Alignment == taLeftJustify ? 0 : Look.Alignment == taRightJustify ? 1 : 2;
  const int Row = Look.VertAlign == vlTop ? 0 : Look.VertAlign == vlCenter ? 1 : 2;
  TCaptionPlace P;
  switch (Look.TextRotation) {
    case trNone: {
      const int Xs[] = {E + 2, W - E - 2, W / 2};
      const int Aligns[] = {-1, 1, 0};
      const int Ys[] = {E + 2, Ht / 2 - H / 2, Ht - E - H - 1};
      P = {Xs[Column], Ys[Row], Aligns[Column]};
      break;
    }
    // The text runs upwards here, so the vertical setting chooses the alignment: at the top the
    // text must end at the point (1), at the bottom it starts there (-1). X is the left side of
    // the turned line.
    case TrUp: {
      const int Xs[] = {E + 2, W - E - H - 1, W / 2 - H / 2};
      const int Ys[] = {E + 2, Ht / 2 - H / 2, Ht - E - 1};
      const int Aligns[] = {1, 0, -1};
      P = {Xs[Column], Ys[Row], Aligns[Row]};
      break;
    }
    // The text runs downwards, which reverses the alignments of TrUp. The line now extends to the
    // left of X, so the left column has to add H.
    case TrDown: {
      const int Xs[] = {H + E + 1, W - E - 2, H / 2 + W / 2};
      const int Ys[] = {E + 1, Ht / 2 - H / 2, Ht - E - 2};
      const int Aligns[] = {-1, 0, 1};
      P = {Xs[Column], Ys[Row], Aligns[Row]};
      break;
    }
  }
  return P;
}

// One copy of the caption with its reference point at (X, Y): the text's
// top-left, top-centre or top-right in its own turned frame.
void DrawCaptionAt(QPainter& Painter, const TGradPanLook& Look, const TCaptionPlace& P, int Dx, int Dy,
                   const QColor& Color) {
  const QFontMetrics Metrics(Look.Font);
  const int TextWidth = Metrics.horizontalAdvance(Look.Caption);
  int Start = 0;
  if (P.Align == 0) Start = -TextWidth / 2;
  if (P.Align == 1) Start = -TextWidth;
  // Without the save and restore, the offsets and turns of successive copies would add up.
  Painter.save();
  Painter.setPen(Color);
  // Moving before turning keeps Dx and Dy in panel directions, so a shadow falls to the lower
  // right whatever the rotation.
  Painter.translate(P.X + Dx, P.Y + Dy);
  if (Look.TextRotation == TrUp) Painter.rotate(-90);
  if (Look.TextRotation == TrDown) Painter.rotate(90);
  // drawText expects the baseline; adding the ascent puts the top of the line on the reference
  // point.
  Painter.drawText(Start, Metrics.ascent(), Look.Caption);
  Painter.restore();
}

void DrawCaption(QImage& Target, const TGradPanLook& Look) {
  if (Look.Caption.isEmpty()) return;
  QPainter Painter(&Target);
  Painter.setFont(Look.Font);
  const int H = QFontMetrics(Look.Font).height();
  const TCaptionPlace P = PlaceCaption(Look, Target.size(), H);
  const QColor Shadow = ToQColor(Look.ColorShadow);
  const QColor Black(Qt::black);
  // The offset copies go down first and the caption itself last, so the face covers them except
  // for a one-pixel rim. Raised and lowered swap the sides of the shadow colour and black.
  switch (Look.TextEffect) {
    case tenone:
      break;
    case teShadow:
      DrawCaptionAt(Painter, Look, P, 1, 1, Shadow);
      break;
    case teRaised:
      DrawCaptionAt(Painter, Look, P, -1, 0, Shadow);
      DrawCaptionAt(Painter, Look, P, 0, -1, Shadow);
      DrawCaptionAt(Painter, Look, P, 1, 0, Black);
      DrawCaptionAt(Painter, Look, P, 0, 1, Black);
      break;
    case teLowered:
      DrawCaptionAt(Painter, Look, P, 1, 0, Shadow);
      DrawCaptionAt(Painter, Look, P, 0, 1, Shadow);
      DrawCaptionAt(Painter, Look, P, -1, 0, Black);
      DrawCaptionAt(Painter, Look, P, 0, -1, Black);
      break;
    case teEmbossed:
      for (auto [Dx, Dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) DrawCaptionAt(Painter, Look, P, Dx, Dy, Shadow);
      break;
  }
  DrawCaptionAt(Painter, Look, P, 0, 0, ToQColor(Look.FontColor));
}

void DrawBevels(QImage& Target, const TGradPanLook& Look) {
  QPainter Painter(&Target);
  QRect Box = Target.rect();
  if (Look.BevelOuter != bvNone) {
    DrawBevel(Painter, Box, Look.BevelOuter, Look.BevelWidth);
    Box.adjust(Look.BevelWidth, Look.BevelWidth, -Look.BevelWidth, -Look.BevelWidth);
  } else {
    // Without an outer bevel the box still moves in by one pixel, so an inner bevel doesn't touch
    // the panel's edge.
    Box.adjust(1, 1, -1, -1);
  }
  if (Look.BevelInner == bvNone) return;
  if (Look.Ctl3D) {
    const QColor Frame = ToQColor(Look.Color);
    // Covers the border zone with one-pixel frames in the panel colour, hiding the background
    // there. Without Ctl3D the border is just a gap through which the background shows.
    for (int I = 0; I < Look.BorderWidth; ++I) {
      const QRect R = Box.adjusted(I, I, -I, -I);
      Painter.setPen(Frame);
      Painter.setBrush(Qt::NoBrush);
      // A one-pixel pen makes drawRect cover one pixel more than its width and height, hence the
      // -1.
      Painter.drawRect(R.adjusted(0, 0, -1, -1));
    }
  }
  Box.adjust(Look.BorderWidth, Look.BorderWidth, -Look.BorderWidth, -Look.BorderWidth);
  DrawBevel(Painter, Box, Look.BevelInner, Look.BevelWidth);
}

}  // namespace

QImage DefaultGradPanBitmap() {
  QImage Picture(50, 50, QImage::Format_RGB32);
  Picture.fill(Qt::white);
  QPainter Painter(&Picture);
  Painter.setPen(Qt::black);
  Painter.drawRect(0, 0, 49, 49);
  return Picture;
}

QImage RenderGradPan(const TGradPanLook& Look, QSize Size) {
  QImage Target(Size, QImage::Format_RGB32);
  // Shows wherever the background leaves pixels alone, such as the margin around a stretched
  // picture.
  Target.fill(ToQColor(Look.Color));
  if (Look.BackGroundEffect == bdStretchImage || Look.BackGroundEffect == bdTileImage)
    PaintPicture(Target, Look);
  else
    PaintGradient(Target, Look.BackGroundEffect, Look.ColorStart, Look.ColorEnd);
  DrawCaption(Target, Look);
  DrawBevels(Target, Look);
  return Target;
}

TGradPan::TGradPan(QWidget* Parent) : QWidget(Parent) {
  FLook.Bitmap = DefaultGradPanBitmap();
  // The look carries its own font for rendering without a widget; this copy and the one in
  // changeEvent keep it equal to the widget's.
  FLook.Font = font();
  resize(185, 41);
}

// Name must be both the field of TGradPanLook and the suffix of the declared setter. The setters
// don't compare with the old value; Qt merges several update() calls into one paint, so setting
// many in a row is cheap.
#define VINDRAL_GRADPAN_SETTER(Name, Type) \
  void TGradPan::Set##Name(Type Value) {   \
    FLook.Name = Value;                    \
    update();                              \
  }
VINDRAL_GRADPAN_SETTER(BackGroundEffect, TDirection)
VINDRAL_GRADPAN_SETTER(ColorStart, TColor)
VINDRAL_GRADPAN_SETTER(ColorEnd, TColor)
VINDRAL_GRADPAN_SETTER(ColorShadow, TColor)
VINDRAL_GRADPAN_SETTER(Color, TColor)
VINDRAL_GRADPAN_SETTER(FontColor, TColor)
VINDRAL_GRADPAN_SETTER(Ctl3D, bool)
VINDRAL_GRADPAN_SETTER(TextEffect, TTextEffect)
VINDRAL_GRADPAN_SETTER(TextRotation, TTextRotation)
VINDRAL_GRADPAN_SETTER(VertAlign, TVertAlign)
VINDRAL_GRADPAN_SETTER(Alignment, vindral::TAlignment)
VINDRAL_GRADPAN_SETTER(BevelOuter, TBevelCut)
VINDRAL_GRADPAN_SETTER(BevelInner, TBevelCut)
VINDRAL_GRADPAN_SETTER(BevelWidth, int)
VINDRAL_GRADPAN_SETTER(BorderWidth, int)
VINDRAL_GRADPAN_SETTER(Caption, const QString&)
#undef VINDRAL_GRADPAN_SETTER

void TGradPan::SetBitmap(const QImage& Value) {
  // copy() duplicates the pixels even if Value merely wraps a buffer of the caller's.
  FLook.Bitmap = Value.copy();
  // Other effects don't show the picture, and changing to a picture effect later repaints by
  // itself.
  if (FLook.BackGroundEffect == bdStretchImage || FLook.BackGroundEffect == bdTileImage) update();
}

void TGradPan::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, RenderGradPan(FLook, size()));
}

void TGradPan::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange) {
    FLook.Font = font();
    update();
  }
  QWidget::changeEvent(Event);
}

}  // namespace vindral::puzzler
