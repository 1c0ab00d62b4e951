// The id-15 format: one frame of a video (frame Params.ImageIndex), read
// through the media reader. Only loading by file name reaches it.

#include <memory>

#include "imaging/codec/ImageCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxMediaReader.h"

namespace vindral {

namespace {

class TAVIFrameCodec : public TPxImageCodec {
 public:
  TAVIFrameCodec() : TPxImageCodec(ioAVI) {}
  std::string Description() const override { return "AVI frame"; }
  void Read(TPxReadJob& Job) override {
    std::unique_ptr<TPxMediaReader> AReader = TPxMediaReader::Open(Job.Stream);
    if (!AReader) {
      Job.Progress.SetAborting();
      return;
    }
    TIOParamsVals& AP = Job.Params;
    AP.AVI_FrameCount = AReader->FrameCount();
    AP.AVI_FrameDelayTime = AReader->FrameRate() > 0 ? static_cast<int>(1000 / AReader->FrameRate()) : 0;
    AP.BitsPerSample = 8;
    AP.SamplesPerPixel = 3;
    AP.Width = AP.OriginalWidth = AReader->Width();
    AP.Height = AP.OriginalHeight = AReader->Height();
    AP.SetDpiX(DefaultDPIX);
    AP.SetDpiY(DefaultDPIY);
    AP.FreeColorMap();
    if (Job.ParamsOnly) return;
    if (!AReader->ReadFrame(AP.ImageIndex, *Job.Bitmap)) Job.Progress.SetAborting();
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewAVIFrameCodec() {
  return std::make_unique<TAVIFrameCodec>();
}

}  // namespace vindral
