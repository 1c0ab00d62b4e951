#pragma once
// The secondary picture readers: picture classes that decode a foreign file
// format into their own bitmap when asked to load from a stream, the
// properties record their headers fill, and the format list that registers
// their extensions (and those of the windowing library's own classes) with
// TPicture under German descriptions.
//
// The readers' bitmaps keep their rows top-down and have no 4-bit row form:
// a target of 2 to 4 bits per sample is stored one index a byte (8 bits),
// with the palette remapped to match.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/secondary/GraphicColor.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

using TImageFlags = uint32_t;
constexpr TImageFlags ifTiled = 1 << 0, ifBigEndian = 1 << 1, ifMinIsWhite = 1 << 2, ifReversedBits = 1 << 3,
                      ifGammaUsed = 1 << 4;

enum TCompressionKind : uint8_t {
  ckUnknown,
  ckNone,
  ckRLE,
  ckPackBits,
  ckLZW,
  ckFax3,
  ckFaxRLE,
  ckFax4,
  ckFaxRLEW,
  ckDeflate,
  ckJPEG,
  ckOldJPEG,
  ckThunderScan,
  ckNeXT,
  ckIT8CTPad,
  ckIT8LW,
  ckIT8MP,
  ckIT8BL,
  ckPixarFilm,
  ckPixarLog,
  ckDCS,
  ckJBIG,
  ckPCDHuffman
};

using TFormatKinds = uint8_t;
constexpr TFormatKinds fkAnimation = 1 << 0, fkLayered = 1 << 1, fkMultiImage = 1 << 2, fkRaster = 1 << 3,
                       fkVector = 1 << 4;

struct TImageProperties {
  uint32_t FormatVersion = 0;
  TImageFlags Flags = 0;
  int32_t Width = 0, Height = 0;
  TPixelScheme Scheme = psUnknown;
  uint8_t BitsPerSample = 0, SamplesPerPixel = 0, BitsPerPixel = 0;
  TCompressionKind Compression = ckUnknown;
  float Gamma = 0;
  float ResolutionX = 0, ResolutionY = 0;
  bool Interlaced = false, AlphaPresent = false;
  uint32_t FirstDirectory = 0;
  uint32_t PlanarConfiguration = 0;
  int32_t RowsDone = 0;
  uint32_t TileWidth = 0, TileLength = 0;
  uint32_t RowBytes = 0;
  std::vector<uint32_t> RowsPerStrip;
  std::vector<uint8_t> YCbCrSubSampling;
  std::vector<uint8_t> JPEGTables;
  uint32_t JpegColourMode = 0, JpegTablesMode = 0;
  uint32_t StripIndex = 0, StripCount = 0;
  uint32_t Predictor = 0;
  bool OverviewPack = false;
  uint8_t Rotation = 0;
  uint16_t ImageCount = 0;
  bool LocalColourTable = false;
  bool BottomUp = false;
  uint8_t ChannelCount = 0;
  uint8_t FilterMethod = 0;
};

[[noreturn]] void RaiseInvalidGraphic(const std::string& Message);
// Message with each "%s" filled by the next argument.
[[noreturn]] void RaiseInvalidGraphicFmt(const std::string& Message, const std::vector<std::string>& Args);
std::string FormatMessageText(const std::string& Message, const std::vector<std::string>& Args);

void SwapWords(void* Data, size_t Count);
void SwapLongs(void* Data, size_t Count);
uint32_t SwapLong(uint32_t Value);
void UndoDifferences1(uint8_t* Row, int Count);
void UndoDifferences3(uint8_t* Row, int Count);
void UndoDifferences4(uint8_t* Row, int Count);
// Doubles a Width × Height plane in place (rows Stride bytes apart).
void Upsample2x(int Width, int Height, int Stride, uint8_t* Plane);

// The base of the readers: a bitmap with a colour manager, the properties
// of the last header read and the common load protocol.
class TGraphicKitGraphic : public TBitmap, public TGraphic {
 public:
  TGraphicKitGraphic() = default;
  std::string ClassName() const override { return GraphicClassName(); }
  int GraphicWidth() const override { return Width(); }
  int GraphicHeight() const override { return Height(); }
  TBitmap* AsBitmap() override { return this; }

  // Copies the properties of another reader, then the pixels.
  void Assign(const TBitmap& Other);
  static bool IsFormatFile(const std::string& FileName, bool (*IsFormatStream)(TStream&));
  // Fills Properties from the header at the stream's position; the base
  // resets them (Gamma 1) and answers False.
  virtual bool ReadProperties(TStream& Stream, int ImageIndex);
  // The readers' default writer: the decoded picture as a Windows bitmap.
  void SaveToStream(TStream& Stream) override;

  TColorManager ColourManager;
  TImageProperties Properties;

 protected:
  // Releases the image (an empty bitmap) and notes where the load starts.
  void BeginLoad(TStream& Stream);
  void StartStage(const std::string& Text);
  void RowProgress(int Row, int Height);
  void EndStage();
  // The bitmap's pixel format for the colour manager's target, with 2 to 4
  // bits per sample stored one index a byte.
  void SetTargetFormat(TPixelFormat Format);
  void SetPalette(const TPalette& Palette);
  // TransformRow into scan line Row, refused when the converted row would
  // not fit the bitmap's row.
  void ConvertRow(const std::vector<const void*>& Sources, int Row, uint32_t Count, uint8_t Mask = 0xFF);
  void ConvertRow(const void* Data, int Row, uint32_t Count, uint8_t Mask = 0xFF) {
    ConvertRow(std::vector<const void*>{Data}, Row, Count, Mask);
  }
  // Width × Height, refused (invalid format) when the stream cannot hold the
  // MinBytes the picture's data needs at least, or when it is too large.
  void SetCheckedSize(TStream& Stream, int W, int H, const std::string& FormatName, int64_t MinBytes);

  int64_t StartPosition = 0;
  TStream* Source = nullptr;
  TRect ProgressArea;

 private:
  // A palette set before the bitmap has a size waits for it.
  TPalette FPendingPalette;
};

class TFileFormatList {
 public:
  struct TClassEntry {
    TGraphicClass GraphicClass = nullptr;
    std::string Description;
    int32_t Count = 0;
  };
  struct TExtensionEntry {
    std::string Extension;
    std::string Description;
    TFormatKinds FormatTypes = 0;
    size_t ClassIndex = 0;
  };

  ~TFileFormatList();
  void AddExtension(const std::string& Extension, const std::string& CommonDescription,
                    const std::string& IndividualDescription, TFormatKinds FormatTypes, bool Replace,
                    TGraphicClass GraphicClass);
  void RemoveExtension(const std::string& Extension, TGraphicClass GraphicClass);
  int IndexOfExtension(const std::string& Extension) const;
  int IndexOfClass(TGraphicClass GraphicClass) const;
  void ClearFormats();

  const std::vector<TClassEntry>& Classes() const { return FClassList; }
  const std::vector<TExtensionEntry>& Extensions() const { return FExtensionList; }

 private:
  size_t AttachClass(TGraphicClass GraphicClass, const std::string& CommonDescription);
  void DropClass(size_t Index);
  std::vector<TClassEntry> FClassList;
  std::vector<TExtensionEntry> FExtensionList;
};

// The process's format list (start-up builds it, shut-down frees it);
// nullptr outside that time.
TFileFormatList* FormatList();
// Registers the 40 extensions with TPicture; runs once however often called.
void InitializeGraphicKit();
// Removes them again (the classes of the family first, then the rest).
void FinalizeGraphicKit();

// The graphic classes of the registration table.
extern const TGraphicClassInfo TBitmapGraphicClass, TIconGraphicClass, TMetafileGraphicClass, TJPEGImageClass,
    TTargaGraphicClass, TTIFFGraphicClass, TEPSGraphicClass, TPCXGraphicClass, TRLAGraphicClass, TSGIGraphicClass,
    TPSDGraphicClass, TPPMGraphicClass, TAutodeskGraphicClass, TPCDGraphicClass, TGIFGraphicClass, TCUTGraphicClass,
    TPSPGraphicClass, TPNGGraphicClass;

}  // namespace vindral
