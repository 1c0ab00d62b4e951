// The common shape of the per-format load and save operations: background
// hand-over, abort flag and progress record, bitmap preparation, metadata
// reset, the codec call, resolution fix-ups, FileName and FileType, view
// refresh and exactly one end-of-work event.

#include "imaging/codec/LayerTarget.h"
#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxViewLayers.h"
#include "imaging/io/RasterIO.h"
#include "imaging/io/SafeSaveFile.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

bool CountsImages(int FileType) {
  return FormatHas(FileType, ftLoadCounts);
}

// Object and layer files go into a view rather than into the image alone.
bool IsVectorial(int FileType) {
  return FormatHas(FileType, ftLayerFile | ftObjectFile);
}

// The attached view that takes such a file: any layered view takes layers,
// objects need a view that has them.
TPxView* ViewTaking(int FileType, TPxView* View) {
  if (!View || !IsVectorial(FileType)) return nullptr;
  if (FormatHas(FileType, ftLayerFile)) return View->IsLayeredView() ? View : nullptr;
  return View->ObjectStreams() ? View : nullptr;
}

// The layers of the attached view for a layered format.
TPxViewLayers* LayersFor(int FileType, TPxView* View) {
  return FormatHas(FileType, ftViewLayers) ? ViewLayersOf(View) : nullptr;
}

// The attached view as a codec reaches it.
class TViewTarget final : public TPxLayerTarget {
 public:
  TViewTarget(TPxView& View, TPxViewLayers* Layers, bool Posts) : FView(View), FLayers(Layers), FPosts(Posts) {}
  TPxView& View() override { return FView; }
  TPxTargetLayers* Layers() override { return FLayers; }
  bool Posts() override { return FPosts; }
  void Post(std::function<void()> Change) override { FView.PostToViewThread(std::move(Change)); }

 private:
  TPxView& FView;
  TPxViewLayers* FLayers;
  bool FPosts;
};

}  // namespace

void TRasterIO::FillReadJob(TPxReadJob& Job) {
  Job.StreamHeaders = FStreamHeaders;
  Job.Background = Background();
}

std::unique_ptr<TPxLayerTarget> TRasterIO::ViewTarget(int FileType) {
  TPxView* AView = FAttachedRaster.load();
  if (FormatHas(FileType, ftViewLayers)) {
    TPxViewLayers* ALayers = LayersFor(FileType, AView);
    return ALayers ? std::make_unique<TViewTarget>(*AView, ALayers, PostsToView()) : nullptr;
  }
  AView = ViewTaking(FileType, AView);
  return AView ? std::make_unique<TViewTarget>(*AView, nullptr, PostsToView()) : nullptr;
}

void TRasterIO::FinishRead(TPxImageCodec& Codec, TPxReadJob& Job) {
  if (Job.BackgroundRead) SetBackground(Job.Background);
  if (Codec.FixesDPI()) FixDefaultDPI();
  if (Job.AlphaMask && FWorkingBitmap)
    if (TPxBitmap* AAlpha = FWorkingBitmap->GetAlphaChannel()) AAlpha->CopyFromTPxMask(Job.AlphaMask.get());
  Job.AlphaMask.reset();
  if (FWorkingBitmap && FWorkingBitmap->StorageFailed()) SetAborting(true);
  if (Job.Progress.Message && !Job.Progress.Message->empty()) RecordError(*Job.Progress.Message);
  if (FAutoAdjustDPI && Codec.FixesDPI()) EqualizeDPI();
}

int TRasterIO::LoadFromFileWithCodec(int FileType, const std::string& FileName) {
  if (HandsOver()) {
    StartIOThread(CountsImages(FileType) ? TPxIOThread::rkFileCount : TPxIOThread::rkFile,
                  [this, FileType, FileName] { LoadFromFileWithCodec(FileType, FileName); });
    return -1;
  }
  int ACount = 0;
  RunRequest([&] {
    BeginRequest(true);  // stays set when the file cannot be opened
    std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
    if (!ACodec || !ACodec->CanRead()) {
      RecordError(kMsgCannotLoad);
      return;
    }
    if (!PrepareBitmap()) return;
    FParams->ClearMetadata();
    TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
    SetAbortingFlag(false);
    TProgressRec AProgress = MakeProgress();
    TPxReadJob AJob{AFile, FWorkingBitmap, *FParams, AProgress};
    AJob.FromFile = true;
    FillReadJob(AJob);
    const std::unique_ptr<TPxLayerTarget> ATarget = ViewTarget(FileType);
    AJob.Target = ATarget.get();
    const bool AIntoView = ATarget && IsVectorial(FileType);
    // An object or layer file that goes into the view leaves its image to the view: the
    // layers are laid out by the view, and a failed read keeps them as they were.
    if (!AIntoView) FWorkingBitmap->RemoveAlphaChannel(false, 0);
    ACodec->BeforeRead(AJob);
    ACodec->Read(AJob);
    if (!AJob.ErrorText.empty()) RecordError(AJob.ErrorText);
    ACodec->AfterRead(AJob);
    if (!AIntoView) FinishRead(*ACodec, AJob);
    FParams->FileName = FileName;
    FParams->FileType = FileType;
    if (!AIntoView) UpdateViewDPI();
    Update();
    ACount = AJob.ImageCount;
  });
  return ACount;
}

int TRasterIO::LoadFromStreamWithCodec(int FileType, TStream& Stream) {
  if (HandsOver()) {
    TStream* AStream = &Stream;
    StartIOThread(CountsImages(FileType) ? TPxIOThread::rkStreamCount : TPxIOThread::rkStream,
                  [this, FileType, AStream] { LoadFromStreamWithCodec(FileType, *AStream); });
    return -1;
  }
  int ACount = 0;
  RunRequest([&] {
    BeginRequest(false);
    std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
    // An object or layer stream is read only into a view that takes it.
    const bool ANoView = IsVectorial(FileType) && !ViewTaking(FileType, FAttachedRaster.load());
    if (!ACodec || !ACodec->CanRead() || ANoView) RecordError(kMsgCannotLoad);
    if (!ACodec || !ACodec->CanRead() || ANoView || !PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    FParams->ClearMetadata();
    TProgressRec AProgress = MakeProgress();
    TPxReadJob AJob{Stream, FWorkingBitmap, *FParams, AProgress};
    FillReadJob(AJob);
    const std::unique_ptr<TPxLayerTarget> ATarget = ViewTarget(FileType);
    AJob.Target = ATarget.get();
    const bool AIntoView = ATarget && IsVectorial(FileType);
    if (!AIntoView) FWorkingBitmap->RemoveAlphaChannel(false, 0);
    ACodec->BeforeRead(AJob);
    ACodec->Read(AJob);
    if (!AJob.ErrorText.empty()) RecordError(AJob.ErrorText);
    ACodec->AfterRead(AJob);
    if (!AIntoView) FinishRead(*ACodec, AJob);
    FParams->FileName.clear();
    FParams->FileType = FileType;
    if (!AIntoView) UpdateViewDPI();
    Update();
    ACount = AJob.ImageCount;
  });
  return ACount;
}

namespace {

// Prepares the image for a writer: the pixel conversion, and the alpha
// channel as a mask for writers that store it.
struct TWriteSetup {
  TPxMask Mask;
  bool HasMask = false;
  TIOParamsVals* Params = nullptr;
  int SavedBits = 0, SavedSamples = 0;

  TWriteSetup() = default;
  TWriteSetup(const TWriteSetup&) = delete;
  TWriteSetup& operator=(const TWriteSetup&) = delete;
  // The record gets its own depth and samples back after the write.
  ~TWriteSetup() {
    if (!Params) return;
    Params->BitsPerSample = SavedBits;
    Params->SamplesPerPixel = SavedSamples;
  }

  void Prepare(TPxImageCodec& Codec, TPxBitmap& Bitmap, bool ToFile, TIOParamsVals& AParams) {
    Params = &AParams;
    SavedBits = AParams.BitsPerSample;
    SavedSamples = AParams.SamplesPerPixel;
    // What the format keeps goes by its id, whichever codec writes it.
    if (const TPxImageCodec* AFormat = BuiltInImageCodec(Codec.FileType())) AFormat->KeepBitmapContent(Bitmap, AParams);
    if (!Codec.TakesPixelFormat(Bitmap.PixelFormat(), ToFile)) Bitmap.SetPixelFormat(px24RGB);
    if (Codec.WantsAlphaMask() && Bitmap.HasAlphaChannel()) {
      if (TPxBitmap* AAlpha = Bitmap.GetAlphaChannel()) {
        AAlpha->CopyToTPxMask(Mask);
        HasMask = true;
      }
    }
  }
};

}  // namespace

void TRasterIO::RefuseEmptyFile(TStream& File) {
  // A writer that wrote nothing saved no image: the target stays as it was.
  if (!Aborting() && File.Size() == 0) {
    SetAborting(true);
    RecordError(kMsgNothingWritten);
  }
}

void TRasterIO::SaveToFileWithCodec(int FileType, const std::string& FileName) {
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFile, [this, FileType, FileName] { SaveToFileWithCodec(FileType, FileName); });
    return;
  }
  RunRequest([&] {
    BeginRequest(true);
    std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
    // Without a writer no file is made: an empty file is no saved image.
    if (!ACodec || !ACodec->CanWrite()) {
      RecordError(kMsgCannotSave);
      return;
    }
    if (!PrepareBitmap()) return;
    TWriteSetup Setup;
    Setup.Prepare(*ACodec, *FWorkingBitmap, true, *FParams);
    TPxSafeSaveFile AFile(FileName);
    SetAbortingFlag(false);
    TProgressRec AProgress = MakeProgress();
    TPxWriteJob AJob{AFile.Stream(), *FWorkingBitmap, *FParams, AProgress};
    AJob.ToFile = true;
    AJob.StreamHeaders = FStreamHeaders;
    AJob.AlphaMask = Setup.HasMask ? &Setup.Mask : nullptr;
    AJob.Layers = LayersFor(FileType, FAttachedRaster.load());
    ACodec->BeforeWrite(AJob);
    ACodec->Write(AJob);
    ACodec->AfterWrite(AJob);
    RefuseEmptyFile(AFile.Stream());
    // A writer that gave up leaves the file it would have replaced as it was.
    if (Aborting()) return;
    AFile.Commit();
    FParams->FileName = FileName;
    FParams->FileType = FileType;
  });
}

void TRasterIO::SaveToStreamWithCodec(int FileType, TStream& Stream) {
  if (HandsOver()) {
    TStream* AStream = &Stream;
    StartIOThread(TPxIOThread::rkStream, [this, FileType, AStream] { SaveToStreamWithCodec(FileType, *AStream); });
    return;
  }
  RunRequest([&] {
    BeginRequest(false);
    std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
    if (!ACodec || !ACodec->CanWrite()) RecordError(kMsgCannotSave);
    if (!ACodec || !ACodec->CanWrite() || !PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    TWriteSetup Setup;
    Setup.Prepare(*ACodec, *FWorkingBitmap, false, *FParams);
    TProgressRec AProgress = MakeProgress();
    TPxWriteJob AJob{Stream, *FWorkingBitmap, *FParams, AProgress};
    AJob.StreamHeaders = FStreamHeaders;
    AJob.AlphaMask = Setup.HasMask ? &Setup.Mask : nullptr;
    AJob.Layers = LayersFor(FileType, FAttachedRaster.load());
    ACodec->BeforeWrite(AJob);
    ACodec->Write(AJob);
    ACodec->AfterWrite(AJob);
  });
}

void TRasterIO::LoadFromFileVectorial(const std::string& FileName, int FileType) {
  if (IsVectorial(FileType))
    LoadFromFileWithCodec(FileType, FileName);
  else
    FailRequest(kMsgCannotLoad);
}

void TRasterIO::LoadFromStreamVectorial(TStream& Stream, int FileType) {
  if (IsVectorial(FileType))
    LoadFromStreamWithCodec(FileType, Stream);
  else
    FailRequest(kMsgCannotLoad);
}

bool TRasterIO::CopyJPEGWithEXIF(TMemoryStream& Source, TStream& Dest) {
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(ioJPEG);
  return ACodec && ACodec->ReplaceEXIF(Source, Dest, Params());
}

bool TRasterIO::JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                                      bool CopyMarkers, const TRect& CutRect, bool UpdateEXIF) {
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(ioJPEG);
  return ACodec && ACodec->LosslessTransform(InStream, OutStream,
                                             {.Transform = Transform,
                                              .GrayScale = GrayScale,
                                              .CopyMarkers = CopyMarkers ? jcmComments : jcmNone,
                                              .CutRect = {CutRect.Left, CutRect.Top, CutRect.Right, CutRect.Bottom},
                                              .UpdateEXIF = UpdateEXIF});
}

}  // namespace vindral
