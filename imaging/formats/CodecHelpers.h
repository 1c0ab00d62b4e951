#pragma once
// Small pieces the readers and writers of the common formats share: byte
// order, exact reads, checked writes, progress reports, resolution
// conversions, the colour map of the parameter record and the guard that
// keeps a damaged header from asking for more memory than its data can fill.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

inline uint16_t GetLE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
inline int32_t GetLE32s(const uint8_t* P) {
  return static_cast<int32_t>(GetLE32(P));
}
inline uint16_t GetBE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
inline void PutLE16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
inline void PutLE32(uint8_t* P, uint32_t V) {
  for (int AI = 0; AI < 4; ++AI) P[AI] = static_cast<uint8_t>(V >> (8 * AI));
}

// True when all Count bytes arrived.
inline bool ReadExact(TStream& Stream, void* Buffer, int64_t Count) {
  return Count <= 0 || Stream.Read(Buffer, Count) == Count;
}

// Bytes between the stream's position and its end (0 when past it).
inline int64_t BytesLeft(TStream& Stream) {
  int64_t ALeft = Stream.Size() - Stream.Position();
  return ALeft > 0 ? ALeft : 0;
}

// The writers' write: a short write sets the abort flag of the progress
// record; the writer goes on without further checks.
inline void CodecWrite(TStream& Stream, const TProgressRec& Progress, const void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  if (Stream.Write(Buffer, Count) < Count) Progress.SetAborting();
}

inline void ReportPercent(const TProgressRec& Progress, int Percent) {
  if (Progress.Callback) Progress.Callback(Progress.Sender, Percent);
}

// Reports Percent when it differs from the last one reported.
class TPercentReporter {
 public:
  explicit TPercentReporter(const TProgressRec& Progress) : FProgress(Progress) {}
  void Report(int Percent) {
    if (Percent == FLast) return;
    FLast = Percent;
    ReportPercent(FProgress, Percent);
  }

 private:
  const TProgressRec& FProgress;
  int FLast = -1;
};

// Rounded to the nearest integer, halves to even: 2835 pixels per metre are
// 72 DPI and back. An image without a resolution (0) is written as 300 DPI.
inline int PixelsPerMetreToDpi(int64_t PixelsPerMetre) {
  return ResolutionToDpi(static_cast<double>(PixelsPerMetre) / 100.0 * 2.54);
}
inline int DpiToPixelsPerMetre(int64_t Dpi) {
  if (Dpi <= 0) Dpi = 300;
  return static_cast<int>(std::nearbyint(std::min(static_cast<double>(Dpi) / 2.54 * 100.0, 2147483647.0)));
}

// Replaces the colour map of Params by Count zeroed entries and returns it.
inline TRGB* NewColorMap(TIOParamsVals& Params, int Count) {
  Params.ColorMap.assign(static_cast<size_t>(std::max(Count, 0)), TRGB{});
  return Params.ColorMap.empty() ? nullptr : Params.ColorMap.data();
}

// A damaged header may claim an image far larger than its data. Pixel
// memory is granted up to MaxExpansion bytes per byte of data the file still
// holds, twice over (a file cut in half still shows its first half), plus a
// fixed allowance for small images.
constexpr int64_t kPixelAllowance = 16ll << 20;
inline bool PixelMemoryFitsData(int64_t Width, int64_t Height, int BitsPerPixel, int64_t DataBytes,
                                int64_t MaxExpansion) {
  if (Width <= 0 || Height <= 0) return true;
  const double ABytes = static_cast<double>(Width) * static_cast<double>(Height) * BitsPerPixel / 8.0;
  return ABytes <= 2.0 * static_cast<double>(DataBytes) * static_cast<double>(MaxExpansion) + kPixelAllowance;
}

// The pixel limit of MaxImagePixels: an image above it is refused with its
// message before anything is allocated.
inline bool PixelCountAllowed(const TProgressRec& Progress, int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0) return true;
  if (static_cast<double>(Width) * static_cast<double>(Height) <= static_cast<double>(MaxImagePixels)) return true;
  Progress.Refuse(kMsgTooManyPixels);
  return false;
}

// The check a reader makes before it allocates the image: the pixel limit,
// then what the data still in the stream can fill. Either failure sets the
// abort flag.
inline bool ImageSizeAllowed(const TProgressRec& Progress, int64_t Width, int64_t Height, int BitsPerPixel,
                             int64_t DataBytes, int64_t MaxExpansion) {
  if (!PixelCountAllowed(Progress, Width, Height)) return false;
  if (PixelMemoryFitsData(Width, Height, BitsPerPixel, DataBytes, MaxExpansion)) return true;
  Progress.Refuse(kMsgTruncatedFile);
  return false;
}

}  // namespace vindral
