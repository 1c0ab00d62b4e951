#pragma once
// PNG files of every standard colour type and depth, interlaced or not.

#include <memory>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicKit.h"

namespace vindral {

class TPNGGraphic : public TGraphicKitGraphic {
 public:
  std::string GraphicClassName() const override { return "TPNGGraphic"; }
  static bool IsFormatStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

  // The background and the transparent colour the file names (0xRRGGBB;
  // the transparent one -1 when there is none).
  uint32_t BackgroundColour() const { return FBackgroundColour; }
  int64_t TransparentColour() const { return FTransparentColour; }

 private:
  bool IsChunk(const char* Type) const;
  void ReadChunkHeader();
  void ReadChunkData();
  void SkipChunkData();
  int SetupColourDepth(int ColourType, int BitDepth);
  void ReadImageData();
  // False when the image data ended before Count bytes.
  bool InflateRow(uint8_t* Target, int Count);

  uint32_t FChunkLength = 0;
  char FChunkType[4] = {};
  std::vector<uint8_t> FRawBuffer;
  std::unique_ptr<TLZ77Decoder> FDecoder;
  size_t FIDATPosition = 0, FIDATSize = 0;
  bool FHeaderPending = false;
  int FBytesPerPixel = 0;
  bool FColourSet = false;
  int FColourType = 0, FBitDepth = 0;
  TPalette FPalette;
  uint32_t FBackgroundColour = 0xFFFFFF;
  int64_t FTransparentColour = -1;
};

}  // namespace vindral
