// The TIFF format in the codec table of the image I/O: loads and saves by
// file and stream (with the optional 12-byte "TIFF" stream header), pages by
// TIFF_ImageIndex, the page count as the loaders' result.
#include <cstring>
#include <memory>

#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/ImageCodec.h"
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

  bool DetectContent(int ContentType, TStream& Stream) override {
    switch (ContentType) {
      case ioHDP:
        return DetectHDPhoto(Stream);
      case ioTIFF:
        return DetectTIFF(Stream) && !DetectTIFFCameraRaw(Stream);
      case ioRAW:
        return DetectTIFFCameraRaw(Stream);
      default:
        return false;
    }
  }
  int CountImages(TStream& Stream) override { return CountTIFFPages(Stream); }

  void Read(TPxReadJob& Job) override {
    TStream& stream = Job.Stream;
    const bool header = Job.StreamHeaders && !Job.FromFile;
    int64_t end = -1;
    if (header) {
      uint8_t h[12];
      if (stream.Read(h, 12) != 12 || std::memcmp(h, "TIFF", 4) != 0) {
        Job.Progress.SetAborting();
        return;
      }
      uint32_t length = 0;
      std::memcpy(&length, h + 8, 4);
      end = stream.Position() + length;
    }
    int pages = 0;
    {
      // Positions of the buffered reader count from the TIFF's header.
      TPxBufferedReadStream in(stream, 8192, true);
      ReadTIFFStream(Job.ParamsOnly ? nullptr : Job.Bitmap, in, pages, &Job.Params, Job.Progress, Job.AlphaMask,
                     {.ParamsOnly = Job.ParamsOnly, .RelativeOffsets = true});
    }
    Job.ImageCount = pages;
    if (end >= 0) stream.Seek(end, soBeginning);
  }

  void Write(TPxWriteJob& Job) override {
    TStream& stream = Job.Stream;
    const bool header = Job.StreamHeaders && !Job.ToFile;
    int64_t start = stream.Position();
    bool failed = false;
    bool& aborting = Job.Progress.AbortFlag ? *Job.Progress.AbortFlag : failed;
    if (header) {
      uint8_t placeholder[12] = {};
      SafeStreamWrite(stream, aborting, placeholder, 12);
    }
    WriteTIFFStream(stream, false, &Job.Bitmap, Job.Params, Job.Progress);
    if (header) {
      int64_t after = stream.Position();
      uint8_t h[12] = {'T', 'I', 'F', 'F', 0, 0, 0, 0};
      uint32_t length = static_cast<uint32_t>(after - start - 12);
      std::memcpy(h + 8, &length, 4);
      stream.Seek(start, soBeginning);
      SafeStreamWrite(stream, aborting, h, 12);
      stream.Seek(after, soBeginning);
    }
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewTIFFCodec() {
  return std::make_unique<TTIFFCodec>();
}

}  // namespace vindral
