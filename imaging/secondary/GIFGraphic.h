#pragma once
// The first image of a GIF file as an 8-bit paletted picture.

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TGIFGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TGIFGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  // Passes over extension blocks; gives the image separator (0x2C), the
  // trailer (0x3B) or 0 at the end of the stream.
  uint8_t SkipExtensions(TStream& Stream);
};

}  // namespace vindral
