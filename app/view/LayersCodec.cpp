#include "app/view/LayersCodec.h"

#include <mutex>

#include "app/view/PxViewModel.h"
#include "imaging/codec/LayerTarget.h"
#include "imaging/io/CodecTable.h"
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
    if (Job.Target && !Job.ParamsOnly) {
      ReadIntoView(Job, Job.Target->View());
      return;
    }
    // Without a view the layers go through a temporary one, merged.
    TPxViewModel Model;
    if (!Model.LoadLayersFromStream(Job.Stream)) {
      Job.Progress.SetAborting();
      return;
    }
    Model.MergeAll();
    TPxBitmap& Merged = *Model.Layer(0)->Bitmap();
    SetParams(Job, Merged);
    if (!Job.ParamsOnly && Job.Bitmap) Job.Bitmap->Assign(Merged);
  }

  // The parameters describe the image the layers are laid out by.
  static void SetParams(TPxReadJob& Job, TPxBitmap& Image) {
    Job.Params.Width = Job.Params.OriginalWidth = Image.Width();
    Job.Params.Height = Job.Params.OriginalHeight = Image.Height();
    Job.Params.BitsPerSample = 8;
    Job.Params.SamplesPerPixel = 3;
  }

  static void ReadIntoView(TPxReadJob& Job, TPxView& View) {
    if (!Job.Target->Posts()) {
      // A damaged file leaves the view's layers as they were.
      if (!View.LoadLayersFromStream(Job.Stream)) {
        Job.Progress.SetAborting();
        return;
      }
      if (TPxBitmap* Bottom = View.LayerBitmap(0)) SetParams(Job, *Bottom);
      return;
    }
    // The view's layers change in the view's thread, where it paints them:
    // the file is checked here, and its checked bytes go there.
    const int64_t Start = Job.Stream.Position();
    TPxViewModel Checked;
    if (!Checked.LoadLayersFromStream(Job.Stream)) {
      Job.Progress.SetAborting();
      return;
    }
    const int64_t Length = Job.Stream.Position() - Start;
    auto Bytes = std::make_shared<TMemoryStream>();
    Job.Stream.SetPosition(Start);
    if (Bytes->CopyFrom(Job.Stream, Length) != Length) {
      Job.Progress.SetAborting();
      return;
    }
    SetParams(Job, *Checked.Layer(0)->Bitmap());
    TPxView* Target = &View;
    Job.Target->Post([Target, Bytes] {
      Bytes->SetPosition(0);
      Target->LoadLayersFromStream(*Bytes);
    });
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
