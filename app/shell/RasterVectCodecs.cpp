// The object file (id 25, "IEV") and the layers-and-objects file (id 27,
// "ALL"). Into a view with objects a file loads as objects; an object file
// then lies on a transparent canvas of the objects' extent. Read as a plain
// image (no such view), the objects are burnt into a white canvas, or into
// the merged layers. A file is checked whole before the view is touched.

#include <memory>
#include <mutex>

#include "app/shell/RasterVect.h"
#include "app/view/PxViewModel.h"
#include "imaging/codec/LayerTarget.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

namespace {

constexpr int kObjectsFileType = 25;
constexpr int kLayersAndObjectsFileType = 27;

void SetParams(TPxReadJob& Job, int Width, int Height) {
  Job.Params.Width = Job.Params.OriginalWidth = Width;
  Job.Params.Height = Job.Params.OriginalHeight = Height;
  Job.Params.BitsPerSample = 8;
  Job.Params.SamplesPerPixel = 3;
}

// The bytes from the stream's position to its end, in memory.
std::shared_ptr<TMemoryStream> Remaining(TStream& Stream) {
  auto Bytes = std::make_shared<TMemoryStream>();
  const int64_t Left = Stream.Size() - Stream.Position();
  if (Left > 0) Bytes->CopyFrom(Stream, Left);
  Bytes->SetPosition(0);
  return Bytes;
}

void Canvas(TPxBitmap& Bitmap, const TRect& Extent, bool Transparent) {
  Bitmap.Allocate(std::max(Extent.Right, 1), std::max(Extent.Bottom, 1), px24RGB);
  Bitmap.Fill(0xFFFFFF);
  if (Transparent) Bitmap.GetAlphaChannel()->Fill(0);
}

class TObjectsCodec : public TPxImageCodec {
 public:
  TObjectsCodec() : TPxImageCodec(kObjectsFileType) {}

  void Read(TPxReadJob& Job) override {
    std::shared_ptr<TMemoryStream> Bytes = Remaining(Job.Stream);
    auto Checked = std::make_shared<TPxVectModel>();
    try {
      if (!Checked->LoadObjectsFromStream(*Bytes)) throw EVectStreamError("IEV");
    } catch (const EVectStreamError& E) {
      Job.ErrorText = E.what();
      Job.Progress.SetAborting();
      return;
    }
    const TRect Extent = Checked->GetObjectsExtent();
    SetParams(Job, std::max(Extent.Right, 1), std::max(Extent.Bottom, 1));
    if (Job.ParamsOnly || !Job.Bitmap) return;
    if (Job.Target && Job.Target->View().ObjectStreams()) {
      Canvas(*Job.Bitmap, Extent, true);
      TPxObjectStreams* Target = Job.Target->View().ObjectStreams();
      auto Load = [Target, Bytes] {
        Bytes->SetPosition(0);
        Target->LoadObjectsFromStream(*Bytes);
      };
      if (Job.Target->Posts())
        Job.Target->Post(Load);
      else
        Load();
      return;
    }
    Canvas(*Job.Bitmap, Extent, false);
    TPxVectRenderer Burn(*Checked);
    Burn.DrawObjectsToBitmap(*Job.Bitmap, true, kNoObject);
  }
};

class TLayersAndObjectsCodec : public TPxImageCodec {
 public:
  TLayersAndObjectsCodec() : TPxImageCodec(kLayersAndObjectsFileType) {}

  void Read(TPxReadJob& Job) override {
    std::shared_ptr<TMemoryStream> Bytes = Remaining(Job.Stream);
    TPxViewModel Layers;
    TPxVectModel Checked;
    Checked.SetLayerHost(&Layers.AsView());
    try {
      if (!Checked.LoadLayersAndObjectsFromStream(*Bytes)) throw EVectStreamError("ALL");
    } catch (const EVectStreamError& E) {
      Job.ErrorText = E.what();
      Job.Progress.SetAborting();
      return;
    }
    TPxBitmap* Bottom = Layers.Layer(0)->Bitmap();
    SetParams(Job, Bottom->Width(), Bottom->Height());
    if (Job.ParamsOnly || !Job.Bitmap) return;
    if (Job.Target && Job.Target->View().ObjectStreams()) {
      TPxObjectStreams* Target = Job.Target->View().ObjectStreams();
      auto Load = [Target, Bytes] {
        Bytes->SetPosition(0);
        Target->LoadLayersAndObjectsFromStream(*Bytes);
      };
      if (Job.Target->Posts())
        Job.Target->Post(Load);
      else
        Load();
      return;
    }
    Layers.MergeAll();
    TPxBitmap& Merged = *Layers.Layer(0)->Bitmap();
    TPxVectRenderer Burn(Checked);
    Burn.DrawObjectsToBitmap(Merged, true, kNoObject);
    Job.Bitmap->Assign(Merged);
  }
};

}  // namespace

void RegisterVectorCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    RegisterImageCodec(std::make_shared<TObjectsCodec>());
    RegisterImageCodec(std::make_shared<TLayersAndObjectsCodec>());
  });
}

}  // namespace vindral
