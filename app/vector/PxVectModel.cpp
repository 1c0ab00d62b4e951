/*
 * Holds the vector objects of a picture together with their drawing order, selection, shared
 * pictures, units and undo snapshots. A handle is a slot in FObjects: removal empties the slot so
 * that other handles stay valid, while FOrder lists the live handles from bottom to top. Pictures
 * sit in a counted table, and an object's BitmapIndex stands for one reference that must be
 * released. Setters change the object and then report through Touch; structural changes save undo
 * first and report afterwards.
 */
#include "app/vector/PxVectModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/processing/PxFlip.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

// The template is the object AddNewObject copies, and also the source of a default font. Recalc
// must run once here so that the unit factors are valid before a setter is called.
TPxVectModel::TPxVectModel() : FTemplate(std::make_unique<TPxVObject>()) {
  TLogFontA Font;
  Font.lfHeight = -11;
  SetFaceName(Font, "Arial");
  FTemplate->Font = Font;
  Recalc();
}

TPxVectModel::~TPxVectModel() = default;

// ---- objects ----------------------------------------------------------------------

TPxVObject* TPxVectModel::Find(int hobj) {
  // Turns the two special handles into real objects. An empty slot or a handle out of range gives
  // null, which the callers must expect. kLastObject means the last slot, not the top of the
  // drawing order.
  if (hobj == kTemplateObject) return FTemplate.get();
  if (hobj == kLastObject) hobj = static_cast<int>(FObjects.size()) - 1;
  if (hobj < 0 || hobj >= static_cast<int>(FObjects.size())) return nullptr;
  return FObjects[static_cast<size_t>(hobj)].get();
}

TPxVObject* TPxVectModel::GetObj(int hobj) {
  return Find(hobj);
}

const TPxVObject* TPxVectModel::GetObj(int hobj) const {
  // The cast is harmless because Find changes nothing; the result is const again.
  return const_cast<TPxVectModel*>(this)->Find(hobj);
}

void TPxVectModel::Touch(int hobj) {
  // Editing the template alters nothing that is drawn, so it sends no update.
  if (hobj != kTemplateObject && OnUpdate) OnUpdate();
}

int TPxVectModel::ObjectAt(int Index) const {
  // Index is a place in the drawing order, 0 at the bottom; the result is a handle. The two differ
  // once objects have been removed.
  return Index >= 0 && Index < ObjectsCount() ? FOrder[static_cast<size_t>(Index)] : kNoObject;
}

int TPxVectModel::AddNewObject() {
  const int H = AddObjectRecord(*FTemplate);
  if (OnUpdate) OnUpdate();
  return H;
}

// Appends a copy of Source on top and returns its handle. Pictures is the model whose table
// Source.BitmapIndex refers to, this one by default. Beyond setting FChanged it reports nothing,
// so the caller has to notify.
int TPxVectModel::AddObjectRecord(const TPxVObject& Source, const TPxVectModel* Pictures) {
  if (!Pictures) Pictures = this;
  auto Copy = std::make_unique<TPxVObject>(Source);
  Copy->UserData.clear();
  // The copied number may belong to another model's table and has no reference counted for it, so
  // it is cleared until TakePicture supplies one.
  Copy->BitmapIndex = -1;
  if (Source.Kind == ievkBITMAP || (Source.Kind == ievkMEMO && Source.MemoHasBitmap))
    if (TPxBitmap* Picture = Pictures->GetSharedBitmap(Source.BitmapIndex)) Copy->BitmapIndex = TakePicture(*Picture);
  if (Source.UserObject) {
    // The copy needs its own user object, since the clone is tied to this model and to its new
    // handle.
    Copy->UserObject = Source.UserObject->Clone();
    if (Copy->UserObject) Copy->UserObject->SetOwner(this);
  }
  // Other kinds are stored with X1 <= X2 and Y1 <= Y2. Kinds where the first corner has a meaning
  // keep the order as given.
  if (!KeepsCornerOrder(Copy->Kind)) {
    if (Copy->X1 > Copy->X2) std::swap(Copy->X1, Copy->X2);
    if (Copy->Y1 > Copy->Y2) std::swap(Copy->Y1, Copy->Y2);
  }
  if (Copy->Kind != ievkPOLYLINE) Copy->Points.clear();
  Copy->ScreenPoints.clear();
  const int H = static_cast<int>(FObjects.size());
  FObjects.push_back(std::move(Copy));
  FOrder.push_back(H);
  // Has to wait until the object is stored, because the handle is its slot number.
  if (FObjects.back()->UserObject) FObjects.back()->UserObject->SetIndex(H);
  FChanged = true;
  return H;
}

void TPxVectModel::FreeObjectData(TPxVObject& Object) {
  // An object's picture index is always a reference of its own, whatever
  // its kind became after the picture was given.
  ReleasePicture(Object.BitmapIndex);
  Object.BitmapIndex = -1;
}

void TPxVectModel::RemoveObject(int hobj) {
  if (hobj == kLastObject) hobj = static_cast<int>(FObjects.size()) - 1;
  if (hobj < 0 || !Find(hobj)) return;
  // The snapshot must be taken while the object still exists.
  SaveObjUndo();
  const auto Sel = std::find(FSelection.begin(), FSelection.end(), hobj);
  // The selection holds plain handles, so the handle leaves it before the slot is emptied.
  if (Sel != FSelection.end()) {
    FSelection.erase(Sel);
    if (OnSelectObject) OnSelectObject();
  }
  FreeObjectData(*FObjects[static_cast<size_t>(hobj)]);
  // The slot is emptied, not erased, because erasing would renumber the objects behind it. Just
  // the last slot can go without that effect.
  FObjects[static_cast<size_t>(hobj)].reset();
  FOrder.erase(std::remove(FOrder.begin(), FOrder.end(), hobj), FOrder.end());
  if (hobj == static_cast<int>(FObjects.size()) - 1) FObjects.pop_back();
  DoVectorialChanged();
  if (OnUpdate) OnUpdate();
}

void TPxVectModel::RemoveAllObjects() {
  SaveObjUndo();
  // Every picture goes but the template's, which moves into a new table.
  std::unique_ptr<TPxBitmap> Kept;
  if (FTemplate->BitmapIndex >= 0 && FTemplate->BitmapIndex < SharedBitmapCount())
    Kept = std::move(FPictures[static_cast<size_t>(FTemplate->BitmapIndex)].Picture);
  FObjects.clear();
  FOrder.clear();
  FSelection.clear();
  FPictures.clear();
  FTemplate->BitmapIndex = -1;
  if (Kept) {
    // Its count restarts at 1: with the objects gone, the template is the one remaining holder.
    FPictures.push_back({std::move(Kept), 1});
    FTemplate->BitmapIndex = 0;
  }
  DoVectorialChanged();
  if (OnUpdate) OnUpdate();
}

// Gives the size needed to hold the objects: Left and Top stay 0. Corners are inclusive, so a
// largest X of 99 gives Right = 100. With no objects the result is empty.
TRect TPxVectModel::GetObjectsExtent() const {
  TRect R{0, 0, 0, 0};
  bool Any = false;
  for (int H : FOrder) {
    const TPxVObject& O = *FObjects[static_cast<size_t>(H)];
    const int MaxX = std::max(O.X1, O.X2), MaxY = std::max(O.Y1, O.Y2);
    // The first object sets the value instead of being compared with 0, so objects lying wholly at
    // negative coordinates give a negative edge.
    R.Right = Any ? std::max(R.Right, MaxX + 1) : MaxX + 1;
    R.Bottom = Any ? std::max(R.Bottom, MaxY + 1) : MaxY + 1;
    Any = true;
  }
  return R;
}

// Replaces the contents with copies in the source's drawing order, so the new handles run from 0
// without gaps. A null Source just clears. The undo snapshot comes from RemoveAllObjects.
void TPxVectModel::Assign(const TPxVectModel* Source) {
  RemoveAllObjects();
  if (!Source) return;
  const bool Share = FShareBitmaps;
  // With sharing off TakePicture makes a separate copy for each object and skips comparing
  // pictures. The caller's setting is put back afterwards.
  FShareBitmaps = false;
  for (int H : Source->FOrder) AddObjectRecord(*Source->FObjects[static_cast<size_t>(H)], Source);
  FShareBitmaps = Share;
  SetMeasureScale(Source->FMeasureScale);
  DoVectorialChanged();
  if (OnUpdate) OnUpdate();
}

// ---- per-object accessors --------------------------------------------------------

void TPxVectModel::SetObjKind(int hobj, TPxVKind Kind) {
  TPxVObject* O = Find(hobj);
  if (!O) return;
  O->Kind = Kind;
  // These kinds draw text and need a font; one the object already has is kept.
  const bool NeedsFont = IsTextKind(Kind) || Kind == ievkMEMO || Kind == ievkRULER || Kind == ievkANGLE;
  if (NeedsFont && !O->Font) O->Font = FTemplate->Font;
  // A picture object made from the template shows the template's picture
  // (the error icon) until it gets one of its own; it holds a reference.
  if (Kind == ievkBITMAP && O != FTemplate.get() && O->BitmapIndex < 0 && GetSharedBitmap(FTemplate->BitmapIndex)) {
    O->BitmapIndex = FTemplate->BitmapIndex;
    ++FPictures[static_cast<size_t>(O->BitmapIndex)].Count;
  }
  Touch(hobj);
}

void TPxVectModel::SetObjRect(int hobj, int X1, int Y1, int X2, int Y2) {
  if (TPxVObject* O = Find(hobj)) {
    // Corners are stored as given, without sorting. For a polyline this also moves or scales the
    // points, as PolylineBitmapPoints fits them to the rectangle.
    O->X1 = X1, O->Y1 = Y1, O->X2 = X2, O->Y2 = Y2;
    Touch(hobj);
  }
}

void TPxVectModel::SetObjLeft(int hobj, int Value) {
  if (TPxVObject* O = Find(hobj)) {
    // Both edges move together, so this shifts the object and keeps its width.
    const int W = O->X2 - O->X1;
    O->X1 = Value;
    O->X2 = Value + W;
    Touch(hobj);
  }
}

void TPxVectModel::SetObjTop(int hobj, int Value) {
  if (TPxVObject* O = Find(hobj)) {
    const int H = O->Y2 - O->Y1;
    O->Y1 = Value;
    O->Y2 = Value + H;
    Touch(hobj);
  }
}

int TPxVectModel::ObjWidth(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  // Both corners belong to the object, so X1 = 10 and X2 = 19 make a width of 10. The order of the
  // corners does not matter.
  return O ? std::abs(O->X2 - O->X1) + 1 : 0;
}

int TPxVectModel::ObjHeight(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  return O ? std::abs(O->Y2 - O->Y1) + 1 : 0;
}

void TPxVectModel::SetObjWidth(int hobj, int Value) {
  if (TPxVObject* O = Find(hobj)) {
    // The counterpart of ObjWidth: X1 stays, and a width of 10 from X1 = 10 puts X2 at 19.
    O->X2 = O->X1 + Value - 1;
    Touch(hobj);
  }
}

void TPxVectModel::SetObjHeight(int hobj, int Value) {
  if (TPxVObject* O = Find(hobj)) {
    O->Y2 = O->Y1 + Value - 1;
    Touch(hobj);
  }
}

// Generates setters that share one pattern: look up the object, ignore a handle without one,
// convert to the field's own type and report the change. Values are not checked against a range.
#define PX_SETTER(Name, Field, Type)                     \
  void TPxVectModel::Name(int hobj, Type Value) {        \
    if (TPxVObject* O = Find(hobj)) {                    \
      O->Field = static_cast<decltype(O->Field)>(Value); \
      Touch(hobj);                                       \
    }                                                    \
  }
PX_SETTER(SetObjPenColor, PenColor, TColor)
PX_SETTER(SetObjPenStyle, PenStyle, TPenStyle)
PX_SETTER(SetObjPenWidth, PenWidth, int)
PX_SETTER(SetObjBrushColor, BrushColor, TColor)
PX_SETTER(SetObjBrushStyle, BrushStyle, TBrushStyle)
PX_SETTER(SetObjBeginShape, BeginShape, int)
PX_SETTER(SetObjEndShape, EndShape, int)
PX_SETTER(SetObjTextAlign, TextAlign, int)
PX_SETTER(SetObjTextAutoSize, TextAutoSize, bool)
PX_SETTER(SetObjTransparency, Transparency, int)
#undef PX_SETTER

void TPxVectModel::SetObjText(int hobj, const std::string& Text) {
  TPxVObject* O = Find(hobj);
  if (!O) return;
  // Carriage returns are dropped, so lines end in a bare line feed. Character formats belong to
  // the old text and are cleared with it.
  O->Text.clear();
  for (char C : Text)
    if (C != '\r') O->Text.push_back(C);
  O->CharFormats.clear();
  O->CharFormatIndex.clear();
  Touch(hobj);
}

std::string TPxVectModel::ObjText(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  return O ? O->Text : std::string();
}

void TPxVectModel::SetObjFont(int hobj, const TLogFontA& Font, TColor Color) {
  if (TPxVObject* O = Find(hobj)) {
    O->Font = Font;
    // Text colour has no field of its own: it is the pen colour, so SetObjPenColor changes it as
    // well.
    O->PenColor = Color;
    Touch(hobj);
  }
}

std::string TPxVectModel::ObjFontName(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  return O && O->Font ? FaceName(*O->Font) : std::string();
}

int TPxVectModel::ObjFontHeight(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  return O && O->Font ? O->Font->lfHeight : 0;
}

TFontStyles TPxVectModel::ObjFontStyles(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  if (!O || !O->Font) return 0;
  const TLogFontA& F = *O->Font;
  // A weight of 700 or more counts as bold; lighter weights do not show in the result.
  return static_cast<TFontStyles>((F.lfWeight >= 700 ? fsBold : 0) | (F.lfItalic ? fsItalic : 0) |
                                  (F.lfUnderline ? fsUnderline : 0) | (F.lfStrikeOut ? fsStrikeOut : 0));
}

double TPxVectModel::ObjFontAngle(int hobj) const {
  const TPxVObject* O = GetObj(hobj);
  return O && O->Font ? O->Font->lfEscapement / 10.0 : 0.0;
}

void TPxVectModel::SetObjFontAngle(int hobj, double Angle) {
  TPxVObject* O = Find(hobj);
  if (!O || !O->Font) return;
  // The font stores tenths of a degree, so 22.5 becomes 225. An object without a font is left
  // unchanged, and no update is sent.
  O->Font->lfEscapement = static_cast<int32_t>(std::nearbyint(Angle * 10));
  Touch(hobj);
}

void TPxVectModel::SetObjUserData(int hobj, const std::vector<uint8_t>& Data) {
  if (TPxVObject* O = Find(hobj)) {
    O->UserData = Data;
    Touch(hobj);
  }
}

void TPxVectModel::SetObjBitmap(int hobj, TPxBitmap* Bitmap) {
  TPxVObject* O = Find(hobj);
  if (!O) return;
  const int Old = O->BitmapIndex;
  // The new picture is taken before the old one is released. If both are the same shared picture
  // its count goes from 1 to 2 and back; the other order would free it in between. A null or empty
  // Bitmap removes the picture.
  O->BitmapIndex = Bitmap && !Bitmap->IsEmpty() ? TakePicture(*Bitmap) : -1;
  ReleasePicture(Old);
  Touch(hobj);
}

void TPxVectModel::SetObjBitmapIndex(int hobj, int Index) {
  TPxVObject* O = Find(hobj);
  if (!O || Index == O->BitmapIndex) return;
  if (Index >= 0 && !GetSharedBitmap(Index)) return;
  // Again the new reference is counted before the old one goes. A negative Index skips this step
  // and simply detaches the picture.
  if (Index >= 0) ++FPictures[static_cast<size_t>(Index)].Count;
  ReleasePicture(O->BitmapIndex);
  O->BitmapIndex = Index;
  Touch(hobj);
}

void TPxVectModel::AddPolylinePoint(int hobj, int X, int Y) {
  TPxVObject* O = Find(hobj);
  if (!O) return;
  // A point equal to the previous one is ignored, so repeated positions do not add segments
  // without length.
  if (!O->Points.empty() && O->Points.back() == TPoint{X, Y}) return;
  if (O->Points.empty()) {
    // The first point starts both boxes: PointBox encloses the stored points, X1..Y2 is the
    // rectangle in the bitmap. Starting from zeros would pull the origin into them.
    O->PointBox = {X, Y, X, Y};
    O->X1 = O->X2 = X;
    O->Y1 = O->Y2 = Y;
  }
  O->Points.push_back({X, Y});
  TPxVPointBox& B = O->PointBox;
  B.MinX = std::min(B.MinX, X), B.MinY = std::min(B.MinY, Y);
  B.MaxX = std::max(B.MaxX, X), B.MaxY = std::max(B.MaxY, Y);
  O->X1 = std::min(O->X1, X), O->Y1 = std::min(O->Y1, Y);
  O->X2 = std::max(O->X2, X), O->Y2 = std::max(O->Y2, Y);
  Touch(hobj);
}

// Maps the stored points from PointBox to the object's rectangle, which is why moving or resizing
// a polyline leaves Points untouched. With a box from 0 to 100 and a rectangle from 50 to 100 the
// factor is 0.5, so 40 lands on 50 + 20 = 70.
std::vector<TPoint> TPxVectModel::PolylineBitmapPoints(int hobj) const {
  std::vector<TPoint> Out;
  const TPxVObject* O = GetObj(hobj);
  if (!O) return Out;
  const TPxVPointBox& B = O->PointBox;
  // A box without width, as for a vertical line, has no ratio; factor 1 avoids the division by
  // zero.
  const double KX = B.MaxX != B.MinX ? double(O->X2 - O->X1) / (B.MaxX - B.MinX) : 1.0;
  const double KY = B.MaxY != B.MinY ? double(O->Y2 - O->Y1) / (B.MaxY - B.MinY) : 1.0;
  for (const TPoint& P : O->Points)
    Out.push_back({O->X1 + static_cast<int32_t>(std::nearbyint((P.X - B.MinX) * KX)),
                   O->Y1 + static_cast<int32_t>(std::nearbyint((P.Y - B.MinY) * KY))});
  return Out;
}

// Rebuilds both boxes after stored points have changed, keeping the scale. With a box 0..100 shown
// as 0..200, moving the right point to 120 maps it to 240; the new pair, 0..120 and 0..240, still
// has factor 2.
void TPxVectModel::NormalisePolyline(int hobj) {
  TPxVObject* O = Find(hobj);
  if (!O || O->Points.empty()) return;
  // Must be computed before the boxes are overwritten, as the mapping depends on the old ones.
  const std::vector<TPoint> Mapped = PolylineBitmapPoints(hobj);
  TPxVPointBox Raw{O->Points[0].X, O->Points[0].Y, O->Points[0].X, O->Points[0].Y};
  TRect R{Mapped[0].X, Mapped[0].Y, Mapped[0].X, Mapped[0].Y};
  for (size_t I = 0; I < Mapped.size(); ++I) {
    R.Left = std::min(R.Left, Mapped[I].X), R.Top = std::min(R.Top, Mapped[I].Y);
    R.Right = std::max(R.Right, Mapped[I].X), R.Bottom = std::max(R.Bottom, Mapped[I].Y);
    const TPoint& P = O->Points[I];
    Raw.MinX = std::min(Raw.MinX, P.X), Raw.MinY = std::min(Raw.MinY, P.Y);
    Raw.MaxX = std::max(Raw.MaxX, P.X), Raw.MaxY = std::max(Raw.MaxY, P.Y);
  }
  O->X1 = R.Left, O->Y1 = R.Top, O->X2 = R.Right, O->Y2 = R.Bottom;
  O->PointBox = Raw;
  Touch(hobj);
}

// ---- selection ----------------------------------------------------------------------

void TPxVectModel::AddSelObject(int hobj) {
  // Resolved to a real handle first, since the selection is compared by number later.
  // OnSelectObject is called even if the object is missing, not selectable or already selected.
  if (hobj == kLastObject) hobj = static_cast<int>(FObjects.size()) - 1;
  const TPxVObject* O = hobj >= 0 ? Find(hobj) : nullptr;
  if (O && (O->Style & ievsSelectable) && !IsSelObject(hobj)) FSelection.push_back(hobj);
  if (OnSelectObject) OnSelectObject();
}

void TPxVectModel::SelectObject(int hobj) {
  if (hobj == kLastObject) hobj = static_cast<int>(FObjects.size()) - 1;
  // Selecting a selected object again causes no callbacks. Others stay selected: this adds to the
  // selection.
  if (IsSelObject(hobj)) return;
  AddSelObject(hobj);
  if (OnUpdate) OnUpdate();
}

bool TPxVectModel::IsSelObject(int hobj) const {
  return std::find(FSelection.begin(), FSelection.end(), hobj) != FSelection.end();
}

void TPxVectModel::UnSelObject(int hobj) {
  const auto It = std::find(FSelection.begin(), FSelection.end(), hobj);
  if (It == FSelection.end()) return;
  FSelection.erase(It);
  if (OnSelectObject) OnSelectObject();
}

void TPxVectModel::UnSelAllObjects() {
  FSelection.clear();
  if (OnSelectObject) OnSelectObject();
  if (OnUpdate) OnUpdate();
}

int TPxVectModel::SelObjects(int Index) const {
  return Index >= 0 && Index < SelObjectsCount() ? FSelection[static_cast<size_t>(Index)] : kNoObject;
}

// ---- shared pictures ---------------------------------------------------------------

TPxBitmap* TPxVectModel::GetSharedBitmap(int Index) const {
  if (Index < 0 || Index >= SharedBitmapCount()) return nullptr;
  // A slot whose picture was released yields null, just like an index out of range.
  return FPictures[static_cast<size_t>(Index)].Picture.get();
}

int TPxVectModel::SharedBitmapRefs(int Index) const {
  return Index >= 0 && Index < SharedBitmapCount() ? FPictures[static_cast<size_t>(Index)].Count : 0;
}

// Returns the index of a slot with one more reference, which the caller must later give back
// through ReleasePicture. With sharing on, an equal picture already in the table is reused;
// otherwise the picture is copied, so the caller keeps its own.
int TPxVectModel::TakePicture(TPxBitmap& Picture) {
  if (FShareBitmaps)
    for (int I = SharedBitmapCount() - 1; I >= 0; --I) {
      TSlot& S = FPictures[static_cast<size_t>(I)];
      if (S.Picture && (S.Picture.get() == &Picture || PxBitmapsEqual(*S.Picture, Picture))) {
        ++S.Count;
        return I;
      }
    }
  auto Copy = std::make_unique<TPxBitmap>();
  Copy->Assign(Picture);
  // Freed slots are filled before the table grows.
  for (size_t I = 0; I < FPictures.size(); ++I)
    if (!FPictures[I].Picture) {
      FPictures[I] = {std::move(Copy), 1};
      return static_cast<int>(I);
    }
  FPictures.push_back({std::move(Copy), 1});
  return SharedBitmapCount() - 1;
}

void TPxVectModel::ReleasePicture(int Index) {
  if (Index < 0 || Index >= SharedBitmapCount()) return;
  TSlot& S = FPictures[static_cast<size_t>(Index)];
  if (!S.Picture) return;
  if (--S.Count <= 0) {
    // The slot stays in the table without a picture, because removing it would shift the indexes
    // other objects hold.
    S.Picture.reset();
    S.Count = 0;
  }
}

// Closes the gaps left by released pictures. With slots 0 and 2 in use, picture 2 moves to 1 and
// objects holding 2 are changed to 1. An index whose slot was empty or out of range becomes -1.
void TPxVectModel::PackSharedBitmaps() {
  std::vector<int> NewIndex(FPictures.size(), -1);
  std::vector<TSlot> Packed;
  for (size_t I = 0; I < FPictures.size(); ++I)
    if (FPictures[I].Picture) {
      NewIndex[I] = static_cast<int>(Packed.size());
      Packed.push_back(std::move(FPictures[I]));
    }
  FPictures = std::move(Packed);
  auto Renumber = [&](TPxVObject& O) {
    if (O.BitmapIndex >= 0)
      O.BitmapIndex =
          O.BitmapIndex < static_cast<int>(NewIndex.size()) ? NewIndex[static_cast<size_t>(O.BitmapIndex)] : -1;
  };
  for (auto& O : FObjects)
    if (O) Renumber(*O);
  // The template holds an index into the same table and has to follow.
  Renumber(*FTemplate);
}

// ---- units --------------------------------------------------------------------------

void TPxVectModel::CalcUnitFactors(int Unit, double& FX, double& FY) const {
  // Gives the units per bitmap pixel on each axis. Outside pixels the base is inches, 1 / dpi,
  // times a factor K: at 96 dpi a pixel is 25.4 / 96 = 0.265 mm. Units without a case of their own
  // stay in inches, and a dpi below 1 counts as 1.
  if (Unit == ieuPIXELS) {
    FX = FY = 1.0;
  } else {
    FX = 1.0 / std::max(FDpiX, 1);
    FY = 1.0 / std::max(FDpiY, 1);
    double K = 1.0;
    switch (Unit) {
      case ieuKM:
        K = 2.54 / 100000;
        break;
      case ieuMETERS:
        K = 2.54 / 100;
        break;
      case ieuCENTIMETERS:
        K = 2.54;
        break;
      case ieuMILLIMETERS:
        K = 2.54 * 10;
        break;
      case ieuMICRONS:
        K = 2.54 * 10000;
        break;
      case ieuNANOMETERS:
        K = 2.54 * 10000000;
        break;
      case ieuFEET:
        K = 1.0 / 12;
        break;
      case ieuYARDS:
        K = 1.0 / 36;
        break;
      case ieuMILES:
        K = 1.0 / 63360;
        break;
      default:
        break;
    }
    FX *= K;
    FY *= K;
  }
  // The measure scale applies to each unit, pixels included.
  FX *= FMeasureScale;
  FY *= FMeasureScale;
}

void TPxVectModel::Recalc() {
  // FFactorX and FFactorY are cached, so each change to the unit, the dpi or the scale has to end
  // here.
  CalcUnitFactors(FMUnit, FFactorX, FFactorY);
}

void TPxVectModel::SetMUnit(TPxUnits Value) {
  FMUnit = Value;
  // New rulers copy the template and so start in the current unit; existing ones keep theirs.
  FTemplate->RulerUnit = Value;
  Recalc();
}

void TPxVectModel::SetMeasureScale(double Value) {
  FMeasureScale = Value;
  Recalc();
}

void TPxVectModel::SetDpi(int DpiX, int DpiY) {
  FDpiX = DpiX;
  FDpiY = DpiY;
  Recalc();
}

std::string TPxVectModel::FormatMeasure(double Value) const {
  // Fixed point with FloatDigits decimals, but never more than FloatPrecision
  // significant digits (the rest are zeros); a value with more integer digits
  // than that is written in scientific form. As in the system's conversion,
  // the value is first taken to 18 significant digits, and those are rounded
  // half up.
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  const int Precision = std::clamp(FFloatPrecision, 1, 18);
  const int Decimals = std::clamp(FFloatDigits, 0, 18);
  const bool Negative = std::signbit(Value);
  std::string Digits;
  int Exponent = 0;  // digits before the decimal point
  if (Value != 0) {
    char Buffer[64];
    // One digit before the point and 17 after it make the 18 significant digits. For 12.5 Digits
    // starts with 125 and the printed exponent 1 becomes Exponent = 2.
    std::snprintf(Buffer, sizeof(Buffer), "%.17e", std::fabs(Value));
    const char* E = std::strchr(Buffer, 'e');
    for (const char* P = Buffer; P < E; ++P)
      if (*P != '.') Digits.push_back(*P);
    Exponent = std::atoi(E + 1) + 1;
  }
  const int Keep = std::min(Precision, Exponent + Decimals);
  // Below 0 the value is too small to round up into the last decimal. With two decimals 0.0004 has
  // Exponent -3, so Keep is -1 and the result is zero.
  if (Keep < 0) {
    Digits.clear();
  } else if (Keep < static_cast<int>(Digits.size())) {
    const bool Up = Digits[static_cast<size_t>(Keep)] >= '5';
    Digits.resize(static_cast<size_t>(Keep));
    // Carries through trailing nines. With two decimals 9.996 keeps 999, which turns to 000 and
    // gains a leading 1, and Exponent grows to 2: the result is 10,00. With Keep = 0, as for
    // 0.006, the 1 is inserted directly and gives 0,01.
    if (Up) {
      int I = Keep - 1;
      while (I >= 0 && Digits[static_cast<size_t>(I)] == '9') Digits[static_cast<size_t>(I--)] = '0';
      if (I >= 0) {
        ++Digits[static_cast<size_t>(I)];
      } else {
        Digits.insert(Digits.begin(), '1');
        ++Exponent;
      }
    }
  }
  while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
  if (Digits.empty()) Exponent = 0;
  // No digits left means zero, which gets no minus sign: -0.001 with two decimals is 0,00.
  std::string Text = Negative && !Digits.empty() ? "-" : "";
  // More integer digits than Precision allows: 12345 with Precision 3 keeps 123 and is written
  // 1,23E4.
  if (Exponent > Precision) {
    Text += Digits.substr(0, 1);
    if (Digits.size() > 1) Text += "," + Digits.substr(1);
    return Text + "E" + std::to_string(Exponent - 1);
  }
  // Positions outside Digits read as 0. This supplies the zeros after the comma in small numbers
  // as well as the padding behind the last kept digit.
  auto DigitAt = [&](int I) { return I >= 0 && I < static_cast<int>(Digits.size()) ? Digits[size_t(I)] : '0'; };
  if (Exponent <= 0) {
    Text += '0';
  } else {
    for (int I = 0; I < Exponent; ++I) Text += DigitAt(I);
  }
  if (Decimals > 0) {
    Text += ',';
    for (int I = 0; I < Decimals; ++I) Text += DigitAt(Exponent + I);
  }
  return Text;
}

// ---- object undo --------------------------------------------------------------------

void TPxVectModel::SaveObjUndo() {
  // Must be called before a change, as it records the present state. In shared mode the entry goes
  // to FUndoProc, otherwise a snapshot goes to the list kept here.
  if (FSuspendUndo || !FObjAutoUndo) return;
  if (FObjUndoMode == ieumShared) {
    if (FUndoProc) FUndoProc->SaveUndo(ieuObject);
    return;
  }
  if (FObjUndoLimit <= 0) return;
  auto Snapshot = std::make_unique<TMemoryStream>();
  // Keeps a call of SaveObjUndo made during the writing from starting another snapshot.
  FSuspendUndo = true;
  SaveObjectsToStream(*Snapshot);
  FSuspendUndo = false;
  while (!FUndo.empty() && static_cast<int>(FUndo.size()) >= FObjUndoLimit) FUndo.erase(FUndo.begin());
  // The newest snapshot is at the back. Room was made at the front, so with a limit of 3 the
  // oldest of three goes before the new one is added.
  FUndo.push_back(std::move(Snapshot));
  if (OnUndoSaved) OnUndoSaved(ieuObject);
}

void TPxVectModel::DropObjUndo() {
  // Discards the newest snapshot of the separate list. In shared mode one entry that came from an
  // object change is removed, and entries from other sources stay.
  if (FObjUndoMode == ieumSeparated) {
    if (!FUndo.empty()) FUndo.pop_back();
    return;
  }
  if (!FUndoProc) return;
  const int Count = FUndoProc->GetUndoCount();
  for (int Position = 0; Position < Count; ++Position)
    if (FUndoProc->UndoSourceAt(Count - 1 - Position) == ieuObject) {
      FUndoProc->ClearUndoAt(Position);
      return;
    }
}

TMemoryStream* TPxVectModel::ObjUndoAt(int Index) const {
  // The list keeps ownership; the pointer is valid until that snapshot is dropped.
  return Index >= 0 && Index < ObjUndoCount() ? FUndo[static_cast<size_t>(Index)].get() : nullptr;
}

void TPxVectModel::DoVectorialChanged() {
  FChanged = true;
  // Rearms DoVectorialChangedOnce, so its next call reports again.
  FChangedOnce = false;
  if (OnVectorialChanged) OnVectorialChanged();
}

void TPxVectModel::DoVectorialChangedOnce() {
  // In a run of calls only the first reports, until DoVectorialChanged ends the run.
  if (!FChangedOnce && OnVectorialChanged) OnVectorialChanged();
  FChangedOnce = true;
}

}  // namespace vindral
