/*
 * Keeps the clone stamp's source and target points and turns target positions into source
 * positions by their fixed offset. SetSource comes first, then SetTarget; -65535 marks an unset
 * coordinate.
 */
#include "app/shell/StampInfo.h"

#include "app/shell/NewRasterVect.h"
#include "app/shell/Peak.h"

namespace vindral {

TPxBitmap* TStampInfo::SourceBitmap() const {
  return SourceView ? SourceView->IEBitmap() : nullptr;
}

void TStampInfo::SetSource(TNewRasterVect* View, int X, int Y) {
  if (View != SourceView) {
    if (TPeak* Old = SourceCursorOf(SourceView)) Old->SetVisible(false);
    SourceView = View;
  }
  if (View) {
    if (TPeak* Outline = SourceCursorOf(View)) Outline->SetVisible(false);
    SourceX = X;
    SourceY = Y;
  } else {
    SourceX = SourceY = -65535;
  }
  // A new source drops the target, so the next SetTarget fixes a fresh offset.
  SetTarget(nullptr, -65535, -65535);
  UpdateValid();
}

void TStampInfo::SetTarget(TNewRasterVect* View, int X, int Y) {
  if (!SourceView || !View) {
    TargetView = nullptr;
    TargetX = TargetY = -65535;
  } else {
    TargetView = View;
    TargetX = X;
    TargetY = Y;
    if (TPeak* Brush = View->BrushCursor()) Brush->SyncSource();
  }
  UpdateValid();
}

bool TStampInfo::MapToSource(int X, int Y, int& SX, int& SY) const {
  if (!SourceView || !TargetView) return false;
  // Client to bitmap in the target, shift, then bitmap to client in the source: with SourceX 100
  // and TargetX 40, column 45 becomes 105.
  SX = SourceView->XBmp2Scr(SourceColumn(TargetView->XScr2Bmp(X)));
  SY = SourceView->YBmp2Scr(SourceRow(TargetView->YScr2Bmp(Y)));
  return true;
}

TPeak* TStampInfo::SourceCursorOf(TNewRasterVect* View) const {
  return View ? View->SourceCursor() : nullptr;
}

void TStampInfo::UpdateValid() {
  Valid = SourceView && TargetView && SourceX >= -65534 && SourceY >= -65534 && TargetX >= -65534 && TargetY >= -65534;
}

void TStampInfo::ForgetView(TNewRasterVect* View) {
  if (!View) return;
  // Must run while View still exists, as SetSource asks the old view for its cursor.
  if (SourceView == View) SetSource(nullptr, -65535, -65535);
  if (TargetView == View) SetTarget(nullptr, -65535, -65535);
}

}  // namespace vindral
