#pragma once
// Paint Shop Pro images: the first raster layer of the first layer block,
// with the palette of the colour palette block wherever that block stands.

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TPSPGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPSPGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace vindral
