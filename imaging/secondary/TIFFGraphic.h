#pragma once
// The first image of a TIFF file, strip by strip, for the windowing
// library's pictures; and the TIFF preview of a DOS EPS file. Saving through
// these classes writes nothing.

#include <cstdint>
#include <vector>

#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TTIFFGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TTIFFGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream&) override {}

  struct TDirectoryEntry {
    uint16_t Tag = 0, DataType = 0;
    uint32_t DataLength = 0;
    uint8_t Value[4] = {};  // as stored in the file
  };
  bool FindTag(uint16_t Tag, size_t& Index) const;
  uint32_t GetNumberValue(uint16_t Tag, uint32_t Default) const;
  std::vector<uint32_t> GetNumberValues(TStream& Stream, uint16_t Tag) const;
  float GetFloatValue(TStream& Stream, uint16_t Tag, float Default) const;
  std::vector<float> GetFloatValues(TStream& Stream, uint16_t Tag) const;
  std::vector<uint8_t> GetByteValues(TStream& Stream, uint16_t Tag) const;

 protected:
  // Reads the directory at the stream position (sorted by tag).
  bool ReadDirectory(TStream& Stream);

  std::vector<TDirectoryEntry> Directory;
  uint32_t YCbCrPositioning = 1;
  float YCbCrCoefficients[3] = {0.299f, 0.587f, 0.114f};
};

class TEPSGraphic : public TTIFFGraphic {
 public:
  std::string GraphicClassName() const override { return "TEPSGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace vindral
