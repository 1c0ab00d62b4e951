// The mouse and the keys on the object layer: creating each kind, picking,
// grips, moving and resizing, polyline points, the rubber bands (inverted
// pixels of the back buffer, so drawing a band twice takes it away) and the
// measure hint.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/shell/RasterVect.h"
#include "app/vector/PxCanvas.h"
#include "app/view/PxViewCursors.h"
#include "imaging/model/PxGeometry.h"

namespace vindral {

namespace {

// Start values for an inverted box, left and top far above right and bottom, so that ordinary
// coordinates replace them once the box grows by minimum and maximum.
constexpr int kAccumulatorLow = 1000000, kAccumulatorHigh = -1000000;
// Passed as X to ShowMeasureHint this keeps the hint where it is. RedrawOverlays also reads it in
// FHintPos as "no place yet" and then paints no hint.
constexpr int kHintKeep = -1000000;
// A selection polygon may hold several parts in one list. A point with this X ends a part and is
// not a corner, so the measuring loops must not use its coordinates.
constexpr int kSeparatorX = 1048575;

// Zero counts as positive, so the result is -1 or 1 and never 0.
int Sign(int V) {
  return V < 0 ? -1 : 1;
}

// Ctrl held: the point goes onto the nearest axis or diagonal through the origin.
void SnapToAxes(int X0, int Y0, int& X, int& Y) {
  // The two distances are compared with a margin of 30. From (0,0) the point (100,60) is nearer to
  // the axis and becomes (100,0). The point (50,40) lies within the margin, and its shorter side
  // grows to give (50,50). The unit is that of the caller: screen pixels for the bands, bitmap
  // pixels for the points of an angle.
  const int DX = std::abs(X0 - X), DY = std::abs(Y0 - Y);
  // A point already on an axis stays there. Without this test (0,10) would reach the diagonal case
  // and become (10,10).
  if (DX == 0 || DY == 0) return;
  if (DY > DX + 30) {
    X = X0;
  } else if (DY < DX - 30) {
    Y = Y0;
  } else if (DX < DY) {
    X += Sign(X - X0) * (DY - DX);
  } else {
    Y += Sign(Y - Y0) * (DX - DY);
  }
}

QPoint Snapped(QPoint Origin, QPoint P) {
  int X = P.x(), Y = P.y();
  SnapToAxes(Origin.x(), Origin.y(), X, Y);
  return {X, Y};
}

// The range is half open: with Half 3 and a grip at 10, positions 7 to 12 hit and 13 does not.
// DrawGrip's square covers the same pixels.
bool InGrip(int X, int Y, int GX, int GY, int Half) {
  return X >= GX - Half && X < GX + Half && Y >= GY - Half && Y < GY + Half;
}

// Kinds with just two end points have no side or extra corner grips. ievkANGLE passes this test
// too, so the drawing code handles that kind before asking.
bool HasEightGrips(int Kind) {
  return Kind != ievkLINE && Kind != ievkRULER && Kind != ievkLINELABEL;
}

// The box is centred on the middle point, AnglePoints[1]. Its half sizes are the distances from
// there to the larger X and the larger Y of the two ends. With ends (10,0) and (30,40) and the
// middle at (20,20) they are 10 and 20, so the box is 10,0 to 30,40.
void AngleRect(TPxVObject& O) {
  const TPoint& V = O.AnglePoints[1];
  const int HW = std::abs(V.X - std::max(O.AnglePoints[0].X, O.AnglePoints[2].X));
  const int HH = std::abs(V.Y - std::max(O.AnglePoints[0].Y, O.AnglePoints[2].Y));
  O.X1 = V.X - HW, O.Y1 = V.Y - HH, O.X2 = V.X + HW, O.Y2 = V.Y + HH;
}

// When several modes are newly switched on at once, the one that stands first here wins.
constexpr TPxVectorInteract kKeepOrder[] = {mviMeasureArea, mviMeasureLength, mviPutLine,    mviPutLineLabel,
                                            mviPutBox,      mviPutEllipse,    mviPutBitmap,  mviPutText,
                                            mviPutMemo,     mviEditObjects,   mviDragLength, mviPutRuler,
                                            mviPutPolyline, mviPutAngle,      mviPutUser,    mviEditPolyline};
// The modes that can run beside a mouse mode of the base view. They are masked out wherever the
// two kinds of interaction exclude each other.
constexpr TPxVectorInteract kMeasure = mviMeasureArea | mviMeasureLength;

}  // namespace

// ---- choosing the interaction --------------------------------------------------------------

void TRasterVect::SetVectorInteract(TPxVectorInteract Value) {
  // This runs even when the mode stays the same, so setting the current mode again still breaks
  // off a creation, a drag or a text edit.
  CancelInteraction();
  if (Value == FVectorInteract) return;
  const TPxVectorInteract Old = FVectorInteract;
  TPxVectorInteract Kept = 0;
  // Only a bit that is new against the old set can win, and it then replaces the others. With
  // mviPutBox active, a value of mviPutBox | mviEditObjects gives mviEditObjects alone. If no bit
  // is new, the value is taken as it is.
  for (TPxVectorInteract M : kKeepOrder)
    if ((Value & M) && !(Old & M)) {
      Kept = M;
      break;
    }
  TPxVectorInteract New = Kept ? Kept : (Value & ~mviDragToPut);
  // mviDragToPut is a modifier and not a mode of its own, so it is carried over next to whichever
  // mode was kept.
  New |= Value & mviDragToPut;
  FVectorInteract = New;
  // A new editing or creating mode switches the base view's mouse mode off. Measuring does not,
  // because it measures the selection that the base view's modes draw.
  if ((New & ~Old & ~kMeasure & ~mviDragToPut) != 0) VUvidaZaDaze::SetMouseInteract(0);
  EraseMeasureHint();
  FHintValue = 0;
  // The hint starts in the middle of the client area, as no mouse position is known here.
  // mviDragLength is not in kMeasure: its hint is switched on by the press.
  if (New & kMeasure) {
    FHintShown = true;
    ShowMeasureHint(ClientWidth() / 2, ClientHeight() / 2);
  } else {
    FHintShown = false;
  }
  if ((New & mviEditPolyline) && !(Old & mviEditPolyline)) Update();
}

void TRasterVect::SetMouseInteract(TPxMouseInteract Value) {
  // The reverse of SetVectorInteract: a mouse mode other than 0 ends the vector modes apart from
  // measuring and the mviDragToPut modifier. Setting 0 leaves them alone, which SetVectorInteract
  // relies on in spirit when it clears the base mode.
  VUvidaZaDaze::SetMouseInteract(Value);
  if (Value == 0) return;
  FVectorInteract &= kMeasure | mviDragToPut;
  CancelInteraction();
}

void TRasterVect::CancelInteraction() {
  // Clears the state that a press, a drag or an unfinished creation leaves behind. A polyline or
  // angle whose first point was placed is already in FObjects; only its handle is forgotten here,
  // the object is not removed.
  FCreating = ievkNONE;
  FCreatingHandle = -1;
  FAngleStep = 0;
  FGrip = 0;
  FHovered = -1;
  FPressed = false;
  FDragLength = false;
  FRenderer.Moving = false;
  // FBand must be cleared before the repaint, because RedrawOverlays would otherwise put the band
  // back on the fresh buffer.
  if (FBand != bdNone) {
    FBand = bdNone;
    Invalidate();
  }
  // Noted before FObjEditing is reset, so that the view is rendered again only if a text was being
  // edited.
  const bool Edited = FObjEditing >= 0;
  EndTextEdit();
  FObjEditing = -1;
  if (Edited) Update();
}

double TRasterVect::PixelsPerScreenX() {
  // Bitmap pixels covered by one screen pixel: at zoom 2 this is 0.5. A zoom of 0 or less gives 1
  // and so avoids a division by zero.
  return ZoomX() > 0 ? 1.0 / ZoomX() : 1.0;
}

double TRasterVect::PixelsPerScreenY() {
  return ZoomY() > 0 ? 1.0 / ZoomY() : 1.0;
}

TPxHitOptions TRasterVect::HitOptions() const {
  return TPxHitOptions{.BitmapAlphaHitTest = FOptions.BitmapAlphaHitTest, .BoxInteriorHit = FOptions.BoxInteriorHit};
}

// ---- picking ---------------------------------------------------------------------------------

int TRasterVect::FindObjectAt(int X, int Y, bool SelectableOnly, double& Distance) {
  // X and Y are bitmap pixels, so mouse handlers convert first. A negative result means no object;
  // with a hit, Distance 0 means the point is on the object and a larger value that it is merely
  // within the tolerance.
  return vindral::FindObjectAt(FObjects, X, Y, SelectableOnly, Distance, VisibleBitmapRect(), FOptions.ObjPickTolerance,
                               PixelsPerScreenX(), HitOptions());
}

int TRasterVect::FindObjectAtClient(int X, int Y) {
  double D;
  return FindObjectAt(XScr2Bmp(X), YScr2Bmp(Y), false, D);
}

void TRasterVect::DoUserSelectObject(int hobj) {
  if (OnUserSelectObject) OnUserSelectObject(hobj);
}

void TRasterVect::DoUserDeselectObject(int hobj) {
  if (OnUserDeselectObject) OnUserDeselectObject(hobj);
}

void TRasterVect::DeselectOthers(int Keep) {
  // The handlers are called while the old selection still stands. After that the whole selection
  // is cleared, Keep included, so a caller that wants to keep an object must add it again.
  for (int I = 0; I < FObjects.SelObjectsCount(); ++I)
    if (FObjects.SelObjects(I) != Keep) DoUserDeselectObject(FObjects.SelObjects(I));
  FObjects.UnSelAllObjects();
}

void TRasterVect::SelectAtPoint(Qt::KeyboardModifiers Shift, int X, int Y, bool OnPress) {
  double D;
  const int H = FindObjectAt(XScr2Bmp(X), YScr2Bmp(Y), true, D);
  const bool WithShift = Shift & Qt::ShiftModifier;
  // A click on nothing clears the selection, but with Shift held it leaves it alone.
  if (H < 0) {
    if (!WithShift) DeselectOthers(kNoObject);
    return;
  }
  const bool Selected = FObjects.IsSelObject(H);
  // A press on an object that is already selected may be the start of a drag of several objects,
  // so the selection is not changed yet. Release calls this method again with OnPress false if the
  // mouse has not moved.
  if (Selected && FOptions.SelectOnMouseDown && OnPress) {
    FSelectDeferred = true;
    return;
  }
  if (!Selected) {
    if (!WithShift) DeselectOthers(kNoObject);
    FObjects.AddSelObject(H);
    DoUserSelectObject(H);
  } else if (WithShift) {
    DoUserDeselectObject(H);
    FObjects.UnSelObject(H);
  } else {
    // DeselectOthers also takes H out of the selection, hence the next call. No select or deselect
    // event is sent for H, as it stays selected.
    DeselectOthers(H);
    FObjects.AddSelObject(H);
  }
  Update();
}

int TRasterVect::FindGripAt(int X, int Y, int& Grip) {
  // A grip picture sets the grips' size.
  const QImage& Picture = FOptions.ObjGripImage;
  // The first selected object with a hit is returned. Grip 1 is (X1,Y1), 2 is (X2,Y2), 3 moves the
  // object, 4 and 5 are the other two corners, 6 to 9 the left, right, top and bottom sides, and
  // 10 to 12 the points of an angle. ResizeObject and the cursor table in MoveFree use the same
  // numbers.
  const int G = Picture.isNull() ? FOptions.ObjGripSize : std::max(Picture.width(), Picture.height()) / 2;
  const TRect Area = VisibleClientRect();
  const int BX = XScr2Bmp(X), BY = YScr2Bmp(Y);
  for (int I = 0; I < FObjects.SelObjectsCount(); ++I) {
    const int H = FObjects.SelObjects(I);
    const TPxVObject* O = FObjects.GetObj(H);
    if (!O) continue;
    const int X1 = XBmp2Scr(O->X1), Y1 = YBmp2Scr(O->Y1), X2 = XBmp2Scr(O->X2), Y2 = YBmp2Scr(O->Y2);
    // Objects wholly outside the visible area have no reachable grips. Minimum and maximum are
    // needed because the corners may be in either order.
    if (std::max(X1, X2) < Area.Left || std::min(X1, X2) >= Area.Right || std::max(Y1, Y2) < Area.Top ||
        std::min(Y1, Y2) >= Area.Bottom)
      continue;
    int R = 0;
    if (InGrip(X, Y, X1, Y1, G)) {
      R = 1;
    } else if (InGrip(X, Y, X2, Y2, G)) {
      R = 2;
    } else if (!FOptions.ObjCenterGrip) {
      // Without a centre grip the object's body serves as the move grip, within ObjMoveTolerance.
      // The distance is measured in bitmap coordinates, unlike the grip tests.
      const double D = ObjectDistance(FObjects, H, BX, BY, HitOptions());
      if (D >= 0 && D < FOptions.ObjMoveTolerance) R = 3;
    } else if (InGrip(X, Y, (std::min(X1, X2) + std::max(X1, X2)) / 2, (std::min(Y1, Y2) + std::max(Y1, Y2)) / 2, G)) {
      R = 3;
    }
    if (HasEightGrips(O->Kind)) {
      const int MX = (X1 + X2) / 2, MY = (Y1 + Y2) / 2;
      // These tests run after the others and overwrite their result, so a side grip wins over the
      // body. On a small object with overlapping grips the last match in the table counts.
      const int Tests[6][3] = {{4, X2, Y1}, {5, X1, Y2}, {6, X1, MY}, {7, X2, MY}, {8, MX, Y1}, {9, MX, Y2}};
      for (const auto& T : Tests)
        if (InGrip(X, Y, T[1], T[2], G)) R = T[0];
    }
    if (O->Kind == ievkANGLE) {
      R = 3;
      for (int K = 0; K < 3; ++K) {
        const TPoint& A = O->AnglePoints[static_cast<size_t>(K)];
        if (A.X != kUnplaced && InGrip(X, Y, XBmp2Scr(A.X), YBmp2Scr(A.Y), G)) {
          R = 10 + K;
          break;
        }
      }
    }
    if (O->Kind == ievkLINELABEL) {
      // The label is kept in bitmap coordinates, hence BX and BY. A hit on it acts as grip 2, so
      // dragging the label moves the second end. The size test leaves out a label rectangle that
      // is still empty.
      const TRect& L = O->LabelRect;
      if (BX >= L.Left && BX <= L.Right && BY >= L.Top && BY <= L.Bottom && (L.Right > L.Left || L.Bottom > L.Top))
        R = 2;
    }
    // An object that cannot be resized offers moving on whichever grip was hit.
    if (R != 0 && !(O->Style & ievsSizeable)) R = 3;
    if (R != 0) {
      Grip = R;
      return H;
    }
  }
  Grip = 0;
  return kNoObject2;
}

int TRasterVect::FindPolylinePointAt(int X, int Y) {
  // Points can be edited only while a polyline is the single selected object. The result is an
  // index into its points, or -1.
  if (FObjects.SelObjectsCount() != 1) return -1;
  const int H = FObjects.SelObjects(0);
  const TPxVObject* O = FObjects.GetObj(H);
  if (!O || O->Kind != ievkPOLYLINE) return -1;
  const std::vector<TPoint> P = FObjects.PolylineBitmapPoints(H);
  for (size_t I = 0; I < P.size(); ++I)
    if (InGrip(X, Y, XBmp2Scr(P[I].X), YBmp2Scr(P[I].Y), 3)) return static_cast<int>(I);
  return -1;
}

int TRasterVect::FindPolylineSegmentAt(int X, int Y) {
  if (FObjects.SelObjectsCount() != 1) return -1;
  const int H = FObjects.SelObjects(0);
  const TPxVObject* O = FObjects.GetObj(H);
  if (!O || O->Kind != ievkPOLYLINE) return -1;
  const std::vector<TPoint> P = FObjects.PolylineBitmapPoints(H);
  const int N = static_cast<int>(P.size());
  const int Segments = O->Closed && N > 2 ? N : N - 1;
  for (int I = 0; I < Segments; ++I) {
    const TPoint& A = P[static_cast<size_t>(I)];
    const TPoint& B = P[static_cast<size_t>((I + 1) % N)];
    // Both ends are converted to the screen first, so the reach of 1.5 pixels is the same at any
    // zoom.
    if (SegmentDistance(X, Y, XBmp2Scr(A.X), YBmp2Scr(A.Y), XBmp2Scr(B.X), YBmp2Scr(B.Y)) < 1.5) return I;
  }
  return -1;
}

// ---- moving and resizing ------------------------------------------------------------------

void TRasterVect::MoveObject(int hobj, int DX, int DY) {
  TPxVObject* O = FObjects.GetObj(hobj);
  if (!O) return;
  O->X1 += DX, O->X2 += DX, O->Y1 += DY, O->Y2 += DY;
  // Unplaced points are recognised by their X value, so shifting one would make it look placed.
  for (TPoint& A : O->AnglePoints)
    if (A.X != kUnplaced) A.X += DX, A.Y += DY;
}

void TRasterVect::ResizeObject(int hobj, int Grip, int DX, int DY, bool KeepAspect) {
  TPxVObject* O = FObjects.GetObj(hobj);
  if (!O) return;
  // The edges may cross while the mouse is held; Release sorts them afterwards for the kinds whose
  // corner order does not matter. Grip 3 falls to the default, as moving is done by MoveObject.
  switch (Grip) {
    case 1:
      O->X1 += DX, O->Y1 += DY;
      break;
    case 2:
      O->X2 += DX, O->Y2 += DY;
      break;
    case 4:
      O->X2 += DX, O->Y1 += DY;
      break;
    case 5:
      O->X1 += DX, O->Y2 += DY;
      break;
    case 6:
      O->X1 += DX;
      break;
    case 7:
      O->X2 += DX;
      break;
    case 8:
      O->Y1 += DY;
      break;
    case 9:
      O->Y2 += DY;
      break;
    case 10:
    case 11:
    case 12: {
      TPoint& A = O->AnglePoints[static_cast<size_t>(Grip - 10)];
      A.X += DX, A.Y += DY;
      // The box of an angle follows from its three points. The return skips the aspect code, which
      // would pull the box away from them.
      AngleRect(*O);
      return;
    }
    default:
      return;
  }
  if (!KeepAspect) return;
  // The ratio comes from the rectangle saved at the press and not from the current one, so
  // rounding does not add up over many small steps. An object 200 by 100 at the press that is
  // dragged to a width of 300 gets a height of 150.
  const double PW = O->PressRect.Right - O->PressRect.Left, PH = O->PressRect.Bottom - O->PressRect.Top;
  if (PW == 0 || PH == 0) return;
  // With the top or bottom grip the height leads and the width follows: the left edge moves for
  // grip 8, the right edge for grip 9.
  if (Grip == 8 || Grip == 9) {
    const double W = (O->Y2 - O->Y1) * PW / PH;
    if (W == 0) return;
    if (Grip == 8)
      O->X1 = static_cast<int>(std::nearbyint(O->X2 - W));
    else
      O->X2 = static_cast<int>(std::nearbyint(O->X1 + W));
  } else {
    const double H = (O->X2 - O->X1) * PH / PW;
    if (H == 0) return;
    // The horizontal edge on the dragged corner's side follows, the top for grips 1 and 4. The
    // side grips 6 and 7 let the bottom edge follow.
    if (Grip == 1 || Grip == 4)
      O->Y1 = static_cast<int>(std::nearbyint(O->Y2 - H));
    else
      O->Y2 = static_cast<int>(std::nearbyint(O->Y1 + H));
  }
}

TPoint TRasterVect::DragStep(QPoint Mouse) {
  // The step is the rounded whole way since the press less what was already applied. At zoom 4,
  // four moves of one screen pixel give totals of 0.25, 0.5, 0.75 and 1 and so steps of 0, 0, 1
  // and 0. Rounding each move by itself would give 0 four times and the object would stay behind.
  const QPoint Press = PressPoint();
  const int TX = static_cast<int>(std::nearbyint((Mouse.x() - Press.x()) * PixelsPerScreenX()));
  const int TY = static_cast<int>(std::nearbyint((Mouse.y() - Press.y()) * PixelsPerScreenY()));
  const TPoint Step{TX - FAppliedX, TY - FAppliedY};
  FAppliedX = TX, FAppliedY = TY;
  return Step;
}

void TRasterVect::DragGrip(Qt::KeyboardModifiers Shift, QPoint Mouse) {
  FObjects.DoVectorialChangedOnce();
  FDragged = true;
  FRenderer.Moving = true;
  DoAutoScroll(FRawMouse);
  const TPxVObject* First = FObjects.GetObj(FObjects.SelObjects(0));
  // The first selected object alone decides on snapping, since the one mouse position serves the
  // whole selection.
  if ((Shift & Qt::ControlModifier) && First &&
      (First->Kind == ievkLINE || First->Kind == ievkRULER || First->Kind == ievkLINELABEL)) {
    // The dragged end snaps against the other one as it was at the press.
    const TRect& R = First->PressRect;
    if (FGrip == 1) Mouse = Snapped(QPoint(XBmp2Scr(R.Right), YBmp2Scr(R.Bottom)), Mouse);
    if (FGrip == 2) Mouse = Snapped(QPoint(XBmp2Scr(R.Left), YBmp2Scr(R.Top)), Mouse);
  }
  const TPoint Step = DragStep(Mouse);
  bool Inside = true;
  // One box around the whole selection is tested, so either all objects may move or none, and they
  // keep their distances. The right and bottom edges count as pixels: in an image 100 wide, an
  // edge at 95 may move by 4 but not by 5. Without a bitmap nothing moves.
  if (FGrip == 3 && !FOptions.MoveOutsideImage) {
    TRect Box = kEmptyExtent;
    for (int I = 0; I < FObjects.SelObjectsCount(); ++I)
      if (const TPxVObject* O = FObjects.GetObj(FObjects.SelObjects(I))) {
        GrowExtent(Box, O->X1, O->Y1);
        GrowExtent(Box, O->X2, O->Y2);
      }
    TPxBitmap* B = IEBitmap();
    Inside = B && Box.Left + Step.X >= 0 && Box.Top + Step.Y >= 0 && Box.Right + Step.X < B->Width() &&
             Box.Bottom + Step.Y < B->Height();
  }
  // Every selected object gets the same grip and step, and its own style decides whether it takes
  // part.
  for (int I = 0; I < FObjects.SelObjectsCount(); ++I) {
    const int H = FObjects.SelObjects(I);
    TPxVObject* O = FObjects.GetObj(H);
    if (!O) continue;
    const bool KeepAspect = (Shift & Qt::AltModifier) || VUvidaZaDaze::KeepAspect() || O->AspectRatio;
    int DX = Step.X, DY = Step.Y;
    if (OnObjectMoveResize) OnObjectMoveResize(H, FGrip, DX, DY);
    if (FGrip == 3) {
      if ((O->Style & ievsMoveable) && Inside) MoveObject(H, DX, DY);
    } else if (O->Style & ievsSizeable) {
      ResizeObject(H, FGrip, DX, DY, KeepAspect);
    }
  }
  Update();
}

void TRasterVect::DragPolylinePoint(QPoint Mouse) {
  const int H = FObjects.SelObjects(0);
  TPxVObject* O = FObjects.GetObj(H);
  if (!O || FPressedPoint >= static_cast<int>(O->Points.size())) return;
  FDragged = true;
  const TRect Old{O->X1, O->Y1, O->X2, O->Y2};
  const TPoint Step = DragStep(Mouse);
  // Bitmap pixels into point space.
  const double SX = O->PointBox.MaxX != O->PointBox.MinX
                        ? static_cast<double>(O->X2 - O->X1) / (O->PointBox.MaxX - O->PointBox.MinX)
                        : 1.0;
  const double SY = O->PointBox.MaxY != O->PointBox.MinY
                        ? static_cast<double>(O->Y2 - O->Y1) / (O->PointBox.MaxY - O->PointBox.MinY)
                        : 1.0;
  TPoint& P = O->Points[static_cast<size_t>(FPressedPoint)];
  // The points have their own coordinate space, which is stretched onto the object's box. If a
  // point span of 100 is shown 200 pixels wide, SX is 2 and a step of 10 pixels changes the point
  // by 5. A box of zero width gives 0, which is replaced by 1 before the division.
  P.X += static_cast<int>(std::nearbyint(Step.X / (SX != 0 ? SX : 1.0)));
  P.Y += static_cast<int>(std::nearbyint(Step.Y / (SY != 0 ? SY : 1.0)));
  // Changing a point can change the span of all points, so each edit of Points in this file is
  // followed by this call.
  FObjects.NormalisePolyline(H);
  (void)Old;
  Invalidate();
}

// ---- press --------------------------------------------------------------------------------

void TRasterVect::mouseDoubleClickEvent(QMouseEvent* Event) {
  // Qt sends the second press of a double click as this event and not as a press. In a vector mode
  // it therefore goes through PressLeft as well, marked as a double click.
  if (Event->button() == Qt::LeftButton && FVectorInteract != 0) {
    PressLeft(Event, true);
    return;
  }
  VUvidaZaDaze::mouseDoubleClickEvent(Event);
}

void TRasterVect::mousePressEvent(QMouseEvent* Event) {
  PressLeft(Event, false);
}

void TRasterVect::PressLeft(QMouseEvent* Event, bool DoubleClick) {
  VUvidaZaDaze::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  TPxBitmap* B = IEBitmap();
  if (!B || B->IsEmpty() || ClientWidth() < 2 || ClientHeight() < 2) return;
  FPressed = true;
  // The next move event is swallowed, so a double click is not taken for the start of a drag.
  if (DoubleClick) FSkipNextMove = true;
  // Cleared on each press, so that Release can only drop a snapshot which this same press has
  // taken.
  FSnapshotPending = false;
  if (FObjEditing >= 0) {
    EndTextEdit();
    FObjEditing = -1;
    Update();
  }
  FPressedSegment = -1;
  FPressedPoint = -1;
  FDragged = false;
  FSelectDeferred = false;
  FGrip = 0;
  FDragLength = false;
  // The undo snapshot is taken before anything changes. Polylines and angles need several presses;
  // the later ones find FCreating set and take none, so the whole creation is one undo step. If
  // nothing changes, Release drops the snapshot again.
  if (FCreating == ievkNONE) {
    FObjects.SetChanged(false);
    if (FObjects.ObjAutoUndo()) {
      FObjects.SaveObjUndo();
      FSnapshotPending = true;
    }
  }
  const Qt::KeyboardModifiers Shift = Event->modifiers();
  const bool Ctrl = Shift & Qt::ControlModifier;
  const TPxVectorInteract VI = FVectorInteract;
  QPoint P = PressPoint();
  const QPoint Raw = RawPressPoint();
  TPxVObject& T = FObjects.Template();

  TPxVKind Kind = ievkNONE;
  // The tests are in a fixed order and the first match counts. For these kinds the press just
  // notes what is being created; the object itself is added by FinishCreation on release.
  // mviDragLength borrows the line's band and adds no object.
  if (VI & mviPutLine)
    Kind = ievkLINE;
  else if (VI & mviPutLineLabel)
    Kind = ievkLINELABEL;
  else if (VI & mviPutRuler)
    Kind = ievkRULER;
  else if (VI & mviPutBox)
    Kind = ievkBOX;
  else if (VI & mviPutEllipse)
    Kind = ievkELLIPSE;
  else if (VI & mviPutBitmap)
    Kind = ievkBITMAP;
  else if (VI & mviPutText)
    Kind = ievkTEXT;
  else if (VI & mviPutMemo)
    Kind = ievkMEMO;
  else if (VI & mviDragLength)
    Kind = ievkLINE, FDragLength = true;
  else if (VI & mviPutUser)
    Kind = ievkUSER;

  if (Kind != ievkNONE) {
    FCreating = Kind;
    if (FDragLength) FHintShown = true;
  } else if (VI & mviPutAngle) {
    // An angle takes three presses: an end, the middle point and the other end. FAngleStep is the
    // index of the point the next press will place. The second press of a double click is ignored,
    // so it does not place a point on top of the last one.
    if (!DoubleClick) {
      const TPoint Q{XScr2Bmp(P.x()), YScr2Bmp(P.y())};
      if (FCreating != ievkANGLE) {
        FObjects.SetChanged(true);
        T.Kind = ievkANGLE;
        T.AnglePoints = {Q, TPoint{kUnplaced, kUnplaced}, TPoint{kUnplaced, kUnplaced}};
        FCreatingHandle = FObjects.AddNewObject();
        // The box stays inverted until the third point is known and AngleRect can compute it.
        if (TPxVObject* O = FObjects.GetObj(FCreatingHandle))
          O->X1 = O->Y1 = kAccumulatorLow, O->X2 = O->Y2 = kAccumulatorHigh;
        FObjects.UnSelAllObjects();
        Update();
        FCreating = ievkANGLE;
        FAngleStep = 1;
      } else if (TPxVObject* O = FObjects.GetObj(FCreatingHandle)) {
        const TPoint& Origin = O->AnglePoints[static_cast<size_t>(FAngleStep - 1)];
        int X = Q.X, Y = Q.Y;
        // The snap is done in bitmap pixels against the point placed before. The press point is
        // then moved to the snapped place, because the band to the next point starts there.
        if (Ctrl) {
          SnapToAxes(Origin.X, Origin.Y, X, Y);
          P = QPoint(XBmp2Scr(X), YBmp2Scr(Y));
          SetPressPoint(P);
        }
        O->AnglePoints[static_cast<size_t>(FAngleStep)] = TPoint{X, Y};
        if (FAngleStep == 1) {
          FAngleStep = 2;
          Update();
        } else {
          AngleRect(*O);
          // The template takes over the finished box. FinishCreation uses its size for an object
          // that is placed with a mere click.
          T.X1 = O->X1, T.Y1 = O->Y1, T.X2 = O->X2, T.Y2 = O->Y2;
          const int H = FCreatingHandle;
          FObjects.SelectObject(H);
          FObjects.DoVectorialChanged();
          if (OnNewObject) OnNewObject(H);
          FCreating = ievkNONE;
          FCreatingHandle = -1;
          FAngleStep = 0;
          Update();
        }
      }
    }
  } else if (VI & mviPutPolyline) {
    if (FOptions.ObjAllowOutside) P = Raw;
    if (FCreating != ievkPOLYLINE) {
      // The template still holds the previous object's data, so points and box are reset before
      // AddNewObject is called.
      T.Points.clear();
      T.Kind = ievkPOLYLINE;
      T.X1 = T.Y1 = kAccumulatorLow, T.X2 = T.Y2 = kAccumulatorHigh;
      FObjects.SetChanged(true);
      FCreatingHandle = FObjects.AddNewObject();
      FObjects.AddPolylinePoint(FCreatingHandle, XScr2Bmp(P.x()), YScr2Bmp(P.y()));
      FObjects.UnSelAllObjects();
      FCreating = ievkPOLYLINE;
    } else if (const TPxVObject* O = FObjects.GetObj(FCreatingHandle)) {
      // The last point is converted to the screen, so that the snap margin is in screen pixels,
      // and the snapped place becomes the start of the next band.
      if (Ctrl && !O->Points.empty()) {
        P = Snapped(QPoint(XBmp2Scr(O->Points.back().X), YBmp2Scr(O->Points.back().Y)), P);
        SetPressPoint(P);
      }
      FObjects.AddPolylinePoint(FCreatingHandle, XScr2Bmp(P.x()), YScr2Bmp(P.y()));
      // In mode 0 a double click ends the polyline, after its own point was added. Mode 2 ends it
      // on release instead, see mouseReleaseEvent.
      if (DoubleClick && FOptions.PolylineCloseMode == 0) {
        const int H = FCreatingHandle;
        if (const TPxVObject* Done = FObjects.GetObj(H))
          T.X1 = Done->X1, T.Y1 = Done->Y1, T.X2 = Done->X2, T.Y2 = Done->Y2;
        FObjects.SelectObject(H);
        FObjects.DoVectorialChanged();
        FObjects.SetChanged(false);
        if (OnNewObject) OnNewObject(H);
        FCreating = ievkNONE;
        FCreatingHandle = -1;
      }
    }
    Update();
  } else if (VI & mviEditPolyline) {
    if (FOptions.ObjAllowOutside) P = Raw;
    // Points are tested before segments, since a point also lies on the segments that meet there.
    FPressedPoint = FindPolylinePointAt(P.x(), P.y());
    if (FPressedPoint < 0) FPressedSegment = FindPolylineSegmentAt(P.x(), P.y());
  } else if (VI & mviEditObjects) {
    if (!DoubleClick) {
      int G = 0;
      FindGripAt(P.x(), P.y(), G);
      // A press that hits no grip, or only the body, first updates the selection and then searches
      // again. That way an object can be selected and dragged with one press.
      if ((G == 0 || (G == 3 && !FOptions.ObjCenterGrip)) && FOptions.SelectOnMouseDown) {
        SelectAtPoint(Shift, P.x(), P.y(), true);
        FindGripAt(P.x(), P.y(), G);
      }
      FGrip = G;
      // The starting rectangle of every selected object is saved. ResizeObject takes its aspect
      // ratio from it and DragGrip the fixed end for snapping.
      if (G != 0)
        for (int I = 0; I < FObjects.SelObjectsCount(); ++I)
          if (TPxVObject* O = FObjects.GetObj(FObjects.SelObjects(I))) O->PressRect = TRect{O->X1, O->Y1, O->X2, O->Y2};
    } else {
      double D;
      const int H = FindObjectAt(XScr2Bmp(P.x()), YScr2Bmp(P.y()), true, D);
      if (H >= 0) {
        if (OnObjectDblClick) OnObjectDblClick(H);
        const TPxVObject* O = FObjects.GetObj(H);
        // D must be 0: a double click that is only near a text, within the pick tolerance, does
        // not open it for editing.
        if (O && (O->Kind == ievkTEXT || O->Kind == ievkMEMO) && D == 0) {
          // Asked before DeselectOthers clears the selection, so that the select event is sent
          // only if the object was not selected yet.
          const bool Was = FObjects.IsSelObject(H);
          DeselectOthers(H);
          FObjects.AddSelObject(H);
          if (!Was) DoUserSelectObject(H);
          FObjEditing = H;
          StartTextEdit();
        }
      }
    }
  }
  FCurrent = P;
  FLastPress = Raw;
  // DragStep counts from the press, so what was applied in an earlier drag must be forgotten here.
  FAppliedX = FAppliedY = 0;
}

// ---- moving -------------------------------------------------------------------------------

void TRasterVect::mouseMoveEvent(QMouseEvent* Event) {
  if (FSkipNextMove) {
    FSkipNextMove = false;
    return;
  }
  // The hint comes off before anything else is drawn and goes on again at the end. Its saved
  // background would be out of date if a band or a scroll changed the buffer beneath it.
  EraseMeasureHint();
  VUvidaZaDaze::mouseMoveEvent(Event);
  const QPoint Raw = Event->position().toPoint();
  // A move event without a change of position is no drag. It returns before MoveHeld can set
  // FDragged.
  if (FPressed && Raw == FLastPress) {
    ShowMeasureHint(Raw.x(), Raw.y());
    return;
  }
  FRawMouse = Raw;
  const QPoint Mouse = ClampToImage(Raw);
  // FPressed stays set between the presses of a polyline or an angle, so the state of the button
  // must be asked as well.
  if (FPressed && (Event->buttons() & Qt::LeftButton))
    MoveHeld(Event, Mouse, Raw);
  else
    MoveFree(Event, Mouse, Raw);
  ShowMeasureHint(Raw.x(), Raw.y());
  if (FCreating == ievkNONE) {
    double D;
    const int H = FindObjectAt(XScr2Bmp(Mouse.x()), YScr2Bmp(Mouse.y()), false, D);
    // Only an object directly under the mouse counts as hovered, not one that is merely within the
    // pick tolerance.
    FHovered = H >= 0 && D == 0 ? H : -1;
  }
}

void TRasterVect::MoveHeld(QMouseEvent* Event, QPoint Mouse, QPoint Raw) {
  const Qt::KeyboardModifiers Shift = Event->modifiers();
  const bool Ctrl = Shift & Qt::ControlModifier;
  const TPxVObject& T = FObjects.Template();
  const QPoint Press = PressPoint();
  FDragged = true;
  // With a template that cannot be resized no band is drawn; the start point follows the mouse.
  if (FCreating != ievkNONE && FCreating != ievkPOLYLINE && FCreating != ievkANGLE && !FDragLength &&
      !(T.Style & ievsSizeable)) {
    SetPressPoint(Mouse);
    FCurrent = Mouse;
    return;
  }
  switch (FCreating) {
    case ievkLINE:
    case ievkLINELABEL: {
      // The order matters: the old band is inverted away while the buffer still has the pixels it
      // was drawn on, then the view may scroll, and then the new band is drawn. The other kinds
      // with a band do the same.
      DrawLineRubberBand(true);
      DoAutoScroll(Raw);
      QPoint P = FDragLength ? Raw : Mouse;
      if (Ctrl) P = Snapped(Press, P);
      FCurrent = P;
      DrawLineRubberBand(false);
      return;
    }
    case ievkBOX:
    case ievkELLIPSE:
    case ievkUSER: {
      const bool Ellipse = FCreating == ievkELLIPSE;
      if (Ellipse)
        DrawEllipseRubberBand(true);
      else
        DrawBoxRubberBand(true);
      DoAutoScroll(Raw);
      QPoint P = Mouse;
      if (Ctrl) {
        const int DX = P.x() - Press.x(), DY = P.y() - Press.y();
        // Ctrl makes the box square: the longer offset, with its sign, is used for both
        // directions. A drag of 40 by 30 becomes 40 by 40.
        const int Side = std::abs(DX) >= std::abs(DY) ? DX : DY;
        P = Press + QPoint(Side, Side);
      }
      FCurrent = P;
      if (Ellipse)
        DrawEllipseRubberBand(false);
      else
        DrawBoxRubberBand(false);
      return;
    }
    case ievkBITMAP: {
      DrawBoxRubberBand(true);
      DoAutoScroll(Raw);
      FCurrent = Mouse;
      TPxBitmap* Picture = FObjects.GetSharedBitmap(T.BitmapIndex);
      // The height follows from the width in the picture's proportions. For a picture of 200 by
      // 100, a band 50 wide is 25 high.
      if (((Shift & Qt::AltModifier) || VUvidaZaDaze::KeepAspect() || T.AspectRatio) && Picture && Picture->Width() > 0)
        FCurrent.setY(Press.y() + (FCurrent.x() - Press.x()) * Picture->Height() / Picture->Width());
      DrawBoxRubberBand(false);
      return;
    }
    case ievkTEXT:
    case ievkMEMO:
      DrawBoxRubberBand(true);
      DoAutoScroll(Raw);
      FCurrent = Mouse;
      DrawBoxRubberBand(false);
      return;
    case ievkRULER:
      DoAutoScroll(Raw);
      FCurrent = Ctrl ? Snapped(Press, Mouse) : Mouse;
      // The ruler and the angle have no inverted band. The repaint gives a clean buffer and
      // RedrawOverlays draws them onto it.
      Invalidate();
      return;
    case ievkPOLYLINE: {
      const QPoint P = FOptions.ObjAllowOutside ? Raw : Mouse;
      // With the button held, each move adds a point, which gives a freehand line.
      FObjects.AddPolylinePoint(FCreatingHandle, XScr2Bmp(P.x()), YScr2Bmp(P.y()));
      Update();
      return;
    }
    case ievkANGLE:
      DoAutoScroll(Raw);
      FCurrent = Mouse;
      Invalidate();
      return;
    default:
      break;
  }
  if (FGrip != 0 && FObjects.SelObjectsCount() > 0) {
    DragGrip(Shift, Mouse);
  } else if (FPressedPoint >= 0) {
    DragPolylinePoint(Mouse);
  } else if ((FVectorInteract & mviEditObjects) && FOptions.RubberBandSelect) {
    DrawBoxRubberBand(true);
    DoAutoScroll(Raw);
    FCurrent = Mouse;
    // Without Shift the selection is built anew on each move, so objects drop out again when the
    // band shrinks. With Shift they are added to what is selected.
    if (!(Shift & Qt::ShiftModifier)) FObjects.UnSelAllObjects();
    const QPoint A = PressPoint();
    // The drag can go in any direction, so the corners are sorted after the conversion to bitmap
    // pixels.
    const TRect R{std::min(XScr2Bmp(A.x()), XScr2Bmp(Mouse.x())), std::min(YScr2Bmp(A.y()), YScr2Bmp(Mouse.y())),
                  std::max(XScr2Bmp(A.x()), XScr2Bmp(Mouse.x())), std::max(YScr2Bmp(A.y()), YScr2Bmp(Mouse.y()))};
    SelectObjectsInRect(FObjects, R);
    if (FObjects.OnSelectObject) FObjects.OnSelectObject();
    // The grips change: the band comes back on the fresh buffer.
    FBand = bdBox, FBandA = PressPoint(), FBandB = FCurrent;
    Invalidate();
  }
}

void TRasterVect::MoveFree(QMouseEvent* Event, QPoint Mouse, QPoint Raw) {
  (void)Raw;
  const Qt::KeyboardModifiers Shift = Event->modifiers();
  if (FCreating == ievkPOLYLINE) {
    if (const TPxVObject* O = FObjects.GetObj(FCreatingHandle); O && !O->Points.empty()) {
      DrawLineRubberBand(true);
      const QPoint Last(XBmp2Scr(O->Points.back().X), YBmp2Scr(O->Points.back().Y));
      // DrawBand starts its line at the press point, so that point is set to the polyline's last
      // point. It is computed afresh on each move because scrolling or zooming shifts it on the
      // screen.
      SetPressPoint(Last);
      FCurrent = (Shift & Qt::ControlModifier) ? Snapped(Last, Mouse) : Mouse;
      DrawLineRubberBand(false);
    }
    return;
  }
  if (FCreating == ievkANGLE) {
    FCurrent = (Shift & Qt::ControlModifier) ? Snapped(PressPoint(), Mouse) : Mouse;
    Invalidate();
    return;
  }
  if (OnObjectOver) {
    double D;
    const int H = FindObjectAt(XScr2Bmp(Mouse.x()), YScr2Bmp(Mouse.y()), false, D);
    if (H >= 0) OnObjectOver(H);
  }
  if (FVectorInteract & mviEditPolyline) {
    // The cursors announce what Release will do: remove a point when Ctrl is held, or insert one
    // into a segment.
    if (FindPolylinePointAt(Mouse.x(), Mouse.y()) >= 0)
      ShowInteractCursor(Shift & Qt::ControlModifier ? crPointRemove : crGripMove);
    else if (FindPolylineSegmentAt(Mouse.x(), Mouse.y()) >= 0)
      ShowInteractCursor(crPointInsert);
    else
      ShowInteractCursor(0);
  } else if (FVectorInteract & mviEditObjects) {
    int G = 0;
    FindGripAt(Mouse.x(), Mouse.y(), G);
    // Indexed by the grip numbers of FindGripAt. Entry 0 means no grip, for which
    // ShowInteractCursor goes back to the base view's cursor.
    static const int Cursors[13] = {0,
                                    crGripDiagonal1,
                                    crGripDiagonal1,
                                    crGripMove,
                                    crGripDiagonal2,
                                    crGripDiagonal2,
                                    crGripHorizontal,
                                    crGripHorizontal,
                                    crGripVertical,
                                    crGripVertical,
                                    crGripDiagonal2,
                                    crGripDiagonal2,
                                    crGripDiagonal2};
    ShowInteractCursor(G >= 0 && G <= 12 ? Cursors[G] : 0);
  }
}

void TRasterVect::ShowInteractCursor(int Number) {
  // Called on each free move, so it returns early while the cursor stays the same.
  if (Number == FInteractCursor) return;
  FInteractCursor = Number;
  viewport()->setCursor(ViewCursor(Number != 0 ? Number : CursorNumber()));
}

// ---- release ------------------------------------------------------------------------------

void TRasterVect::mouseReleaseEvent(QMouseEvent* Event) {
  VUvidaZaDaze::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton || !FPressed) return;
  // Releasing the button does not end these creations: a polyline goes on to the next press unless
  // the close mode is 2, and an angle is finished by its third press. FPressed stays set
  // meanwhile.
  if (FCreating == ievkPOLYLINE && FOptions.PolylineCloseMode != 2) return;
  if (FCreating == ievkANGLE) return;
  Release(Event);
}

void TRasterVect::Release(QMouseEvent* Event) {
  FPressed = false;
  const QPoint Raw = Event->position().toPoint();
  const Qt::KeyboardModifiers Shift = Event->modifiers();
  const bool AtPress = Raw == RawPressPoint();
  const TPxVectorInteract VI = FVectorInteract;
  FRenderer.Moving = false;
  // Has to run on the ways out that may have changed nothing, so that a plain click leaves no
  // empty undo step behind.
  auto Finally = [&] {
    if (!FObjects.Changed() && FObjects.ObjAutoUndo() && FSnapshotPending) {
      FObjects.DropObjUndo();
      FSnapshotPending = false;
    }
    ShowMeasureHint(Raw.x(), Raw.y());
  };
  // In drag-to-put mode a click without a drag creates nothing. A polyline in progress is kept.
  if (AtPress && (VI & mviDragToPut) && !(VI & (mviEditObjects | kMeasure))) {
    if (FCreating != ievkPOLYLINE) FCreating = ievkNONE;
    FDragLength = false;
    Finally();
    return;
  }
  if (FObjEditing >= 0) return;
  // The band is taken off the buffer before the objects change and the view is painted again.
  if (FBand != bdNone) DrawBand(FBand, true);
  if (FCreating != ievkNONE) {
    FinishCreation(AtPress);
  } else {
    if (FGrip != 0 && FDragged) {
      for (int I = 0; I < FObjects.SelObjectsCount(); ++I) {
        TPxVObject* O = FObjects.GetObj(FObjects.SelObjects(I));
        // Dragging one edge past the opposite one leaves the corners swapped. They are sorted
        // here, except for the kinds where the order of the corners carries meaning.
        if (!O || KeepsCornerOrder(O->Kind)) continue;
        if (O->X1 > O->X2) std::swap(O->X1, O->X2);
        if (O->Y1 > O->Y2) std::swap(O->Y1, O->Y2);
      }
      FObjects.DoVectorialChanged();
    }
    // Selection on release is for clicks that hit no real grip, and only if the press did not
    // select already, either by the option or because SelectAtPoint put it off.
    if (AtPress && (VI & mviEditObjects) && (FGrip == 0 || (FGrip == 3 && !FOptions.ObjCenterGrip)) &&
        (!FOptions.SelectOnMouseDown || FSelectDeferred))
      SelectAtPoint(Shift, Raw.x(), Raw.y(), false);
    if (FPressedPoint >= 0 && (Shift & Qt::ControlModifier) && FObjects.SelObjectsCount() == 1) {
      const int H = FObjects.SelObjects(0);
      TPxVObject* O = FObjects.GetObj(H);
      // A point is removed only while more than two are left, so the polyline keeps at least two.
      if (O && O->Points.size() > 2 && FPressedPoint < static_cast<int>(O->Points.size())) {
        O->Points.erase(O->Points.begin() + FPressedPoint);
        FObjects.NormalisePolyline(H);
        FObjects.DoVectorialChanged();
      }
    }
    if (FPressedSegment >= 0 && FObjects.SelObjectsCount() == 1) {
      const int H = FObjects.SelObjects(0);
      TPxVObject* O = FObjects.GetObj(H);
      if (O && FPressedSegment < static_cast<int>(O->Points.size())) {
        const TPxVPointBox& PB = O->PointBox;
        const double SX = PB.MaxX != PB.MinX ? static_cast<double>(O->X2 - O->X1) / (PB.MaxX - PB.MinX) : 1.0;
        const double SY = PB.MaxY != PB.MinY ? static_cast<double>(O->Y2 - O->Y1) / (PB.MaxY - PB.MinY) : 1.0;
        const QPoint P = FOptions.ObjAllowOutside ? Raw : ClampToImage(Raw);
        // The inverse of the stretching from point space to the box. With X1 at 100, MinX 0 and SX
        // 2, a release at bitmap position 140 gives the point value 20.
        const int PX = static_cast<int>(std::nearbyint((XScr2Bmp(P.x()) + PB.MinX * SX - O->X1) / (SX != 0 ? SX : 1)));
        const int PY = static_cast<int>(std::nearbyint((YScr2Bmp(P.y()) + PB.MinY * SY - O->Y1) / (SY != 0 ? SY : 1)));
        // The new point goes behind the segment's first point. For the closing segment, which
        // starts at the last point, this is the end of the list.
        O->Points.insert(O->Points.begin() + FPressedSegment + 1, TPoint{PX, PY});
        FObjects.NormalisePolyline(H);
        FObjects.DoVectorialChanged();
      }
    }
    Update();
    FGrip = 0;
    if (FDragged) Invalidate();
    // The click event comes after the edits, so its handler finds the finished state.
    if (VI & mviEditObjects) {
      double D;
      const int H = FindObjectAt(XScr2Bmp(Raw.x()), YScr2Bmp(Raw.y()), false, D);
      if (H >= 0 && OnObjectClick) OnObjectClick(H);
    }
  }
  FCreating = ievkNONE;
  FGrip = 0;
  Finally();
}

void TRasterVect::FinishCreation(bool AtPress) {
  TPxVObject& T = FObjects.Template();
  const TPxVKind Kind = FCreating;
  const QPoint Press = PressPoint();
  if (Kind == ievkPOLYLINE) {
    if (const TPxVObject* O = FObjects.GetObj(FCreatingHandle)) T.X1 = O->X1, T.Y1 = O->Y1, T.X2 = O->X2, T.Y2 = O->Y2;
  } else if (AtPress) {
    const int W = T.X2 - T.X1, H = T.Y2 - T.Y1;
    int X = XScr2Bmp(Press.x()), Y = YScr2Bmp(Press.y());
    if (FOptions.CenterNewObjects) X -= W / 2, Y -= H / 2;
    T.X1 = X, T.Y1 = Y, T.X2 = X + W, T.Y2 = Y + H;
  } else {
    T.X1 = XScr2Bmp(Press.x()), T.Y1 = YScr2Bmp(Press.y());
    T.X2 = XScr2Bmp(FCurrent.x()), T.Y2 = YScr2Bmp(FCurrent.y());
  }
  // Measuring by dragging ends here: the last hint value is reported and no object is added.
  if (FDragLength) {
    EraseMeasureHint();
    FHintShown = false;
    FDragLength = false;
    FCreating = ievkNONE;
    if (OnDragLenEnd) OnDragLenEnd(FHintValue);
    return;
  }
  T.Kind = Kind;
  FObjects.DoVectorialChangedOnce();
  // A polyline was added at its first press and only needs finishing. The other kinds are added
  // now, after the template has got its box.
  const int H = Kind == ievkPOLYLINE ? FCreatingHandle : FObjects.AddNewObject();
  FCreatingHandle = -1;
  FCreating = ievkNONE;
  FObjects.UnSelAllObjects();
  // The handler runs while the selection is empty; the new object is selected afterwards.
  if (OnNewObject) OnNewObject(H);
  FObjects.AddSelObject(H);
  // Without this flag Release would take the creation for a click that changed nothing and drop
  // the undo snapshot.
  FObjects.SetChanged(true);
  // A new text goes straight into editing, and DoVectorialChanged is then not called here.
  if ((Kind == ievkTEXT || Kind == ievkMEMO) && FOptions.EditTextOnCreate) {
    FObjEditing = H;
    StartTextEdit();
  } else {
    FObjects.DoVectorialChanged();
  }
  Update();
}

// ---- keys ---------------------------------------------------------------------------------

void TRasterVect::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && FObjEditing >= 0) {
    EndTextEdit();
    FObjEditing = -1;
    Update();
  } else if (Event->key() == Qt::Key_F2 && FObjects.SelObjectsCount() > 0) {
    const int H = FObjects.SelObjects(0);
    const TPxVObject* O = FObjects.GetObj(H);
    if (O && (O->Kind == ievkTEXT || O->Kind == ievkMEMO)) {
      FObjEditing = H;
      StartTextEdit();
    }
  }
  // The base view gets the key in every case, also when Escape or F2 was used above.
  VUvidaZaDaze::keyPressEvent(Event);
}

bool TRasterVect::event(QEvent* Event) {
  // The layer takes every key, Tab included.
  if (Event->type() == QEvent::KeyPress && FVectorInteract != 0) {
    // Qt's event handling would turn Tab into a change of focus before keyPressEvent sees it.
    // Returning true stops that.
    auto* K = static_cast<QKeyEvent*>(Event);
    if (K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) {
      keyPressEvent(K);
      return true;
    }
  }
  return VUvidaZaDaze::event(Event);
}

// ---- rubber bands -----------------------------------------------------------------------------

void TRasterVect::InvertBand(TBand Band, QPoint A, QPoint B) {
  // The shape is drawn into a mask first and the buffer is inverted where the mask is set. So a
  // pixel flips once even if strokes overlap, and a second call with the same points restores it:
  // 200 becomes 55 and then 200 again.
  QImage& Surface = BackBuffer().Image();
  if (Surface.isNull() || Band == bdNone) return;
  // The margin makes room for the pen at the edges. Clipping to the buffer keeps the loop below
  // within the image when a band reaches outside.
  const QRect Box = QRect(A, B).normalized().adjusted(-1, -1, 2, 2).intersected(Surface.rect());
  if (Box.isEmpty()) return;
  QImage Mask(Box.size(), QImage::Format_Grayscale8);
  Mask.fill(0);
  {
    QPainter P(&Mask);
    P.translate(-Box.topLeft());
    P.setPen(QPen(Qt::white, 1));
    P.setBrush(Qt::NoBrush);
    const QRect R = QRect(A, B).normalized();
    if (Band == bdLine) {
      P.drawLine(A, B);
    } else if (Band == bdBox) {
      P.drawRect(R.x(), R.y(), R.width() - 1, R.height() - 1);
    } else {
      P.drawEllipse(R.x(), R.y(), R.width(), R.height());
    }
  }
  // At most three bytes of a pixel are inverted, so in a format with four the last one stays as it
  // is.
  const int Bpp = Surface.depth() / 8;
  for (int Y = 0; Y < Box.height(); ++Y) {
    const uchar* M = Mask.constScanLine(Y);
    uchar* S = Surface.scanLine(Box.y() + Y) + Box.x() * Bpp;
    for (int X = 0; X < Box.width(); ++X, S += Bpp)
      if (M[X])
        for (int C = 0; C < std::min(Bpp, 3); ++C) S[C] = static_cast<uchar>(~S[C]);
  }
  viewport()->update(Box);
}

void TRasterVect::DrawBand(TBand Band, bool Erase) {
  if (FOptions.RubberBandPenMode != pmNot) {
    // A pen that does not invert: erasing paints the buffer again.
    if (Erase) {
      FBand = bdNone;
      Invalidate();
    } else {
      QImage& Surface = BackBuffer().Image();
      QPainter P(&Surface);
      // The colour value has red in its lowest byte, then green, then blue.
      const QColor C(ColorToRGB(FOptions.RubberBandPenColor) & 0xFF,
                     (ColorToRGB(FOptions.RubberBandPenColor) >> 8) & 0xFF,
                     (ColorToRGB(FOptions.RubberBandPenColor) >> 16) & 0xFF);
      P.setPen(QPen(C, 1));
      const QRect R = QRect(PressPoint(), FCurrent).normalized();
      if (Band == bdLine)
        P.drawLine(PressPoint(), FCurrent);
      else if (Band == bdBox)
        P.drawRect(R.x(), R.y(), R.width() - 1, R.height() - 1);
      else
        P.drawEllipse(R);
      viewport()->update();
    }
    return;
  }
  if (Erase) {
    // The points saved when the band was drawn are used, not the current ones. PressPoint and
    // FCurrent may have moved since, and inverting other pixels would leave the old band standing.
    if (FBand != bdNone) InvertBand(FBand, FBandA, FBandB);
    FBand = bdNone;
    return;
  }
  FBand = Band, FBandA = PressPoint(), FBandB = FCurrent;
  InvertBand(Band, FBandA, FBandB);
}

void TRasterVect::DrawLineRubberBand(bool Erase) {
  DrawBand(bdLine, Erase);
}

void TRasterVect::DrawBoxRubberBand(bool Erase) {
  DrawBand(bdBox, Erase);
}

void TRasterVect::DrawEllipseRubberBand(bool Erase) {
  DrawBand(bdEllipse, Erase);
}

void TRasterVect::DrawRulerRubberBand() {
  QImage& Surface = BackBuffer().Image();
  if (Surface.isNull()) return;
  TPxVObject& T = FObjects.Template();
  TPxCanvas Canvas(Surface, FRenderer.SmoothDrawing, FRenderer.ObjAntialias);
  const QPoint A = PressPoint();
  double FX = 1, FY = 1;
  FObjects.CalcUnitFactors(T.RulerUnit, FX, FY);
  // The screen offset is turned into bitmap pixels before the unit factors apply: at zoom 2, a
  // drag of 200 screen pixels measures 100 bitmap pixels.
  const double DX = (FCurrent.x() - A.x()) * PixelsPerScreenX(), DY = (FCurrent.y() - A.y()) * PixelsPerScreenY();
  const double Length = std::sqrt(DX * FX * DX * FX + DY * FY * DY * FY);
  TRect Extent = kEmptyExtent;
  FRenderer.DrawRuler(Canvas, TPoint{A.x(), A.y()}, TPoint{FCurrent.x(), FCurrent.y()}, Length, T.RulerKind,
                      T.RulerUnit, T.PenColor, T.PenWidth, ZoomX(), ZoomY(), T.Font ? *T.Font : TLogFontA{}, Extent);
}

void TRasterVect::DrawAngleRubberBand() {
  QImage& Surface = BackBuffer().Image();
  const TPxVObject* O = FObjects.GetObj(FCreatingHandle);
  if (Surface.isNull() || !O) return;
  // Works on a copy, so the object gets the point only with the next press. The first unplaced
  // point takes the mouse position; a further one stays unplaced and is not converted to the
  // screen.
  std::array<TPoint, 3> P = O->AnglePoints;
  for (TPoint& A : P)
    if (A.X == kUnplaced) {
      A = TPoint{XScr2Bmp(FCurrent.x()), YScr2Bmp(FCurrent.y())};
      break;
    }
  for (TPoint& A : P)
    if (A.X != kUnplaced) A = TPoint{XBmp2Scr(A.X), YBmp2Scr(A.Y)};
  TPxCanvas Canvas(Surface, FRenderer.SmoothDrawing, FRenderer.ObjAntialias);
  TRect Extent = kEmptyExtent;
  FRenderer.DrawAngle(Canvas, P, 1, ZoomX(), ZoomY(), O->Font ? *O->Font : TLogFontA{}, O->PenWidth, O->PenColor,
                      Extent);
}

void TRasterVect::RedrawOverlays() {
  // The render gave a clean buffer: what was drawn over the old one goes on again.
  if (FBand != bdNone) InvertBand(FBand, FBandA, FBandB);
  if (FCreating == ievkRULER && FDragged) DrawRulerRubberBand();
  if (FCreating == ievkANGLE) DrawAngleRubberBand();
  // The hint's saved background belongs to the old buffer. With the flag cleared, PaintMeasureHint
  // saves the new pixels, and EraseMeasureHint cannot put the old ones back.
  FHintOnBuffer = false;
  if (FHintShown && FHintPos.x() != kHintKeep) PaintMeasureHint();
}

// ---- grips ----------------------------------------------------------------------------------

void TRasterVect::DrawGrip(QImage& Surface, int X, int Y, bool Centre) {
  const int G = FOptions.ObjGripSize;
  QPainter P(&Surface);
  if (!FOptions.ObjGripImage.isNull()) {
    // A picture replaces the drawn shapes, for the centre grip too.
    P.drawImage(X - FOptions.ObjGripImage.width() / 2, Y - FOptions.ObjGripImage.height() / 2, FOptions.ObjGripImage);
    return;
  }
  const TColor PC = ColorToRGB(FOptions.ObjGripPenColor), BC = ColorToRGB(FOptions.ObjGripBrushColor);
  P.setOpacity(180.0 / 255.0);
  P.setPen(QPen(QColor(PC & 0xFF, (PC >> 8) & 0xFF, (PC >> 16) & 0xFF), 1));
  P.setBrush(QColor(BC & 0xFF, (BC >> 8) & 0xFF, (BC >> 16) & 0xFF));
  if (Centre) {
    const QPoint D[4] = {{X, Y - G}, {X + G, Y}, {X, Y + G}, {X - G, Y}};
    P.drawPolygon(D, 4);
  } else if (FOptions.ObjGripShape == 0) {
    // Qt draws an outline one pixel larger than the given size, so this covers X - G to X + G - 1,
    // the range that InGrip accepts.
    P.drawRect(X - G, Y - G, 2 * G - 1, 2 * G - 1);
  } else {
    P.setRenderHint(QPainter::Antialiasing);
    P.drawEllipse(QRect(X - G, Y - G, 2 * G, 2 * G));
  }
}

void TRasterVect::DrawObjectGrips(QImage& Surface, int hobj) {
  const TPxVObject* O = FObjects.GetObj(hobj);
  if (!O || !(O->Style & ievsSelectable)) return;
  const TRect Area = VisibleClientRect();
  // The positions must match those in FindGripAt, or the mouse would hit grips in other places
  // than they are seen.
  const int X1 = XBmp2Scr(O->X1), Y1 = YBmp2Scr(O->Y1), X2 = XBmp2Scr(O->X2), Y2 = YBmp2Scr(O->Y2);
  if (std::max(X1, X2) < Area.Left || std::min(X1, X2) >= Area.Right || std::max(Y1, Y2) < Area.Top ||
      std::min(Y1, Y2) >= Area.Bottom)
    return;
  if (O->Kind == ievkANGLE) {
    for (const TPoint& A : O->AnglePoints)
      if (A.X != kUnplaced) DrawGrip(Surface, XBmp2Scr(A.X), YBmp2Scr(A.Y), false);
  } else {
    DrawGrip(Surface, X1, Y1, false);
    DrawGrip(Surface, X2, Y2, false);
    if (HasEightGrips(O->Kind)) {
      const int MX = (X1 + X2) / 2, MY = (Y1 + Y2) / 2;
      DrawGrip(Surface, X2, Y1, false);
      DrawGrip(Surface, X1, Y2, false);
      DrawGrip(Surface, X1, MY, false);
      DrawGrip(Surface, X2, MY, false);
      DrawGrip(Surface, MX, Y1, false);
      DrawGrip(Surface, MX, Y2, false);
    }
  }
  // This applies to angles as well, whose own three points were drawn above.
  if (FOptions.ObjCenterGrip)
    DrawGrip(Surface, (std::min(X1, X2) + std::max(X1, X2)) / 2, (std::min(Y1, Y2) + std::max(Y1, Y2)) / 2, true);
}

void TRasterVect::DrawSelectionGrips(QImage& Surface) {
  for (int I = 0; I < FObjects.SelObjectsCount(); ++I) DrawObjectGrips(Surface, FObjects.SelObjects(I));
}

// ---- measure hint ------------------------------------------------------------------------------

double TRasterVect::MeasureSelectionLength() {
  const std::vector<TPoint>& P = SelectionPolygon();
  const double FX = FObjects.FactorX(), FY = FObjects.FactorY();
  auto Len = [&](TPoint A, TPoint B) {
    const double DX = (B.X - A.X) * FX, DY = (B.Y - A.Y) * FY;
    return std::sqrt(DX * DX + DY * DY);
  };
  double Sum = 0;
  size_t First = 0;
  for (size_t I = 0; I < P.size(); ++I) {
    // A separator closes the part before it with a line back to that part's first point; the next
    // part starts behind it.
    if (P[I].X == kSeparatorX) {
      if (I > First) Sum += Len(P[I - 1], P[First]);
      First = I + 1;
      continue;
    }
    if (I > First) Sum += Len(P[I - 1], P[I]);
  }
  const bool Finished = HasSelection();
  // The last part has no separator and is closed only once the selection is finished. The points
  // (0,0), (3,0) and (3,4) measure 7 while open and 12 when closed, with factors of 1.
  if (Finished && P.size() > 2 && First < P.size()) Sum += Len(P.back(), P[First]);
  // While points are still being placed, the way from the last one to the mouse can be counted in.
  if (!Finished && FOptions.MeasureToMouse && !P.empty() && Model().PendingSelectionPoints() > 0)
    Sum += Len(P.back(), TPoint{XScr2Bmp(FRawMouse.x()), YScr2Bmp(FRawMouse.y())});
  return Sum;
}

double TRasterVect::MeasureSelectionArea() {
  const std::vector<TPoint>& P = SelectionPolygon();
  double Total = 0, Part = 0;
  size_t First = 0;
  auto Close = [&](size_t End) {
    // A part needs at least three points to have an area; a smaller one adds nothing.
    if (End > First + 2) {
      for (size_t I = First; I < End; ++I) {
        const TPoint& A = P[I];
        const TPoint& B = P[I + 1 < End ? I + 1 : First];
        // Cross products around the part give twice its area, positive or negative by the
        // direction. For (0,0), (4,0) and (4,3) the sum is 12 and the area 6. The values are
        // converted to double first, so large coordinates cannot overflow.
        Part += static_cast<double>(A.X) * B.Y - static_cast<double>(B.X) * A.Y;
      }
      // The absolute value is taken for each part, so parts drawn in opposite directions add up
      // and do not cancel out.
      Total += std::fabs(Part) / 2;
    }
    Part = 0;
  };
  for (size_t I = 0; I < P.size(); ++I)
    if (P[I].X == kSeparatorX) {
      Close(I);
      First = I + 1;
    }
  // The last part has no separator behind it. An unfinished selection is measured as if it were
  // closed.
  Close(P.size());
  return Total * FObjects.FactorX() * FObjects.FactorY();
}

void TRasterVect::ShowMeasureHint(int X, int Y) {
  if (!FHintShown) return;
  if (X == kHintKeep) X = FHintPos.x(), Y = FHintPos.y();
  X = std::max(X, 0), Y = std::max(Y, 0);
  double V = 0;
  const TPxVectorInteract VI = FVectorInteract;
  const bool Area = VI & mviMeasureArea;
  if (Area) {
    V = MeasureSelectionArea();
  } else if (VI & mviMeasureLength) {
    V = MeasureSelectionLength();
  } else if (VI & mviDragLength) {
    const QPoint Press = PressPoint();
    const double DX = (X - Press.x() + 1) * FObjects.FactorX() * PixelsPerScreenX();
    const double DY = (Y - Press.y() + 1) * FObjects.FactorY() * PixelsPerScreenY();
    V = std::sqrt(DX * DX + DY * DY);
  }
  // A result of 0 leaves the last value standing, for instance when there is no polygon left to
  // measure.
  if (V == 0) V = FHintValue;
  FHintValue = V;
  std::string Text = FObjects.FormatMeasure(V) + " " + UnitName(FObjects.MUnit());
  // The superscript two in UTF-8, for square units.
  if (Area) Text += "\xC2\xB2";
  if (OnMeasureHint) OnMeasureHint(Text, V);
  if (OnPresentMeasure) OnPresentMeasure(Text, V, Area ? ievtAREA : ievtLENGTH);
  // Needed before the new text is set: PaintMeasureHint does nothing while a hint is on the
  // buffer.
  EraseMeasureHint();
  FHintText = Text;
  FHintPos = QPoint(X, Y);
  PaintMeasureHint();
}

void TRasterVect::PaintMeasureHint() {
  QImage& Surface = BackBuffer().Image();
  // Painting over an existing hint would save that hint as the background, and erasing could then
  // never remove it.
  if (Surface.isNull() || FHintOnBuffer) return;
  QFont F = font();
  F.setBold(true);
  const QFontMetrics M(F);
  const QString S = QString::fromStdString(FHintText);
  const int W = M.horizontalAdvance(S), H = M.height();
  // Keeps the box within the client area: with a width of 400 and a text 80 wide, X is at most
  // 307. If the text is wider than the view, the left edge wins.
  const int X = std::max(0, std::min(FHintPos.x(), ClientWidth() - W - 13));
  const int Y = std::max(0, std::min(FHintPos.y(), ClientHeight() - H - 13));
  FHintRect = QRect(X, Y, W + 12, H + 12).intersected(Surface.rect());
  // The pixels are saved before the painter touches them. The rectangle is clipped to the buffer,
  // so EraseMeasureHint can put the copy back at its top left corner.
  FHintSaved = Surface.copy(FHintRect);
  {
    QPainter P(&Surface);
    const TColor B = ColorToRGB(FOptions.MeasureHintBrushColor);
    const QRect Box(QPoint(X + 6, Y + 6), QPoint(X + W + 11, Y + H + 11));
    P.fillRect(Box, QColor(B & 0xFF, (B >> 8) & 0xFF, (B >> 16) & 0xFF));
    P.setPen(Qt::gray);
    P.drawLine(Box.topLeft(), Box.topRight());
    P.drawLine(Box.topLeft(), Box.bottomLeft());
    P.setPen(Qt::white);
    P.drawLine(Box.bottomLeft(), Box.bottomRight());
    P.drawLine(Box.topRight(), Box.bottomRight());
    P.setPen(Qt::black);
    P.setFont(F);
    P.drawText(X + 9, Y + 9 + M.ascent(), S);
  }
  FHintOnBuffer = true;
  viewport()->update(FHintRect);
}

void TRasterVect::EraseMeasureHint() {
  if (!FHintOnBuffer) return;
  QImage& Surface = BackBuffer().Image();
  if (!Surface.isNull() && !FHintSaved.isNull()) {
    QPainter P(&Surface);
    // Source mode replaces the pixels without blending, so the buffer is restored exactly, even
    // where the saved pixels have an alpha value.
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(FHintRect.topLeft(), FHintSaved);
  }
  FHintOnBuffer = false;
  viewport()->update(FHintRect);
}

void TRasterVect::RefreshMeasureHint(int X, int Y) {
  // ShowMeasureHint returns at once when no hint is wanted, so one still on the buffer has to be
  // erased here.
  EraseMeasureHint();
  ShowMeasureHint(X, Y);
}

}  // namespace vindral
