/*
 * Computes, draws and erases the dotted brush outline of a view. The setters, MoveTo and
 * ZoomChanged change the state and end in Update, which recomputes the square and asks the view to
 * repaint; the view then calls RestoreBackground and DrawOutline on its buffer. A brush outline
 * also passes its state and mapped position on to the clone-source outline through the shared
 * stamp record.
 */
#include "app/shell/Peak.h"

#include <algorithm>
#include <cmath>

#include "app/paint/BrushTip.h"
#include "app/shell/NewRasterVect.h"
#include "app/shell/StampInfo.h"

namespace vindral {

// The right and bottom bounds are exclusive. A 4 x 4 square at (0, 0) gives 6 dots out of 12 edge
// pixels, for example (0, 0) and (2, 0) in the top row.
std::vector<QPoint> OutlinePixels(const QRect& R, int Shape) {
  std::vector<QPoint> Points;
  const int X1 = R.left(), Y1 = R.top(), X2 = R.left() + R.width(), Y2 = R.top() + R.height();
  auto Dotted = [&](int X, int Y) {
    // Every other pixel: the pen's dots.
    if (((X + Y) & 1) == 0) Points.emplace_back(X, Y);
  };
  if (Shape == 0) {
    for (int X = X1; X < X2; ++X) {
      Dotted(X, Y1);
      // A square one row high has one edge here; adding it twice would invert its pixels back.
      if (Y2 - 1 > Y1) Dotted(X, Y2 - 1);
    }
    for (int Y = Y1 + 1; Y < Y2 - 1; ++Y) {
      Dotted(X1, Y);
      if (X2 - 1 > X1) Dotted(X2 - 1, Y);
    }
    return Points;
  }
  // The ellipse's edge: its pixels with a neighbour outside it.
  for (int Y = Y1; Y < Y2; ++Y)
    for (int X = X1; X < X2; ++X) {
      if (!EllipseContains(X1, Y1, X2, Y2, X, Y)) continue;
      if (!EllipseContains(X1, Y1, X2, Y2, X - 1, Y) || !EllipseContains(X1, Y1, X2, Y2, X + 1, Y) ||
          !EllipseContains(X1, Y1, X2, Y2, X, Y - 1) || !EllipseContains(X1, Y1, X2, Y2, X, Y + 1))
        Dotted(X, Y);
    }
  return Points;
}

TPeak::TPeak(TNewRasterVect* View, bool IsSourceOutline, TStampInfo* Stamp)
    : FView(View), FIsSourceOutline(IsSourceOutline), FStamp(Stamp) {
  FZoom = View ? View->Zoom() : 100;
  FDrawnZoom = FZoom;
}

// Hiding a visible outline uses the view and the stamp record, so both must still exist here.
TPeak::~TPeak() {
  SetVisible(false);
}

void TPeak::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Update();
}

void TPeak::SetShape(int Value) {
  if (Value == FShape) return;
  FShape = Value;
  Update();
}

void TPeak::SetSize(int Value) {
  if (Value == FSize) return;
  FSize = Value;
  Update();
}

void TPeak::MoveTo(int X, int Y) {
  FX = X;
  FY = Y;
  if (!FIsSourceOutline && FStamp && FStamp->SourceView && FStamp->TargetView == FView) {
    int SX = kNoPoint, SY = kNoPoint;
    // A hidden brush, or a point without a counterpart in the source, hides the source outline
    // too.
    if (FX < -65534 || FY < -65534 || !FStamp->MapToSource(FX, FY, SX, SY)) SX = SY = kNoPoint;
    if (TPeak* Source = FStamp->SourceCursorOf(FStamp->SourceView)) Source->MoveTo(SX, SY);
  }
  Update();
}

void TPeak::Update() {
  // Size 10 at zoom 150 gives 15 pixels; at least 2 remain however small the zoom.
  const int A = std::max(static_cast<int>(std::nearbyint(FSize * FZoom / 100.0)), 2);
  FRect = QRect(FX - A / 2, FY - A / 2, A, A);
  // WasShown counts as well: an outline just hidden needs one more paint to be erased.
  if ((IsShown() || WasShown()) && FView) FView->RepaintOutlines();
  if (!FIsSourceOutline) SyncSource();
}

void TPeak::SyncSource() {
  if (FIsSourceOutline || !FStamp || !FStamp->SourceView || FStamp->TargetView != FView) return;
  TPeak* Source = FStamp->SourceCursorOf(FStamp->SourceView);
  if (!Source || Source == this) return;
  // Set directly rather than through the setters, so that only the MoveTo at the end triggers an
  // update.
  Source->FVisible = FVisible;
  Source->FShape = FShape;
  Source->FSize = FSize;
  Source->FZoom = Source->FView ? Source->FView->Zoom() : 100;
  int SX = kNoPoint, SY = kNoPoint;
  if (FX < -65534 || FY < -65534 || !FStamp->MapToSource(FX, FY, SX, SY)) SX = SY = kNoPoint;
  Source->MoveTo(SX, SY);
}

void TPeak::ZoomChanged() {
  if (!FView || FView->Zoom() == FZoom) return;
  FZoom = FView->Zoom();
  Update();
}

void TPeak::DrawOutline(QImage& BackBuffer) {
  if (IsShown()) {
    FSavedRect = FRect.adjusted(-1, -1, 1, 1).intersected(BackBuffer.rect());
    FBackground = FSavedRect.isEmpty() ? QImage() : BackBuffer.copy(FSavedRect);
    FBackgroundModified = !FSavedRect.isEmpty();
    const int Bytes = BackBuffer.depth() / 8;
    // At most three bytes are inverted; the fourth of a 32-bit pixel keeps its value.
    const int Channels = std::min(Bytes, 3);
    for (const QPoint& P : OutlinePixels(FRect, FShape)) {
      if (!BackBuffer.rect().contains(P)) continue;
      // The "not" pen: each pixel under the pen turns into its inverse.
      uchar* Pixel = BackBuffer.scanLine(P.y()) + P.x() * Bytes;
      for (int C = 0; C < Channels; ++C) Pixel[C] = static_cast<uchar>(255 - Pixel[C]);
    }
  }
  // Recorded even when nothing was drawn, so that WasShown is then false and no old pixels are put
  // back.
  FDrawnVisible = FVisible;
  FDrawnShape = FShape;
  FDrawnSize = FSize;
  FDrawnZoom = FZoom;
  FDrawnX = FX;
  FDrawnY = FY;
  FDrawnRect = FRect;
}

void TPeak::RestoreBackground(QImage& BackBuffer) {
  if (!WasShown() || !FBackgroundModified || FBackground.isNull()) return;
  // The copy is moved as raw bytes, so the buffer must have the pixel format it had in
  // DrawOutline.
  const int Bytes = BackBuffer.depth() / 8;
  for (int Y = 0; Y < FBackground.height(); ++Y) {
    const int DY = FSavedRect.top() + Y;
    if (DY < 0 || DY >= BackBuffer.height()) continue;
    const int W = std::min(FBackground.width(), BackBuffer.width() - FSavedRect.left());
    if (W <= 0 || FSavedRect.left() < 0) continue;
    std::copy_n(FBackground.constScanLine(Y), static_cast<size_t>(W) * Bytes,
                BackBuffer.scanLine(DY) + FSavedRect.left() * Bytes);
  }
  // The saved pixels are used once; a second restore would put outdated content over the picture.
  FBackgroundModified = false;
}

}  // namespace vindral
