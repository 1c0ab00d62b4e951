#pragma once
// Video frames through FFmpeg (libavformat, libavcodec, libswscale): the
// first video stream of a file or stream, its frame count, rate and size,
// and any frame by its number in presentation order.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxMediaReader {
 public:
  // nullptr when the data holds no video stream that decodes. The stream
  // must live as long as the reader; Owned hands it over.
  static std::unique_ptr<TPxMediaReader> Open(TStream& Stream, std::unique_ptr<TStream> Owned = nullptr);
  static std::unique_ptr<TPxMediaReader> OpenFile(const std::string& FileName);
  ~TPxMediaReader();
  TPxMediaReader(const TPxMediaReader&) = delete;
  TPxMediaReader& operator=(const TPxMediaReader&) = delete;

  // Frames that carry a picture, counted from the stream's packets.
  int FrameCount() const;
  int Width() const;
  int Height() const;
  // Frames per second (0 when the file does not say).
  double FrameRate() const;
  // The playing time and the mean frame time, in 100-nanosecond units.
  int64_t Duration() const;
  int64_t AverageFrameTime() const;
  // Frame Index (0 .. FrameCount - 1) as a px24RGB image; False when it
  // cannot be decoded.
  bool ReadFrame(int Index, TPxBitmap& Bitmap);

 private:
  TPxMediaReader();
  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace vindral
