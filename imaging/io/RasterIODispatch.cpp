// The dispatch entries of TRasterIO: loading, saving and parameter reads by
// file name (the format from the extension), by stream (from the content),
// by buffer and by format id. Built-in formats go to the per-format
// operations; other registry entries (plug-ins) are called through their
// read and write procedures. Every request ends with exactly one end-of-work
// event, and a request that cannot be carried out ends with Aborting set.

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxURLDownload.h"
#include "imaging/io/RasterIO.h"
#include "imaging/io/SafeSaveFile.h"
#include "imaging/model/PxStreams.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// True when Ext (upper case, no dot) is an item of the ";" list.
bool ListsExtension(const char* List, const std::string& Ext) {
  return (";" + std::string(List) + ";").find(";" + Ext + ";") != std::string::npos;
}

std::string BareUpperExtension(const std::string& Ext) {
  std::string AExt = PxUpperCase(Ext);
  if (!AExt.empty() && AExt[0] == '.') AExt.erase(0, 1);
  return AExt;
}

// True when the extension belongs to a format the program knows, whether
// its codec is there or not.
bool KnownExtension(const std::string& Ext) {
  const std::string AExt = BareUpperExtension(Ext);
  for (const TPxBuiltInFormat& AFormat : BuiltInFormatTable())
    if (AFormat.Description && ListsExtension(AFormat.Extensions, AExt)) return true;
  return false;
}

// What a registry entry offers, copied so that no pointer into the registry
// is held while a request runs.
struct TEntry {
  bool Found = false;
  int FileType = 0;
  bool BuiltIn = false;
  TPxReadProc ReadProc;
  TPxWriteProc WriteProc;
};

TEntry Copy(const TPxFileFormatInfo* Info) {
  TEntry AE;
  if (!Info) return AE;
  AE.Found = true;
  AE.FileType = Info->FileType;
  AE.BuiltIn = Info->BuiltIn;
  AE.ReadProc = Info->ReadProc;
  AE.WriteProc = Info->WriteProc;
  return AE;
}

bool CodecReads(int FileType) {
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
  return ACodec && ACodec->CanRead();
}

bool CodecWrites(int FileType) {
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
  return ACodec && ACodec->CanWrite();
}

// The built-in formats the file-name and format-id entries load themselves
// (not those written only, as PostScript and PDF, nor those read by name
// alone, as AVI frames; raw pixels need a size first and are loaded only by
// format id).
bool LoadsBuiltIn(int FileType, bool ByFormat) {
  if (FileType == ioUnknown) return false;
  if (const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType); ARow && (!ARow->CanRead || !ARow->Description))
    return false;
  if (!ByFormat && FormatHas(FileType, ftLoadsByIdOnly)) return false;
  return CodecReads(FileType);
}

// The format whose writer a file name's extension chooses; ioUnknown for
// none (the registry decides then).
int SaverByExtension(const std::string& Ext) {
  const std::string AExt = BareUpperExtension(Ext);
  if (AExt.empty() || AExt.find(';') != std::string::npos) return ioUnknown;
  for (const TPxBuiltInFormat& AFormat : BuiltInFormatTable())
    if (ListsExtension(AFormat.SaverExtensions, AExt)) return AFormat.FileType;
  return ioUnknown;
}

// The ids SaveToStream hands to the per-format stream savers.
bool HasStreamSaver(int FileType) {
  const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType);
  return ARow && ARow->StreamSaver;
}

}  // namespace

// ---- loading by name ------------------------------------------------------------------

void TRasterIO::LoadFromFile(const std::string& FileName) {
  if (!FWorkingBitmap || FileName.empty()) {
    FailRequest(FileName.empty() ? kMsgNoFileName : kMsgNoImage);
    return;
  }
  if (GetURLType(FileName) != 0) {
    LoadFromURL(FileName);
    return;
  }
  const std::string AExt = ExtractFileExtLower(FileName, true);
  if (AExt == ".avi") {
    // A video codec reads frame Params.ImageIndex.
    LoadFromFileWithCodec(ioAVI, FileName);
    return;
  }
  TEntry AEntry = Copy(GetFileFormatInfoByExt(AExt));
  if (!AEntry.Found) {
    FailRequest(KnownExtension(AExt) ? kMsgCannotLoad : kMsgUnknownFormat);
    return;
  }
  if (AEntry.BuiltIn && LoadsBuiltIn(AEntry.FileType, false)) {
    LoadFromFileWithCodec(AEntry.FileType, FileName);
    return;
  }
  PlugInLoadFile(FileName, AEntry.FileType, false);
}

void TRasterIO::PlugInLoadFile(const std::string& FileName, int FileType, bool ByFormat) {
  TEntry AEntry = Copy(GetFileFormatInfo(FileType));
  if (!AEntry.Found) AEntry = Copy(GetFileFormatInfoByExt(ExtractFileExtLower(FileName, true)));
  FParams->ClearMetadata();
  FParams->FileName.clear();
  FParams->FileType = ioUnknown;
  // Built-in entries come here only for formats they cannot load.
  if (!AEntry.ReadProc || AEntry.BuiltIn) {
    FailRequest(kMsgCannotLoad);
    return;
  }
  if (HandsOver()) {
    if (ByFormat)
      StartIOThread(TPxIOThread::rkFileFormat, [this, FileName, FileType] { LoadFromFileFormat(FileName, FileType); });
    else
      StartIOThread(TPxIOThread::rkFile, [this, FileName] { LoadFromFile(FileName); });
    return;
  }
  RunRequest([&] {
    BeginRequest(true);
    if (!PrepareBitmap()) return;
    TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
    SetAbortingFlag(false);
    TProgressRec AProgress = MakeProgress();
    FParams->FileName = FileName;
    FParams->FileType = AEntry.FileType;
    if (ByFormat) {
      AEntry.ReadProc(AFile, *FWorkingBitmap, *FParams, AProgress, false);
    } else {
      try {
        AEntry.ReadProc(AFile, *FWorkingBitmap, *FParams, AProgress, false);
      } catch (const std::exception& AE) {
        SetAborting(true);
        RecordError(AE.what());
      }
    }
    // A registered reader's refusal says why, as a built-in codec's does.
    if (AProgress.Message && !AProgress.Message->empty()) RecordError(*AProgress.Message);
    if (ByFormat || !Aborting()) {
      if (FAutoAdjustDPI) EqualizeDPI();
      UpdateViewDPI();
    }
    Update();
  });
}

void TRasterIO::LoadFromFileAuto(const std::string& FileName) {
  const int AId = FindFileFormat(FileName, false);
  if (AId != ioUnknown)
    LoadFromFileFormat(FileName, AId);
  else
    LoadFromFile(FileName);
}

void TRasterIO::LoadFromFileFormat(const std::string& FileName, int FileType) {
  TEntry AEntry = Copy(GetFileFormatInfo(FileType));
  if (!AEntry.Found) {
    FailRequest(kMsgUnknownFormat);
    return;
  }
  if (AEntry.BuiltIn) {
    if (LoadsBuiltIn(FileType, true))
      LoadFromFileWithCodec(FileType, FileName);
    else
      LoadFromFile(FileName);
    return;
  }
  PlugInLoadFile(FileName, FileType, true);
}

// ---- loading from streams and buffers ------------------------------------------------------

void TRasterIO::LoadFromStream(TStream& Stream) {
  const int64_t APosition = Stream.Position();
  const int AId = DetectStreamFormat(Stream);
  Stream.Seek(APosition, soBeginning);
  TEntry AEntry = Copy(GetFileFormatInfo(AId));
  if (!AEntry.Found || AId == ioUnknown || AId == ioAVI) {
    // Unknown content: nothing is loaded, and the request says so.
    FailRequest(kMsgUnknownFormat);
    return;
  }
  LoadFromStreamFormat(Stream, AId);
}

void TRasterIO::LoadFromStreamFormat(TStream& Stream, int FileType) {
  if (FileType == ioUnknown) {
    LoadFromStream(Stream);
    return;
  }
  TEntry AEntry = Copy(GetFileFormatInfo(FileType));
  if (!AEntry.Found || (AEntry.BuiltIn && !CodecReads(FileType)) || (!AEntry.BuiltIn && !AEntry.ReadProc)) {
    if (AEntry.Found && !AEntry.BuiltIn) {
      FParams->ClearMetadata();
      FParams->FileName.clear();
      FParams->FileType = ioUnknown;
    }
    FailRequest(AEntry.Found ? kMsgCannotLoad : kMsgUnknownFormat);
    return;
  }
  if (AEntry.BuiltIn) {
    LoadFromStreamWithCodec(FileType, Stream);
    return;
  }
  if (HandsOver()) {
    TStream* AStream = &Stream;
    StartIOThread(TPxIOThread::rkStreamFormat, [this, AStream, FileType] { LoadFromStreamFormat(*AStream, FileType); });
    return;
  }
  FParams->ClearMetadata();
  FParams->FileName.clear();
  FParams->FileType = ioUnknown;
  RunRequest([&] {
    BeginRequest(false);
    if (!PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    TProgressRec AProgress = MakeProgress();
    FParams->FileType = FileType;
    AEntry.ReadProc(Stream, *FWorkingBitmap, *FParams, AProgress, false);
    if (AProgress.Message && !AProgress.Message->empty()) RecordError(*AProgress.Message);
    if (FAutoAdjustDPI) EqualizeDPI();
    UpdateViewDPI();
    Update();
  });
}

void TRasterIO::LoadFromBuffer(const void* Buffer, int64_t BufferSize, int FileType) {
  if (!Buffer || BufferSize <= 0) {
    FailRequest(kMsgNoData);
    return;
  }
  // The stream over the buffer lives only as long as this call: in the
  // background the whole request moves to the thread.
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkStreamFormat,
                  [this, Buffer, BufferSize, FileType] { LoadFromBuffer(Buffer, BufferSize, FileType); });
    return;
  }
  TPxMemStream AStream(Buffer, BufferSize);
  if (FileType != ioUnknown)
    LoadFromStreamFormat(AStream, FileType);
  else
    LoadFromStream(AStream);
}

// ---- saving ---------------------------------------------------------------------------------

void TRasterIO::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) {
    FailRequest(kMsgNoFileName);
    return;
  }
  const std::string AExt = ExtractFileExtLower(FileName, true);
  if (const int ASaver = SaverByExtension(AExt); ASaver != ioUnknown) {
    SaveToFileWithCodec(ASaver, FileName);
    return;
  }
  TEntry AEntry = Copy(GetFileFormatInfoByExt(AExt));
  if (AEntry.Found && AEntry.BuiltIn && CodecWrites(AEntry.FileType)) {
    // An extension of a built-in format that the list above lacks ("xif",
    // "pix"): that format's saver.
    SaveToFileWithCodec(AEntry.FileType, FileName);
    return;
  }
  if (!AEntry.Found || AEntry.BuiltIn || !AEntry.WriteProc) {
    FailRequest(AEntry.Found || KnownExtension(AExt) ? kMsgCannotSave : kMsgUnknownFormat);
    return;
  }
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFile, [this, FileName] { SaveToFile(FileName); });
    return;
  }
  RunRequest([&] {
    BeginRequest(true);
    if (!PrepareBitmap()) return;
    const TPxPixelFormat AFormat = FWorkingBitmap->PixelFormat();
    if (AFormat != px24RGB && AFormat != px1g) FWorkingBitmap->SetPixelFormat(px24RGB);
    TPxSafeSaveFile AFile(FileName);
    SetAbortingFlag(false);
    TProgressRec AProgress = MakeProgress();
    FParams->FileName = FileName;
    FParams->FileType = AEntry.FileType;
    AEntry.WriteProc(AFile.Stream(), *FWorkingBitmap, *FParams, AProgress);
    RefuseEmptyFile(AFile.Stream());
    if (!Aborting()) AFile.Commit();
  });
}

void TRasterIO::SaveToStream(TStream& Stream, int FileType) {
  if (HasStreamSaver(FileType)) {
    SaveToStreamWithCodec(FileType, Stream);
    return;
  }
  TEntry AEntry = Copy(GetFileFormatInfo(FileType));
  if (AEntry.Found && AEntry.BuiltIn && CodecWrites(FileType)) {
    SaveToStreamWithCodec(FileType, Stream);
    return;
  }
  if (!AEntry.Found || AEntry.BuiltIn || !AEntry.WriteProc) {
    FailRequest(AEntry.Found ? kMsgCannotSave : kMsgUnknownFormat);
    return;
  }
  if (HandsOver()) {
    TStream* AStream = &Stream;
    StartIOThread(TPxIOThread::rkStreamFormat, [this, AStream, FileType] { SaveToStream(*AStream, FileType); });
    return;
  }
  RunRequest([&] {
    BeginRequest(false);
    if (!PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    const TPxPixelFormat AFormat = FWorkingBitmap->PixelFormat();
    if (AFormat != px24RGB && AFormat != px1g) FWorkingBitmap->SetPixelFormat(px24RGB);
    TProgressRec AProgress = MakeProgress();
    FParams->FileType = FileType;
    AEntry.WriteProc(Stream, *FWorkingBitmap, *FParams, AProgress);
  });
}

// ---- parameters only -----------------------------------------------------------------------

void TRasterIO::ReadParamsOnly(TStream& Stream, int FileType, TProgressRec& Progress) {
  // Readers get a bitmap of their own: a parameter read never touches the
  // working bitmap, also where a reader decodes the whole image.
  TPxBitmap Scratch;
  TEntry AEntry = Copy(GetFileFormatInfo(FileType));
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
  if (ACodec && ACodec->CanRead() && (!AEntry.Found || AEntry.BuiltIn)) {
    TPxReadJob AJob{Stream, &Scratch, *FParams, Progress};
    AJob.ParamsOnly = true;
    FillReadJob(AJob);
    ACodec->Read(AJob);
    if (!AJob.ErrorText.empty()) RecordError(AJob.ErrorText);
  } else if (AEntry.Found && !AEntry.BuiltIn && AEntry.ReadProc) {
    AEntry.ReadProc(Stream, Scratch, *FParams, Progress, true);
    if (Progress.Message && !Progress.Message->empty()) RecordError(*Progress.Message);
  } else {
    SetAborting(true);  // no reader for the format
  }
}

void TRasterIO::ParamsFromFileFormat(const std::string& FileName, int FileType) {
  RunRequest([&] {
    FParams->FileType = FileType;
    try {
      FParams->ClearMetadata();
      BeginRequest(true);
      TProgressRec AProgress = MakeProgress(true);
      TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
      SetAbortingFlag(false);
      TPxBufferedReadStream Buffered(AFile, 8192, BufferedReadsRelative);
      ReadParamsOnly(Buffered, FileType, AProgress);
    } catch (const std::exception& AE) {
      SetAborting(true);
      RecordError(AE.what());
    }
    if (Aborting()) FParams->FileType = ioUnknown;
    FParams->FileName = FileName;
  });
}

void TRasterIO::ParamsFromStreamFormat(TStream& Stream, int FileType) {
  RunRequest([&] {
    FParams->FileType = FileType;
    try {
      FParams->ClearMetadata();
      BeginRequest(false);
      TProgressRec AProgress = MakeProgress(true);
      TPxBufferedReadStream Buffered(Stream, 8192, BufferedReadsRelative);
      ReadParamsOnly(Buffered, FileType, AProgress);
    } catch (const std::exception& AE) {
      SetAborting(true);
      RecordError(AE.what());
    }
    if (Aborting()) FParams->FileType = ioUnknown;
  });
}

void TRasterIO::ParamsFromFile(const std::string& FileName) {
  try {
    ParamsFromFileFormat(FileName, FindFileFormat(FileName, true));
  } catch (...) {
    FParams->FileType = ioUnknown;
  }
}

void TRasterIO::ParamsFromStream(TStream& Stream) {
  try {
    ParamsFromStreamFormat(Stream, DetectStreamFormat(Stream));
  } catch (...) {
    FParams->FileType = ioUnknown;
  }
}

void TRasterIO::ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int FileType) {
  if (!Buffer || BufferSize <= 0) {
    FailRequest(kMsgNoData);
    return;
  }
  TPxMemStream AStream(Buffer, BufferSize);
  if (FileType != ioUnknown)
    ParamsFromStreamFormat(AStream, FileType);
  else
    ParamsFromStream(AStream);
}

void TRasterIO::LoadFromURL(const std::string& URL) {
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkURL, [this, URL] { LoadFromURL(URL); });
    return;
  }
  // The download is no request of its own: the stream load after it is the
  // one request, with one end of work. A cancel from outside reaches the
  // download through the cancel count, between blocks.
  const int AEpoch = CancelCount();
  bool AAbort = false;
  TPxProgressEvent AProgress = [this](TObject* Sender, int Percent) { DoProgress(Sender, Percent); };
  auto ACancelled = [this, AEpoch] { return CancelledSince(AEpoch); };
  TMemoryStream AStream;
  if (!URLSupportBound()) InitURLSupport();
  if (!URLSupportBound()) {
    FailRequest(kMsgNoNetworkLoading);
    return;
  }
  const TPxDownloadResult AResult =
      DownloadURL(URL, AStream, FProxyAddress, FProxyUser, FProxyPassword, AProgress, this, &AAbort, ACancelled);
  // Only a whole, successful answer is an image; what arrived of a stopped
  // or cut transfer, or an error page, is not loaded.
  if (!AResult.Reached || !AResult.Complete || AResult.Aborted || AAbort || AResult.Status >= 400) {
    std::string AMessage = kMsgDownloadFailed;
    if (AResult.Status >= 400)
      AMessage += " (HTTP " + std::to_string(AResult.Status) + ")";
    else if (!AResult.Error.empty() && !AResult.Aborted)
      AMessage += " (" + AResult.Error + ")";
    FailRequest(AMessage + ".");
    return;
  }
  AStream.SetPosition(0);
  LoadFromStream(AStream);
}

}  // namespace vindral
