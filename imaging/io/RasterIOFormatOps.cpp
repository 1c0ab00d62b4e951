// The common shape of the per-format load and save operations: background
// hand-over, abort flag and progress record, bitmap preparation, metadata
// reset, the codec call, resolution fix-ups, FileName and FileType, view
// refresh and exactly one end-of-work event.

#include "imaging/io/IOMessages.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/RasterIO.h"
#include "imaging/io/SafeSaveFile.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

bool CountsImages(int FileType) {
  return FileType == ioGIF || FileType == ioTIFF;
}

}  // namespace

void TRasterIO::FillReadJob(TPxReadJob& Job) {
  Job.StreamHeaders = FStreamHeaders;
  Job.Background = Background();
}

void TRasterIO::FinishRead(TPxImageCodec& Codec, TPxReadJob& Job) {
  if (Job.BackgroundRead) SetBackground(Job.Background);
  if (Codec.FixesDPI()) FixDefaultDPI();
  if (Job.AlphaMask && FWorkingBitmap)
    if (TPxBitmap* alpha = FWorkingBitmap->GetAlphaChannel()) alpha->CopyFromTPxMask(Job.AlphaMask.get());
  Job.AlphaMask.reset();
  if (FWorkingBitmap && FWorkingBitmap->StorageFailed()) SetAborting(true);
  if (FAutoAdjustDPI && Codec.FixesDPI()) EqualizeDPI();
}

int TRasterIO::LoadFromFileWithCodec(int FileType, const std::string& FileName) {
  if (HandsOver()) {
    StartIOThread(CountsImages(FileType) ? TPxIOThread::rkFileCount : TPxIOThread::rkFile,
                  [this, FileType, FileName] { LoadFromFileWithCodec(FileType, FileName); });
    return -1;
  }
  int count = 0;
  RunRequest([&] {
    BeginRequest(true);  // stays set when the file cannot be opened
    std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
    if (!codec || !codec->CanRead()) {
      RecordError(kMsgCannotLoad);
      return;
    }
    if (!PrepareBitmap()) return;
    FParams->ClearMetadata();
    TPxWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    SetAbortingFlag(false);
    TProgressRec progress = MakeProgress();
    FWorkingBitmap->RemoveAlphaChannel(false, 0);
    TPxReadJob job{file, FWorkingBitmap, *FParams, progress};
    job.FromFile = true;
    FillReadJob(job);
    codec->BeforeRead(job);
    codec->Read(job);
    codec->AfterRead(job);
    FinishRead(*codec, job);
    FParams->FileName = FileName;
    FParams->FileType = FileType;
    UpdateViewDPI();
    Update();
    count = job.ImageCount;
  });
  return count;
}

int TRasterIO::LoadFromStreamWithCodec(int FileType, TStream& Stream) {
  if (HandsOver()) {
    TStream* stream = &Stream;
    StartIOThread(CountsImages(FileType) ? TPxIOThread::rkStreamCount : TPxIOThread::rkStream,
                  [this, FileType, stream] { LoadFromStreamWithCodec(FileType, *stream); });
    return -1;
  }
  int count = 0;
  RunRequest([&] {
    BeginRequest(false);
    std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
    if (!codec || !codec->CanRead()) RecordError(kMsgCannotLoad);
    if (!codec || !codec->CanRead() || !PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    FParams->ClearMetadata();
    TProgressRec progress = MakeProgress();
    FWorkingBitmap->RemoveAlphaChannel(false, 0);
    TPxReadJob job{Stream, FWorkingBitmap, *FParams, progress};
    FillReadJob(job);
    codec->BeforeRead(job);
    codec->Read(job);
    codec->AfterRead(job);
    FinishRead(*codec, job);
    FParams->FileName.clear();
    FParams->FileType = FileType;
    UpdateViewDPI();
    Update();
    count = job.ImageCount;
  });
  return count;
}

namespace {

// Prepares the image for a writer: the pixel conversion, and the alpha
// channel as a mask for writers that store it.
struct TWriteSetup {
  TPxMask Mask;
  bool HasMask = false;

  void Prepare(TPxImageCodec& Codec, TPxBitmap& Bitmap, bool ToFile) {
    if (!Codec.TakesPixelFormat(Bitmap.PixelFormat(), ToFile)) Bitmap.SetPixelFormat(px24RGB);
    if (Codec.WantsAlphaMask() && Bitmap.HasAlphaChannel()) {
      if (TPxBitmap* alpha = Bitmap.GetAlphaChannel()) {
        alpha->CopyToTPxMask(Mask);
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
    std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
    // Without a writer no file is made: an empty file is no saved image.
    if (!codec || !codec->CanWrite()) {
      RecordError(kMsgCannotSave);
      return;
    }
    if (!PrepareBitmap()) return;
    TWriteSetup setup;
    setup.Prepare(*codec, *FWorkingBitmap, true);
    TPxSafeSaveFile file(FileName);
    SetAbortingFlag(false);
    TProgressRec progress = MakeProgress();
    TPxWriteJob job{file.Stream(), *FWorkingBitmap, *FParams, progress};
    job.ToFile = true;
    job.StreamHeaders = FStreamHeaders;
    job.AlphaMask = setup.HasMask ? &setup.Mask : nullptr;
    codec->BeforeWrite(job);
    codec->Write(job);
    codec->AfterWrite(job);
    RefuseEmptyFile(file.Stream());
    // A writer that gave up leaves the file it would have replaced as it was.
    if (Aborting()) return;
    file.Commit();
    FParams->FileName = FileName;
    FParams->FileType = FileType;
  });
}

void TRasterIO::SaveToStreamWithCodec(int FileType, TStream& Stream) {
  if (HandsOver()) {
    TStream* stream = &Stream;
    StartIOThread(TPxIOThread::rkStream, [this, FileType, stream] { SaveToStreamWithCodec(FileType, *stream); });
    return;
  }
  RunRequest([&] {
    BeginRequest(false);
    std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
    if (!codec || !codec->CanWrite()) RecordError(kMsgCannotSave);
    if (!codec || !codec->CanWrite() || !PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    TWriteSetup setup;
    setup.Prepare(*codec, *FWorkingBitmap, false);
    TProgressRec progress = MakeProgress();
    TPxWriteJob job{Stream, *FWorkingBitmap, *FParams, progress};
    job.StreamHeaders = FStreamHeaders;
    job.AlphaMask = setup.HasMask ? &setup.Mask : nullptr;
    codec->BeforeWrite(job);
    codec->Write(job);
    codec->AfterWrite(job);
  });
}

bool TRasterIO::CopyJPEGWithEXIF(TMemoryStream& Source, TStream& Dest) {
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(ioJPEG);
  return codec && codec->ReplaceEXIF(Source, Dest, Params());
}

bool TRasterIO::JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                                      bool CopyMarkers, const TRect& CutRect, bool UpdateEXIF) {
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(ioJPEG);
  return codec && codec->LosslessTransform(InStream, OutStream,
                                           {.Transform = Transform,
                                            .GrayScale = GrayScale,
                                            .CopyMarkers = CopyMarkers ? jcmComments : jcmNone,
                                            .CutRect = {CutRect.Left, CutRect.Top, CutRect.Right, CutRect.Bottom},
                                            .UpdateEXIF = UpdateEXIF});
}

}  // namespace vindral
