/*
 * Loads image format plug-ins from shared libraries, registers each of their sub-formats as a file
 * type and runs read, try and write requests through their C entry points. AddIOPlugin fills the
 * plug-in list, and the registered procedures find their entry there by file type. For a request,
 * TPluginRequest takes the lock and opens a plug-in context, and SetCallBacks hands over a
 * TPluginCallContext through which the plug-in reaches the stream, the parameters and the progress
 * event. Exceptions in callbacks are caught, kept and raised again on the host's side.
 */
#include "imaging/formats/PxIOPlugins.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "foundation/files/Paths.h"
#include "imaging/formats/EXIF.h"
#include "imaging/formats/raw/CameraRawCodec.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/EncodedImage.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxEXIFHeader.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// What the callbacks of one request reach through the host context.
struct TPluginCallContext {
  TPxProgressEvent Progress;
  TObject* Sender = nullptr;
  TStream* Stream = nullptr;
  TIOParamsVals* Params = nullptr;
  // Stays null in a try request, so it is tested before each use.
  bool* AbortFlag = nullptr;
  // An exception of a callback is held here, since it must not unwind
  // through the plug-in's C frames, and raised again once the request is closed.
  std::exception_ptr Error;

  void Fail(std::exception_ptr E) {
    // Keeps the first exception only; the plug-in may go on calling after it, and later failures
    // would hide the cause.
    if (!Error) Error = E;
    if (AbortFlag) *AbortFlag = true;
  }
};

TPluginCallContext& Ctx(PXL_HostContext Host) {
  // Host is the address given in SetCallBacks, a local of the function running the request, so it
  // is valid for that request only.
  return *static_cast<TPluginCallContext*>(Host);
}

void CbProgress(int32_t Percent, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  try {
    if (C.Progress) C.Progress(C.Sender, Percent);
  } catch (...) {
    C.Fail(std::current_exception());
  }
}

int32_t CbRead(void* Buffer, int32_t Count, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  // 0 is also the answer after an exception, so the plug-in sees the end of the data instead of an
  // error.
  if (!Buffer || Count <= 0 || !C.Stream) return 0;
  try {
    return static_cast<int32_t>(C.Stream->Read(Buffer, Count));
  } catch (...) {
    C.Fail(std::current_exception());
    return 0;
  }
}

int32_t CbWrite(const void* Buffer, int32_t Count, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  if (Count <= 0) return 0;
  // Stays 0 when there is no buffer, no stream or an exception; all three then count as a short
  // write below and set the abort flag.
  int64_t Written = 0;
  try {
    if (Buffer && C.Stream) Written = C.Stream->Write(Buffer, Count);
  } catch (...) {
    C.Fail(std::current_exception());
  }
  // A file cut short is not a saved image.
  if (Written < Count && C.AbortFlag) *C.AbortFlag = true;
  return static_cast<int32_t>(Written);
}

void CbSetPosition(int64_t Position, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  try {
    if (C.Stream) C.Stream->Seek(Position, soBeginning);
  } catch (...) {
    C.Fail(std::current_exception());
  }
}

int64_t CbGetPosition(PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  try {
    return C.Stream ? C.Stream->Position() : 0;
  } catch (...) {
    C.Fail(std::current_exception());
    return 0;
  }
}

int64_t CbGetSize(PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  try {
    return C.Stream ? C.Stream->Size() : 0;
  } catch (...) {
    C.Fail(std::current_exception());
    return 0;
  }
}

void CbGetParameter(const char* Key, char* Value, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  if (!C.Params || !Key || !Value) return;
  try {
    const std::string Text = C.Params->GetProperty(Key);
    // Longer values are cut so that the terminator still fits; the plug-in has to pass a buffer of
    // PXL_PARAMETER_BUFFER_SIZE bytes. When the lookup throws, the buffer keeps what it held.
    const size_t N = std::min(Text.size(), static_cast<size_t>(PXL_PARAMETER_BUFFER_SIZE - 1));
    std::memcpy(Value, Text.data(), N);
    Value[N] = 0;
  } catch (...) {
    C.Fail(std::current_exception());
  }
}

void CbSetParameter(const char* Key, const char* Value, PXL_HostContext Host) {
  TPluginCallContext& C = Ctx(Host);
  if (!C.Params || !Key) return;
  try {
    // A null value is stored as an empty text.
    C.Params->SetProperty(Key, Value ? Value : "");
  } catch (...) {
    C.Fail(std::current_exception());
  }
}

// The plug-in gets the address of Call. Callers declare Call ahead of their TPluginRequest, so it
// is destroyed later and still exists while PXL_Finalize runs; keep that order.
void SetCallBacks(TPxIOPlugin& P, PXL_Context Context, TPluginCallContext& Call) {
  P.Entries.PXL_SetCallBacks(Context, CbProgress, CbRead, CbWrite, CbSetPosition, CbGetPosition, CbGetSize,
                             CbGetParameter, CbSetParameter, &Call);
}

// The 32-bit value behind an information pointer; Default when the plug-in gives none.
int32_t InfoInt(TPxIOPlugin& P, PXL_Context Context, int32_t Code, int32_t Default = 0) {
  const void* V = P.Entries.PXL_GetInfo(Context, Code);
  if (!V) return Default;
  int32_t R;
  // Copied bytewise, since the plug-in's pointer need not be aligned for an int32_t.
  std::memcpy(&R, V, sizeof R);
  return R;
}

std::string InfoText(TPxIOPlugin& P, PXL_Context Context, int32_t Code) {
  const char* V = static_cast<const char*>(P.Entries.PXL_GetInfo(Context, Code));
  if (!V) return {};
  // Bounded: a plug-in that forgets the terminator must not take the host along.
  return std::string(V, strnlen(V, 4096));
}

// Holds the sub-format's lock and closes the plug-in context on every way out.
class TPluginRequest {
 public:
  // Locks before the context is opened, and the destructor closes the context before it unlocks,
  // so a context of a locked plug-in never exists outside the lock. Plug-ins that declare
  // themselves thread-safe have no mutex and skip both steps.
  TPluginRequest(TPxIOPlugin& P) : FPlugin(P) {
    if (FPlugin.CriticalSection) FPlugin.CriticalSection->lock();
    FContext = FPlugin.Entries.PXL_Initialize(FPlugin.SubFormatIndex);
  }
  ~TPluginRequest() {
    FPlugin.Entries.PXL_Finalize(FContext);
    if (FPlugin.CriticalSection) FPlugin.CriticalSection->unlock();
  }
  TPluginRequest(const TPluginRequest&) = delete;
  TPluginRequest& operator=(const TPluginRequest&) = delete;
  PXL_Context Context() const { return FContext; }

 private:
  TPxIOPlugin& FPlugin;
  PXL_Context FContext = nullptr;
};

// Never destroyed: the library's shut-down at process exit unloads them.
std::vector<std::unique_ptr<TPxIOPlugin>>& PluginList() {
  static auto* AList = new std::vector<std::unique_ptr<TPxIOPlugin>>;
  return *AList;
}

// All nine entry points must be there, which is why the rest of the code calls them without
// testing for null.
bool ResolveEntries(void* Lib, TPxIOPluginEntries& E) {
  auto Sym = [Lib](const char* Name) { return dlsym(Lib, Name); };
  E.PXL_ExecuteRead = reinterpret_cast<PXL_ExecuteReadProc>(Sym("PXL_ExecuteRead"));
  E.PXL_ExecuteWrite = reinterpret_cast<PXL_ExecuteWriteProc>(Sym("PXL_ExecuteWrite"));
  E.PXL_ExecuteTry = reinterpret_cast<PXL_ExecuteTryProc>(Sym("PXL_ExecuteTry"));
  E.PXL_AddParameter = reinterpret_cast<PXL_AddParameterProc>(Sym("PXL_AddParameter"));
  E.PXL_SetCallBacks = reinterpret_cast<PXL_SetCallBacksProc>(Sym("PXL_SetCallBacks"));
  E.PXL_Initialize = reinterpret_cast<PXL_InitializeProc>(Sym("PXL_Initialize"));
  E.PXL_Finalize = reinterpret_cast<PXL_FinalizeProc>(Sym("PXL_Finalize"));
  E.PXL_GetInfo = reinterpret_cast<PXL_GetInfoProc>(Sym("PXL_GetInfo"));
  E.PXL_SetInfo = reinterpret_cast<PXL_SetInfoProc>(Sym("PXL_SetInfo"));
  return E.PXL_ExecuteRead && E.PXL_ExecuteWrite && E.PXL_ExecuteTry && E.PXL_AddParameter && E.PXL_SetCallBacks &&
         E.PXL_Initialize && E.PXL_Finalize && E.PXL_GetInfo && E.PXL_SetInfo;
}

// The tables are indexed by the pixel format number: 5 gives 8 bits and 3 samples, 8 gives 16 bits
// and 3 samples. Format 0 and numbers out of range leave Params as it is.
void SamplesOf(int PixelFormat, TIOParamsVals& Params) {
  static constexpr int kBits[9] = {0, 1, 8, 8, 16, 8, 32, 8, 16};
  static constexpr int kSamples[9] = {0, 1, 1, 1, 1, 3, 1, 4, 3};
  if (PixelFormat < 1 || PixelFormat > 8) return;
  Params.BitsPerSample = kBits[PixelFormat];
  Params.SamplesPerPixel = kSamples[PixelFormat];
}

// What the TIFF codec finds in the header and metadata of a TIFF-structured
// file; an empty record when there is no TIFF codec or the read fails.
std::unique_ptr<TIOParamsVals> TIFFParams(TStream& Stream) {
  auto AParams = std::make_unique<TIOParamsVals>();
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(ioTIFF);
  if (!ACodec || !ACodec->CanRead()) return AParams;
  AParams->FileType = ioTIFF;
  TPxBitmap AScratch;
  // A flag of its own, so that a failed metadata read does not abort the caller's request.
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  try {
    TPxBufferedReadStream ABuffered(Stream, 8192, BufferedReadsRelative);
    TPxReadJob AJob{ABuffered, &AScratch, *AParams, AProgress};
    AJob.ParamsOnly = true;
    ACodec->Read(AJob);
  } catch (const std::exception&) {
    // What was read before the failure stays, as in any parameter read.
  }
  return AParams;
}

// The camera data of a raw file, read by the host before the plug-in runs.
void ReadCameraData(TStream& Stream, TIOParamsVals& Params) {
  Stream.SetPosition(0);
  if (FindTIFFHeader(Stream) >= 0) {
    if (LoadEXIFFromRawStream(Stream, Params)) {
      // Unit 3 is the centimetre, so the value is converted to dots per inch: 118 per cm gives
      // 299.72, rounded to 300.
      const double F = Params.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
      Params.SetDpiX(static_cast<int>(std::nearbyint(Params.EXIF_XResolution * F)));
      Params.SetDpiY(static_cast<int>(std::nearbyint(Params.EXIF_YResolution * F)));
    }
  } else {
    // The header search has moved the stream; the raw reader starts again from the first byte.
    Stream.SetPosition(0);
    ReadCameraRawInfo(Stream, Params);
  }
  Stream.SetPosition(0);
  // Done for both kinds of file. The record returned by TIFFParams lives until the end of this
  // statement, long enough for Assign.
  Params.IPTC_Info.Assign(&TIFFParams(Stream)->IPTC_Info);
  // Leaves the stream at its start, where the plug-in begins to read.
  Stream.SetPosition(0);
}

void CopyRows(const uint8_t* Data, int Width, int Height, int PixelFormat, TPxBitmap& Dest, bool Swap) {
  // Plug-in rows are packed to whole bytes, so 5 pixels of 24 bits take 15, while the rows of Dest
  // may be longer. Copying the smaller of both lengths keeps within either row.
  const int SrcRow = AlignedRowLength(Width, PixelFormatBits[PixelFormat], 8);
  const int N = std::min(SrcRow, Dest.RowLen());
  for (int Y = 0; Y < Height; ++Y) {
    uint8_t* Row = Dest.Scanline(Y);
    std::memcpy(Row, Data + static_cast<size_t>(Y) * SrcRow, N);
    if (!Swap) continue;
    // Swap turns the plug-in's red, green, blue order into the bitmap's blue, green, red; for
    // pxRGB48 it exchanges the two bytes of each 16-bit sample instead, 12 34 becoming 34 12.
    if (PixelFormat == px24RGB) {
      SwapRedBlue(Row, Width);
    } else if (PixelFormat == pxRGB48) {
      for (int I = 0; I + 1 < Width * 6; I += 2) std::swap(Row[I], Row[I + 1]);
    }
  }
}

void ReadWithPlugin(TPxIOPlugin& P, TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    bool Preview);

// A thumbnail: the file's own EXIF thumbnail when it has one.
bool ReadThumbnail(TPxIOPlugin& P, TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  // Dropped first, so that a thumbnail found after the read comes from this file and not from an
  // earlier one.
  if (Params.EXIF_Thumbnail()) Params.FreeEXIF_Thumbnail();
  // Off while the nested read runs, so that it is handled as an ordinary request, and on again
  // afterwards for the caller.
  Params.SetGetThumbnail(false);
  ReadWithPlugin(P, Stream, Bitmap, Params, Progress, true);
  Params.SetGetThumbnail(true);
  if (Params.EXIF_Thumbnail() && !Params.EXIF_Thumbnail()->IsEmpty()) {
    Bitmap.Assign(*Params.EXIF_Thumbnail());
    return true;
  }
  // The program names its plug-ins with their folder; the library is known by its own name.
  if (ExtractFileName(P.FileName) == "rawlib.so") {
    // The raw decoder hands its embedded preview with "-e".
    const std::string Extra = Params.RAW_ExtraParams;
    Params.RAW_ExtraParams = "-e";
    Params.SetGetThumbnail(false);
    // The preview read above has consumed the stream.
    Stream.SetPosition(0);
    ReadWithPlugin(P, Stream, Bitmap, Params, Progress, false);
    Params.SetGetThumbnail(true);
    Params.RAW_ExtraParams = Extra;
    // ReadWithPlugin clears the abort flag when it starts, so a flag set here comes from this
    // attempt.
    if (!Progress.Aborting()) return true;
  }
  // PluginReadProc goes on with a full read after false and needs the stream at its start.
  Stream.SetPosition(0);
  return false;
}

// Runs the plug-in and takes over its result. Formats 1 to 8 are pixels and are copied into
// Bitmap; format 0 is a complete encoded file that the host decodes itself; no data or any other
// format sets the abort flag. With Preview only Params is filled and Bitmap is left alone.
void ReadWithPlugin(TPxIOPlugin& P, TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    bool Preview) {
  TPluginCallContext Call;
  // Declared outside the block, since the data is decoded after the request has been closed.
  std::unique_ptr<uint8_t[]> Encoded;
  int64_t EncodedSize = 0;
  {
    TPluginRequest Request(P);
    TPxBufferedReadStream Buffered(Stream, 1 << 20, BufferedReadsRelative);
    Call.Progress = Progress.Callback;
    Call.Sender = Progress.Sender;
    Call.Stream = &Buffered;
    Call.Params = &Params;
    Call.AbortFlag = Progress.AbortFlag;
    // Clears what an earlier request left, so that the flag afterwards speaks for this one.
    if (Progress.AbortFlag) *Progress.AbortFlag = false;
    PXL_Context Context = Request.Context();
    SetCallBacks(P, Context, Call);
    if (InfoInt(P, Context, PXL_INFO_READSEXIF) != 0) ReadCameraData(Buffered, Params);
    P.Entries.PXL_ExecuteRead(Context, Preview ? -1 : 0);
    // Raised before any result is fetched; the unwinding runs the destructor of Request, which
    // closes the context and frees the lock.
    if (Call.Error) std::rethrow_exception(Call.Error);

    const int Width = InfoInt(P, Context, PXL_INFO_WIDTH);
    const int Height = InfoInt(P, Context, PXL_INFO_HEIGHT);
    const int PixelFormat = InfoInt(P, Context, PXL_INFO_PIXELFORMAT);
    const uint8_t* Data = static_cast<const uint8_t*>(P.Entries.PXL_GetInfo(Context, PXL_INFO_DATA));
    Params.Width = Width;
    Params.Height = Height;
    // The pointer itself tells whether the plug-in knows a separate original size; without one the
    // decoded size stands in.
    if (P.Entries.PXL_GetInfo(Context, PXL_INFO_ORIGWIDTH)) {
      Params.OriginalWidth = InfoInt(P, Context, PXL_INFO_ORIGWIDTH);
      Params.OriginalHeight = InfoInt(P, Context, PXL_INFO_ORIGHEIGHT);
    } else {
      Params.OriginalWidth = Width;
      Params.OriginalHeight = Height;
    }
    SamplesOf(PixelFormat, Params);
    Params.FreeColorMap();

    if (Data && !Preview && PixelFormat >= 1 && PixelFormat <= 8 && Width > 0 && Height > 0) {
      const auto PF = static_cast<TPxPixelFormat>(PixelFormat);
      if (Params.IsNativePixelFormat || PF == px1g || PF == px24RGB) {
        if (Bitmap.Allocate(Width, Height, PF))
          CopyRows(Data, Width, Height, PixelFormat, Bitmap, true);
        else if (Progress.AbortFlag)
          *Progress.AbortFlag = true;
      } else {
        // Without IsNativePixelFormat callers get only px1g or px24RGB, so other formats are
        // loaded as they are and then converted.
        TPxBitmap Temp;
        if (Temp.Allocate(Width, Height, PF) && Bitmap.Allocate(Width, Height, px24RGB)) {
          CopyRows(Data, Width, Height, PixelFormat, Temp, PF == pxRGB48);
          Bitmap.CopyAndConvertFormat(Temp);
        } else if (Progress.AbortFlag) {
          *Progress.AbortFlag = true;
        }
      }
      if (Params.EXIF_HasEXIF && Params.EnableAdjustOrientation) {
        ApplyEXIFOrientation(Bitmap, Params.EXIF_Orientation);
        // 1 is the upright orientation; with the old value left in place a later step would turn
        // the picture a second time.
        Params.SetEXIF_Orientation(1);
      }
    } else if (Data && !Preview && PixelFormat == 0) {
      // Copied out, so that the encoded file outlives the plug-in's context.
      const void* Size = P.Entries.PXL_GetInfo(Context, PXL_INFO_DATASIZE);
      // The size is a 64-bit value, too wide for InfoInt. When the plug-in gives none it stays 0
      // and the read aborts.
      if (Size) std::memcpy(&EncodedSize, Size, sizeof EncodedSize);
      if (EncodedSize > 0) {
        Encoded = std::make_unique<uint8_t[]>(static_cast<size_t>(EncodedSize));
        std::memcpy(Encoded.get(), Data, static_cast<size_t>(EncodedSize));
      } else if (Progress.AbortFlag) {
        *Progress.AbortFlag = true;
      }
    } else if (!Preview && (!Data || PixelFormat < 0 || PixelFormat > 8)) {
      if (Progress.AbortFlag) *Progress.AbortFlag = true;
    }
  }
  if (Encoded) {
    // Runs after the block above has released the plug-in's mutex, so a decoder that takes the
    // same lock does not wait for itself.
    TPxMemStream AData(Encoded.get(), EncodedSize);
    const bool Failed = !DecodeImageStream(AData, Bitmap, Params);
    if (Failed && Progress.AbortFlag) *Progress.AbortFlag = true;
  }
}

}  // namespace

std::vector<std::unique_ptr<TPxIOPlugin>>& IOPlugins() {
  return PluginList();
}

std::string IOPluginFolder() {
  const std::string Program = ModuleFileName();
  // Empty when the program's path is unknown, and AddIOPlugin then refuses to load.
  return Program.empty() ? std::string() : ExtractFilePath(Program);
}

bool IsIOPluginLoaded(const std::string& FileName) {
  // Compares names without folders, so one library given with two different paths counts as
  // loaded.
  const std::string Name = ExtractFileName(FileName);
  for (const auto& P : PluginList())
    if (ExtractFileName(P->FileName) == Name) return true;
  return false;
}

TPxIOPlugin* FindIOPlugin(int FileType) {
  // The list owns its entries through pointers, so the result stays valid while the list grows, up
  // to UnloadIOPlugins.
  for (const auto& P : PluginList())
    if (P->FileType == FileType) return P.get();
  return nullptr;
}

// Registers every sub-format of a library as a file type of its own and returns the type of the
// last one, or 0 when none was added. With an empty list and three sub-formats the types are
// ioPlugInFirst to ioPlugInFirst + 2, and the last is returned.
int AddIOPlugin(const std::string& FileName) {
  if (FileName.empty() || IsIOPluginLoaded(FileName)) return 0;
  const std::string Folder = IOPluginFolder();
  const std::string Dir = ExtractFilePath(FileName);
  // Accepts a bare name or one with exactly the program's folder; any other folder is refused.
  if (Folder.empty() || (!Dir.empty() && Dir != Folder)) return 0;
  const std::string Path = Folder + ExtractFileName(FileName);
  int Result = 0;
  int Index = 0;
  for (;;) {
    // Opened once per sub-format: dlopen counts its references, so each entry can close its own
    // handle. RTLD_NOW makes unresolved symbols fail here and not in a later request; RTLD_LOCAL
    // keeps the equal entry names of different plug-ins apart.
    void* Lib = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) break;
    auto P = std::make_unique<TPxIOPlugin>();
    P->UseCDECL = dlsym(Lib, "PXL_UseCDECL") != nullptr;
    if (!ResolveEntries(Lib, P->Entries)) {
      dlclose(Lib);
      // Ends the loop but keeps the sub-formats already registered, and Result with them.
      break;
    }
    P->LibHandle = Lib;
    P->FileName = FileName;
    P->SubFormatIndex = Index;
    // Numbered by list size, so a skipped sub-format uses up no number.
    P->FileType = ioPlugInFirst + static_cast<int>(PluginList().size());
    // Opened directly and not through TPluginRequest: whether a lock is needed is known only after
    // the capabilities have been read, and no other code can find this entry yet.
    PXL_Context Context = P->Entries.PXL_Initialize(Index);
    const int Count = InfoInt(*P, Context, PXL_INFO_SUBFORMATS, 1);
    void* Caps = P->Entries.PXL_GetInfo(Context, PXL_INFO_CAPABILITIES);
    if (!Caps) {
      // A sub-format that does not say what it can do is skipped.
      P->Entries.PXL_Finalize(Context);
      dlclose(Lib);
    } else {
      std::memcpy(&P->Capabilities, Caps, sizeof P->Capabilities);
      auto Info = std::make_unique<TPxFileFormatInfo>();
      Info->FileType = P->FileType;
      Info->Description = InfoText(*P, Context, PXL_INFO_DESCRIPTION);
      Info->Extensions = InfoText(*P, Context, PXL_INFO_EXTENSIONS);
      Info->BuiltIn = false;
      if (P->Capabilities & PXL_CAP_READ) {
        Info->ReadProc = PluginReadProc;
        Info->TryProc = PluginTryProc;
      }
      if (P->Capabilities & PXL_CAP_WRITE) Info->WriteProc = PluginWriteProc;
      if (!(P->Capabilities & PXL_CAP_THREADSAFE)) P->CriticalSection = std::make_unique<std::mutex>();
      Result = P->FileType;
      // P is empty after the move below, so the context is closed and the file type noted before
      // it.
      P->Entries.PXL_Finalize(Context);
      PluginList().push_back(std::move(P));
      AddFileFormat(std::move(Info));
    }
    ++Index;
    // A count below one would never be reached: the first sub-format ends it.
    if (Index >= Count) break;
  }
  return Result;
}

// Takes each format out of the table before its library is closed, so that no new request is led
// into unloaded code. No request may be running, and pointers from FindIOPlugin are invalid
// afterwards.
void UnloadIOPlugins() {
  for (auto& P : PluginList()) {
    RemoveFileFormat(P->FileType);
    P->CriticalSection.reset();
    if (P->LibHandle) dlclose(P->LibHandle);
  }
  PluginList().clear();
}

bool PluginTryProc(TStream& Stream, int FileType) {
  TPxIOPlugin* P = FindIOPlugin(FileType);
  if (!P) return false;
  // Only the stream is set: parameter callbacks do nothing and progress is not reported while a
  // file is merely being tested.
  TPluginCallContext Call;
  Call.Stream = &Stream;
  TPluginRequest Request(*P);
  SetCallBacks(*P, Request.Context(), Call);
  const bool Result = P->Entries.PXL_ExecuteTry(Request.Context()) != 0;
  if (Call.Error) std::rethrow_exception(Call.Error);
  return Result;
}

void PluginReadProc(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview) {
  TPxIOPlugin* P = FindIOPlugin(Params.FileType);
  if (!P) return;
  // When no thumbnail can be had, the full picture is read instead.
  if (Params.GetThumbnail && ReadThumbnail(*P, Stream, Bitmap, Params, Progress)) return;
  ReadWithPlugin(*P, Stream, Bitmap, Params, Progress, Preview);
}

void PluginWriteProc(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  TPxIOPlugin* P = FindIOPlugin(Params.FileType);
  if (!P) return;
  TPluginCallContext Call;
  Call.Progress = Progress.Callback;
  Call.Sender = Progress.Sender;
  Call.Stream = &Stream;
  Call.Params = &Params;
  Call.AbortFlag = Progress.AbortFlag;
  if (Progress.AbortFlag) *Progress.AbortFlag = false;
  {
    TPluginRequest Request(*P);
    PXL_Context Context = Request.Context();
    SetCallBacks(*P, Context, Call);
    int32_t Width = Bitmap.Width(), Height = Bitmap.Height();
    // Keeps the low seven bits as the format number; one beyond the table gets 0 bits below, and
    // with that an empty buffer.
    int32_t PixelFormat = static_cast<int32_t>(Bitmap.PixelFormat()) & 0x7F;
    P->Entries.PXL_SetInfo(Context, PXL_INFO_WIDTH, &Width);
    P->Entries.PXL_SetInfo(Context, PXL_INFO_HEIGHT, &Height);
    P->Entries.PXL_SetInfo(Context, PXL_INFO_PIXELFORMAT, &PixelFormat);
    const int Bits = PixelFormat < kPixelFormatCount ? PixelFormatBits[PixelFormat] : 0;
    // Packs the rows to whole bytes as CopyRows expects them from a plug-in: 10 pixels of 24 bits
    // make 30 bytes, whatever the row length of the bitmap.
    const size_t Row = static_cast<size_t>(AlignedRowLength(Width, Bits, 8));
    std::vector<uint8_t> Buffer(Row * static_cast<size_t>(std::max(Height, 0)));
    const size_t N = std::min(Row, static_cast<size_t>(std::max(Bitmap.RowLen(), 0)));
    for (int Y = 0; Y < Height; ++Y) {
      uint8_t* Dest = Buffer.data() + static_cast<size_t>(Y) * Row;
      std::memcpy(Dest, Bitmap.Scanline(Y), N);
      // Back to red, green, blue for the plug-in; done on the copy, so Bitmap itself is not
      // changed.
      if (Bitmap.PixelFormat() == px24RGB) SwapRedBlue(Dest, Width);
    }
    // Hands over an address, so Buffer has to stay unchanged until PXL_ExecuteWrite has returned.
    P->Entries.PXL_SetInfo(Context, PXL_INFO_DATA, Buffer.data());
    P->Entries.PXL_ExecuteWrite(Context);
  }
  // Placed after the block, when the context is already closed and the lock free.
  if (Call.Error) std::rethrow_exception(Call.Error);
}

}  // namespace vindral
