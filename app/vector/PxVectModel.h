#pragma once
// The vector-object layer without any window: the object array addressed by
// handles, the drawing order, the selection, the shared picture table, the
// template that new objects copy, the measure units, the object streams and
// the object undo. The view that shows the objects (TRasterVect) owns one;
// the I/O's temporary views and scripts use one on its own.
//
// Every per-object operation checks its handle: a handle that names no
// object (a removed one, or any other number) makes it do nothing, since
// scripts hand handles in.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/vector/PxVectTypes.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxView.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TRasterProc;

// A damaged object stream: the load fails and the layer stays as it was.
class EVectStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPxVectModel {
 public:
  TPxVectModel();
  ~TPxVectModel();
  TPxVectModel(const TPxVectModel&) = delete;
  TPxVectModel& operator=(const TPxVectModel&) = delete;

  // ---- objects ---------------------------------------------------------------------
  // A copy of the template on top; returns its handle.
  int AddNewObject();
  // A deep copy of Source on top. Its picture (BitmapIndex into Pictures, or
  // into this model's table when Pictures is nullptr) is taken through the table.
  int AddObjectRecord(const TPxVObject& Source, const TPxVectModel* Pictures = nullptr);
  void RemoveObject(int hobj);
  void RemoveAllObjects();
  int ObjectsCount() const { return static_cast<int>(FOrder.size()); }
  // The handle at drawing position Index (0 the bottom).
  int ObjectAt(int Index) const;
  // The length of the object array (highest handle + 1).
  int ObjectCapacity() const { return static_cast<int>(FObjects.size()); }
  // The record of a handle (-1 the template, -2 the last object); nullptr for none.
  TPxVObject* GetObj(int hobj);
  const TPxVObject* GetObj(int hobj) const;
  TPxVObject& Template() { return *FTemplate; }
  // (0, 0, largest X + 1, largest Y + 1); empty without objects.
  TRect GetObjectsExtent() const;
  // Another layer's objects in its drawing order, pictures copied.
  void Assign(const TPxVectModel* Source);

  // ---- per-object accessors ------------------------------------------------------
  void SetObjKind(int hobj, TPxVKind Kind);
  void SetObjRect(int hobj, int X1, int Y1, int X2, int Y2);
  void SetObjLeft(int hobj, int Value);
  void SetObjTop(int hobj, int Value);
  int ObjWidth(int hobj) const;
  int ObjHeight(int hobj) const;
  void SetObjWidth(int hobj, int Value);
  void SetObjHeight(int hobj, int Value);
  void SetObjPenColor(int hobj, TColor Value);
  void SetObjPenStyle(int hobj, TPenStyle Value);
  void SetObjPenWidth(int hobj, int Value);
  void SetObjBrushColor(int hobj, TColor Value);
  void SetObjBrushStyle(int hobj, TBrushStyle Value);
  void SetObjBeginShape(int hobj, int Value);
  void SetObjEndShape(int hobj, int Value);
  void SetObjTextAlign(int hobj, int Value);
  void SetObjTextAutoSize(int hobj, bool Value);
  void SetObjTransparency(int hobj, int Value);
  // The Windows-1252 text; CR characters are dropped.
  void SetObjText(int hobj, const std::string& Text);
  std::string ObjText(int hobj) const;
  void SetObjFont(int hobj, const TLogFontA& Font, TColor Color);
  std::string ObjFontName(int hobj) const;
  int ObjFontHeight(int hobj) const;
  // Bold, italic, underline and strike-out of the object's font (none without one).
  TFontStyles ObjFontStyles(int hobj) const;
  double ObjFontAngle(int hobj) const;
  void SetObjFontAngle(int hobj, double Angle);
  void SetObjUserData(int hobj, const std::vector<uint8_t>& Data);
  // nullptr clears the picture.
  void SetObjBitmap(int hobj, TPxBitmap* Bitmap);
  void SetObjBitmapIndex(int hobj, int Index);
  void AddPolylinePoint(int hobj, int X, int Y);
  // Points mapped to bitmap space; the rectangle becomes their box.
  void NormalisePolyline(int hobj);
  // The polyline's points in bitmap coordinates.
  std::vector<TPoint> PolylineBitmapPoints(int hobj) const;

  // ---- selection -------------------------------------------------------------------
  void AddSelObject(int hobj);
  void SelectObject(int hobj);
  bool IsSelObject(int hobj) const;
  void UnSelObject(int hobj);
  void UnSelAllObjects();
  int SelObjectsCount() const { return static_cast<int>(FSelection.size()); }
  int SelObjects(int Index) const;

  // ---- shared pictures -------------------------------------------------------------
  bool ShareBitmaps() const { return FShareBitmaps; }
  void SetShareBitmaps(bool Value) { FShareBitmaps = Value; }
  // nullptr for a negative or empty index.
  TPxBitmap* GetSharedBitmap(int Index) const;
  int SharedBitmapCount() const { return static_cast<int>(FPictures.size()); }
  int SharedBitmapRefs(int Index) const;
  void PackSharedBitmaps();

  // ---- units -------------------------------------------------------------------------
  TPxUnits MUnit() const { return FMUnit; }
  void SetMUnit(TPxUnits Value);
  int FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(int Value) { FFloatDigits = Value; }
  int FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(int Value) { FFloatPrecision = Value; }
  double MeasureScale() const { return FMeasureScale; }
  void SetMeasureScale(double Value);
  void SetDpi(int DpiX, int DpiY);
  // Units per bitmap pixel of Unit (with MeasureScale).
  void CalcUnitFactors(int Unit, double& FactorX, double& FactorY) const;
  double FactorX() const { return FFactorX; }
  double FactorY() const { return FFactorY; }
  // A measured value as the labels show it: fixed point, German comma.
  std::string FormatMeasure(double Value) const;

  // ---- streams -----------------------------------------------------------------
  void SaveObjectsToStream(TStream& Stream);
  // False for a wrong magic or version; EVectStreamError for a damaged
  // stream (the layer stays as it was: it is replaced only by a whole load).
  bool LoadObjectsFromStream(TStream& Stream);
  bool LoadObjectsFromFile(const std::string& FileName);
  // The layers go to and come from LayerHost (a layered view).
  void SaveLayersAndObjectsToStream(TStream& Stream, int LayerIndex);
  bool LoadLayersAndObjectsFromStream(TStream& Stream);
  bool LoadLayersAndObjectsFromFile(const std::string& FileName);
  static bool IsVectorObjectsStream(TStream& Stream);
  bool IsLayersAndObjectsStream(TStream& Stream);
  // One record (hobj -3: every object in drawing order).
  void WriteObject(TStream& Stream, int hobj);
  TPxView* LayerHost() const { return FLayerHost; }
  void SetLayerHost(TPxView* View) { FLayerHost = View; }

  // ---- object undo ---------------------------------------------------------------
  int ObjUndoLimit() const { return FObjUndoLimit; }
  void SetObjUndoLimit(int Value) { FObjUndoLimit = Value; }
  bool ObjAutoUndo() const { return FObjAutoUndo; }
  void SetObjAutoUndo(bool Value) { FObjAutoUndo = Value; }
  TPxVUndoMode ObjUndoMode() const { return FObjUndoMode; }
  void SetObjUndoMode(TPxVUndoMode Value) { FObjUndoMode = Value; }
  // The processing component of shared mode.
  void SetUndoProc(TRasterProc* Proc) { FUndoProc = Proc; }
  void SaveObjUndo();
  // Drops the newest snapshot again (the interaction changed nothing).
  void DropObjUndo();
  int ObjUndoCount() const { return static_cast<int>(FUndo.size()); }
  TMemoryStream* ObjUndoAt(int Index) const;

  // ---- notifications -----------------------------------------------------------
  // Repaint (per-object setters on an object; never for the template).
  std::function<void()> OnUpdate;
  std::function<void()> OnVectorialChanged, OnSelectObject;
  std::function<void(int Source)> OnUndoSaved;
  void DoVectorialChanged();
  void DoVectorialChangedOnce();
  bool Changed() const { return FChanged; }
  void SetChanged(bool Value) { FChanged = Value; }

 private:
  struct TSlot {
    std::unique_ptr<TPxBitmap> Picture;
    int Count = 0;
  };
  TPxVObject* Find(int hobj);
  void Touch(int hobj);
  // A reference to a copy of Picture (or to an equal one when sharing).
  int TakePicture(TPxBitmap& Picture);
  void ReleasePicture(int Index);
  void FreeObjectData(TPxVObject& Object);
  void Recalc();
  int ReadObject(class TVectReader& Reader, char Version, int Depth, std::vector<TSlot>& Pictures);
  void WriteRecord(class TVectWriter& Writer, int hobj);

  std::vector<std::unique_ptr<TPxVObject>> FObjects;
  std::vector<int> FOrder;
  std::vector<int> FSelection;
  std::vector<TSlot> FPictures;
  std::unique_ptr<TPxVObject> FTemplate;
  bool FShareBitmaps = true;
  TPxUnits FMUnit = ieuPIXELS;
  int FFloatDigits = 2, FFloatPrecision = 15;
  double FMeasureScale = 1.0, FFactorX = 1.0, FFactorY = 1.0;
  int FDpiX = 96, FDpiY = 96;
  TPxView* FLayerHost = nullptr;
  int FObjUndoLimit = 1;
  bool FObjAutoUndo = false;
  TPxVUndoMode FObjUndoMode = ieumSeparated;
  TRasterProc* FUndoProc = nullptr;
  std::vector<std::unique_ptr<TMemoryStream>> FUndo;
  bool FChanged = false, FChangedOnce = false, FSuspendUndo = false;
};

}  // namespace vindral
