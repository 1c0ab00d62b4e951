#pragma once
// Wavefront RLA pictures (".rla", ".rpf") of 8-bit channels.

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TRLAGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TRLAGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

// Autodesk Animator cells and pictures (".cel", ".pic").
class TAutodeskGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TAutodeskGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

// Dr. Halo pictures (".cut") with the palette of the ".pal" file beside them.
class TCUTGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TCUTGraphic"; }
  static bool IsFormatStream(TStream&) { return false; }
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
  // Remembers the palette file of the name, then loads the file.
  void LoadFromFile(const std::string& FileName) override;
  std::string PaletteFile;
};

}  // namespace vindral
