#pragma once
// TStampInfo: the clone stamp's source and target, one record of the main
// window shared by every document window. A right click with the clone
// stamp sets the source; the first left press in a window after that fixes
// the target point there, and every later stroke in that window keeps the
// offset between them.

#include "imaging/model/PxBitmap.h"

namespace vindral {

class TNewRasterVect;
class TPeak;

class TStampInfo {
 public:
  TNewRasterVect* SourceView = nullptr;
  TNewRasterVect* TargetView = nullptr;
  int SourceX = -65535, SourceY = -65535;
  int TargetX = -65535, TargetY = -65535;
  bool Valid = false;

  // The source view's current image (nullptr without a source). Taken at
  // each use: the source's layers may change between strokes.
  TPxBitmap* SourceBitmap() const;
  void SetSource(TNewRasterVect* View, int X, int Y);
  void SetTarget(TNewRasterVect* View, int X, int Y);
  int SourceColumn(int X) const { return X + SourceX - TargetX; }
  int SourceRow(int Y) const { return Y + SourceY - TargetY; }
  // A client point of the target view as a client point of the source view.
  bool MapToSource(int X, int Y, int& SX, int& SY) const;
  TPeak* SourceCursorOf(TNewRasterVect* View) const;
  void UpdateValid();
  // A view that goes away leaves neither source nor target behind.
  void ForgetView(TNewRasterVect* View);
};

}  // namespace vindral
