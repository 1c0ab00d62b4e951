// The TIFF format in the codec table of the image I/O: loads and saves by
// file and stream (with the optional 12-byte "TIFF" stream header), pages by
// TIFF_ImageIndex, the page count as the loaders' result.
#include <cstring>
#include <memory>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/BitmapContent.h"
#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

class TTIFFCodec : public TPxImageCodec {
 public:
  TTIFFCodec() : TPxImageCodec(ioTIFF) {}

  bool CanWrite() const override { return true; }
  // The writer takes every pixel format it has a layout for.
  bool TakesPixelFormat(TPxPixelFormat Format, bool) const override {
    return Format == px1g || Format == px8p || Format == px8g || Format == px16g || Format == px24RGB ||
           Format == pxCMYK || Format == pxRGB48;
  }

  // HD Photo files are TIFF-structured too; their codec tells them apart.
  bool DetectContent(int ContentType, TStream& Stream) override {
    switch (ContentType) {
      case ioTIFF:
        return DetectTIFF(Stream) && !DetectTIFFCameraRaw(Stream);
      case ioRAW:
        return DetectTIFFCameraRaw(Stream);
      default:
        return false;
    }
  }
  int CountImages(TStream& Stream) override { return CountTIFFPages(Stream); }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    static const char* const KNames[] = {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D",
                                         " Group 4 Fax",  " LZW",     " Jpeg v.5",    " Jpeg",
                                         " PackBits RLE", " ZIP",     " Deflate"};
    return Params.TIFF_Compression <= ioTIFF_DEFLATE ? KNames[Params.TIFF_Compression] : "";
  }
  // Gray and palette pages carry no alpha.
  void KeepBitmapContent(TPxBitmap& Bitmap, TIOParamsVals& Params) const override {
    if (Params.SamplesPerPixel != 1) return;
    if (KeepColoursOfOneBit(Bitmap, Params).Alpha) Params.SamplesPerPixel = 3, Params.BitsPerSample = 8;
  }

  void Read(TPxReadJob& Job) override {
    TStream& AStream = Job.Stream;
    const bool AHeader = Job.StreamHeaders && !Job.FromFile;
    int64_t AEnd = -1;
    if (AHeader) {
      uint8_t AH[12];
      if (AStream.Read(AH, 12) != 12 || std::memcmp(AH, "TIFF", 4) != 0) {
        Job.Progress.SetAborting();
        return;
      }
      uint32_t ALength = 0;
      std::memcpy(&ALength, AH + 8, 4);
      AEnd = AStream.Position() + ALength;
    }
    int APages = 0;
    {
      // Positions of the buffered reader count from the TIFF's header.
      TPxBufferedReadStream AIn(AStream, 8192, true);
      ReadTIFFStream(Job.ParamsOnly ? nullptr : Job.Bitmap, AIn, APages, &Job.Params, Job.Progress, Job.AlphaMask,
                     {.ParamsOnly = Job.ParamsOnly, .RelativeOffsets = true});
    }
    Job.ImageCount = APages;
    if (AEnd >= 0) AStream.Seek(AEnd, soBeginning);
  }

  void Write(TPxWriteJob& Job) override {
    TStream& AStream = Job.Stream;
    const bool AHeader = Job.StreamHeaders && !Job.ToFile;
    int64_t AStart = AStream.Position();
    bool AFailed = false;
    bool& AAborting = Job.Progress.AbortFlag ? *Job.Progress.AbortFlag : AFailed;
    if (AHeader) {
      uint8_t Placeholder[12] = {};
      SafeStreamWrite(AStream, AAborting, Placeholder, 12);
    }
    WriteTIFFStream(AStream, false, &Job.Bitmap, Job.Params, Job.Progress);
    if (AHeader) {
      int64_t After = AStream.Position();
      uint8_t AH[12] = {'T', 'I', 'F', 'F', 0, 0, 0, 0};
      uint32_t ALength = static_cast<uint32_t>(After - AStart - 12);
      std::memcpy(AH + 8, &ALength, 4);
      AStream.Seek(AStart, soBeginning);
      SafeStreamWrite(AStream, AAborting, AH, 12);
      AStream.Seek(After, soBeginning);
    }
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewTIFFCodec() {
  return std::make_unique<TTIFFCodec>();
}

}  // namespace vindral
