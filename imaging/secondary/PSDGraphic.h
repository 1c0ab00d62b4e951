#pragma once
// The merged image of Photoshop files (".psd", ".pdd").

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TPSDGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPSDGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace vindral
