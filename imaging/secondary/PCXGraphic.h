/*
 * Declares the PCX loader and the loader for portable maps, which parses header and samples
 * through a 4096-byte buffer of its own.
 */
#pragma once
// ZSoft Paintbrush pictures (and Word 5 screen snapshots).

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TPCXGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPCXGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};

class TPPMGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPPMGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  uint8_t NextChar();
  uint8_t PeekChar();
  std::string ReadLine();
  uint32_t ReadNumber();
  uint32_t ReadBit();
  // An index equal to the fill count means empty, so the next NextChar reads from Source. Needed
  // whenever the stream has been moved.
  void ResetBuffer() { FIndex = 4096, FFilled = 4096; }

  uint8_t FBuffer[4096] = {};
  int FIndex = 4096, FFilled = 4096;
};

}  // namespace vindral
