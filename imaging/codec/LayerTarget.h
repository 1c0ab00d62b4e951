#pragma once
// TPxLayerTarget: the caller's view as the object, layer and layered codecs
// see it, and the only way a codec reaches it. The view takes a whole file
// (objects, layers) or a layered format's layers; in a background request
// for a view in a window it may be changed only in its own thread, so the
// codec checks the file where it runs and hands the change over with Post.

#include <functional>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLayer.h"

namespace vindral {

class TPxView;

// The layers of the view a layered format reads into.
class TPxTargetLayers {
 public:
  virtual ~TPxTargetLayers() = default;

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
};

class TPxLayerTarget {
 public:
  virtual ~TPxLayerTarget() = default;

  // The view itself, for the object and layer files of the application's
  // codecs; a layered format needs only Layers.
  virtual TPxView& View() = 0;
  // The view's layers, for layered formats; nullptr for the other files.
  virtual TPxTargetLayers* Layers() = 0;
  // True when the view may be changed only through Post.
  virtual bool Posts() = 0;
  // Runs Change later in the view's thread.
  virtual void Post(std::function<void()> Change) = 0;
};

}  // namespace vindral
