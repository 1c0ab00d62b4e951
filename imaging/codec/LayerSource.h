#pragma once
// TPxLayerSource: the layers of the caller's view as a layered format's
// writer sees them, and the only way a writer reaches them. A writer only
// reads: the view hands out its merge and copies of its layers.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLayer.h"

namespace vindral {

class TPxLayerSource {
 public:
  virtual ~TPxLayerSource() = default;

  // The merge of all layers, in the first layer's pixel format; the view
  // stays as it is.
  virtual void MergedImage(TPxBitmap& Dest) = 0;
  // A copy of every layer as a record, bottom first.
  virtual TPxLayerList LayerRecords() = 0;
};

}  // namespace vindral
