#pragma once
// TPxLayerRecord: one layer of a layered image as the layered formats read and
// write it: its own bitmap (with alpha), position, opacity, visibility,
// name and the flags that mark a clipped layer or a user mask.

#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"

namespace vindral {

struct TPxLayerRecord {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  int PosX = 0, PosY = 0;
  // Opacity, 0 transparent to 255 opaque.
  int Transparency = 255;
  bool Visible = true;
  std::string Name;
  // Not clipped to the layer below it.
  bool BaseLayer = true;
  // The user mask of the layer before it: 8-bit grey, 255 showing.
  bool IsMask = false;
};

using TPxLayerList = std::vector<TPxLayerRecord>;

}  // namespace vindral
