#pragma once
// VUvidaZaDaze: the single-image view widget. It shows the layers of its
// model over a background, zooms, scrolls and selects with the mouse, keeps
// a 24-bit back buffer at the client size (rendered by a virtual step,
// copied to the screen by another, so subclasses can draw into it just
// before it is shown), and serves the image I/O and processing as a
// TPxView with layers and selection.

#include <QAbstractScrollArea>
#include <QPoint>
#include <functional>
#include <map>

#include "app/view/PxViewModel.h"
#include "app/view/PxViewRender.h"
#include "imaging/io/PxViewCallQueue.h"
#include "imaging/io/PxViewLayers.h"
#include "imaging/model/PxView.h"
#include "platform/graphics/Bitmap.h"

namespace vindral {

// What the mouse does in the view; several may be combined.
enum TPxMouseInteractItem : uint16_t {
  miZoom = 1,
  miScroll = 2,
  miSelectZoom = 4,
  miSelect = 8,
  miSelectCircle = 16,
  miSelectPolygon = 32,
  miSelectLasso = 64,
  miSelectMagicWand = 128,
};
using TPxMouseInteract = uint16_t;

enum TPxSelectionBase : uint8_t { iesbClientArea, iesbBitmap };

// The kinds of OnViewChange.
enum TPxViewChange : uint8_t { ievcZoom = 0, ievcScroll = 1, ievcSize = 2 };

class VUvidaZaDaze : public QAbstractScrollArea, public TPxView, public TPxViewLayers {
  Q_OBJECT

 public:
  explicit VUvidaZaDaze(QWidget* Parent = nullptr);
  ~VUvidaZaDaze() override;

  TPxViewModel& Model() { return FModel; }

  // ---- TPxView ----------------------------------------------------------------
  TPxBitmap* IEBitmap() override { return FModel.Bitmap(); }
  TColor Background() override { return FModel.Background(); }
  void SetBackground(TColor Value) override;
  void PostToViewThread(std::function<void()> Call) override { FCalls.Post(std::move(Call)); }
  void IOMessage(int Message, int WParam) override;
  void Repaint() override;
  void ImageChange() override;
  bool KeepsDPI() override { return true; }
  void SetViewDPI(int DpiX, int DpiY) override { FModel.SetDpi(DpiX, DpiY); }
  int ViewDpiX() override { return FModel.DpiX(); }
  int ViewDpiY() override { return FModel.DpiY(); }
  int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) override;
  void RemoveBitmapChangeEvent(int Handle) override;

  // ---- selection and layers ------------------------------------------------------
  bool IsLayeredView() override { return true; }
  TPxMask* SelectionMask() override { return &FModel.SelectionMask(); }
  bool HasSelection() override { return FModel.HasSelection(); }
  const std::vector<TPoint>& SelectionPolygon() override { return FModel.SelectionPolygon(); }
  void SaveSelectionToStream(TStream& Stream) override { FModel.SaveSelectionToStream(Stream); }
  bool LoadSelectionFromStream(TStream& Stream) override;
  int LayerCount() override { return FModel.LayerCount(); }
  int CurrentLayerIndex() override { return FModel.CurrentLayerIndex(); }
  TPxBitmap* LayerBitmap(int Index) override;
  bool LayerId(int Index, TPxLayerId& Id) override;
  int IndexOfLayerId(const TPxLayerId& Id) override { return FModel.IndexOfLayerId(Id); }
  void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) override;
  bool LoadLayerFromStream(int Index, TStream& Stream) override;
  int FindLayerForRecord(TStream& Stream) override;
  void SaveLayersToStream(TStream& Stream, int Index) override { FModel.SaveLayersToStream(Stream, Index); }
  bool LoadLayersFromStream(TStream& Stream) override;

  // ---- TPxViewLayers ------------------------------------------------------------
  int ViewLayerCount() override { return FModel.LayerCount(); }
  void RemoveAllLayers() override;
  void ResetLayer(int Index) override { FModel.ResetLayer(Index); }
  int AddViewLayer() override;
  TPxBitmap* ViewLayerBitmap(int Index) override { return LayerBitmap(Index); }
  void CopyRecordToLayer(const TPxLayerRecord& Record, int Index) override;
  void MergedImage(TPxBitmap& Dest) override { FModel.MergedImage(Dest); }
  TPxLayerList LayerRecords() override { return FModel.LayerRecords(); }
  bool SelectionBaseIsClient() override { return FSelectionBase == iesbClientArea; }
  TPoint ClientToBitmap(TPoint Client) override;
  // Lays out (scroll range, mask size) and repaints from scratch, unless
  // updates are stopped.
  void Update() override;

  // ---- layers -----------------------------------------------------------------
  int AddLayer();
  bool RemoveLayer(int Index);
  void MoveLayer(int From, int To);
  void SetCurrentLayer(int Index);
  bool MergeLayers(int Lower, int Upper);
  TPxLayer* Layer(int Index) { return FModel.Layer(Index); }
  // One empty layer, no selection; the image's bitmap object stays.
  void Clear();

  // ---- zoom and scroll --------------------------------------------------------
  double Zoom() const { return FModel.Zoom(); }
  double ZoomX() const { return FModel.ZoomX(); }
  double ZoomY() const { return FModel.ZoomY(); }
  void SetZoom(double Percent);
  void SetZoomAt(double Percent, int X, int Y);
  void Fit();
  // Fits the image again whenever it or the client size changes.
  bool AutoFit() const { return FAutoFit; }
  void SetAutoFit(bool Value);
  void SetViewXY(int X, int Y);
  int ViewX() const { return FModel.ViewX(); }
  int ViewY() const { return FModel.ViewY(); }
  int XBmp2Scr(int X) { return FModel.XBmp2Scr(X); }
  int YBmp2Scr(int Y) { return FModel.YBmp2Scr(Y); }
  int XScr2Bmp(int X) { return FModel.XScr2Bmp(X); }
  int YScr2Bmp(int Y) { return FModel.YScr2Bmp(Y); }
  int OffsetX() { return FModel.OffsetX(); }
  int OffsetY() { return FModel.OffsetY(); }
  // The zoomed image size in client pixels.
  int ExtentX() { return FModel.ExtentX(); }
  int ExtentY() { return FModel.ExtentY(); }
  TRect VisibleBitmapRect() { return FModel.VisibleBitmapRect(); }
  // The client area the image covers (right and bottom exclusive).
  TRect VisibleClientRect() { return FModel.VisibleClientRect(); }
  // The view's client size (the viewport without scroll bars).
  int ClientWidth() const { return FModel.ClientWidth(); }
  int ClientHeight() const { return FModel.ClientHeight(); }
  void SetScrollBarsShown(bool Value);

  // ---- selection (coordinates by SelectionBase) --------------------------------
  TPxSelectionBase SelectionBase() const { return FSelectionBase; }
  void SetSelectionBase(TPxSelectionBase Value) { FSelectionBase = Value; }
  void Select(int X1, int Y1, int X2, int Y2, TPxSelectOp Op = psoReplace);
  void SelectEllipse(int X1, int Y1, int X2, int Y2, TPxSelectOp Op = psoReplace);
  void SelectAll();
  void InvertSelection();
  void DeSelect();
  void AddSelectionPoint(int X, int Y);
  void EndSelect(TPxSelectOp Op = psoReplace);
  // After the mask was painted directly.
  void SelectionChanged();
  // The region of colours within the magic-wand tolerance around (X, Y);
  // False, and the selection stays, outside the image.
  bool SelectMagicWand(int X, int Y, TPxSelectOp Op = psoReplace);
  static bool MagicWandAvailable() { return true; }
  int MagicWandTolerance() const { return FMagicWandTolerance; }
  void SetMagicWandTolerance(int Value) { FMagicWandTolerance = Value; }
  bool SelectionFilled() const { return FRender.SelectionFilled; }
  void SetSelectionFilled(bool Value);
  void SetSelectionColors(TColor Color1, TColor Color2);
  // Bitmap-coordinates selection boxes of the navigator can be dragged.
  bool KeepAspect() const { return FKeepAspect; }
  void SetKeepAspect(bool Value) { FKeepAspect = Value; }

  // ---- mouse ------------------------------------------------------------------
  TPxMouseInteract MouseInteract() const { return FMouseInteract; }
  // A new mode also drops the points of an unfinished polygon.
  virtual void SetMouseInteract(TPxMouseInteract Value);
  // The last press, as it came and clamped to the image's client area.
  QPoint RawPressPoint() const { return FPressRaw; }
  QPoint PressPoint() const { return FPress; }
  // Object editing snaps the press point (Ctrl) and moves the view's with it.
  void SetPressPoint(QPoint Client) { FPress = Client; }
  // Client is kept inside the image's client area, its last pixel included.
  QPoint ClampToImage(QPoint P);
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value) { FAutoScroll = Value; }
  // Scrolls when Client lies outside the client area (while dragging).
  void DoAutoScroll(QPoint Client);
  int CursorNumber() const { return FCursorNumber; }
  void SetCursorNumber(int Number);

  // ---- painting ---------------------------------------------------------------
  TPxBackgroundStyle BackgroundStyle() const { return FRender.Style; }
  void SetBackgroundStyle(TPxBackgroundStyle Value);
  bool ShowAlpha() const { return FRender.ShowAlpha; }
  void SetShowAlpha(bool Value);
  TBitmap& BackBuffer() { return FBackBuffer; }
  // The back buffer as last copied to the screen, rendering first when due.
  QImage Snapshot();
  void Invalidate();
  // A dab locks painting; the last unlock repaints (UnlockPaintNoRepaint does not).
  void LockPaint() { ++FPaintLock; }
  void UnlockPaint();
  void UnlockPaintNoRepaint() { FPaintLock = std::max(FPaintLock - 1, 0); }
  int PaintLockCount() const { return FPaintLock; }
  // "Updates stopped": Update only marks the view as due.
  void LockUpdate() { ++FUpdateLock; }
  void UnlockUpdate();
  // The background style and colour over a whole bitmap (transitions).
  void PaintBackgroundTo(TBitmap& Target);
  // A transition's frame copied onto the view at (0, 0) at once; it stays
  // on the screen over the back buffer until the view is next invalidated.
  void ShowTransitionFrame(const TBitmap& Frame);

  // ---- navigator ------------------------------------------------------------
  // This view shows Source's whole image and its visible part as a red
  // rectangle that the mouse moves; nullptr ends the link.
  void SetNavigatorSource(VUvidaZaDaze* Source);
  VUvidaZaDaze* NavigatorSource() const { return FNavSource; }
  // Source's visible part in this navigator's client coordinates.
  QRect NavigatorFrame();

  // ---- events -----------------------------------------------------------------
  std::function<void(VUvidaZaDaze*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown, OnMouseUp;
  std::function<void(VUvidaZaDaze*, Qt::KeyboardModifiers, int, int)> OnMouseMove;
  std::function<void(VUvidaZaDaze*)> OnMouseLeave, OnSelectionChange, OnImageChange, OnBackBufferDrawn;
  std::function<void(VUvidaZaDaze*, TPxViewChange)> OnViewChange;
  // The transition events, kept for the transition engine.
  std::function<void(VUvidaZaDaze*)> OnTransitionStop;
  std::function<void(VUvidaZaDaze*, int Step)> OnTransitionStep;
  std::function<void(VUvidaZaDaze*, TBitmap*, int Step)> OnTransitionPaint;

 protected:
  // Renders image, layers and selection into the back buffer; OnBackBufferDrawn
  // follows once the override has drawn its own.
  virtual void RenderBackBuffer();
  // Copies the back buffer to the screen and draws the rubber bands.
  virtual void CopyBackBufferToScreen(QPainter& Painter);
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void scrollContentsBy(int DX, int DY) override;

  // Zoom, scroll or size changed; subclasses follow with what lies over the view (editors).
  virtual void ViewChanged(TPxViewChange Change);
  void FireSelectionChange();
  void FireBitmapChange(bool Destroying);

 private:
  enum TDrag : uint8_t { dgNone, dgZoomClick, dgScroll, dgRect, dgEllipse, dgLasso, dgPolygon, dgSelectZoom };
  TPoint ToBitmap(int X, int Y);
  void SyncScrollBars();
  void EnsureBackBuffer();
  // RenderBackBuffer, then the back-buffer-drawn event.
  void RedrawBackBuffer();
  void FinishDrag(QMouseEvent* Event);
  TRect DragBitmapRect(bool Circle);
  // Runs Work with Source's model fitted into this view's client area.
  template <typename Work>
  void WithSourceFitted(Work Job);
  void NavigateTo(QPoint Client);

  TPxViewModel FModel;
  TPxRenderOptions FRender;
  TBitmap FBackBuffer;
  QImage FTransitionFrame;
  bool FDirty = true;
  int FPaintLock = 0, FUpdateLock = 0;
  bool FUpdateDue = false;
  TPxViewCallQueue FCalls;
  std::map<int, std::function<void(bool)>> FBitmapCallbacks;
  int FNextCallback = 1;
  TPxMouseInteract FMouseInteract = 0;
  TPxSelectionBase FSelectionBase = iesbBitmap;
  int FMagicWandTolerance = 15;
  bool FKeepAspect = false, FAutoScroll = true, FSyncing = false, FAutoFit = false;
  int FCursorNumber = 0;
  TDrag FDrag = dgNone;
  QPoint FPressRaw, FPress, FCurrent, FScrollStart;
  // The press in bitmap coordinates, which auto-scrolling does not move.
  QPoint FPressBitmap;
  Qt::KeyboardModifiers FPressModifiers, FDragModifiers;
  bool FMoved = false;
  VUvidaZaDaze* FNavSource = nullptr;
  std::vector<VUvidaZaDaze*> FNavigators;
  QPoint FNavGrab;
  bool FNavDragging = false;
};

}  // namespace vindral
