#pragma once
// TPxView: what the image I/O and the processing component need of the view
// they work for. The GUI's image view implements it, and so does its model
// for documents without a window; the libraries below it know no widgets.
//
// Background requests never touch the view directly: refresh, progress and
// end of work arrive as the view's messages 8024, 8027 and 8028 through
// PostToViewThread, a queued call into the view's own (GUI) thread. A view
// on Qt implements it with QMetaObject::invokeMethod(this, Call,
// Qt::QueuedConnection), which drops calls posted to a view that is gone;
// TPxViewCallQueue (imaging/io/PxViewCallQueue.h) does exactly that.
//
// A view with layers and a selection (IsLayeredView) also serves the
// selection, its polygon and stream, and the layers with their records; a
// view with vector objects offers their streams through ObjectStreams. The
// defaults describe a plain view that has neither.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// The messages a view receives from the background requests of its I/O
// component: repaint, progress (percent in WParam), work finished.
constexpr int kIOMsgRefresh = 8024;
constexpr int kIOMsgProgress = 8027;
constexpr int kIOMsgFinishWork = 8028;

// A layer's identifier; every layer record carries it after its length.
using TPxLayerId = std::array<uint8_t, 16>;

// The vector objects of a view, as streams (the object layer implements it).
class TPxObjectStreams {
 public:
  virtual ~TPxObjectStreams() = default;
  virtual void SaveObjectsToStream(TStream& Stream) = 0;
  virtual void LoadObjectsFromStream(TStream& Stream) = 0;
  virtual void SaveLayersAndObjectsToStream(TStream& Stream, int Index) = 0;
  virtual void LoadLayersAndObjectsFromStream(TStream& Stream) = 0;
};

class TPxView {
 public:
  virtual ~TPxView() = default;

  // The view's image; nullptr when it only offers a system bitmap.
  virtual TPxBitmap* IEBitmap() = 0;
  virtual TBitmap* VclBitmap() { return nullptr; }
  virtual TColor Background() { return 0; }
  virtual void SetBackground(TColor Value) { (void)Value; }
  // False while the view has no window to post to.
  virtual bool HasParentWindow() { return true; }

  // Runs Call later in the view's thread. Must not block and must not run
  // Call before returning.
  virtual void PostToViewThread(std::function<void()> Call) = 0;
  // The handler of the messages 8024, 8027 and 8028, in the view's thread.
  virtual void IOMessage(int Message, int WParam) {
    (void)Message;
    (void)WParam;
  }
  // Repaints now (the caller is the view's thread).
  virtual void Repaint() {}
  // The image changed (size, pixels or format); fires the view's OnImageChange.
  virtual void ImageChange() {}
  // Re-lays out and repaints after the image or layers changed.
  virtual void Update() {}

  // Views that keep a resolution (the layered view): the DPI is set inside
  // the view's update lock, from whichever thread sets the parameters.
  virtual bool KeepsDPI() { return false; }
  virtual void SetViewDPI(int DpiX, int DpiY) {
    (void)DpiX;
    (void)DpiY;
  }
  virtual int ViewDpiX() { return 0; }
  virtual int ViewDpiY() { return 0; }

  // The view calls Callback when its bitmap changes, and with Destroying
  // True when the view goes away (its free notification). Returns a handle
  // for RemoveBitmapChangeEvent.
  virtual int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) = 0;
  virtual void RemoveBitmapChangeEvent(int Handle) = 0;

  // ---- selection and layers (IsLayeredView) ------------------------------------
  virtual bool IsLayeredView() { return false; }
  // Empty whenever HasSelection is False.
  virtual TPxMask* SelectionMask() { return nullptr; }
  virtual bool HasSelection() { return false; }
  // Sub-polygons are split by a point with x = kPolygonSeparator.
  virtual const std::vector<TPoint>& SelectionPolygon() {
    static const std::vector<TPoint> None;
    return None;
  }
  virtual void SaveSelectionToStream(TStream& Stream) { (void)Stream; }
  virtual bool LoadSelectionFromStream(TStream& Stream) {
    (void)Stream;
    return false;
  }
  // True when selection coordinates given to the view are client coordinates.
  virtual bool SelectionBaseIsClient() { return false; }
  virtual TPoint ClientToBitmap(TPoint Client) { return Client; }

  virtual int LayerCount() { return 0; }
  virtual int CurrentLayerIndex() { return -1; }
  virtual TPxBitmap* LayerBitmap(int Index) {
    (void)Index;
    return nullptr;
  }
  // The identifier of the layer at Index; False when there is none.
  virtual bool LayerId(int Index, TPxLayerId& Id) {
    (void)Index;
    (void)Id;
    return false;
  }
  // The index of the layer with that identifier, -1 when none has it.
  virtual int IndexOfLayerId(const TPxLayerId& Id) {
    (void)Id;
    return -1;
  }
  // One layer record (Int32 length, 16-byte identifier, the rest the view's).
  virtual void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) {
    (void)Index;
    (void)Stream;
    (void)WithPixels;
  }
  virtual bool LoadLayerFromStream(int Index, TStream& Stream) {
    (void)Index;
    (void)Stream;
    return false;
  }
  // The layer whose identifier the record at the stream's position names, -1 when none.
  virtual int FindLayerForRecord(TStream& Stream) {
    (void)Stream;
    return -1;
  }
  // All layers; Index -2 with every layer's pixels.
  virtual void SaveLayersToStream(TStream& Stream, int Index) {
    (void)Stream;
    (void)Index;
  }
  virtual bool LoadLayersFromStream(TStream& Stream) {
    (void)Stream;
    return false;
  }

  // ---- vector objects ----------------------------------------------------------
  // nullptr for a view without vector objects.
  virtual TPxObjectStreams* ObjectStreams() { return nullptr; }
};

}  // namespace vindral
