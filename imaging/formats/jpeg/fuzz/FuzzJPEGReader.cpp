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
  TPxMemStream AStream(Data, static_cast<int64_t>(Size));
  FindJPEGStart(AStream, true);
  JPEGDataLength(AStream);
  ReadJPEGICCBytes(AStream);
  // The first byte picks the decoding choices, so one input reaches several.
  uint8_t Choice = Size > 0 ? Data[Size - 1] : 0;
  TPxJPEGDecodeRequest ARequest;
  ARequest.Scale = 1 + (Choice & 3);
  ARequest.NativePixelFormat = (Choice & 4) != 0;
  ARequest.InvertCMYK = (Choice & 8) != 0;
  ARequest.DCTMethod = (Choice >> 4) % 3;
  ARequest.MaxRows = (Choice & 0x80) ? 7 : -1;
  // Keep the images small: a huge frame header only costs memory.
  TPxJPEGDecodeRequest Probe = ARequest;
  Probe.ParamsOnly = true;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  AStream.SetPosition(0);
  JPEGDecodeStream(AStream, nullptr, Probe, AResult, AProgress);
  if (AAborted || static_cast<int64_t>(AResult.StoredWidth) * AResult.StoredHeight > 4000000) return 0;
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  AParams.JPEG_Scale = static_cast<TIOJPEGScale>(Choice % 5);
  AParams.Width = AParams.Height = 50;
  AParams.JPEG_EnableAdjustOrientation = (Choice & 8) != 0;
  AStream.SetPosition(0);
  AAborted = false;
  ReadJPEGStream(
      AStream, nullptr, &ABitmap, AParams, AProgress,
      {.InvertCMYK = (Choice & 8) != 0, .MaxRows = ARequest.MaxRows, .NativePixelFormat = ARequest.NativePixelFormat});
  return 0;
}
