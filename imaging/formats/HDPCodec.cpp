#include "imaging/formats/HDPCodec.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tiff/TIFFReader.h"

extern "C" {
#include <JXRGlue.h>
}

namespace vindral {

namespace {

// More than this is no HD Photo we read (the pixel limit applies as well).
constexpr int64_t kMaxHDPBytes = int64_t(1) << 30;

struct TDecoder {
  WMPStream* Stream = nullptr;
  PKImageDecode* Decoder = nullptr;
  PKFormatConverter* Converter = nullptr;
  ~TDecoder() {
    if (Converter) Converter->Release(&Converter);
    // A decoder set up on a stream of ours does not own it, so its release
    // leaves the stream open.
    if (Decoder) Decoder->Release(&Decoder);
    if (Stream) Stream->Close(&Stream);
  }
};

// The encoder's output: a growing block of our own, so that what the
// encoder writes on release is kept too.
struct TOutStream {
  WMPStream Base;  // first, so that the library's pointer is ours
  std::vector<uint8_t> Bytes;
  size_t Pos = 0;

  static TOutStream& Of(WMPStream* Me) { return *reinterpret_cast<TOutStream*>(Me); }
  TOutStream() : Base{} {
    Base.fMem = FALSE;
    Base.Close = [](WMPStream** Me) -> ERR {
      *Me = nullptr;  // the block belongs to the writer
      return WMP_errSuccess;
    };
    Base.EOS = [](WMPStream* Me) -> Bool { return Of(Me).Pos >= Of(Me).Bytes.size(); };
    Base.Read = [](WMPStream* Me, void* Data, size_t Count) -> ERR {
      TOutStream& AS = Of(Me);
      if (AS.Pos > AS.Bytes.size() || Count > AS.Bytes.size() - AS.Pos) return WMP_errFileIO;
      std::copy_n(AS.Bytes.data() + AS.Pos, Count, static_cast<uint8_t*>(Data));
      AS.Pos += Count;
      return WMP_errSuccess;
    };
    Base.Write = [](WMPStream* Me, const void* Data, size_t Count) -> ERR {
      TOutStream& AS = Of(Me);
      if (AS.Pos + Count > AS.Bytes.size()) AS.Bytes.resize(AS.Pos + Count);
      std::copy_n(static_cast<const uint8_t*>(Data), Count, AS.Bytes.data() + AS.Pos);
      AS.Pos += Count;
      return WMP_errSuccess;
    };
    Base.SetPos = [](WMPStream* Me, size_t Pos) -> ERR {
      Of(Me).Pos = Pos;
      return WMP_errSuccess;
    };
    Base.GetPos = [](WMPStream* Me, size_t* Pos) -> ERR {
      *Pos = Of(Me).Pos;
      return WMP_errSuccess;
    };
  }
};
static_assert(std::is_standard_layout_v<WMPStream>);

// How the decoded rows are laid out: the file's own pixel format where our
// image model holds it, else 24 bits through the library's converter.
enum THDPLayout : int32_t {
  hlConverted,
  hlBGR24,
  hlRGB24,
  hlBGR32,
  hlBGRA32,
  hlPBGRA32,
  hlRGBA32,
  hlPRGBA32,
  hlRGB48,
  hlRGBA64,
  hlPRGBA64,
  hlGray8,
  hlGray16,
  hlLayoutCount
};

struct THDPLayoutInfo {
  int Bytes;  // per pixel, as decoded
  int BitsPerSample, SamplesPerPixel;
  TPxPixelFormat Format;
  bool Alpha, Premultiplied, RGBOrder;
};

constexpr THDPLayoutInfo kLayouts[hlLayoutCount] = {
    {3, 8, 3, px24RGB, false, false, false}, {3, 8, 3, px24RGB, false, false, false},
    {3, 8, 3, px24RGB, false, false, true},  {4, 8, 3, px24RGB, false, false, false},
    {4, 8, 4, px24RGB, true, false, false},  {4, 8, 4, px24RGB, true, true, false},
    {4, 8, 4, px24RGB, true, false, true},   {4, 8, 4, px24RGB, true, true, true},
    {6, 16, 3, pxRGB48, false, false, true}, {8, 16, 4, pxRGB48, true, false, true},
    {8, 16, 4, pxRGB48, true, true, true},   {1, 8, 1, px8g, false, false, false},
    {2, 16, 1, px16g, false, false, false},
};

THDPLayout LayoutOf(const PKPixelFormatGUID& Format) {
  static const struct {
    const GUID* Format;
    THDPLayout Layout;
  } AKnown[] = {
      {&GUID_PKPixelFormat24bppBGR, hlBGR24},     {&GUID_PKPixelFormat24bppRGB, hlRGB24},
      {&GUID_PKPixelFormat32bppBGR, hlBGR32},     {&GUID_PKPixelFormat32bppBGRA, hlBGRA32},
      {&GUID_PKPixelFormat32bppPBGRA, hlPBGRA32}, {&GUID_PKPixelFormat32bppRGBA, hlRGBA32},
      {&GUID_PKPixelFormat32bppPRGBA, hlPRGBA32}, {&GUID_PKPixelFormat48bppRGB, hlRGB48},
      {&GUID_PKPixelFormat64bppRGBA, hlRGBA64},   {&GUID_PKPixelFormat64bppPRGBA, hlPRGBA64},
      {&GUID_PKPixelFormat8bppGray, hlGray8},     {&GUID_PKPixelFormat16bppGray, hlGray16},
  };
  for (const auto& AK : AKnown)
    if (IsEqualGUID(*AK.Format, Format)) return AK.Layout;
  return hlConverted;
}

// What the decoding process sends first.
struct THDPHeader {
  int32_t Ok = 0;
  I32 Width = 0, Height = 0;
  Float DpiX = 0, DpiY = 0;
  int32_t Layout = hlConverted;
};

// The library reports every tag it does not know on the standard error.
void QuietStderr() {
  const int ANull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (ANull < 0) return;
  ::dup2(ANull, 2);
  ::close(ANull);
}

bool SendAll(int Fd, const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  while (Count > 0) {
    const ssize_t N = ::send(Fd, P, Count, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Count -= static_cast<size_t>(N);
  }
  return true;
}

bool ReceiveAll(int Fd, void* Data, size_t Count) {
  auto* P = static_cast<uint8_t*>(Data);
  while (Count > 0) {
    const ssize_t N = ::recv(Fd, P, Count, 0);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    P += N;
    Count -= static_cast<size_t>(N);
  }
  return true;
}

// The container's transformation tag (0xBC02) beyond the eight orientations
// makes the library's container parser assert: such a file is refused
// before the library sees it.
bool HDPContainerSane(const std::vector<uint8_t>& AData) {
  auto AL16 = [&](size_t At) { return uint32_t(AData[At]) | uint32_t(AData[At + 1]) << 8; };
  auto AL32 = [&](size_t At) { return AL16(At) | AL16(At + 2) << 16; };
  if (AData.size() < 8) return false;
  const size_t AIfd = AL32(4);
  if (AIfd + 2 > AData.size()) return true;  // the library reports that itself
  const size_t ACount = AL16(AIfd);
  for (size_t AI = 0; AI < ACount && AIfd + 2 + 12 * (AI + 1) <= AData.size(); ++AI) {
    const size_t AE = AIfd + 2 + 12 * AI;
    if (AL16(AE) != 0xBC02) continue;
    const uint32_t AType = AL16(AE + 2);
    const uint32_t AValue = AType == 1 ? AData[AE + 8] : AType == 3 ? AL16(AE + 8) : AL32(AE + 8);
    if (AValue >= 8) return false;
  }
  return true;
}

// True when the container's image (or alpha) data, as its directory places
// it, runs past the end of the file: the library decodes such a file
// without complaint, with whatever the missing bytes would have been.
bool HDPImageDataCut(const std::vector<uint8_t>& AData) {
  auto AL16 = [&](size_t At) { return uint32_t(AData[At]) | uint32_t(AData[At + 1]) << 8; };
  auto AL32 = [&](size_t At) { return AL16(At) | AL16(At + 2) << 16; };
  if (AData.size() < 8) return true;
  const size_t AIfd = AL32(4);
  if (AIfd + 2 > AData.size()) return true;
  const size_t ACount = AL16(AIfd);
  if (AIfd + 2 + 12 * ACount > AData.size()) return true;
  uint64_t AOffsets[2] = {0, 0}, ACounts[2] = {0, 0};
  for (size_t AI = 0; AI < ACount; ++AI) {
    const size_t AE = AIfd + 2 + 12 * AI;
    const uint32_t ATag = AL16(AE), AType = AL16(AE + 2);
    const uint32_t AValue = AType == 1 ? AData[AE + 8] : AType == 3 ? AL16(AE + 8) : AL32(AE + 8);
    // Image offset and byte count, alpha offset and byte count.
    if (ATag >= 0xBCC0 && ATag <= 0xBCC3) {
      const size_t APlane = (ATag - 0xBCC0) / 2;
      ((ATag - 0xBCC0) % 2 ? ACounts : AOffsets)[APlane] = AValue;
    }
  }
  if (ACounts[0] && AOffsets[0] + ACounts[0] > AData.size()) return true;
  // jxrlib's encoder (the format's reference) writes the alpha plane's end
  // where its byte count belongs; a count no smaller than the offset is read
  // as such an end.
  if (ACounts[1]) return (ACounts[1] >= AOffsets[1] ? ACounts[1] : AOffsets[1] + ACounts[1]) > AData.size();
  return false;
}

// A declared size the data cannot plausibly fill: even a flat picture takes
// some bits for each of its macroblocks.
constexpr int64_t kHDPExpansion = 2048;

// The fuzz build decodes in the fuzzer's own process (so that it sees our
// decoding side) and keeps to small pictures there: the memory a decode
// takes, and what the library leaves behind on a damaged stream, is bounded
// by the declared size, and a run takes milliseconds.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int64_t kMaxDecodePixels = int64_t(1) << 16;
#else
constexpr int64_t kMaxDecodePixels = INT64_MAX;
#endif

bool HDPSizePlausible(int64_t Width, int64_t Height, int64_t DataBytes) {
  return PixelMemoryFitsData(Width, Height, 24, DataBytes, kHDPExpansion) && Width * Height <= kMaxDecodePixels;
}

// The decoding process's address space: what it has now plus a budget, so a
// file that drives the library to ask for gigabytes fails there, not in the
// whole machine. Address sanitizer builds reserve their shadow in the same
// space and are left alone.
void LimitChildMemory(uint64_t Budget) {
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
  uint64_t APages = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    unsigned long long AV = 0;
    if (std::fscanf(F, "%llu", &AV) == 1) APages = AV;
    std::fclose(F);
  }
  rlimit AL{};
  if (::getrlimit(RLIMIT_AS, &AL) != 0) return;
  const uint64_t AWant = APages * uint64_t(::sysconf(_SC_PAGESIZE)) + Budget;
  if (AL.rlim_max != RLIM_INFINITY && AWant > AL.rlim_max) return;
  AL.rlim_cur = AWant;
  ::setrlimit(RLIMIT_AS, &AL);
#else
  (void)Budget;
#endif
}

// The decoding side: header, then, when the caller asks for it, a status byte
// and the rows, in a process of its own.
// The decoding side: the header first, then, when the reader asks for
// them, the rows in the layout of the header.
struct THDPDecodeJob {
  TDecoder AD;
  THDPHeader AH;
  std::vector<uint8_t> Rows;

  void Begin(const std::vector<uint8_t>& AData, bool Child) {
    if (Child) LimitChildMemory((uint64_t(256) << 20) + 8 * uint64_t(AData.size()));
    if (CreateWS_Memory(&AD.Stream, const_cast<uint8_t*>(AData.data()), AData.size()) == WMP_errSuccess &&
        PKImageDecode_Create_WMP(&AD.Decoder) == WMP_errSuccess &&
        AD.Decoder->Initialize(AD.Decoder, AD.Stream) == WMP_errSuccess &&
        AD.Decoder->GetSize(AD.Decoder, &AH.Width, &AH.Height) == WMP_errSuccess && AH.Width > 0 && AH.Height > 0) {
      AD.Decoder->GetResolution(AD.Decoder, &AH.DpiX, &AH.DpiY);
      PKPixelFormatGUID AFormat{};
      if (AD.Decoder->GetPixelFormat(AD.Decoder, &AFormat) == WMP_errSuccess) AH.Layout = LayoutOf(AFormat);
      // The alpha plane is decoded only when asked for.
      if (kLayouts[AH.Layout].Alpha) AD.Decoder->WMP.wmiSCP.uAlphaMode = 2;
      // A pixel format neither we nor the library's converter know is no
      // picture we can show.
      AH.Ok = AH.Layout != hlConverted || (PKCodecFactory_CreateFormatConverter(&AD.Converter) == WMP_errSuccess &&
                                           AD.Converter->Initialize(AD.Converter, AD.Decoder, nullptr,
                                                                    GUID_PKPixelFormat24bppBGR) == WMP_errSuccess);
    }
  }

  bool DecodeRows(const std::vector<uint8_t>& AData, bool Child) {
    PKRect ARect = {0, 0, AH.Width, AH.Height};
    const U32 AStride = static_cast<U32>(AH.Width) * static_cast<U32>(kLayouts[AH.Layout].Bytes);
    const uint64_t ARowBytes = uint64_t(AStride) * uint64_t(AH.Height);
    // The rows, the converter's copy of them and the library's own tables.
    if (Child) LimitChildMemory((uint64_t(256) << 20) + 8 * uint64_t(AData.size()) + 4 * ARowBytes);
    // On some damaged streams the library writes a little past the rows it
    // is handed (two bytes seen, into the next block of the heap): the rows
    // get a macroblock row of room behind them, which is cut off after.
    Rows.resize(static_cast<size_t>(ARowBytes + kLibrarySlackRows * uint64_t(AStride) + kLibrarySlackBytes));
    // The decoder gives the file's own pixel format; the converter knows only
    // a few ways to 24 bits (none from alpha or 16-bit formats).
    const bool AOk = AH.Layout != hlConverted
                         ? AD.Decoder->Copy(AD.Decoder, &ARect, Rows.data(), AStride) == WMP_errSuccess
                         : AD.Converter->Copy(AD.Converter, &ARect, Rows.data(), AStride) == WMP_errSuccess;
    Rows.resize(static_cast<size_t>(ARowBytes));
    return AOk;
  }
  static constexpr uint64_t kLibrarySlackRows = 16, kLibrarySlackBytes = 256;

  // After a fault inside the library its objects are left as they are;
  // their addresses go to Keep.
  void Abandon(std::vector<const void*>& Keep) {
    Keep.insert(Keep.end(), {AD.Converter, AD.Decoder, AD.Stream});
    AD.Converter = nullptr, AD.Decoder = nullptr, AD.Stream = nullptr;
  }
};

void DecodeOnSocket(int Fd, const std::vector<uint8_t>& AData, bool Child) {
  THDPDecodeJob AJob;
  AJob.Begin(AData, Child);
  const THDPHeader& AH = AJob.AH;
  // The size is known before any row is decoded: what the data cannot fill
  // is not decoded at all.
  if (AH.Ok && !HDPSizePlausible(AH.Width, AH.Height, int64_t(AData.size()))) {
    SendAll(Fd, &AH, sizeof AH);
    return;
  }
  uint8_t AGo = 0;
  if (!SendAll(Fd, &AH, sizeof AH) || !AH.Ok || !ReceiveAll(Fd, &AGo, 1) || !AGo) return;
  const uint8_t AStatus = AJob.DecodeRows(AData, Child);
  if (SendAll(Fd, &AStatus, 1) && AStatus) SendAll(Fd, AJob.Rows.data(), AJob.Rows.size());
}

// Where the reader takes the decode from: the decoding process's socket,
// or (in the fuzz build) a decode in this process.
class THDPSource {
 public:
  virtual ~THDPSource() = default;
  virtual bool Header(THDPHeader& AH) = 0;
  virtual bool Rows() = 0;  // asks for the rows: true when they come
  virtual bool Row(uint8_t* Out, size_t Bytes) = 0;
};

class THDPSocketSource : public THDPSource {
 public:
  explicit THDPSocketSource(int Fd) : FFd(Fd) {}
  bool Header(THDPHeader& AH) override { return ReceiveAll(FFd, &AH, sizeof AH); }
  bool Rows() override {
    const uint8_t AGo = 1;
    uint8_t AStatus = 0;
    return SendAll(FFd, &AGo, 1) && ReceiveAll(FFd, &AStatus, 1) && AStatus;
  }
  bool Row(uint8_t* Out, size_t Bytes) override { return ReceiveAll(FFd, Out, Bytes); }

 private:
  int FFd;
};

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz build decodes in the fuzzer's own process, so that the fuzzer
// sees the library's paths. A fault inside jxrlib (which we cannot mend)
// ends that decode as a refused file, as the decoding process's end does in
// the program; any other fault goes on to the sanitizer and the fuzzer.
thread_local sigjmp_buf* GLibraryGuard = nullptr;
extern "C" void __sanitizer_set_report_fd(void* Fd);
struct sigaction GPreviousActions[NSIG];

void OnLibraryFault(int Signal, siginfo_t* Info, void* Context) {
  if (GLibraryGuard) siglongjmp(*GLibraryGuard, Signal);
  const struct sigaction& AP = GPreviousActions[Signal];
  if (AP.sa_flags & SA_SIGINFO) {
    if (AP.sa_sigaction) AP.sa_sigaction(Signal, Info, Context);
  } else if (AP.sa_handler != SIG_DFL && AP.sa_handler != SIG_IGN) {
    AP.sa_handler(Signal);
  } else {
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
  }
}

// Installed on the first decode, after the fuzzer's and the sanitizer's own.
void GuardLibraryFaults() {
  static const bool AInstalled = [] {
    for (int ASignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct sigaction AA {};
      AA.sa_sigaction = OnLibraryFault;
      AA.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
      sigemptyset(&AA.sa_mask);
      ::sigaction(ASignal, &AA, &GPreviousActions[ASignal]);
    }
    return true;
  }();
  (void)AInstalled;
}

class THDPInProcessSource : public THDPSource {
 public:
  explicit THDPInProcessSource(const std::vector<uint8_t>& AData) : FData(AData) { GuardLibraryFaults(); }
  ~THDPInProcessSource() override {
    // What a faulted decode left stays held, so that the fuzzer's leak check
    // reports only what is lost without a fault.
    static auto* GFaultedDecodes = new std::vector<const void*>;
    if (FFaulted) FJob.Abandon(*GFaultedDecodes);
  }
  bool Header(THDPHeader& AH) override {
    if (!Guarded([&] {
          FJob.Begin(FData, false);
          return true;
        }))
      return false;
    AH = FJob.AH;
    return true;
  }
  bool Rows() override {
    return Guarded([&] { return FJob.DecodeRows(FData, false); });
  }
  bool Row(uint8_t* Out, size_t Bytes) override {
    if (FAt + Bytes > FJob.Rows.size()) return false;
    std::copy_n(FJob.Rows.data() + FAt, Bytes, Out);
    FAt += Bytes;
    return true;
  }

 private:
  // The library's chatter on damaged files (a line per unknown tag) would
  // cost the fuzzer most of its time: it goes to /dev/null while the
  // library works. The sanitizers' reports go on to the real standard error.
  template <typename F>
  bool Guarded(F Work) {
    const int AStderr = ::dup(2);
    QuietStderr();
    if (AStderr >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(AStderr)));
    sigjmp_buf AGuard;
    if (sigsetjmp(AGuard, 1) != 0) {
      GLibraryGuard = nullptr;
      FFaulted = true;
      RestoreStderr(AStderr);
      return false;
    }
    GLibraryGuard = &AGuard;
    const bool AOk = Work();
    GLibraryGuard = nullptr;
    RestoreStderr(AStderr);
    return AOk;
  }
  static void RestoreStderr(int Saved) {
    if (Saved < 0) return;
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t{2}));
    ::dup2(Saved, 2);
    ::close(Saved);
  }
  const std::vector<uint8_t>& FData;
  THDPDecodeJob FJob;
  size_t FAt = 0;
  bool FFaulted = false;
};
#endif

[[noreturn, maybe_unused]] void DecodeInChild(int Fd, const std::vector<uint8_t>& AData) {
  // No file takes this long: a decoder caught in a loop is ended.
  ::alarm(120);
  QuietStderr();
  try {
    DecodeOnSocket(Fd, AData, true);
  } catch (...) {
  }
  _exit(0);
}

// The decoding process ends when the reader is done with it, whichever way.
struct TChild {
  pid_t Pid = -1;
  int Fd = -1;
  ~TChild() {
    if (Fd >= 0) ::close(Fd);
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
};

// A premultiplied sample back to the colour it stands for.
template <typename T>
T Unpremultiply(uint32_t Value, uint32_t Alpha, uint32_t Max) {
  if (Alpha == 0) return 0;
  return static_cast<T>(std::min<uint32_t>(Max, (Value * Max + Alpha / 2) / Alpha));
}

// One decoded row into the bitmap's row (and its alpha channel's): words
// stay words, alpha goes to the 8-bit alpha channel.
void StoreHDPRow(const THDPLayoutInfo& Layout, const uint8_t* Src, int Width, uint8_t* Dest, uint8_t* Alpha) {
  const int AR = Layout.RGBOrder ? 0 : 2, AB = 2 - AR;
  if (Layout.Format == px8g || Layout.Format == px16g) {
    std::copy_n(Src, size_t(Width) * Layout.Bytes, Dest);
  } else if (Layout.Format == px24RGB) {
    for (int AX = 0; AX < Width; ++AX, Src += Layout.Bytes, Dest += 3) {
      const uint32_t AA = Layout.Alpha ? Src[3] : 255;
      auto AC = [&](int I) { return Layout.Premultiplied ? Unpremultiply<uint8_t>(Src[I], AA, 255) : Src[I]; };
      Dest[0] = AC(AB), Dest[1] = AC(1), Dest[2] = AC(AR);
      if (Alpha) Alpha[AX] = static_cast<uint8_t>(AA);
    }
  } else {
    auto* AOut = reinterpret_cast<uint16_t*>(Dest);
    for (int AX = 0; AX < Width; ++AX, Src += Layout.Bytes, AOut += 3) {
      uint16_t AW[4];
      std::memcpy(AW, Src, Layout.Bytes);
      const uint32_t AA = Layout.Alpha ? AW[3] : 65535;
      for (int AK = 0; AK < 3; ++AK)
        AOut[AK] = Layout.Premultiplied ? Unpremultiply<uint16_t>(AW[AK], AA, 65535) : AW[AK];
      if (Alpha) Alpha[AX] = static_cast<uint8_t>(AA >> 8);
    }
  }
}

}  // namespace

// The library asserts, and reads and writes out of bounds, on damaged files:
// it decodes in a process of its own, so such a file only fails to load.
void ReadHDPStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int64_t ALeft = BytesLeft(Stream);
  if (ALeft < 16 || ALeft > kMaxHDPBytes) {
    Progress.Refuse(ALeft < 16 ? kMsgTruncatedFile : kMsgTooManyPixels);
    return;
  }
  std::vector<uint8_t> AData(static_cast<size_t>(ALeft));
  if (!ReadExact(Stream, AData.data(), ALeft) || !HDPContainerSane(AData)) {
    Progress.Refuse(InvalidImageMessage("HD Photo").c_str());
    return;
  }
  TChild AChild;
  std::unique_ptr<THDPSource> ASource;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  ASource = std::make_unique<THDPInProcessSource>(AData);
#else
  int AFds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, AFds) != 0) {
    Progress.SetAborting();
    return;
  }
  if ((AChild.Pid = ::fork()) == 0) {
    // A fault in the library ends this process quietly: the program's own
    // crash handlers are not for it.
    for (int ASignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(ASignal, SIG_DFL);
    ::close(AFds[0]);
    DecodeInChild(AFds[1], AData);
  }
  ::close(AFds[1]);
  AChild.Fd = AFds[0];
  if (AChild.Pid < 0) {
    Progress.Refuse(InvalidImageMessage("HD Photo").c_str());
    return;
  }
  ASource = std::make_unique<THDPSocketSource>(AChild.Fd);
#endif
  THDPHeader AH;
  if (!ASource->Header(AH) || !AH.Ok || AH.Width <= 0 || AH.Height <= 0 || AH.Layout < 0 ||
      AH.Layout >= hlLayoutCount) {
    Progress.Refuse(InvalidImageMessage("HD Photo").c_str());
    return;
  }
  if (!PixelCountAllowed(Progress, AH.Width, AH.Height)) return;
  if (!HDPSizePlausible(AH.Width, AH.Height, ALeft)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  const THDPLayoutInfo& ALayout = kLayouts[AH.Layout];
  const int AWidth = AH.Width, AHeight = AH.Height;
  Params.BitsPerSample = ALayout.BitsPerSample;
  Params.SamplesPerPixel = ALayout.SamplesPerPixel;
  Params.Width = Params.OriginalWidth = AWidth;
  Params.Height = Params.OriginalHeight = AHeight;
  Params.SetDpiX(AH.DpiX >= 1 && AH.DpiX < 100000 ? static_cast<int>(std::lround(AH.DpiX)) : DefaultDPIX);
  Params.SetDpiY(AH.DpiY >= 1 && AH.DpiY < 100000 ? static_cast<int>(std::lround(AH.DpiY)) : DefaultDPIY);
  Params.FreeColorMap();
  if (!Bitmap) return;
  if (!PixelCountAllowed(Progress, AWidth, AHeight) || !Bitmap->Allocate(AWidth, AHeight, ALayout.Format)) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  TPxBitmap* AAlpha = ALayout.Alpha ? Bitmap->GetAlphaChannel() : nullptr;
  if (ALayout.Alpha && !AAlpha) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  if (!ASource->Rows()) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  std::vector<uint8_t> ARow(static_cast<size_t>(AWidth) * ALayout.Bytes);
  for (int AY = 0; AY < AHeight; ++AY) {
    if (!ASource->Row(ARow.data(), ARow.size())) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    StoreHDPRow(ALayout, ARow.data(), AWidth, Bitmap->Scanline(AY), AAlpha ? AAlpha->Scanline(AY) : nullptr);
  }
  // The rows decoded stay; the load says the file is cut.
  if (HDPImageDataCut(AData)) Progress.Refuse(kMsgTruncatedFile);
  ReportPercent(Progress, 100);
}

void WriteHDPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  if (AW <= 0 || AH <= 0) {
    Progress.SetAborting();
    return;
  }
  TPxBitmap ACopy;
  TPxBitmap* ASource = &Bitmap;
  if (Bitmap.PixelFormat() != px24RGB) {
    ACopy.Assign(Bitmap);
    ACopy.SetPixelFormat(px24RGB);
    ASource = &ACopy;
  }
  // The format keeps an alpha plane of its own, with the colour's quantiser.
  TPxBitmap* AAlpha = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  if (AAlpha && (AAlpha->Width() != AW || AAlpha->Height() != AH || AAlpha->PixelFormat() != px8g)) AAlpha = nullptr;
  const int ABytes = AAlpha ? 4 : 3;
  const U32 AStride = static_cast<U32>(AW) * static_cast<U32>(ABytes);
  std::vector<uint8_t> ARows(static_cast<size_t>(AStride) * static_cast<size_t>(AH));
  for (int AY = 0; AY < AH; ++AY) {
    const uint8_t* AColour = ASource->Scanline(AY);
    uint8_t* AOutRow = ARows.data() + static_cast<size_t>(AY) * AStride;
    if (!AAlpha) {
      std::copy_n(AColour, AStride, AOutRow);
      continue;
    }
    const uint8_t* AA = AAlpha->Scanline(AY);
    for (int AX = 0; AX < AW; ++AX, AColour += 3, AOutRow += 4) {
      std::copy_n(AColour, 3, AOutRow);
      AOutRow[3] = AA[AX];
    }
  }
  TOutStream AOut;
  WMPStream* AStream = &AOut.Base;
  PKImageEncode* AEncoder = nullptr;
  CWMIStrCodecParam ASCP = {};
  ASCP.bVerbose = FALSE;
  ASCP.cfColorFormat = YUV_444;
  ASCP.bdBitDepth = BD_LONG;
  ASCP.bfBitstreamFormat = FREQUENCY;
  ASCP.bProgressiveMode = TRUE;
  ASCP.olOverlap = OL_ONE;
  ASCP.cNumOfSliceMinus1H = ASCP.cNumOfSliceMinus1V = 0;
  ASCP.sbSubband = SB_ALL;
  ASCP.uAlphaMode = AAlpha ? 2 : 0;
  const double AQuality = std::clamp(static_cast<double>(Params.HDP_ImageQuality), 0.0, 1.0);
  // Quantiser 1 is lossless; lower qualities quantise more coarsely.
  ASCP.uiDefaultQPIndex = Params.HDP_Lossless || AQuality >= 1.0
                              ? 1
                              : static_cast<U8>(std::clamp(std::lround((1 - AQuality) * 100) + 1, 2L, 255L));
  ASCP.uiDefaultQPIndexAlpha = ASCP.uiDefaultQPIndex;
  bool AOk = PKImageEncode_Create_WMP(&AEncoder) == WMP_errSuccess &&
             AEncoder->Initialize(AEncoder, AStream, &ASCP, sizeof ASCP) == WMP_errSuccess &&
             AEncoder->SetPixelFormat(AEncoder, AAlpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR) ==
                 WMP_errSuccess &&
             AEncoder->SetSize(AEncoder, AW, AH) == WMP_errSuccess &&
             AEncoder->SetResolution(AEncoder, static_cast<Float>(Params.DpiX), static_cast<Float>(Params.DpiY)) ==
                 WMP_errSuccess &&
             AEncoder->WritePixels(AEncoder, static_cast<U32>(AH), ARows.data(), AStride) == WMP_errSuccess;
  // Releasing finishes the container.
  if (AEncoder) AOk = AEncoder->Release(&AEncoder) == WMP_errSuccess && AOk;
  if (!AOk || AOut.Bytes.empty()) {
    Progress.SetAborting();
    return;
  }
  CodecWrite(Stream, Progress, AOut.Bytes.data(), static_cast<int64_t>(AOut.Bytes.size()));
  ReportPercent(Progress, 100);
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

class THDPCodec : public TPxImageCodec {
 public:
  THDPCodec() : TPxImageCodec(ioHDP) {}
  bool CanWrite() const override { return true; }
  // Every pixel format goes to the writer as it is; it makes its own copy.
  bool TakesPixelFormat(TPxPixelFormat, bool) const override { return true; }
  void Read(TPxReadJob& Job) override {
    ReadHDPStream(Job.Stream, Job.ParamsOnly ? nullptr : Job.Bitmap, Job.Params, Job.Progress);
  }
  void Write(TPxWriteJob& Job) override { WriteHDPStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
  // HD Photo files are TIFF-structured: the TIFF reader's probe tells them apart.
  bool DetectContent(int ContentType, TStream& Stream) override {
    return ContentType == ioHDP && DetectHDPhoto(Stream);
  }
  int CountImages(TStream& Stream) override {
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    ReadHDPStream(Stream, nullptr, AParams, AProgress);
    return AAbort ? 0 : 1;
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewHDPCodec() {
  return std::make_unique<THDPCodec>();
}

}  // namespace vindral
