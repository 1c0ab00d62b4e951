#include "app/view/LayersCodec.h"

#include <mutex>

#include "app/view/PxViewModel.h"
#include "imaging/io/IOParamsVals.h"

namespace vindral {

namespace {

class TLayersCodec : public TPxImageCodec {
 public:
  TLayersCodec() : TPxImageCodec(kLayersFileType) {}

  bool CanWrite() const override { return true; }
  // The raw form keeps every pixel format.
  bool TakesPixelFormat(TPxPixelFormat Format, bool ToFile) const override {
    (void)ToFile;
    return Format != pxNull;
  }

  void Read(TPxReadJob& Job) override {
    TPxViewModel Model;
    if (!Model.LoadLayersFromStream(Job.Stream)) {
      Job.Progress.SetAborting();
      return;
    }
    Model.MergeAll();
    TPxBitmap& Merged = *Model.Layer(0)->Bitmap();
    Job.Params.Width = Job.Params.OriginalWidth = Merged.Width();
    Job.Params.Height = Job.Params.OriginalHeight = Merged.Height();
    Job.Params.BitsPerSample = 8;
    Job.Params.SamplesPerPixel = 3;
    if (!Job.ParamsOnly && Job.Bitmap) Job.Bitmap->Assign(Merged);
  }

  void Write(TPxWriteJob& Job) override {
    TPxViewModel Model;
    Model.Layer(0)->Bitmap()->Assign(Job.Bitmap);
    Model.SaveLayersToStream(Job.Stream, kAllLayersWithPixels);
  }
};

}  // namespace

std::shared_ptr<TPxImageCodec> NewLayersCodec() {
  return std::make_shared<TLayersCodec>();
}

void RegisterViewCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] { RegisterImageCodec(NewLayersCodec()); });
}

}  // namespace vindral
