#include "imaging/io/PxPreRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <type_traits>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// The file as it was when the read began; any write since changes one of
// these (the change time even when the modification time is put back).
struct TFileKey {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = -1;
  timespec Modified{}, Changed{};

  bool operator==(const TFileKey& O) const {
    return Path == O.Path && Device == O.Device && Inode == O.Inode && Size == O.Size &&
           Modified.tv_sec == O.Modified.tv_sec && Modified.tv_nsec == O.Modified.tv_nsec &&
           Changed.tv_sec == O.Changed.tv_sec && Changed.tv_nsec == O.Changed.tv_nsec;
  }
};

bool KeyOf(const std::string& FileName, TFileKey& Key) {
  std::error_code Error;
  const std::filesystem::path Canonical = std::filesystem::canonical(FileName, Error);
  struct stat S {};
  if (Error || ::stat(Canonical.c_str(), &S) != 0 || !S_ISREG(S.st_mode)) return false;
  Key.Path = Canonical.string();
  Key.Device = S.st_dev;
  Key.Inode = S.st_ino;
  Key.Size = S.st_size;
  Key.Modified = S.st_mtim;
  Key.Changed = S.st_ctim;
  return true;
}

template <typename T>
bool SameValue(const T& A, const T& B) {
  if constexpr (std::is_floating_point_v<T>)
    return A == B || (std::isnan(A) && std::isnan(B));
  else if constexpr (requires { A == B; })
    return A == B;
  else
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

// Every field of the table: whatever a reader may look at before it reads.
bool SameParams(const TIOParamsVals& A, const TIOParamsVals& B) {
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if (!SameValue(A.Name, B.Name)) return false;
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  for (int I = 0; I < (Count); ++I)                                                 \
    if (!SameValue(A.Name[I], B.Name[I])) return false;
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  return true;
}

// How a component is set up to read, apart from the file.
struct TReadSetup {
  TColor Background = 0;
  TMsgLanguage Language = msSystem;
  bool AutoAdjustDPI = false, FilteredAdjustDPI = false, StreamHeaders = false;
  int DefaultDpiX = 0, DefaultDpiY = 0;
  std::unique_ptr<TIOParamsVals> Params;

  static TReadSetup Of(TRasterIO& IO) {
    TReadSetup S;
    S.Background = IO.Background();
    S.Language = IO.MsgLanguage();
    S.AutoAdjustDPI = IO.AutoAdjustDPI();
    S.FilteredAdjustDPI = IO.FilteredAdjustDPI();
    S.StreamHeaders = IO.StreamHeaders();
    S.DefaultDpiX = DefaultDPIX;
    S.DefaultDpiY = DefaultDPIY;
    S.Params = std::make_unique<TIOParamsVals>();
    S.Params->Assign(IO.Params());
    return S;
  }
  bool Matches(TRasterIO& IO) const {
    // Compared copy with copy: a copy sets the linked orientation fields
    // from each other.
    TIOParamsVals Now;
    Now.Assign(IO.Params());
    return Background == IO.Background() && Language == IO.MsgLanguage() && AutoAdjustDPI == IO.AutoAdjustDPI() &&
           FilteredAdjustDPI == IO.FilteredAdjustDPI() && StreamHeaders == IO.StreamHeaders() &&
           DefaultDpiX == DefaultDPIX && DefaultDpiY == DefaultDPIY && SameParams(*Params, Now);
  }
};

// The reader the load's extension dispatch picks, when it is one that
// needs nothing but the file (no view to fill, no plug-in, no download).
int PlainReaderOf(const std::string& FileName) {
  const TPxFileFormatInfo* Info = GetFileFormatInfoByExt(ExtractFileExtLower(FileName, true));
  if (!Info || !Info->BuiltIn) return ioUnknown;
  return FormatHas(Info->FileType, ftPreRead) ? Info->FileType : ioUnknown;
}

int64_t ImageByteLimit(const TPxPreReadLimits& Limits) {
  if (Limits.MaxImageBytes > 0) return Limits.MaxImageBytes;
  const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  const int64_t Quarter = Pages > 0 && PageSize > 0 ? int64_t{Pages} * PageSize / 4 : int64_t{256} << 20;
  return std::min<int64_t>(Quarter, int64_t{2} << 30);
}

struct TPending {
  TFileKey Key;
  int FileType = ioUnknown;
  TReadSetup Setup;
  std::thread Worker;
  // Written by the worker, read after the join.
  std::unique_ptr<TPxPreReadResult> Result;
  bool Usable = false;

  ~TPending() {
    if (Worker.joinable()) Worker.join();
  }
};

struct TSlot {
  std::mutex Lock;
  std::unique_ptr<TPending> Pending;
  // A program that ends before taking the picture waits for its worker
  // here rather than tearing the codecs down under it.
  ~TSlot() { Pending.reset(); }
};

TSlot& Slot() {
  static TSlot S;
  return S;
}

void ReadAhead(TPending& P, const std::string& FileName, const std::function<void(TRasterIO&)>& Setup,
               int64_t ImageLimit) {
  try {
    {
      // A picture too large to hold on a guess is left to the load.
      TRasterIO Probe;
      Probe.ParamsFromFile(FileName);
      const int64_t Pixels = int64_t{std::max(Probe.Params().Width, 0)} * std::max(Probe.Params().Height, 0);
      if (Probe.Aborting() || Pixels <= 0 || Pixels > ImageLimit / 4) return;
    }
    auto R = std::make_unique<TPxPreReadResult>();
    R->Image = std::make_unique<TPxBitmap>();
    std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(R->Image.get());
    Setup(*IO);
    IO->LoadFromFile(FileName);
    if (IO->Aborting() || R->Image->IsEmpty()) return;
    R->Error = IO->LastIOError();
    R->Params = std::make_unique<TIOParamsVals>();
    CopyLoadedParams(*R->Params, IO->Params());
    IO.reset();
    P.Result = std::move(R);
    P.Usable = true;
  } catch (...) {
    // The load reads the file again and reports what went wrong.
    P.Result.reset();
    P.Usable = false;
  }
}

}  // namespace

void CopyLoadedParams(TIOParamsVals& Dest, const TIOParamsVals& Source) {
  Dest.Assign(Source);
  // What a copy derives or leaves alone is as the reader left it: the
  // orientation a copy sets from the TIFF one, the reader's own counters.
  Dest.EXIF_Orientation = Source.EXIF_Orientation;
  Dest.JPEG_WarningTot = Source.JPEG_WarningTot;
  Dest.JPEG_WarningCode = Source.JPEG_WarningCode;
  Dest.MEDIAFILE_FrameCount = Source.MEDIAFILE_FrameCount;
  Dest.MEDIAFILE_FrameDelayTime = Source.MEDIAFILE_FrameDelayTime;
}

bool StartPreRead(const std::string& FileName, const std::function<void(TRasterIO&)>& Setup,
                  const TPxPreReadLimits& Limits) {
  // The reader tables are made before the slot, so that they outlive a
  // worker the slot still waits for when the program ends.
  const int FileType = PlainReaderOf(FileName);
  if (FileType == ioUnknown || !FindImageCodec(FileType)) return false;
  TSlot& S = Slot();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Pending) return false;
  auto P = std::make_unique<TPending>();
  if (!KeyOf(FileName, P->Key) || P->Key.Size <= 0 || P->Key.Size > Limits.MaxFileBytes) return false;
  P->FileType = FileType;
  // The set-up is taken from a component prepared as the worker's is.
  {
    TPxBitmap Unused;
    std::unique_ptr<TRasterIO> Model = TRasterIO::CreateFromBitmap(&Unused);
    Setup(*Model);
    P->Setup = TReadSetup::Of(*Model);
  }
  const int64_t ImageLimit = ImageByteLimit(Limits);
  TPending* Raw = P.get();
  P->Worker = std::thread([Raw, FileName, Setup, ImageLimit] { ReadAhead(*Raw, FileName, Setup, ImageLimit); });
  S.Pending = std::move(P);
  return true;
}

std::unique_ptr<TPxPreReadResult> TakePreRead(const std::string& FileName, TRasterIO& IO) {
  TSlot& S = Slot();
  std::unique_ptr<TPending> P;
  TFileKey Key;
  {
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Pending || !KeyOf(FileName, Key) || Key.Path != S.Pending->Key.Path) return nullptr;
    P = std::move(S.Pending);
  }
  if (P->Worker.joinable()) P->Worker.join();
  // Checked after the read: a change while it ran counts as well.
  if (!P->Usable || !P->Result || !KeyOf(FileName, Key) || !(Key == P->Key)) return nullptr;
  // A plug-in loaded meanwhile may have taken over the extension.
  if (PlainReaderOf(FileName) != P->FileType || !P->Setup.Matches(IO)) return nullptr;
  return std::move(P->Result);
}

void DiscardPreRead() {
  std::unique_ptr<TPending> P;
  {
    std::lock_guard<std::mutex> Guard(Slot().Lock);
    P = std::move(Slot().Pending);
  }
}

bool PreReadPending() {
  std::lock_guard<std::mutex> Guard(Slot().Lock);
  return Slot().Pending != nullptr;
}

}  // namespace vindral
