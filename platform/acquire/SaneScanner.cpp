/*
 * Scans one image, or lists device names, through SANE, holding a process-wide lock for the whole
 * call. Both paths first check the blocked flag, then open a session object whose destructor
 * closes the device and shuts SANE down, so early returns need no cleanup of their own. A scan
 * opens the device, sets the options, reads frames until the device marks the last one, and joins
 * separate colour frames into one interleaved image. If the shutdown hangs, the flag is set and
 * later calls return at once without touching SANE.
 */
#include "platform/acquire/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace vindral {

namespace {

// SANE's library state is process-wide and not reentrant.
std::mutex gSaneLock;
// Set once a device did not end its scan; SANE is not called again.
std::atomic<bool> gSaneBlocked{false};

struct TSaneSession {
  bool Up = false;
  SANE_Handle Handle = nullptr;
  // A failed sane_init leaves Up false, so the destructor then makes no sane_exit call.
  TSaneSession() {
    SANE_Int Version = 0;
    Up = sane_init(&Version, nullptr) == SANE_STATUS_GOOD;
  }
  ~TSaneSession() { EndInTime(Handle, Up); }
  // A backend whose reader thread is cancelled while it holds a lock (SANE's
  // test device after a read error) may never come back from sane_cancel, or
  // from sane_exit, which unloads the backend under the program loader's
  // lock. The ending runs on a thread of its own; when it does not come back
  // the program goes on without SANE instead of freezing.
  static void EndInTime(SANE_Handle H, bool Up) {
    if (!H && !Up) return;
    // Shared ownership keeps the promise alive for the detached thread when the wait below has run
    // out and this function has already returned.
    auto Done = std::make_shared<std::promise<void>>();
    std::future<void> Ended = Done->get_future();
    std::thread([H, Up, Done] {
      if (H) {
        sane_cancel(H);
        sane_close(H);
      }
      if (Up) sane_exit();
      Done->set_value();
    }).detach();
    if (Ended.wait_for(std::chrono::seconds(5)) != std::future_status::ready) gSaneBlocked = true;
  }
  // A copy would cancel and close the same handle a second time.
  TSaneSession(const TSaneSession&) = delete;
  TSaneSession& operator=(const TSaneSession&) = delete;
};

TSaneResult Failure(SANE_Status Status, const std::string& What) {
  TSaneResult R;
  R.Status = Status;
  R.Text = What + ": " + sane_strstatus(Status);
  return R;
}

// Option 0 holds the number of options, itself included, so the search starts at 1. Returns the
// index SANE needs for reading or setting, or -1 with Desc left as it was.
int FindOption(SANE_Handle H, const std::string& Name, const SANE_Option_Descriptor*& Desc) {
  SANE_Int Count = 0;
  if (sane_control_option(H, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int I = 1; I < Count; ++I) {
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(H, I);
    if (D && D->name && Name == D->name) {
      Desc = D;
      return I;
    }
  }
  return -1;
}

SANE_Status SetOption(SANE_Handle H, const std::string& Name, const std::string& Value) {
  const SANE_Option_Descriptor* D = nullptr;
  const int I = FindOption(H, Name, D);
  // The index is tested first because D is still null when no option has that name.
  if (I < 0 || !SANE_OPTION_IS_SETTABLE(D->cap)) return SANE_STATUS_INVAL;
  SANE_Int Info = 0;
  switch (D->type) {
    case SANE_TYPE_BOOL: {
      // The match is exact and case-sensitive; other text switches the option off rather than
      // being refused.
      SANE_Bool B = (Value == "yes" || Value == "true" || Value == "1") ? SANE_TRUE : SANE_FALSE;
      return sane_control_option(H, I, SANE_ACTION_SET_VALUE, &B, &Info);
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      // Every element of an array option gets the value.
      const size_t N = std::max<size_t>(1, static_cast<size_t>(D->size) / sizeof(SANE_Word));
      // The point is the decimal separator whatever the numeric locale
      // the desktop set, as scanimage reads its arguments.
      double V = 0;
      const char* End = Value.data() + Value.size();
      const auto Parsed = std::from_chars(Value.data(), End, V);
      // The whole text must be a number: "150dpi" stops parsing at the "d" and is refused.
      if (Parsed.ec != std::errc() || Parsed.ptr != End) return SANE_STATUS_INVAL;
      // Integer options drop the fraction, so "150.7" sets 150; fixed-point ones store the value
      // times 65536, so "1.5" becomes 98304.
      std::vector<SANE_Word> W(N, D->type == SANE_TYPE_INT ? static_cast<SANE_Word>(V) : SANE_FIX(V));
      return sane_control_option(H, I, SANE_ACTION_SET_VALUE, W.data(), &Info);
    }
    case SANE_TYPE_STRING: {
      // The buffer starts as zeros and at most size - 1 characters are copied, so the text stays
      // terminated within the option's size. With a size of 8, "Halftone" is cut to "Halfton".
      std::vector<char> S(static_cast<size_t>(std::max<SANE_Int>(D->size, 1)) + Value.size() + 1, 0);
      std::memcpy(S.data(), Value.c_str(), std::min(Value.size(), static_cast<size_t>(D->size - 1)));
      return sane_control_option(H, I, SANE_ACTION_SET_VALUE, S.data(), &Info);
    }
    case SANE_TYPE_BUTTON:
      return sane_control_option(H, I, SANE_ACTION_SET_VALUE, nullptr, &Info);
    default:
      return SANE_STATUS_INVAL;
  }
}

double Resolution(SANE_Handle H) {
  const SANE_Option_Descriptor* D = nullptr;
  const int I = FindOption(H, SANE_NAME_SCAN_RESOLUTION, D);
  if (I < 0 || !SANE_OPTION_IS_ACTIVE(D->cap) || D->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return 0;
  SANE_Word W = 0;
  if (sane_control_option(H, I, SANE_ACTION_GET_VALUE, &W, nullptr) != SANE_STATUS_GOOD) return 0;
  return D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : W;
}

// Reads one frame; Rows and the line length come from its parameters, an
// unknown height from what arrives.
SANE_Status ReadFrame(SANE_Handle H, const SANE_Parameters& P, std::vector<uint8_t>& Bytes,
                      const TSaneRequest& Request) {
  std::vector<SANE_Byte> Buffer(65536);
  // -1 marks a height the device does not know in advance; no progress is reported then, so such a
  // frame cannot be cancelled through the callback.
  const int64_t Expected = P.lines > 0 ? int64_t{P.lines} * P.bytes_per_line : -1;
  for (;;) {
    SANE_Int Len = 0;
    const SANE_Status S = sane_read(H, Buffer.data(), static_cast<SANE_Int>(Buffer.size()), &Len);
    // End of file is how SANE ends a frame normally, so it counts as success here.
    if (S == SANE_STATUS_EOF) return SANE_STATUS_GOOD;
    if (S != SANE_STATUS_GOOD) return S;
    Bytes.insert(Bytes.end(), Buffer.begin(), Buffer.begin() + Len);
    // A device that sends more than a page of the largest size is stopped.
    if (Bytes.size() > (size_t{1} << 31)) return SANE_STATUS_NO_MEM;
    // The percentage covers the current frame only and starts again with the next one: 15000 bytes
    // of 100 lines at 300 bytes each give 50.
    if (Request.Progress && Expected > 0 &&
        !Request.Progress(static_cast<int>(std::min<int64_t>(100, int64_t(Bytes.size()) * 100 / Expected)))) {
      sane_cancel(H);
      return SANE_STATUS_CANCELLED;
    }
  }
}

}  // namespace

// Reads the atomic flag without taking the lock, so it does not wait for a running scan.
bool SaneBlocked() {
  return gSaneBlocked;
}

std::vector<std::string> SaneDevices() {
  std::lock_guard<std::mutex> Guard(gSaneLock);
  std::vector<std::string> Names;
  if (gSaneBlocked) return Names;
  TSaneSession Session;
  if (!Session.Up) return Names;
  const SANE_Device** List = nullptr;
  if (sane_get_devices(&List, SANE_TRUE) != SANE_STATUS_GOOD || !List) return Names;
  // The list ends with a null pointer and belongs to SANE, so the names are copied before the
  // session ends.
  for (int I = 0; List[I]; ++I) Names.push_back(List[I]->name);
  return Names;
}

TSaneResult SaneAcquire(const TSaneRequest& Request, TSaneImage& Image) {
  std::lock_guard<std::mutex> Guard(gSaneLock);
  // Cleared before the first possible failure. A later failure can leave some fields filled, so
  // only Ok tells whether the image is usable.
  Image = {};
  if (gSaneBlocked) return Failure(SANE_STATUS_DEVICE_BUSY, "a previous scan did not end");
  // Declared after the lock guard and therefore destroyed before it: the wait for the shutdown
  // still happens under the lock, and the next caller sees the blocked flag if it was set.
  TSaneSession Session;
  if (!Session.Up) return Failure(SANE_STATUS_INVAL, "SANE");
  std::string Device = Request.Device;
  if (Device.empty()) {
    const SANE_Device** List = nullptr;
    if (sane_get_devices(&List, SANE_TRUE) != SANE_STATUS_GOOD || !List || !List[0])
      return Failure(SANE_STATUS_INVAL, "no device");
    Device = List[0]->name;
  }
  SANE_Status S = sane_open(Device.c_str(), &Session.Handle);
  if (S != SANE_STATUS_GOOD) {
    // Nothing was opened, so the session must not cancel or close a handle.
    Session.Handle = nullptr;
    return Failure(S, Device);
  }
  for (const auto& [Name, Value] : Request.Options) {
    S = SetOption(Session.Handle, Name, Value);
    if (S != SANE_STATUS_GOOD) return Failure(S, Name);
  }
  // Read after the options are set, since one of them may change the resolution.
  Image.Resolution = Resolution(Session.Handle);
  std::vector<uint8_t> Red, Green, Blue;
  // Each frame needs its own sane_start; a three-pass device goes round three times.
  for (;;) {
    S = sane_start(Session.Handle);
    if (S != SANE_STATUS_GOOD) return Failure(S, "start");
    SANE_Parameters P;
    S = sane_get_parameters(Session.Handle, &P);
    if (S != SANE_STATUS_GOOD) return Failure(S, "parameters");
    if (P.depth != 1 && P.depth != 8 && P.depth != 16) return Failure(SANE_STATUS_UNSUPPORTED, "depth");
    std::vector<uint8_t> Bytes;
    S = ReadFrame(Session.Handle, P, Bytes, Request);
    if (S != SANE_STATUS_GOOD) return Failure(S, "read");
    Image.Width = P.pixels_per_line;
    Image.Depth = P.depth;
    if (P.bytes_per_line <= 0) return Failure(SANE_STATUS_INVAL, "line length");
    // An incomplete last line is dropped: 1000 bytes at 300 per line give 3 rows and 900 bytes.
    const int Rows = static_cast<int>(Bytes.size() / static_cast<size_t>(P.bytes_per_line));
    Bytes.resize(static_cast<size_t>(Rows) * static_cast<size_t>(P.bytes_per_line));
    if (P.format == SANE_FRAME_GRAY || P.format == SANE_FRAME_RGB) {
      Image.Channels = P.format == SANE_FRAME_GRAY ? 1 : 3;
      Image.Height = Rows;
      Image.BytesPerLine = P.bytes_per_line;
      Image.Data = std::move(Bytes);
    } else {
      // Three-pass devices send one colour per frame; interleaved here.
      (P.format == SANE_FRAME_RED ? Red : P.format == SANE_FRAME_GREEN ? Green : Blue) = std::move(Bytes);
      Image.Height = Rows;
      Image.BytesPerLine = P.bytes_per_line;
    }
    if (P.last_frame) break;
  }
  // Channels is still 0 only when no grey or RGB frame arrived, which leaves the separate colour
  // planes to join.
  if (Image.Channels == 0) {
    // Samples of one bit cannot be interleaved bytewise, and the loop below indexes the three
    // planes alike, so their sizes must match.
    if (Image.Depth == 1 || Red.size() != Green.size() || Red.size() != Blue.size())
      return Failure(SANE_STATUS_UNSUPPORTED, "frames");
    // Whole samples are moved, so with 16 bits two bytes of red are followed by two of green and
    // two of blue, byte order unchanged.
    const size_t SampleBytes = Image.Depth / 8;
    Image.Channels = 3;
    Image.Data.resize(Red.size() * 3);
    for (size_t I = 0, O = 0; I < Red.size(); I += SampleBytes)
      for (const auto* Plane : {&Red, &Green, &Blue})
        for (size_t K = 0; K < SampleBytes; ++K) Image.Data[O++] = (*Plane)[I + K];
    Image.BytesPerLine *= 3;
  }
  TSaneResult R;
  R.Ok = Image.Width > 0 && Image.Height > 0;
  if (!R.Ok) return Failure(SANE_STATUS_INVAL, "empty image");
  return R;
}

}  // namespace vindral
