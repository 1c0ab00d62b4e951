/*
 * Keeps the brush and clone-source outlines in the back buffer current: a paint with a picture
 * erases the old ones, draws the new ones and then copies the buffer to the screen.
 */
#include "app/shell/NewRasterVect.h"

#include <QPainter>
#include <utility>

#include "app/shell/Peak.h"

namespace vindral {

TNewRasterVect::TNewRasterVect(QWidget* Parent) : TRasterVect(Parent) {}

TNewRasterVect::~TNewRasterVect() = default;

void TNewRasterVect::RepaintOutlines() {
  viewport()->update();
}

void TNewRasterVect::RenderBackBuffer() {
  TRasterVect::RenderBackBuffer();
  FFullRedraw = true;
}

void TNewRasterVect::ComposeOutlines() {
  QImage& Buffer = BackBuffer().Image();
  if (Buffer.isNull()) return;
  // After a full render nothing of the old outlines is in the buffer.
  if (!FFullRedraw) {
    // Undone in reverse drawing order: the brush was drawn last, so its saved pixels may contain
    // parts of the source outline.
    if (FBrushCursor) FBrushCursor->RestoreBackground(Buffer);
    if (FSourceCursor) FSourceCursor->RestoreBackground(Buffer);
  }
  FFullRedraw = false;
  if (FSourceCursor) FSourceCursor->DrawOutline(Buffer);
  if (FBrushCursor) FBrushCursor->DrawOutline(Buffer);
}

void TNewRasterVect::CopyBackBufferToScreen(QPainter& Painter) {
  if (Model().ImageWidth() > 0) ComposeOutlines();
  TRasterVect::CopyBackBufferToScreen(Painter);
  // Cleared before the call, so the callback may set a new one.
  if (OnPicturePainted && Model().ImageWidth() > 0) std::exchange(OnPicturePainted, nullptr)();
}

}  // namespace vindral
