#pragma once
// Kodak Photo-CD image packs: the base image (768 × 512 luma, chroma at half
// resolution), chroma rebuilt at full size, Photo YCC to BGR, and the turn
// the disc records.

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TPCDGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPCDGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace vindral
