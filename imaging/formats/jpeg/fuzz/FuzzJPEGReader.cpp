// Fuzz target of the JPEG reader: the reader on the parameter record (with
// its ICC, IPTC and XMP parsing) at every scale and in the native pixel
// formats, and the byte scans (start, length, ICC chunks).
#include <cstddef>
#include <cstdint>

#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/formats/jpeg/JPEGStreamScan.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream stream(Data, static_cast<int64_t>(Size));
  FindJPEGStart(stream, true);
  JPEGDataLength(stream);
  ReadJPEGICCBytes(stream);
  // The first byte picks the decoding choices, so one input reaches several.
  uint8_t choice = Size > 0 ? Data[Size - 1] : 0;
  TPxJPEGDecodeRequest request;
  request.Scale = 1 + (choice & 3);
  request.NativePixelFormat = (choice & 4) != 0;
  request.InvertCMYK = (choice & 8) != 0;
  request.DCTMethod = (choice >> 4) % 3;
  request.MaxRows = (choice & 0x80) ? 7 : -1;
  // Keep the images small: a huge frame header only costs memory.
  TPxJPEGDecodeRequest probe = request;
  probe.ParamsOnly = true;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  stream.SetPosition(0);
  JPEGDecodeStream(stream, nullptr, probe, result, progress);
  if (aborted || static_cast<int64_t>(result.StoredWidth) * result.StoredHeight > 4000000) return 0;
  TPxBitmap bitmap;
  TIOParamsVals params;
  params.JPEG_Scale = static_cast<TIOJPEGScale>(choice % 5);
  params.Width = params.Height = 50;
  params.JPEG_EnableAdjustOrientation = (choice & 8) != 0;
  stream.SetPosition(0);
  aborted = false;
  ReadJPEGStream(
      stream, nullptr, &bitmap, params, progress,
      {.InvertCMYK = (choice & 8) != 0, .MaxRows = request.MaxRows, .NativePixelFormat = request.NativePixelFormat});
  return 0;
}
