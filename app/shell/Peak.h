#pragma once
// TPeak: the dotted outline that shows a paint tool's brush under the mouse
// (brush outline), or the point the clone stamp copies from in its source
// window (clone-source outline). It is drawn into the view's back buffer
// just before the buffer goes to the screen, each pen pixel inverting the
// pixel beneath, and the pixels it covered are put back before the next
// drawing, so the image itself is never touched.

#include <QImage>
#include <QRect>
#include <vector>

namespace vindral {

class TNewRasterVect;
class TStampInfo;

constexpr int kNoPoint = -65535;

class TPeak {
 public:
  // Stamp: the clone stamp's shared record (nullptr: no clone stamp).
  TPeak(TNewRasterVect* View, bool IsSourceOutline, TStampInfo* Stamp);
  ~TPeak();
  TPeak(const TPeak&) = delete;
  TPeak& operator=(const TPeak&) = delete;

  TNewRasterVect* View() const { return FView; }
  bool IsSourceOutline() const { return FIsSourceOutline; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // 0 rectangle, 1 ellipse.
  int Shape() const { return FShape; }
  void SetShape(int Value);
  // The brush size in image pixels.
  int Size() const { return FSize; }
  void SetSize(int Value);
  int X() const { return FX; }
  int Y() const { return FY; }
  // The centre in client coordinates; kNoPoint hides it.
  void MoveTo(int X, int Y);
  void Update();
  void SyncSource();
  void ZoomChanged();
  bool IsShown() const { return FVisible && FX >= -65534 && FY >= -65534; }
  bool WasShown() const { return FDrawnVisible && FDrawnX >= -65534 && FDrawnY >= -65534; }
  // The outline's square in client coordinates.
  QRect OutlineRect() const { return FRect; }

  void DrawOutline(QImage& BackBuffer);
  void RestoreBackground(QImage& BackBuffer);

 private:
  TNewRasterVect* FView;
  bool FIsSourceOutline;
  TStampInfo* FStamp;
  bool FVisible = false;
  int FShape = 1, FSize = 0;
  double FZoom = 100;
  int FX = kNoPoint, FY = kNoPoint;
  QRect FRect;
  bool FDrawnVisible = false;
  int FDrawnShape = 1, FDrawnSize = 0;
  double FDrawnZoom = 100;
  int FDrawnX = kNoPoint, FDrawnY = kNoPoint;
  QRect FDrawnRect;
  QImage FBackground;
  bool FBackgroundModified = false;
  QRect FSavedRect;
};

// The pixels of the outline of a square (Shape 0) or circle (Shape 1) in R,
// every other one (dotted), each exactly once.
std::vector<QPoint> OutlinePixels(const QRect& R, int Shape);

}  // namespace vindral
