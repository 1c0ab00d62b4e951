#include "imaging/processing/transitions/PxTransitionBlit.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace vindral {

QImage* CanvasImage(TCanvas& Canvas) {
  auto* Image = dynamic_cast<QImage*>(Canvas.Device());
  return Image && !Image->isNull() ? Image : nullptr;
}

void BitBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY) {
  if (Dst.isNull() || Src.isNull() || Width <= 0 || Height <= 0) return;
  // Clip against both bitmaps, moving source and destination together.
  if (X < 0) Width += X, SX -= X, X = 0;
  if (Y < 0) Height += Y, SY -= Y, Y = 0;
  if (SX < 0) Width += SX, X -= SX, SX = 0;
  if (SY < 0) Height += SY, Y -= SY, SY = 0;
  Width = std::min({Width, Dst.width() - X, Src.width() - SX});
  Height = std::min({Height, Dst.height() - Y, Src.height() - SY});
  if (Width <= 0 || Height <= 0) return;
  const int Bpp = Dst.depth() / 8;
  if (Bpp <= 0 || Src.depth() != Dst.depth()) {
    QPainter P(&Dst);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(QPoint(X, Y), Src.copy(SX, SY, Width, Height));
    return;
  }
  const size_t Bytes = size_t(Width) * size_t(Bpp);
  const bool Same = Src.constBits() == Dst.constBits();
  // Overlapping rows in one bitmap: walk away from the destination.
  const bool Upward = Same && Y > SY;
  for (int I = 0; I < Height; ++I) {
    const int Row = Upward ? Height - 1 - I : I;
    const uint8_t* From = Src.constScanLine(SY + Row) + size_t(SX) * size_t(Bpp);
    uint8_t* To = Dst.scanLine(Y + Row) + size_t(X) * size_t(Bpp);
    std::memmove(To, From, Bytes);
  }
}

void StretchBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY, int SW, int SH) {
  if (Dst.isNull() || Src.isNull() || Width == 0 || Height == 0 || SW <= 0 || SH <= 0) return;
  const bool MirrorX = Width < 0, MirrorY = Height < 0;
  if (MirrorX) X += Width + 1, Width = -Width;
  if (MirrorY) Y += Height + 1, Height = -Height;
  const QRect Into(X, Y, Width, Height);
  if (!Into.intersects(Dst.rect())) return;
  // A copy of the part read, so drawing onto itself reads the old pixels.
  const QImage Part = Src.copy(SX, SY, SW, SH);
  QPainter P(&Dst);
  P.setCompositionMode(QPainter::CompositionMode_Source);
  P.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (MirrorX || MirrorY) {
    QTransform T;
    T.translate(MirrorX ? X + Width : X, MirrorY ? Y + Height : Y);
    T.scale(MirrorX ? -1 : 1, MirrorY ? -1 : 1);
    P.setTransform(T);
    P.drawImage(QRect(0, 0, Width, Height), Part);
  } else {
    P.drawImage(Into, Part);
  }
}

void BlitThroughRegion(QImage& Dst, const QImage& Src, const QRegion& Region) {
  const QRegion Inside = Region.intersected(Dst.rect());
  for (const QRect& R : Inside) BitBlt(Dst, R.x(), R.y(), R.width(), R.height(), Src, R.x(), R.y());
}

void DrawThroughRegion(TCanvas& Canvas, const QImage& Target, const HRGN& Region) {
  QImage* Frame = CanvasImage(Canvas);
  if (!Frame || !Region) return;
  BlitThroughRegion(*Frame, Target, *Region);
}

}  // namespace vindral
