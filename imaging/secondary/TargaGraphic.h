#pragma once
// Truevision Targa pictures, read and written (the family's only writer).

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TTargaGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TTargaGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override { SaveTarga(Stream, true); }
  // Rows are written top first and marked so (descriptor 0x20).
  void SaveTarga(TStream& Stream, bool Compressed);
};

}  // namespace vindral
