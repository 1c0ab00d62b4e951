#pragma once
// TPxViewLayers: the layer operations a layered file format needs of the
// view it loads into or saves from. A view with layers implements it beside
// TPxView; the I/O finds it with ViewLayersOf and hands the codecs no more
// than its two halves (imaging/codec: the layers a reader fills, the layers
// a writer reads). Calls come from the thread that runs the request: a view
// in a window receives them in its own thread (the I/O posts them there).

#include "imaging/codec/LayerSource.h"
#include "imaging/codec/LayerTarget.h"
#include "imaging/model/PxView.h"

namespace vindral {

class TPxViewLayers : public TPxTargetLayers, public TPxLayerSource {};

inline TPxViewLayers* ViewLayersOf(TPxView* View) {
  return View ? dynamic_cast<TPxViewLayers*>(View) : nullptr;
}

}  // namespace vindral
