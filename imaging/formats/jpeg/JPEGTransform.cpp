#include "imaging/formats/jpeg/JPEGTransform.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/EXIF.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGExifReplace.h"
#include "imaging/formats/jpeg/JPEGStreamScan.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

struct TTurboHandle {
  tjhandle Handle = tjInitTransform();
  ~TTurboHandle() {
    if (Handle) tjDestroy(Handle);
  }
};

struct TTurboBuffer {
  unsigned char* Data = nullptr;
  unsigned long Size = 0;
  ~TTurboBuffer() {
    if (Data) tjFree(Data);
  }
};

int TurboOperation(TPxJpegTransform Transform) {
  switch (Transform) {
    case jtHorizFlip:
      return TJXOP_HFLIP;
    case jtVertFlip:
      return TJXOP_VFLIP;
    case jtTranspose:
      return TJXOP_TRANSPOSE;
    case jtTransverse:
      return TJXOP_TRANSVERSE;
    case jtRotate90:
      return TJXOP_ROT90;
    case jtRotate180:
      return TJXOP_ROT180;
    case jtRotate270:
      return TJXOP_ROT270;
    default:
      return TJXOP_NONE;
  }
}

// The segments of the input's header up to the first scan.
struct TSegment {
  size_t Start = 0, Size = 0;  // marker included
  uint8_t Code = 0;
};

std::vector<TSegment> HeaderSegments(const uint8_t* Data, size_t Size) {
  std::vector<TSegment> out;
  size_t p = 2;  // after SOI
  while (p + 4 <= Size) {
    if (Data[p] != 0xFF) break;
    uint8_t code = Data[p + 1];
    if (code == 0xFF) {
      ++p;
      continue;
    }
    if (code == 0xDA || code == 0xD9) break;
    size_t length = static_cast<size_t>(Data[p + 2]) << 8 | Data[p + 3];
    if (length < 2 || p + 2 + length > Size) break;
    out.push_back({p, length + 2, code});
    p += length + 2;
  }
  return out;
}

// The comment segments of Source inserted after the APPn segments the
// library wrote at the start of Output.
std::vector<uint8_t> WithComments(const uint8_t* Source, size_t SourceSize, const uint8_t* Output, size_t OutputSize) {
  std::vector<uint8_t> comments;
  for (const TSegment& s : HeaderSegments(Source, SourceSize))
    if (s.Code == 0xFE) comments.insert(comments.end(), Source + s.Start, Source + s.Start + s.Size);
  std::vector<uint8_t> result(Output, Output + OutputSize);
  if (comments.empty() || OutputSize < 2) return result;
  size_t at = 2;
  for (const TSegment& s : HeaderSegments(Output, OutputSize)) {
    if (s.Code < 0xE0 || s.Code > 0xEF) break;
    at = s.Start + s.Size;
  }
  result.insert(result.begin() + static_cast<ptrdiff_t>(at), comments.begin(), comments.end());
  return result;
}

void Fail(bool* Abort, const std::string& Message) {
  if (Abort) *Abort = true;
  throw EPxJpegException(Message);
}

// The transformed JPEG with the EXIF of the source brought up to date: the
// pixels are upright now (a cut keeps the orientation) and the thumbnail
// shows the transformed image. The EXIF is taken from the source, since the
// segment copying may have left it out of the transformed data.
std::vector<uint8_t> WithUpdatedEXIF(const std::vector<uint8_t>& Source, const std::vector<uint8_t>& Transformed,
                                     TPxJpegTransform Transform, TProgressRec& Progress) {
  // The transformed image is read at an eighth of its size, enough for the
  // thumbnail, with the parameters a fresh load would start from.
  TIOParamsVals params;
  params.SetDpiX(DefaultDPIX);
  params.SetDpiY(DefaultDPIY);
  params.JPEG_Scale = ioJPEG_EIGHTH;
  params.ClearMetadata();
  TPxBitmap image;
  bool readAborting = false;
  TProgressRec readProgress;
  readProgress.AbortFlag = &readAborting;
  TPxMemStream transformed(Transformed.data(), static_cast<int64_t>(Transformed.size()));
  ReadJPEGStream(transformed, nullptr, &image, params, readProgress, {.NativePixelFormat = params.IsNativePixelFormat});
  if (params.DpiX < 2) params.SetDpiX(DefaultDPIX);
  if (params.DpiY < 2) params.SetDpiY(DefaultDPIY);
  if (readAborting || image.StorageFailed()) return Transformed;
  params.FileType = ioJPEG;
  if (!params.EXIF_HasEXIF) {
    TIOParamsVals source;
    bool aborting = false;
    TProgressRec progress;
    progress.AbortFlag = &aborting;
    TPxMemStream in(Source.data(), static_cast<int64_t>(Source.size()));
    ReadJPEGStream(in, nullptr, nullptr, source, progress,
                   {.ParamsOnly = true, .DropAppliedICC = false, .ReadICC = false});
    if (!source.EXIF_HasEXIF) return Transformed;
    CopyEXIF(source, params);
    params.EXIF_HasEXIF = true;
  }
  if (Transform != jtCut) params.SetEXIF_Orientation(1);
  params.CreateEXIFThumbnail(image);
  TMemoryStream out;
  TProgressRec progress;
  progress.AbortFlag = Progress.AbortFlag;
  transformed.SetPosition(0);
  if (!ReplaceJPEGEXIF(transformed, out, params, progress)) {
    // No APP0 or APP1 to follow (an Adobe CMYK file written without JFIF
    // header): the EXIF goes right after the start of image.
    std::vector<uint8_t> block = SaveEXIFToBuffer(params, true);
    if (block.empty() || block.size() + 2 > 0xFFFF || Transformed.size() < 2) return Transformed;
    const size_t length = block.size() + 2;
    std::vector<uint8_t> result = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    result.insert(result.end(), block.begin(), block.end());
    result.insert(result.end(), Transformed.begin() + 2, Transformed.end());
    return result;
  }
  const uint8_t* data = static_cast<const uint8_t*>(out.Memory());
  return std::vector<uint8_t>(data, data + out.Size());
}

}  // namespace

void TransformJPEGStream(TStream& InStream, TStream& OutStream, TProgressRec& Progress, TPxJpegTransform Transform,
                         bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  int64_t start = FindJPEGStart(InStream, true);
  if (start < 0) {
    Progress.SetAborting();
    return;
  }
  InStream.SetPosition(start);
  int64_t size = InStream.Size() - start;
  if (size <= 0) {
    Progress.SetAborting();
    return;
  }
  std::vector<uint8_t> input(static_cast<size_t>(size));
  input.resize(static_cast<size_t>(std::max<int64_t>(InStream.Read(input.data(), size), 0)));

  TTurboHandle turbo;
  if (!turbo.Handle) Fail(Progress.AbortFlag, tjGetErrorStr2(nullptr));
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(turbo.Handle, input.data(), static_cast<unsigned long>(input.size()), &width, &height,
                          &subsamp, &colorspace) != 0)
    Fail(Progress.AbortFlag, tjGetErrorStr2(turbo.Handle));

  tjtransform xform;
  std::memset(&xform, 0, sizeof xform);
  xform.op = TurboOperation(Transform);
  xform.options = TJXOPT_TRIM;
  if (GrayScale) xform.options |= TJXOPT_GRAY;
  if (CopyMarkers != jcmAll) xform.options |= TJXOPT_COPYNONE;
  if (Transform == jtCut) {
    int mcuW = subsamp >= 0 && subsamp < TJ_NUMSAMP ? tjMCUWidth[subsamp] : 8;
    int mcuH = subsamp >= 0 && subsamp < TJ_NUMSAMP ? tjMCUHeight[subsamp] : 8;
    int left = std::clamp(CutRect.Left, 0, width - 1), top = std::clamp(CutRect.Top, 0, height - 1);
    int right = std::min(CutRect.Right, width - 1), bottom = std::min(CutRect.Bottom, height - 1);
    if (right < left || bottom < top) Fail(Progress.AbortFlag, "Invalid crop request");
    // The crop starts on the block grid: it grows to the left and top.
    int alignedLeft = left - left % mcuW, alignedTop = top - top % mcuH;
    xform.options |= TJXOPT_CROP;
    xform.r.x = alignedLeft;
    xform.r.y = alignedTop;
    xform.r.w = right - alignedLeft + 1;
    xform.r.h = bottom - alignedTop + 1;
  }

  TTurboBuffer output;
  if (tjTransform(turbo.Handle, input.data(), static_cast<unsigned long>(input.size()), 1, &output.Data, &output.Size,
                  &xform, 0) != 0 &&
      (tjGetErrorCode(turbo.Handle) != TJERR_WARNING || !output.Data))
    Fail(Progress.AbortFlag, tjGetErrorStr2(turbo.Handle));

  std::vector<uint8_t> result = CopyMarkers == jcmComments
                                    ? WithComments(input.data(), input.size(), output.Data, output.Size)
                                    : std::vector<uint8_t>(output.Data, output.Data + output.Size);
  if (UpdateEXIF) result = WithUpdatedEXIF(input, result, Transform, Progress);
  if (Progress.Aborting()) return;
  if (OutStream.Write(result.data(), static_cast<int64_t>(result.size())) != static_cast<int64_t>(result.size()))
    Progress.SetAborting();
  if (Progress.Callback) Progress.Callback(Progress.Sender, 100);
}

}  // namespace vindral
