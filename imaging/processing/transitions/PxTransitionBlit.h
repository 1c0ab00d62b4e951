#pragma once
// The blits of the transition effects on 24-bit frames: plain copies move
// rows directly (as a 1:1 blit of equal formats does), stretched copies go
// through QPainter with smooth scaling, and a negative destination width or
// height mirrors the picture as the system's stretch blit does.

#include <QImage>
#include <QRegion>

#include "imaging/processing/transitions/pxXCanvasUtils.h"
#include "platform/graphics/Canvas.h"

namespace vindral {

// The pixels a canvas draws on (a bitmap's image); nullptr for other devices.
QImage* CanvasImage(TCanvas& Canvas);

// Width × Height from Src at (SX, SY) to Dst at (X, Y), both clipped to their
// bounds. Src may be Dst: the copy reads the pixels as they were.
void BitBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY);
// Src's (SX, SY, SW, SH) scaled into (X, Y, Width, Height). A negative width
// covers X + Width + 1 .. X, mirrored (height likewise). Src may be Dst.
void StretchBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY, int SW, int SH);
// Src copied in place wherever Region covers Dst.
void BlitThroughRegion(QImage& Dst, const QImage& Src, const QRegion& Region);
// The common step of the region-revealed effects: with a region, the whole
// target shows through it; without one nothing is drawn.
void DrawThroughRegion(TCanvas& Canvas, const QImage& Target, const HRGN& Region);

}  // namespace vindral
