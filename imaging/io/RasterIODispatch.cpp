// The dispatch entries of TRasterIO: loading, saving and parameter reads by
// file name (the format from the extension), by stream (from the content),
// by buffer and by format id. Built-in formats go to the per-format
// operations; other registry entries (plug-ins) are called through their
// read and write procedures. Every request ends with exactly one end-of-work
// event, and a request that cannot be carried out ends with Aborting set.

#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/RasterIO.h"
#include "imaging/io/SafeSaveFile.h"
#include "imaging/model/PxStreams.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// True when the extension belongs to a format the program knows, whether
// its codec is there or not.
bool KnownExtension(const std::string& Ext) {
  std::string ext = PxUpperCase(Ext);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (int id = ioTIFF; id <= ioHDP; ++id)
    if (const TPxBuiltInFormat* format = FindBuiltInFormat(id))
      if ((";" + std::string(format->Extensions) + ";").find(";" + ext + ";") != std::string::npos) return true;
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
  TEntry e;
  if (!Info) return e;
  e.Found = true;
  e.FileType = Info->FileType;
  e.BuiltIn = Info->BuiltIn;
  e.ReadProc = Info->ReadProc;
  e.WriteProc = Info->WriteProc;
  return e;
}

bool CodecReads(int FileType) {
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
  return codec && codec->CanRead();
}

bool CodecWrites(int FileType) {
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
  return codec && codec->CanWrite();
}

// The built-in formats the file-name and format-id entries load themselves
// (PostScript and PDF are written only; raw pixels need a size first and are
// loaded only by format id).
bool LoadsBuiltIn(int FileType, bool ByFormat) {
  if (FileType == ioPS || FileType == ioPDF || FileType == ioUnknown || FileType == ioAVI) return false;
  if (FileType == ioBMPRAW && !ByFormat) return false;
  return CodecReads(FileType);
}

// The savers chosen by extension, in the order they are compared.
struct TSaverExt {
  const char* Ext;
  int FileType;
};
const TSaverExt kSaverExts[] = {
    {".jpg", ioJPEG},  {".jpeg", ioJPEG}, {".jpe", ioJPEG}, {".jif", ioJPEG},  {".jp2", ioJP2}, {".j2k", ioJ2K},
    {".jpc", ioJ2K},   {".j2c", ioJ2K},   {".pcx", ioPCX},  {".dcx", ioDCX},   {".gif", ioGIF}, {".tif", ioTIFF},
    {".tiff", ioTIFF}, {".fax", ioTIFF},  {".g3f", ioTIFF}, {".g3n", ioTIFF},  {".png", ioPNG}, {".bmp", ioBMP},
    {".dib", ioBMP},   {".rle", ioBMP},   {".tga", ioTGA},  {".targa", ioTGA}, {".vda", ioTGA}, {".icb", ioTGA},
    {".vst", ioTGA},   {".win", ioTGA},   {".pxm", ioPXM},  {".pbm", ioPXM},   {".pgm", ioPXM}, {".ppm", ioPXM},
    {".ico", ioICO},   {".wbmp", ioWBMP}, {".ps", ioPS},    {".eps", ioPS},    {".pdf", ioPDF}, {".psd", ioPSD},
    {".hdp", ioHDP},   {".wdp", ioHDP},
};

// The ids SaveToStream hands to the per-format stream savers.
bool HasStreamSaver(int FileType) {
  switch (FileType) {
    case ioTIFF:
    case ioGIF:
    case ioJPEG:
    case ioPCX:
    case ioBMP:
    case ioICO:
    case ioPNG:
    case ioTGA:
    case ioPXM:
    case ioJP2:
    case ioJ2K:
    case ioWBMP:
    case ioPS:
    case ioPDF:
    case ioDCX:
    case ioPSD:
    case ioHDP:
      return true;
    default:
      return false;
  }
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
  const std::string ext = ExtractFileExtLower(FileName, true);
  if (ext == ".avi") {
    // A video codec reads frame Params.ImageIndex.
    LoadFromFileWithCodec(ioAVI, FileName);
    return;
  }
  TEntry entry = Copy(GetFileFormatInfoByExt(ext));
  if (!entry.Found) {
    FailRequest(KnownExtension(ext) ? kMsgCannotLoad : kMsgUnknownFormat);
    return;
  }
  if (entry.BuiltIn && LoadsBuiltIn(entry.FileType, false)) {
    LoadFromFileWithCodec(entry.FileType, FileName);
    return;
  }
  PlugInLoadFile(FileName, entry.FileType, false);
}

void TRasterIO::PlugInLoadFile(const std::string& FileName, int FileType, bool ByFormat) {
  TEntry entry = Copy(GetFileFormatInfo(FileType));
  if (!entry.Found) entry = Copy(GetFileFormatInfoByExt(ExtractFileExtLower(FileName, true)));
  FParams->ClearMetadata();
  FParams->FileName.clear();
  FParams->FileType = ioUnknown;
  // Built-in entries come here only for formats they cannot load.
  if (!entry.ReadProc || entry.BuiltIn) {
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
    TPxWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    SetAbortingFlag(false);
    TProgressRec progress = MakeProgress();
    FParams->FileName = FileName;
    FParams->FileType = entry.FileType;
    if (ByFormat) {
      entry.ReadProc(file, *FWorkingBitmap, *FParams, progress, false);
    } else {
      try {
        entry.ReadProc(file, *FWorkingBitmap, *FParams, progress, false);
      } catch (const std::exception& e) {
        SetAborting(true);
        RecordError(e.what());
      }
    }
    if (ByFormat || !Aborting()) {
      if (FAutoAdjustDPI) EqualizeDPI();
      UpdateViewDPI();
    }
    Update();
  });
}

void TRasterIO::LoadFromFileAuto(const std::string& FileName) {
  const int id = FindFileFormat(FileName, false);
  if (id != ioUnknown)
    LoadFromFileFormat(FileName, id);
  else
    LoadFromFile(FileName);
}

void TRasterIO::LoadFromFileFormat(const std::string& FileName, int FileType) {
  TEntry entry = Copy(GetFileFormatInfo(FileType));
  if (!entry.Found) {
    FailRequest(kMsgUnknownFormat);
    return;
  }
  if (entry.BuiltIn) {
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
  const int64_t position = Stream.Position();
  const int id = DetectStreamFormat(Stream);
  Stream.Seek(position, soBeginning);
  TEntry entry = Copy(GetFileFormatInfo(id));
  if (!entry.Found || id == ioUnknown || id == ioAVI) {
    // Unknown content: nothing is loaded, and the request says so.
    FailRequest(kMsgUnknownFormat);
    return;
  }
  LoadFromStreamFormat(Stream, id);
}

void TRasterIO::LoadFromStreamFormat(TStream& Stream, int FileType) {
  if (FileType == ioUnknown) {
    LoadFromStream(Stream);
    return;
  }
  TEntry entry = Copy(GetFileFormatInfo(FileType));
  if (!entry.Found || (entry.BuiltIn && !CodecReads(FileType)) || (!entry.BuiltIn && !entry.ReadProc)) {
    if (entry.Found && !entry.BuiltIn) {
      FParams->ClearMetadata();
      FParams->FileName.clear();
      FParams->FileType = ioUnknown;
    }
    FailRequest(entry.Found ? kMsgCannotLoad : kMsgUnknownFormat);
    return;
  }
  if (entry.BuiltIn) {
    LoadFromStreamWithCodec(FileType, Stream);
    return;
  }
  if (HandsOver()) {
    TStream* stream = &Stream;
    StartIOThread(TPxIOThread::rkStreamFormat, [this, stream, FileType] { LoadFromStreamFormat(*stream, FileType); });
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
    TProgressRec progress = MakeProgress();
    FParams->FileType = FileType;
    entry.ReadProc(Stream, *FWorkingBitmap, *FParams, progress, false);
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
  TPxMemStream stream(Buffer, BufferSize);
  if (FileType != ioUnknown)
    LoadFromStreamFormat(stream, FileType);
  else
    LoadFromStream(stream);
}

// ---- saving ---------------------------------------------------------------------------------

void TRasterIO::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) {
    FailRequest(kMsgNoFileName);
    return;
  }
  const std::string ext = ExtractFileExtLower(FileName, true);
  for (const TSaverExt& saver : kSaverExts)
    if (ext == saver.Ext) {
      SaveToFileWithCodec(saver.FileType, FileName);
      return;
    }
  TEntry entry = Copy(GetFileFormatInfoByExt(ext));
  if (entry.Found && entry.BuiltIn && CodecWrites(entry.FileType)) {
    // An extension of a built-in format that the list above lacks ("xif",
    // "pix"): that format's saver.
    SaveToFileWithCodec(entry.FileType, FileName);
    return;
  }
  if (!entry.Found || entry.BuiltIn || !entry.WriteProc) {
    FailRequest(entry.Found || KnownExtension(ext) ? kMsgCannotSave : kMsgUnknownFormat);
    return;
  }
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFile, [this, FileName] { SaveToFile(FileName); });
    return;
  }
  RunRequest([&] {
    BeginRequest(true);
    if (!PrepareBitmap()) return;
    const TPxPixelFormat format = FWorkingBitmap->PixelFormat();
    if (format != px24RGB && format != px1g) FWorkingBitmap->SetPixelFormat(px24RGB);
    TPxSafeSaveFile file(FileName);
    SetAbortingFlag(false);
    TProgressRec progress = MakeProgress();
    FParams->FileName = FileName;
    FParams->FileType = entry.FileType;
    entry.WriteProc(file.Stream(), *FWorkingBitmap, *FParams, progress);
    RefuseEmptyFile(file.Stream());
    if (!Aborting()) file.Commit();
  });
}

void TRasterIO::SaveToStream(TStream& Stream, int FileType) {
  if (HasStreamSaver(FileType)) {
    SaveToStreamWithCodec(FileType, Stream);
    return;
  }
  TEntry entry = Copy(GetFileFormatInfo(FileType));
  if (entry.Found && entry.BuiltIn && CodecWrites(FileType)) {
    SaveToStreamWithCodec(FileType, Stream);
    return;
  }
  if (!entry.Found || entry.BuiltIn || !entry.WriteProc) {
    FailRequest(entry.Found ? kMsgCannotSave : kMsgUnknownFormat);
    return;
  }
  if (HandsOver()) {
    TStream* stream = &Stream;
    StartIOThread(TPxIOThread::rkStreamFormat, [this, stream, FileType] { SaveToStream(*stream, FileType); });
    return;
  }
  RunRequest([&] {
    BeginRequest(false);
    if (!PrepareBitmap()) {
      SetAborting(true);
      return;
    }
    const TPxPixelFormat format = FWorkingBitmap->PixelFormat();
    if (format != px24RGB && format != px1g) FWorkingBitmap->SetPixelFormat(px24RGB);
    TProgressRec progress = MakeProgress();
    FParams->FileType = FileType;
    entry.WriteProc(Stream, *FWorkingBitmap, *FParams, progress);
  });
}

// ---- parameters only -----------------------------------------------------------------------

void TRasterIO::ReadParamsOnly(TStream& Stream, int FileType, TProgressRec& Progress) {
  // Readers get a bitmap of their own: a parameter read never touches the
  // working bitmap, also where a reader decodes the whole image.
  TPxBitmap scratch;
  TEntry entry = Copy(GetFileFormatInfo(FileType));
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
  if (codec && codec->CanRead() && (!entry.Found || entry.BuiltIn)) {
    TPxReadJob job{Stream, &scratch, *FParams, Progress};
    job.ParamsOnly = true;
    FillReadJob(job);
    codec->Read(job);
  } else if (entry.Found && !entry.BuiltIn && entry.ReadProc) {
    entry.ReadProc(Stream, scratch, *FParams, Progress, true);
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
      TProgressRec progress = MakeProgress(true);
      TPxWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
      SetAbortingFlag(false);
      TPxBufferedReadStream buffered(file, 8192, BufferedReadsRelative);
      ReadParamsOnly(buffered, FileType, progress);
    } catch (const std::exception& e) {
      SetAborting(true);
      RecordError(e.what());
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
      TProgressRec progress = MakeProgress(true);
      TPxBufferedReadStream buffered(Stream, 8192, BufferedReadsRelative);
      ReadParamsOnly(buffered, FileType, progress);
    } catch (const std::exception& e) {
      SetAborting(true);
      RecordError(e.what());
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
  TPxMemStream stream(Buffer, BufferSize);
  if (FileType != ioUnknown)
    ParamsFromStreamFormat(stream, FileType);
  else
    ParamsFromStream(stream);
}

void TRasterIO::LoadFromURL(const std::string& URL) {
  (void)URL;
  FailRequest(kMsgNoNetworkLoading);
}

}  // namespace vindral
