/*
 * Answers which vector object a bitmap point names, and selects the objects a rectangle encloses.
 * ObjectDistance picks a distance rule by object kind, with the helpers above it covering lines,
 * point lists and pictures. FindObjectAt runs it over the drawing order from the top down, after
 * cheaper tests on style flags and rectangle have dropped what cannot count. A negative distance
 * means the object takes no part, so the helpers must not go below 0.
 */
#include "app/vector/PxVectHit.h"

#include <algorithm>
#include <cmath>

#include "imaging/model/PxGeometry.h"

namespace vindral {

namespace {

double PolylineDistance(const std::vector<TPoint>& P, bool Closed, int X, int Y) {
  // The start value doubles as "infinitely far": an empty list returns it unchanged. A single
  // point is measured as a segment of no length.
  double Best = 2147483647.0;
  for (size_t I = 1; I < P.size(); ++I)
    Best = std::min(Best, SegmentDistance(X, Y, P[I - 1].X, P[I - 1].Y, P[I].X, P[I].Y));
  // With two points the closing segment would be the one already measured, hence the test for more
  // than 2.
  if (Closed && P.size() > 2) Best = std::min(Best, SegmentDistance(X, Y, P.back().X, P.back().Y, P[0].X, P[0].Y));
  if (P.size() == 1) Best = SegmentDistance(X, Y, P[0].X, P[0].Y, P[0].X, P[0].Y);
  return Best;
}

double LineDistance(const TPxVObject& O, int X, int Y) {
  double D = SegmentDistance(X, Y, O.X1, O.Y1, O.X2, O.Y2);
  // Distance is taken from the edge of the stroke, not its middle: width 6 and a point 5 away give
  // 5 - 3 = 2. Inside the stroke the result is held at 0, as a negative one would read as "not
  // hit".
  if (O.PenWidth > 1) D = std::max(0.0, D - O.PenWidth / 2.0);
  return D;
}

double PictureDistance(const TPxVectModel& Model, const TPxVObject& O, int X, int Y, const TPxHitOptions& Options) {
  const double D = DistanceToRectangle(X, Y, O.X1, O.Y1, O.X2, O.Y2, true, 1);
  if (D != 0 || !Options.BitmapAlphaHitTest) return D;
  TPxBitmap* B = Model.GetSharedBitmap(O.BitmapIndex);
  if (!B || B->IsEmpty() || !B->HasAlphaChannel() || O.X2 == O.X1 || O.Y2 == O.Y1) return D;
  // Maps the point to a picture pixel. A rectangle from 0 to 100 showing 50 columns has a scale of
  // 2, so X = 40 gives column 20. X = 100 gives 50, which the clamp brings back to 49.
  const int Col =
      std::clamp(static_cast<int>(std::nearbyint((X - O.X1) / (static_cast<double>(O.X2 - O.X1) / B->Width()))), 0,
                 B->Width() - 1);
  const int Row =
      std::clamp(static_cast<int>(std::nearbyint((Y - O.Y1) / (static_cast<double>(O.Y2 - O.Y1) / B->Height()))), 0,
                 B->Height() - 1);
  // A transparent pixel counts as 1000 away rather than -1, so the picture can still be found when
  // nothing is nearer and the tolerance allows it.
  return B->GetAlphaChannel()->GetByte(Col, Row) == 0 ? 1000 : 0;
}

// Accepts corners in either order; rectangles that merely share an edge also meet.
bool Meets(const TPxVObject& O, const TRect& R) {
  const int L = std::min(O.X1, O.X2), T = std::min(O.Y1, O.Y2), Rt = std::max(O.X1, O.X2), B = std::max(O.Y1, O.Y2);
  return L <= R.Right && Rt >= R.Left && T <= R.Bottom && B >= R.Top;
}

}  // namespace

double ObjectDistance(const TPxVectModel& Model, int hobj, int X, int Y, const TPxHitOptions& Options) {
  const TPxVObject* O = Model.GetObj(hobj);
  if (!O || O->Kind == ievkNONE || O->Kind > ievkUSER) return -1;
  switch (O->Kind) {
    case ievkLINE:
    case ievkRULER:
      return O->Kind == ievkLINE ? LineDistance(*O, X, Y) : SegmentDistance(X, Y, O->X1, O->Y1, O->X2, O->Y2);
    case ievkLINELABEL: {
      double D = LineDistance(*O, X, Y);
      const TRect& L = O->LabelRect;
      if (L.Right > L.Left || L.Bottom > L.Top)
        D = std::min(D, DistanceToRectangle(X, Y, L.Left, L.Top, L.Right, L.Bottom, true, 1));
      return D;
    }
    case ievkELLIPSE:
      return DistanceToEllipse(X, Y, O->X1, O->Y1, O->X2, O->Y2, O->BrushStyle != bsClear, O->PenWidth);
    case ievkARC:
      return DistanceToEllipse(X, Y, O->X1, O->Y1, O->X2, O->Y2, false, O->PenWidth);
    case ievkBITMAP:
      return PictureDistance(Model, *O, X, Y, Options);
    case ievkPOLYLINE: {
      const std::vector<TPoint> P = Model.PolylineBitmapPoints(hobj);
      if (O->Closed && O->BrushStyle != bsClear && P.size() > 2 &&
          IsPointInScaledPolygon(X, Y, P.data(), static_cast<int>(P.size()), 0, 0, 0, 0, 1, 1))
        return 0;
      return PolylineDistance(P, O->Closed, X, Y);
    }
    case ievkANGLE: {
      std::vector<TPoint> P;
      // An angle still being placed has unplaced points, which are left out. With one placed point
      // the distance is to that point.
      for (const TPoint& A : O->AnglePoints)
        if (A.X != kUnplaced) P.push_back(A);
      return P.empty() ? 2147483647.0 : PolylineDistance(P, false, X, Y);
    }
    case ievkBOX:
      return DistanceToRectangle(X, Y, O->X1, O->Y1, O->X2, O->Y2, O->BrushStyle != bsClear || Options.BoxInteriorHit,
                                 O->PenWidth);
    default:  // text, memo, user objects: the rectangle with its inside
      return DistanceToRectangle(X, Y, O->X1, O->Y1, O->X2, O->Y2, true, 1);
  }
}

int FindObjectAt(const TPxVectModel& Model, int X, int Y, bool SelectableOnly, double& Distance, const TRect& Visible,
                 int Tolerance, double PixelsPerScreenPixel, const TPxHitOptions& Options) {
  Distance = 2147483647.0;
  int Found = kNoObject;
  for (int I = Model.ObjectsCount() - 1; I >= 0; --I) {
    const int H = Model.ObjectAt(I);
    const TPxVObject* O = Model.GetObj(H);
    if (!O || !(O->Style & ievsVisible)) continue;
    if (SelectableOnly && !(O->Style & ievsSelectable)) continue;
    if (!Meets(*O, Visible)) continue;
    const double D = ObjectDistance(Model, H, X, Y, Options);
    // The strict comparison lets the upper object keep a tie, because the walk starts at the top.
    if (D >= 0 && D < Distance) {
      Distance = D;
      Found = H;
    }
  }
  // With Tolerance 5 and 2 bitmap pixels per screen pixel the limit is 10. Distance keeps the
  // nearest value even when the result is kNoObject.
  if (Found != kNoObject && Tolerance >= 0 && Distance > Tolerance * PixelsPerScreenPixel) return kNoObject;
  return Found;
}

void SelectObjectsInRect(TPxVectModel& Model, const TRect& R) {
  for (int I = 0; I < Model.ObjectsCount(); ++I) {
    const int H = Model.ObjectAt(I);
    const TPxVObject* O = Model.GetObj(H);
    // Objects already selected are passed over here, since AddSelObject calls OnSelectObject even
    // when it adds nothing.
    if (!O || Model.IsSelObject(H)) continue;
    const int L = std::min(O->X1, O->X2), T = std::min(O->Y1, O->Y2), Rt = std::max(O->X1, O->X2),
              B = std::max(O->Y1, O->Y2);
    if (L >= R.Left && Rt <= R.Right && T >= R.Top && B <= R.Bottom) Model.AddSelObject(H);
  }
}

}  // namespace vindral
