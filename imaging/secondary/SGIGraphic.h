#pragma once
// SGI images (".sgi", ".rgb", ".rgba", ".bw"), verbatim or run-length coded.

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TSGIGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TSGIGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace vindral
