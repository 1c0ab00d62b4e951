#pragma once
// TRasterVect: the image view with the vector-object layer drawn over the
// image. The objects live in a TPxVectModel (usable without the window);
// the view draws them into its back buffer after the image, offers their
// streams to the I/O and the undo, and burns them into the image.

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "app/vector/PxVectHit.h"
#include "app/vector/PxVectModel.h"
#include "app/vector/PxVectRender.h"
#include "app/view/VUvidaZaDaze.h"

namespace vindral {

class TPxEdit;
class TPxTextEdit;

// What a left-button press does on the object layer; one member at a time
// is active, mviDragToPut rides along as a modifier.
using TPxVectorInteract = uint32_t;
constexpr TPxVectorInteract mviMeasureArea = 1u << 0, mviMeasureLength = 1u << 1, mviPutLine = 1u << 2,
                            mviPutBox = 1u << 3, mviPutEllipse = 1u << 4, mviPutBitmap = 1u << 5, mviPutText = 1u << 6,
                            mviEditObjects = 1u << 7, mviDragLength = 1u << 8, mviPutRuler = 1u << 9,
                            mviPutPolyline = 1u << 10, mviPutAngle = 1u << 11, mviPutMemo = 1u << 12,
                            mviPutLineLabel = 1u << 13, mviEditPolyline = 1u << 14, mviDragToPut = 1u << 15,
                            mviPutUser = 1u << 16;

// The view's cursors of object editing.
constexpr int crGripDiagonal1 = 1786, crGripVertical = 1787, crGripDiagonal2 = 1788, crGripHorizontal = 1789,
              crGripMove = 1790, crPointInsert = 1791, crPointRemove = 1792;

// How the object layer reacts to the mouse (the control's public settings).
struct TPxVectOptions {
  int ObjPickTolerance = -1;  // screen pixels; -1 no limit
  int ObjMoveTolerance = 1;   // bitmap pixels
  int ObjGripSize = 5;        // half side, screen pixels
  int ObjGripShape = 1;       // 0 square, 1 circle
  TColor ObjGripPenColor = clBlack;
  TColor ObjGripBrushColor = 0xBAFFFF;
  QImage ObjGripImage;
  bool ObjCenterGrip = false;
  bool SelectOnMouseDown = true;
  bool CenterNewObjects = false;
  bool ObjAllowOutside = false;
  int PolylineCloseMode = 0;
  bool MoveOutsideImage = true;
  bool RubberBandSelect = true;
  bool EditTextOnCreate = true;
  bool BitmapAlphaHitTest = true;
  bool BoxInteriorHit = false;
  bool MeasureToMouse = true;
  TPenMode RubberBandPenMode = pmNot;
  TColor RubberBandPenColor = clBlack;
  TColor MeasureHintBrushColor = 0x60FFFF;
};

class TRasterVect : public VUvidaZaDaze, public TPxObjectStreams {
  Q_OBJECT

 public:
  explicit TRasterVect(QWidget* Parent = nullptr);
  ~TRasterVect() override;

  TPxVectModel& Objects() { return FObjects; }
  TPxVectRenderer& Renderer() { return FRenderer; }
  int ObjectsCount() const { return FObjects.ObjectsCount(); }

  bool ObjAntialias() const { return FRenderer.ObjAntialias; }
  void SetObjAntialias(bool Value);
  void SetSupersampledDrawing(bool Value);
  void SetBitmapResampleFilter(TResampleFilter Value);
  // "GDI+ loaded": smooth drawing with QPainter; off, the aliased pixel rules.
  void SetSmoothDrawing(bool Value);

  // The objects burnt into the current layer; they stay in the list.
  void RenderObjectsToImage(bool Antialias);
  // For a save: the current layer before the objects are burnt into it
  // (nullptr without objects); EndBurnIn puts it back, unseen on the screen.
  std::unique_ptr<TPxBitmap> BeginBurnIn();
  void EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt);

  // ---- interaction ------------------------------------------------------------------
  TPxVectOptions& Options() { return FOptions; }
  TPxVectorInteract VectorInteract() const { return FVectorInteract; }
  void SetVectorInteract(TPxVectorInteract Value);
  // A non-empty view interaction ends every object interaction but measuring.
  void SetMouseInteract(TPxMouseInteract Value) override;
  void CancelInteraction();
  // The grip of a selected object at a client point (Grip 0 none); the object or -4.
  int FindGripAt(int X, int Y, int& Grip);
  void SelectAtPoint(Qt::KeyboardModifiers Shift, int X, int Y, bool OnPress);
  void MoveObject(int hobj, int DX, int DY);
  // The grip's edges moved by the step; KeepAspect follows the press rectangle.
  void ResizeObject(int hobj, int Grip, int DX, int DY, bool KeepAspect);
  // The selected polyline's point or segment at a client point, -1 none.
  int FindPolylinePointAt(int X, int Y);
  int FindPolylineSegmentAt(int X, int Y);
  // Picking in bitmap coordinates among the visible objects.
  int FindObjectAt(int X, int Y, bool SelectableOnly, double& Distance);
  // The object under a client point (any object), kNoObject for none.
  int FindObjectAtClient(int X, int Y);
  // The kind being created by the mouse (ievkNONE when idle) and its handle.
  TPxVKind CreatingKind() const { return FCreating; }
  // The cursor the object layer shows now (0: the view's own).
  int InteractCursor() const { return FInteractCursor; }

  virtual void DrawLineRubberBand(bool Erase);
  virtual void DrawBoxRubberBand(bool Erase);
  virtual void DrawEllipseRubberBand(bool Erase);
  virtual void DrawRulerRubberBand();
  virtual void DrawAngleRubberBand();
  void DrawGrip(QImage& Surface, int X, int Y, bool Centre);
  void DrawObjectGrips(QImage& Surface, int hobj);
  void DrawSelectionGrips(QImage& Surface);

  // ---- measure hint ----------------------------------------------------------------
  // X = -1000000 keeps the last position.
  void ShowMeasureHint(int X, int Y);
  void EraseMeasureHint();
  void RefreshMeasureHint(int X, int Y);
  bool MeasureHintShown() const { return FHintShown; }
  std::string MeasureHintText() const { return FHintText; }
  double MeasureHintValue() const { return FHintValue; }
  // Length of the view's polygon selection in the unit (with the segment to the mouse while drawn).
  double MeasureSelectionLength();
  double MeasureSelectionArea();

  // ---- in-place text editing --------------------------------------------------------
  int ObjEditing() const { return FObjEditing; }
  void SetObjEditing(int hobj) { FObjEditing = hobj; }
  void StartTextEdit();
  void EndTextEdit();
  virtual void UpdateTextEditor();
  TPxEdit* TextEditor() const { return FTextEdit; }
  TPxTextEdit* MemoEditor() const { return FMemoEdit; }
  void Update() override;

  // ---- events --------------------------------------------------------------------------
  std::function<void(int hobj)> OnUserSelectObject, OnUserDeselectObject, OnNewObject, OnObjectClick, OnObjectDblClick,
      OnObjectOver;
  std::function<void(int hobj, int Grip, int& OffsetX, int& OffsetY)> OnObjectMoveResize;
  std::function<void(double Value)> OnDragLenEnd;
  std::function<void(std::string& Text, double Value)> OnMeasureHint;
  std::function<void(std::string& Text, double Value, TPxVValType Type)> OnPresentMeasure;
  std::function<void()> OnActivateTextEdit, OnDeactivateTextEdit, OnTextEditCursorMoved;
  // A key in an in-place editor; Key 0 consumes it.
  std::function<void(QWidget* Editor, int& Key, Qt::KeyboardModifiers Shift)> OnTextKeyDown;

  // ---- TPxView / TPxObjectStreams ---------------------------------------------------
  TPxObjectStreams* ObjectStreams() override { return this; }
  void SaveObjectsToStream(TStream& Stream) override { FObjects.SaveObjectsToStream(Stream); }
  // A damaged stream leaves the objects as they were.
  void LoadObjectsFromStream(TStream& Stream) override;
  void SaveLayersAndObjectsToStream(TStream& Stream, int Index) override;
  void LoadLayersAndObjectsFromStream(TStream& Stream) override;
  void SetViewDPI(int DpiX, int DpiY) override;

 protected:
  void RenderBackBuffer() override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void ViewChanged(TPxViewChange Change) override;
  bool event(QEvent* Event) override;

 private:
  class TViewMapping;
  enum TBand : uint8_t { bdNone, bdLine, bdBox, bdEllipse };
  void PressLeft(QMouseEvent* Event, bool DoubleClick);
  void MoveHeld(QMouseEvent* Event, QPoint Mouse, QPoint Raw);
  void MoveFree(QMouseEvent* Event, QPoint Mouse, QPoint Raw);
  void Release(QMouseEvent* Event);
  void DragGrip(Qt::KeyboardModifiers Shift, QPoint Mouse);
  void DragPolylinePoint(QPoint Mouse);
  void FinishCreation(bool AtPress);
  void HoverUserObject(QPoint Mouse, Qt::KeyboardModifiers Shift);
  void ShowInteractCursor(int Number);
  // The step in bitmap pixels from the press to Mouse, less what was applied.
  TPoint DragStep(QPoint Mouse);
  void InvertBand(TBand Band, QPoint A, QPoint B);
  void DrawBand(TBand Band, bool Erase);
  void PaintMeasureHint();
  // The fresh back buffer gets the band and the hint that were on the old one.
  void RedrawOverlays();
  void CreateTextEditors();
  void DoUserSelectObject(int hobj);
  void DoUserDeselectObject(int hobj);
  void DeselectOthers(int Keep);
  void TextEditKey(int& Key, Qt::KeyboardModifiers Shift);
  void TextEditChanged();
  double PixelsPerScreenX();
  double PixelsPerScreenY();
  TPxHitOptions HitOptions() const;

  TPxVectOptions FOptions;
  TPxVectorInteract FVectorInteract = 0;
  TPxVKind FCreating = ievkNONE;
  int FCreatingHandle = -1, FAngleStep = 0;
  QPoint FCurrent, FRawMouse, FLastPress;
  int FGrip = 0;
  int FGripObject = -4;
  int FAppliedX = 0, FAppliedY = 0;
  int FPressedPoint = -1, FPressedSegment = -1;
  bool FDragged = false, FSelectDeferred = false, FSkipNextMove = false, FSnapshotPending = false;
  bool FPressed = false, FDragLength = false;
  int FHovered = -1;
  int FInteractCursor = 0;
  TBand FBand = bdNone;
  QPoint FBandA, FBandB;
  bool FHintShown = false, FHintOnBuffer = false;
  QPoint FHintPos{-1000000, -1000000};
  QRect FHintRect;
  QImage FHintSaved;
  double FHintValue = 0;
  std::string FHintText;
  int FObjEditing = -1;
  bool FDestroying = false;
  TPxEdit* FTextEdit = nullptr;
  TPxTextEdit* FMemoEdit = nullptr;

  TPxVectModel FObjects;
  TPxVectRenderer FRenderer{FObjects};
  std::unique_ptr<TViewMapping> FMapping;
};

// The codecs of object files (id 25) and of layers with objects (id 27).
void RegisterVectorCodecs();
// The error icon, 64 x 64 in 24 bits: the template's picture.
std::unique_ptr<TPxBitmap> TemplateIcon();

}  // namespace vindral
