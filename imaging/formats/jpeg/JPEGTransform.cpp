/*
 * Finds a JPEG in the input stream, loads it from there to the stream's end, lets TurboJPEG
 * rearrange its coefficients and writes the result out. Whole files pass from step to step as
 * memory buffers: the input, the library's output, then, if asked for, that output with comment
 * segments or a renewed EXIF block put in. The comments are put back here because the library is
 * told to copy either all extra markers or none. Writing is the last step, so a failure or an
 * abort before it leaves the output stream untouched.
 */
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

// Owns the library handle, so that it is released on each way out, also when Fail throws. Handle
// is null if the library could not start, and the user has to test it.
struct TTurboHandle {
  tjhandle Handle = tjInitTransform();
  ~TTurboHandle() {
    if (Handle) tjDestroy(Handle);
  }
};

// Starts out null with size 0, which makes tjTransform allocate the memory itself. Such memory has
// to go back through tjFree, not through delete or free.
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
    // jtCut ends up here too: a crop is an option with a rectangle, not an operation of its own.
    default:
      return TJXOP_NONE;
  }
}

// The segments of the input's header up to the first scan.
struct TSegment {
  size_t Start = 0, Size = 0;  // marker included
  uint8_t Code = 0;
};

// Steps from marker to marker by the stored lengths and stops at the first thing that does not
// fit, keeping the segments found until then. The caller has to pass data that begins with the
// start-of-image marker, as the first two bytes are skipped unchecked.
std::vector<TSegment> HeaderSegments(const uint8_t* Data, size_t Size) {
  std::vector<TSegment> AOut;
  size_t AP = 2;  // after SOI
  while (AP + 4 <= Size) {
    if (Data[AP] != 0xFF) break;
    uint8_t ACode = Data[AP + 1];
    // A marker may be preceded by extra 0xFF fill bytes; they are passed one at a time.
    if (ACode == 0xFF) {
      ++AP;
      continue;
    }
    // Start of scan or end of image: entropy-coded data or nothing follows, so lengths can no
    // longer be relied on.
    if (ACode == 0xDA || ACode == 0xD9) break;
    // The length is big-endian and counts its own two bytes but not the marker: 00 10 means 16, so
    // the segment takes 18 bytes in all.
    size_t ALength = static_cast<size_t>(Data[AP + 2]) << 8 | Data[AP + 3];
    if (ALength < 2 || AP + 2 + ALength > Size) break;
    AOut.push_back({AP, ALength + 2, ACode});
    AP += ALength + 2;
  }
  return AOut;
}

// The comment segments of Source inserted after the APPn segments the
// library wrote at the start of Output.
std::vector<uint8_t> WithComments(const uint8_t* Source, size_t SourceSize, const uint8_t* Output, size_t OutputSize) {
  std::vector<uint8_t> Comments;
  // The segments are taken over with marker and length, so the joined bytes can be inserted as
  // they are.
  for (const TSegment& AS : HeaderSegments(Source, SourceSize))
    if (AS.Code == 0xFE) Comments.insert(Comments.end(), Source + AS.Start, Source + AS.Start + AS.Size);
  std::vector<uint8_t> AResult(Output, Output + OutputSize);
  if (Comments.empty() || OutputSize < 2) return AResult;
  // With no APPn segment in the output the comments go directly after the start-of-image marker.
  size_t AAt = 2;
  for (const TSegment& AS : HeaderSegments(Output, OutputSize)) {
    if (AS.Code < 0xE0 || AS.Code > 0xEF) break;
    AAt = AS.Start + AS.Size;
  }
  AResult.insert(AResult.begin() + static_cast<ptrdiff_t>(AAt), Comments.begin(), Comments.end());
  return AResult;
}

// Sets the flag before throwing, so a caller that swallows the exception still sees the abort.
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
  TIOParamsVals AParams;
  AParams.SetDpiX(DefaultDPIX);
  AParams.SetDpiY(DefaultDPIY);
  AParams.JPEG_Scale = ioJPEG_EIGHTH;
  AParams.ClearMetadata();
  TPxBitmap AImage;
  // A flag of its own: if the thumbnail image cannot be read, the transformation still succeeds
  // and only the EXIF update is left out.
  bool ReadAborting = false;
  TProgressRec ReadProgress;
  ReadProgress.AbortFlag = &ReadAborting;
  TPxMemStream ATransformed(Transformed.data(), static_cast<int64_t>(Transformed.size()));
  ReadJPEGStream(ATransformed, nullptr, &AImage, AParams, ReadProgress,
                 {.NativePixelFormat = AParams.IsNativePixelFormat});
  if (AParams.DpiX < 2) AParams.SetDpiX(DefaultDPIX);
  if (AParams.DpiY < 2) AParams.SetDpiY(DefaultDPIY);
  if (ReadAborting || AImage.StorageFailed()) return Transformed;
  AParams.FileType = ioJPEG;
  // The transformed data has EXIF only if the markers were copied along. Otherwise the source is
  // read for its parameters alone, without decoding pixels.
  if (!AParams.EXIF_HasEXIF) {
    TIOParamsVals ASource;
    bool AAborting = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAborting;
    TPxMemStream AIn(Source.data(), static_cast<int64_t>(Source.size()));
    ReadJPEGStream(AIn, nullptr, nullptr, ASource, AProgress,
                   {.ParamsOnly = true, .DropAppliedICC = false, .ReadICC = false});
    if (!ASource.EXIF_HasEXIF) return Transformed;
    CopyEXIF(ASource, AParams);
    AParams.EXIF_HasEXIF = true;
  }
  if (Transform != jtCut) AParams.SetEXIF_Orientation(1);
  AParams.CreateEXIFThumbnail(AImage);
  TMemoryStream AOut;
  TProgressRec AProgress;
  // Unlike the two reads above, this step shares the caller's abort flag.
  AProgress.AbortFlag = Progress.AbortFlag;
  // The thumbnail read has moved the position, and the replacement has to see the file from its
  // start.
  ATransformed.SetPosition(0);
  if (!ReplaceJPEGEXIF(ATransformed, AOut, AParams, AProgress)) {
    // No APP0 or APP1 to follow (an Adobe CMYK file written without JFIF
    // header): the EXIF goes right after the start of image.
    std::vector<uint8_t> ABlock = SaveEXIFToBuffer(AParams, true);
    // The segment length has two bytes and counts itself, so a block of more than 65533 bytes
    // cannot be stored.
    if (ABlock.empty() || ABlock.size() + 2 > 0xFFFF || Transformed.size() < 2) return Transformed;
    const size_t ALength = ABlock.size() + 2;
    std::vector<uint8_t> AResult = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(ALength >> 8), static_cast<uint8_t>(ALength)};
    AResult.insert(AResult.end(), ABlock.begin(), ABlock.end());
    // The start-of-image marker is already in AResult, so the first two bytes are left out. A
    // block of 1000 bytes gets the length 1002, stored as 03 EA.
    AResult.insert(AResult.end(), Transformed.begin() + 2, Transformed.end());
    return AResult;
  }
  const uint8_t* AData = static_cast<const uint8_t*>(AOut.Memory());
  return std::vector<uint8_t>(AData, AData + AOut.Size());
}

}  // namespace

void TransformJPEGStream(TStream& InStream, TStream& OutStream, TProgressRec& Progress, TPxJpegTransform Transform,
                         bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  int64_t AStart = FindJPEGStart(InStream, true);
  if (AStart < 0) {
    Progress.SetAborting();
    return;
  }
  // The search restores the position it started from, so the stream has to be moved to the hit.
  InStream.SetPosition(AStart);
  int64_t ASize = InStream.Size() - AStart;
  if (ASize <= 0) {
    Progress.SetAborting();
    return;
  }
  std::vector<uint8_t> AInput(static_cast<size_t>(ASize));
  // Cut to what was really read; a negative count becomes an empty buffer, which the header read
  // below then has to refuse.
  AInput.resize(static_cast<size_t>(std::max<int64_t>(InStream.Read(AInput.data(), ASize), 0)));

  TTurboHandle Turbo;
  if (!Turbo.Handle) Fail(Progress.AbortFlag, tjGetErrorStr2(nullptr));
  int AWidth = 0, AHeight = 0, Subsamp = 0, Colorspace = 0;
  if (tjDecompressHeader3(Turbo.Handle, AInput.data(), static_cast<unsigned long>(AInput.size()), &AWidth, &AHeight,
                          &Subsamp, &Colorspace) != 0)
    Fail(Progress.AbortFlag, tjGetErrorStr2(Turbo.Handle));

  tjtransform Xform;
  // Zeroing also leaves the crop rectangle empty and the custom filter null, so the library uses
  // neither unless it is set below.
  std::memset(&Xform, 0, sizeof Xform);
  Xform.op = TurboOperation(Transform);
  // Partial blocks at the edge cannot be mirrored losslessly. With blocks 16 pixels wide, a
  // horizontal flip of a 100 pixel wide image gives 96.
  Xform.options = TJXOPT_TRIM;
  if (GrayScale) Xform.options |= TJXOPT_GRAY;
  if (CopyMarkers != jcmAll) Xform.options |= TJXOPT_COPYNONE;
  if (Transform == jtCut) {
    // A subsampling value outside the library's tables must not be used as an index; 8 is taken
    // then.
    int McuW = Subsamp >= 0 && Subsamp < TJ_NUMSAMP ? tjMCUWidth[Subsamp] : 8;
    int McuH = Subsamp >= 0 && Subsamp < TJ_NUMSAMP ? tjMCUHeight[Subsamp] : 8;
    int ALeft = std::clamp(CutRect.Left, 0, AWidth - 1), ATop = std::clamp(CutRect.Top, 0, AHeight - 1);
    int ARight = std::min(CutRect.Right, AWidth - 1), ABottom = std::min(CutRect.Bottom, AHeight - 1);
    if (ARight < ALeft || ABottom < ATop) Fail(Progress.AbortFlag, "Invalid crop request");
    // The crop starts on the block grid: it grows to the left and top.
    int AlignedLeft = ALeft - ALeft % McuW, AlignedTop = ATop - ATop % McuH;
    Xform.options |= TJXOPT_CROP;
    Xform.r.x = AlignedLeft;
    Xform.r.y = AlignedTop;
    // Right and bottom are inclusive, hence the added 1. Left 21 and right 99 with 16 pixel blocks
    // give x = 16 and w = 84.
    Xform.r.w = ARight - AlignedLeft + 1;
    Xform.r.h = ABottom - AlignedTop + 1;
  }

  TTurboBuffer AOutput;
  // A mere warning counts as success as long as there is output, so a slightly damaged file can
  // still be transformed.
  if (tjTransform(Turbo.Handle, AInput.data(), static_cast<unsigned long>(AInput.size()), 1, &AOutput.Data,
                  &AOutput.Size, &Xform, 0) != 0 &&
      (tjGetErrorCode(Turbo.Handle) != TJERR_WARNING || !AOutput.Data))
    Fail(Progress.AbortFlag, tjGetErrorStr2(Turbo.Handle));

  std::vector<uint8_t> AResult = CopyMarkers == jcmComments
                                     ? WithComments(AInput.data(), AInput.size(), AOutput.Data, AOutput.Size)
                                     : std::vector<uint8_t>(AOutput.Data, AOutput.Data + AOutput.Size);
  // Runs after the comments are in, because it works on the finished file and returns a new one.
  if (UpdateEXIF) AResult = WithUpdatedEXIF(AInput, AResult, Transform, Progress);
  if (Progress.Aborting()) return;
  if (OutStream.Write(AResult.data(), static_cast<int64_t>(AResult.size())) != static_cast<int64_t>(AResult.size()))
    Progress.SetAborting();
  if (Progress.Callback) Progress.Callback(Progress.Sender, 100);
}

}  // namespace vindral
