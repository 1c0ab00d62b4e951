#pragma once
// The image view's document without any window: the layers (layer 0 is the
// bottom), the current layer, background colour and resolution, the
// selection (a 1-bit mask of the current layer's size plus the polygon it
// was made from), zoom and scroll, and the mapping between bitmap and
// client coordinates. The widget (VUvidaZaDaze), the layer file codec and
// headless users (I/O, scripts) share it.
//
// Mapping: client pixel c shows bitmap column floor((c - Base + 1/2) / z)
// with z the zoom factor and Base the client position of the bitmap's left
// edge; bitmap column x starts at client ceil(x z - 1/2) + Base. At zooms
// of 100 % and more every bitmap pixel owns at least one client pixel, so
// bitmap -> client -> bitmap is exact; below 100 % client -> bitmap ->
// client is.
//
// AsView() is the model as the TPxView of an I/O or processing component
// that works on a document without a window (a layers file loaded into a
// view that is not shown, scripts). A model goes with its free
// notification to the components attached there.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/view/PxLayer.h"
#include "foundation/system/Colors.h"
#include "imaging/model/PxLayer.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// The layers stream: "RASTERLAYERS", version 1, Int32 layer count, Int32
// current layer, 4 zero bytes, then one layer record per layer.
constexpr int kLayersStreamHeaderSize = 25;
// SaveLayersToStream's Index for "every layer with its pixels".
constexpr int kAllLayersWithPixels = -2;

enum TPxSelectOp : uint8_t { psoReplace, psoAdd };

class TPxViewModel {
 public:
  TPxViewModel();
  ~TPxViewModel();
  TPxViewModel(const TPxViewModel&) = delete;
  TPxViewModel& operator=(const TPxViewModel&) = delete;

  // The model as a layered view without a window; made on first use.
  TPxView& AsView();

  // ---- layers ----------------------------------------------------------------
  int LayerCount() const { return static_cast<int>(FLayers.size()); }
  int CurrentLayerIndex() const { return FCurrent; }
  void SetCurrentLayerIndex(int Index);
  TPxLayer* Layer(int Index);
  TPxLayer* CurrentLayer() { return FLayers[static_cast<size_t>(FCurrent)].get(); }
  // The current layer's image, the one the view's users edit.
  TPxBitmap* Bitmap() { return CurrentLayer()->Bitmap(); }
  int IndexOfLayer(const TPxLayer* Layer) const;
  int IndexOfLayerId(const TPxLayerId& Id) const;
  // A new top layer the size of layer 0 in 24 bits, filled with the
  // background colour and opaque; it becomes current. Returns its index.
  int AddLayer();
  // Removes layer Index unless it is the only one; the current index stays
  // on the same layer, or on the one below a removed current layer.
  bool RemoveLayer(int Index);
  // Takes layer From out and puts it in at position To (both clamped);
  // the current layer stays the same layer.
  void MoveLayer(int From, int To);
  // Draws layer Upper (its alpha times its transparency) onto layer Lower
  // and removes Upper; an invisible upper layer only goes. Both become 24
  // bits; a lower layer with an alpha channel gets the combined coverage.
  bool MergeLayers(int Lower, int Upper);
  // Merges layer 1 into 0 until one is left.
  void MergeAll();
  // Back to one empty layer: layer 0 stays the same object, its image and
  // alpha freed, visible and opaque.
  void ClearLayers();
  // What a layered file format needs (TPxViewLayers): every layer but the
  // first removed and the first reset; the defaults (visible, opaque) of one
  // layer; a layer record taken over into layer Index (above layer 0 at
  // layer 0's size, the record's image at its position, transparent around
  // it); the merge of all layers in layer 0's pixel format; every layer as
  // a record.
  void RemoveAllLayers();
  void ResetLayer(int Index);
  void CopyRecordToLayer(const TPxLayerRecord& Record, int Index);
  void MergedImage(TPxBitmap& Dest);
  TPxLayerList LayerRecords();

  // ---- document settings -----------------------------------------------------
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value) { FBackground = Value; }
  // The I/O sets the resolution from its background thread while the GUI reads it.
  int DpiX() const { return FDpiX.load(std::memory_order_relaxed); }
  int DpiY() const { return FDpiY.load(std::memory_order_relaxed); }
  void SetDpi(int X, int Y) {
    FDpiX.store(X, std::memory_order_relaxed);
    FDpiY.store(Y, std::memory_order_relaxed);
  }

  // ---- selection (bitmap coordinates, corners inclusive) ----------------------
  bool HasSelection() const { return FHasSelection; }
  // Empty whenever there is no selection; the size of the current layer.
  TPxMask& SelectionMask();
  const std::vector<TPoint>& SelectionPolygon() const { return FPolygon; }
  void SelectRect(int X1, int Y1, int X2, int Y2, TPxSelectOp Op);
  void SelectEllipse(int X1, int Y1, int X2, int Y2, TPxSelectOp Op);
  void SelectAll();
  void InvertSelection();
  void Deselect();
  // Polygon selection point by point; EndSelection fills it (an open
  // polygon is closed). Points of an added polygon follow a separator point.
  void AddSelectionPoint(int X, int Y);
  void EndSelection(TPxSelectOp Op);
  // The 4-connected region of colours within Tolerance around (X, Y) of the
  // current layer: the mask holds the region's pixels, the polygon is its
  // outline. False (the selection unchanged) outside the image.
  bool SelectMagicWand(int X, int Y, int Tolerance, TPxSelectOp Op);
  // Drops the points of an unfinished polygon; the selection stays.
  void CancelSelection() { FPending.clear(); }
  int PendingSelectionPoints() const { return static_cast<int>(FPending.size()); }
  const std::vector<TPoint>& PendingSelection() const { return FPending; }
  // After the mask was changed directly (selection brush, stores).
  void SelectionMaskChanged();

  // Selection stream: "PXSEL", version 1, has-selection byte, Int32 width,
  // height and bits per pixel, the box, Int32 byte count and the mask rows,
  // Int32 polygon point count and the points.
  void SaveSelectionToStream(TStream& Stream);
  // False for a damaged stream, which leaves the selection as it was.
  bool LoadSelectionFromStream(TStream& Stream);

  // Index kAllLayersWithPixels: every layer with pixels; otherwise every
  // layer, with pixels only for layer Index (none for -1).
  void SaveLayersToStream(TStream& Stream, int Index);
  // Replaces all layers by those of the stream; counts and lengths are
  // checked against the bytes present before anything is allocated. False
  // (layers unchanged) for a damaged stream. A layer whose identifier the
  // stream names stays the same object with the same bitmap (names kept by
  // layer, processing holding the image) and keeps its pixels when its
  // record has none; layers the stream does not name go.
  bool LoadLayersFromStream(TStream& Stream);

  // ---- zoom, scroll and mapping -----------------------------------------------
  void SetClientSize(int Width, int Height);
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  // The size the layers are laid out by: layer 0's.
  int ImageWidth();
  int ImageHeight();
  double Zoom() const { return FZoomX * 100.0; }
  double ZoomX() const { return FZoomX; }
  double ZoomY() const { return FZoomY; }
  // Keeps the bitmap point at the centre of the client area where it is.
  void SetZoom(double Percent);
  // Keeps the bitmap point under client (X, Y) there.
  void SetZoomAt(double Percent, int X, int Y);
  void Fit();
  // Zooms so the inclusive bitmap rectangle fills the client area.
  void ZoomToRect(int X1, int Y1, int X2, int Y2);
  int ViewX() const { return FViewX; }
  int ViewY() const { return FViewY; }
  // Scroll position in zoomed pixels, clamped to what can be scrolled.
  void SetViewXY(int X, int Y);
  int MaxViewX();
  int MaxViewY();
  // Centres the image when it is smaller than the client area.
  bool Center() const { return FCenter; }
  void SetCenter(bool Value) { FCenter = Value; }
  // Zoomed image size in client pixels.
  int ExtentX();
  int ExtentY();
  // Client position of the bitmap's top-left corner (offset minus scroll).
  int BaseX();
  int BaseY();
  // Offset of the image in the client area while it is smaller than it.
  int OffsetX();
  int OffsetY();
  int XBmp2Scr(int X);
  int YBmp2Scr(int Y);
  int XScr2Bmp(int X);
  int YScr2Bmp(int Y);
  // The client rectangle the image covers (right and bottom exclusive) and
  // the bitmap rectangle visible in it (inclusive).
  TRect VisibleClientRect();
  TRect VisibleBitmapRect();

 private:
  class TModelView;

  void FitMaskToImage();
  void ClampScroll();
  // The current layer's image may be another object now: tells the
  // components attached to AsView().
  void BitmapChanged();
  std::vector<TPoint> EllipsePolygon(int X1, int Y1, int X2, int Y2);
  void AppendPolygon(std::vector<TPoint> Points, TPxSelectOp Op);

  std::vector<std::unique_ptr<TPxLayer>> FLayers;
  int FCurrent = 0;
  TColor FBackground = 0xFFFFFF;
  std::atomic<int> FDpiX{300}, FDpiY{300};
  TPxMask FMask;
  bool FHasSelection = false;
  std::vector<TPoint> FPolygon;
  std::vector<TPoint> FPending;
  double FZoomX = 1.0, FZoomY = 1.0;
  int FViewX = 0, FViewY = 0;
  int FClientWidth = 0, FClientHeight = 0;
  bool FCenter = true;
  std::unique_ptr<TModelView> FView;
};

}  // namespace vindral
