#pragma once
// TVindral_Child: the document window over one TDocument. It shows the
// document's image in its view (rulers at the top and left), runs the
// paint tools on it, keeps the window sized to the image, reports to the
// main window and asks before a changed document closes. Everything the
// document is (file, state, undo, layers names, stored selections) lives in
// the TDocument; the window's calls below hand on to it.

#include <QMdiSubWindow>
#include <QPoint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/document/Document.h"
#include "app/paint/PaintEngine.h"
#include "app/shell/NewRasterVect.h"
#include "app/shell/Peak.h"
#include "app/shell/PxRuler.h"
#include "app/shell/RasterVect.h"
#include "app/shell/SprayTimer.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/text/DateTime.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorFill.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/RasterProc.h"

class QToolButton;

namespace vindral {

class TVindral_Main;
class TChildDocumentView;

class TVindral_Child : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit TVindral_Child(TVindral_Main* Main);
  ~TVindral_Child() override;

  TNewRasterVect* View() const { return FView; }
  TDocument& Document() { return *FDoc; }
  TRasterProc& RasterProc() { return FDoc->Proc(); }
  TRasterIO& RasterIO() { return FDoc->IO(); }
  // The document's file name, shown as the window's title.
  std::string Caption() const { return FDoc->FileName(); }
  void SetCaption(const std::string& Value) { FDoc->SetFileName(Value); }

  // ---- document ---------------------------------------------------------------
  // False for a missing file, or one that no reader takes.
  bool LoadDocument(const std::string& FileName);
  void NewDocument(int Width, int Height, int DPI, TColor Color);
  // False unless the file exists and a reader recognises it.
  bool AddLayerFromFile(const std::string& FileName);
  // Writes the document (layers merged, a copy) under the caption; Mode 1
  // gives the file the loaded file's date. Raises ESaveFailed (the file
  // stays as it was, the document modified) when the writer fails.
  void SaveDocument(int Mode);
  // Runs the save dialog for "save as" (SaveAs) or an untitled save, and
  // saves with mode 0; False when cancelled, refused or failed (reported).
  bool SaveWithDialog(bool SaveAs);
  // SaveDocument with the failure reported; True when written.
  bool SaveReporting(int Mode);
  void FitWindowToImage(bool Refresh);
  int SelectSaveFilter(const std::string& FileName);
  int SaveFilterIndex() const { return FDoc->SaveFilterIndex(); }
  void UpdateRulers();
  void ToggleRulerUnits();
  TPxRuler* RulerTop() const { return FRulerTop; }
  TPxRuler* RulerLeft() const { return FRulerLeft; }

  bool Modified() const { return FDoc->Modified(); }
  void SetModified(bool Value) { FDoc->SetModified(Value); }
  bool HasFileName() const { return FDoc->HasFileName(); }
  TDateTime OldFileDate() const { return FDoc->OldFileDate(); }
  bool Closing() const { return FClosing; }
  // Inside a load or save: the window refuses to close.
  bool Busy() const { return FDoc->Busy(); }

  // Takes a captured picture: "Schnappschuss n", fitted, modified, no
  // undo. False for an empty bitmap.
  bool LoadFromBitmap(TPxBitmap& Bitmap);
  // The ten stored selections ("Auswahlspeicher 1" to "10"); nullptr when empty.
  std::unique_ptr<TPxMask>& SelectionStore(int Slot) { return FDoc->SelectionStore(Slot); }

  // ---- lightness and red eyes --------------------------------------------------
  // Automatic levels: the lightness is stretched to span 0..1.
  void AutoAdjust();
  // The clicked pixel's lightness becomes the black (Black) or white point;
  // a click outside the image changes nothing.
  void SetLevelPoint(int X, int Y, bool Black);
  // Needs a selection round the pupil; warns without one.
  void RemoveRedEyes();

  // ---- layers -------------------------------------------------------------------
  std::vector<std::pair<std::string, TPxLayer*>>& LayerNames() { return FDoc->LayerNames(); }
  int LayerCounter() const { return FDoc->LayerCounter(); }
  void SetLayerCounter(int Value) { FDoc->SetLayerCounter(Value); }
  bool HasBackgroundLayer() const { return true; }
  bool MaskMode() const { return FMaskMode; }
  void SetMaskMode(bool Value) { FMaskMode = Value; }
  int LayerNameIndex(const TPxLayer* Layer) const { return FDoc->LayerNameIndex(Layer); }
  std::string LayerName(const TPxLayer* Layer) const { return FDoc->LayerName(Layer); }
  std::string LayerNameAt(int Index) const { return FDoc->LayerNameAt(Index); }
  void SetLayerName(const TPxLayer* Layer, const std::string& Name) { FDoc->SetLayerName(Layer, Name); }

  // ---- paint tools (the document's end of the tool panel) ----------------------------
  int Tool() const { return FTool; }
  void SetTool(int Tool);
  // Brush size (pressure applied) and tip; Force rebuilds the tip anyway.
  void UpdateBrush(bool Force);
  int BrushSize() const { return FBrushSize; }
  TPaintEngine& PaintEngine() { return FEngine; }
  TPeak* BrushCursor() const { return FBrushCursor.get(); }
  TPeak* SourceCursor() const { return FSourceCursor.get(); }
  // A selection of three points at (X, Y) when there is none, so a mask exists.
  void EnsureSelectionMask(int X, int Y);
  // Bitmap coordinates; each repaints once.
  virtual void PaintDab(int X, int Y);
  void PaintStroke(int X1, int Y1, int X2, int Y2);
  void FillRegion(int X, int Y);
  void FillSelectedPixels();
  // The move tool's arrow keys (bitmap pixels).
  void MoveLayerBy(int DX, int DY);
  TSprayTimer& SprayTimer() { return *FSprayTimer; }
  void SetSprayTimer(std::unique_ptr<TSprayTimer> Timer);
  void SprayTimerTimer();
  TPressureQueue& Pressure() { return FPressure; }
  // The view's mouse events (client coordinates).
  void RasterVectMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y);
  void RasterVectMouseMove(Qt::KeyboardModifiers Modifiers, int X, int Y);
  void RasterVectMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y);
  void RasterVectMouseLeave();
  void RsRulerTopMouseMove();
  // Another document became active: its outline and status panels take over.
  void FormDeactivate();

  // ---- text objects ------------------------------------------------------------------
  // The text dialog for object Index, or for a new text object at the image
  // point (X, Y) when Index < 0 (removed again unless the dialog ends with OK).
  void EditTextObject(int Index, int X, int Y);

  // ---- events towards the main window -----------------------------------------------
  void RasterVectImageChange();
  // An object was moved, resized, added or removed.
  void RasterVectVectorialChanged();
  void RasterVectSelectionChange();
  void RasterVectViewChange();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TPaintSettings CurrentPaintSettings() const;
  void StrokeStart();
  // One dab without the repaint and change handling around it.
  void DabAt(int X, int Y);
  bool MoveKey(int Key, Qt::KeyboardModifiers Modifiers);
  // The close query: True when the window may close.
  bool CloseQuery();
  void MouseMoved(int X, int Y);
  void Progress(int Percent);
  // The window's part of an image change the document took note of.
  void ShowImageChange();

  TVindral_Main* FMain;
  QWidget* FBody = nullptr;
  TNewRasterVect* FView = nullptr;
  TPxRuler* FRulerTop = nullptr;
  TPxRuler* FRulerLeft = nullptr;
  QToolButton* FCorner = nullptr;
  std::unique_ptr<TChildDocumentView> FDocView;
  std::unique_ptr<TDocument> FDoc;
  bool FClosing = false, FMaskMode = false;
  // Paint tools.
  int FTool = 0, FBrushSize = 1;
  TColor FPaintColor = 0;
  TPaintEngine FEngine;
  TLayerSnapshot FMoveSnapshot;
  QPoint FLastPoint, FDownPoint;
  Qt::MouseButton FDownButton = Qt::NoButton;
  Qt::MouseButtons FButtons;
  std::unique_ptr<TPeak> FBrushCursor, FSourceCursor;
  std::unique_ptr<TSprayTimer> FSprayTimer;
  TPressureQueue FPressure;
  bool FKeyMoveRun = false, FPainting = false;
  int FKeyMoveUndoCount = -1;
};

}  // namespace vindral
