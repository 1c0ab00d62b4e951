#pragma once
// TPxViewLayers: the layer operations a layered file format needs of the
// view it loads into or saves from. A view with layers implements it beside
// TPxView; the I/O finds it with ViewLayersOf. Calls come from the thread
// that runs the request: a view in a window receives them in its own thread
// (the I/O posts them there).

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLayer.h"
#include "imaging/model/PxView.h"

namespace vindral {

class TPxViewLayers {
 public:
  virtual ~TPxViewLayers() = default;

  virtual int ViewLayerCount() = 0;
  // Every layer but the first goes; the first is reset to the defaults.
  virtual void RemoveAllLayers() = 0;
  // The layer defaults: visible, opaque, at (0, 0).
  virtual void ResetLayer(int Index) = 0;
  // A new top layer; returns its index.
  virtual int AddViewLayer() = 0;
  virtual TPxBitmap* ViewLayerBitmap(int Index) = 0;
  // Takes over the record's image and settings into layer Index. Layers
  // above the first are laid out at the first layer's size, the record's
  // image at its position on them.
  virtual void CopyRecordToLayer(const TPxLayerRecord& Record, int Index) = 0;
  // The merge of all layers, in the first layer's pixel format; the view
  // stays as it is.
  virtual void MergedImage(TPxBitmap& Dest) = 0;
  // A copy of every layer as a record, bottom first.
  virtual TPxLayerList LayerRecords() = 0;
};

inline TPxViewLayers* ViewLayersOf(TPxView* View) {
  return View ? dynamic_cast<TPxViewLayers*>(View) : nullptr;
}

}  // namespace vindral
