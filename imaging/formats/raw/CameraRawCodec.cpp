/*
 * Turns a camera raw stream into a bitmap and its metadata. A read loads the metadata, identifies
 * the camera, reports the size, decodes the sensor cells into a four-channel image and develops
 * that into the bitmap. These steps share one decoder context made for the read, and their order
 * matters, since each relies on what the earlier ones left in the context or the parameters.
 * Streams without a TIFF header go to a separate walker of CIFF blocks for their metadata. The
 * public functions at the end catch standard exceptions and turn them into an abort flag or a
 * plain false.
 */
#include "imaging/formats/raw/CameraRawCodec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/EXIF.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/raw/CameraRawContext.h"
#include "imaging/formats/raw/CameraRawDecoders.h"
#include "imaging/formats/raw/CameraRawDevelop.h"
#include "imaging/formats/raw/CameraRawIdentify.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxEXIFHeader.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxHistogram.h"

namespace vindral {

namespace {

bool HasThumbnail(TIOParamsVals& Params) {
  TPxBitmap* AThumb = Params.EXIF_Thumbnail();
  return AThumb && !AThumb->IsEmpty();
}

// Has to run after the metadata is read, since the last line looks for the thumbnail.
void SetupContext(TRawDecoderContext& C, TIOParamsVals& Params) {
  C.Gamma = static_cast<float>(Params.RAW_Gamma);
  C.Bright = static_cast<float>(Params.RAW_Bright);
  C.RedScale = static_cast<float>(Params.RAW_RedScale);
  C.BlueScale = static_cast<float>(Params.RAW_BlueScale);
  C.FourColorRGB = Params.RAW_FourColorRGB;
  C.QuickInterpolate = Params.RAW_QuickInterpolate;
  C.UseAutoWB = Params.RAW_UseAutoWB;
  C.UseCameraWB = Params.RAW_UseCameraWB;
  C.DocumentMode = false;
  C.FujiSecondary = false;
  C.FujiLayout = false;
  // The configured brightness is replaced by a fixed one here, because Develop later fits the
  // histogram to the thumbnail under the same condition.
  if (Params.RAW_AutoAdjustColors && HasThumbnail(Params)) C.Bright = 0.5f;
}

// The visible size a full read gives: half size, tall pixels and the
// border trim included.
void ReportedSize(const TRawDecoderContext& C, bool HalfSize, int& Width, int& Height) {
  // Follows the same rules as Shrink in ReadRaw and Trim in Develop, so a change there has to be
  // made here too. A mosaic sensor of 3001 x 2001 with YMag 1 gives 2999 x 1999 in full, as one
  // cell is trimmed on each side, and 1501 x 1001 at half size, where nothing is trimmed.
  const int AShrink = HalfSize && C.Filters ? 1 : 0;
  const int AW = (C.Width + AShrink) >> AShrink, AH = (C.Height + AShrink) >> AShrink;
  const int ATrim = AShrink ? 0 : (C.Filters ? 1 : 0);
  Width = std::max(AW - 2 * ATrim, 0);
  Height = std::max((AH - 2 * ATrim) * C.YMag, 0);
}

// The image is sensor cells times 8 bytes; the file must be able to fill it.
bool ImageFitsFile(TRawDecoderContext& C) {
  // Refusing absurd sizes here keeps ReadRaw from allocating an image for them.
  if (C.Width <= 0 || C.Height <= 0 || C.Width > 65535 || C.Height > 65535) return false;
  if (C.RawWidth > 65535 || C.RawHeight > 65535 || C.RawWidth < 0 || C.RawHeight < 0) return false;
  const int64_t ACells = static_cast<int64_t>(C.Width) * C.Height;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // The fuzz build keeps to small sensors, so that a run takes milliseconds
  // and the fuzzer's time goes into the parsers and decoders.
  if (ACells > 512 * 512) return false;
#endif
  // The stream may be up to 4096 bytes shorter than the least amount for this decoder and cell
  // count; a file cut short by more than that is refused before any decoding.
  return LeastSensorBytes(C.Decoder, ACells) <= C.Size() + 4096;
}

void Develop(TRawDecoderContext& C, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  // From here on the size is that of the stored image, which is halved when Shrink is set.
  C.Height = C.IHeight;
  C.Width = C.IWidth;
  C.QuickInterpolate = true;
  if (C.IsFoveon)
    foveon_interpolate(C);
  else
    ApplyWhiteBalance(C);
  ReportPercent(Progress, 70);
  // A half-size image is not interpolated, and zeroing Filters skips that step and the trim. This
  // has to wait until the white balance is done, which still sees the mosaic pattern.
  if (C.Shrink) C.Filters = 0;
  C.Trim = 0;
  if (C.Filters) {
    C.Trim = 1;
    InterpolateBayer(C);
  }
  ConvertToOutputRGB(C);
  ReportPercent(Progress, 85);

  const bool ANative = Params.IsNativePixelFormat;
  Params.SetImageCount(1);
  Params.SamplesPerPixel = 3;
  Params.BitsPerSample = ANative ? 16 : 8;
  // The trim is taken off before the rows are multiplied: 1001 rows with Trim 1 and YMag 2 give
  // 1998 lines.
  const int AOutW = C.Width - 2 * C.Trim, AOutH = (C.Height - 2 * C.Trim) * C.YMag;
  if (AOutW <= 0 || AOutH <= 0 || !Bitmap.Allocate(AOutW, AOutH, ANative ? pxRGB48 : px24RGB)) {
    // Two failures with different messages: nothing left after the trim, or a bitmap that could
    // not be allocated.
    Progress.Refuse(AOutW <= 0 || AOutH <= 0 ? kMsgUnsupportedImageType : kMsgTooManyPixels);
    return;
  }

  const int AWhite = RawWhitePoint(C.Histogram, static_cast<int64_t>(C.Width) * C.Height, C.Make == "FUJIFILM");
  std::vector<double> ACurve;
  RawOutputCurve(ACurve, AWhite, C.Bright, C.Gamma, ANative);
  const double AMax = ANative ? 65535.0 : 255.0;
  int AOut = 0;
  for (int ARow = C.Trim; ARow < C.Height - C.Trim; ++ARow) {
    // Each row is written YMag times, while AOut counts the bitmap lines on its own.
    for (int AMag = 0; AMag < C.YMag; ++AMag, ++AOut) {
      uint8_t* ALine = Bitmap.Scanline(AOut);
      for (int ACol = C.Trim; ACol < C.Width - C.Trim; ++ACol) {
        const auto& APix = *C.Pixel(ARow, ACol);
        // The fourth channel picks the factor by which all three colours are multiplied, so their
        // proportions hold until one is clipped. With a factor of 0.02, 12000 becomes 240, and
        // 15000 becomes 300 and is cut to 255 in the 8-bit case.
        const double AF = ACurve[APix[3]];
        int ARgb[3];
        for (int AC = 0; AC < 3; ++AC) ARgb[AC] = static_cast<int>(std::min(RoundHalfEven(APix[AC] * AF), AMax));
        const int AX = ACol - C.Trim;
        if (ANative) {
          uint16_t* AW = reinterpret_cast<uint16_t*>(ALine) + AX * 3;
          for (int AC = 0; AC < 3; ++AC) AW[AC] = static_cast<uint16_t>(ARgb[AC]);
        } else {
          uint8_t* AB = ALine + AX * 3;
          // The 24-bit lines are stored blue first, the 48-bit lines above red first.
          AB[0] = static_cast<uint8_t>(ARgb[2]);
          AB[1] = static_cast<uint8_t>(ARgb[1]);
          AB[2] = static_cast<uint8_t>(ARgb[0]);
        }
      }
    }
  }
  ReportPercent(Progress, 90);
  if (C.FujiLayout) RotateFujiImage(Bitmap);
  // Comes last, so that the comparison with the thumbnail sees the finished pixels, after any
  // rotation.
  if (Params.RAW_AutoAdjustColors && HasThumbnail(Params)) MatchHistogram(*Params.EXIF_Thumbnail(), Bitmap);
}

void ReadRaw(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly, TProgressRec& Progress) {
  // 1. The embedded thumbnail instead of the sensor data.
  if (Params.RAW_GetExifThumbnail) {
    const int64_t AStart = Stream.Position();
    Params.FreeEXIF_Thumbnail();
    // The flag has to be off during the nested call, which would otherwise enter this branch again
    // without end.
    Params.SetRAW_GetExifThumbnail(false);
    bool AAbort = false;
    TProgressRec AQuiet;
    // The nested read reports to its own flag, so its failure does not abort the caller's read.
    AQuiet.AbortFlag = &AAbort;
    struct TRestore {
      TIOParamsVals& P;
      // Done in a destructor so that the caller's setting comes back even if the nested read
      // throws.
      ~TRestore() { P.SetRAW_GetExifThumbnail(true); }
    } ARestore{Params};
    ReadRaw(Stream, Bitmap, Params, true, AQuiet);
    if (HasThumbnail(Params)) {
      Bitmap.Assign(Params.EXIF_Thumbnail());
      return;
    }
    // Without a thumbnail the normal read follows, from the position the stream had at first.
    Stream.SetPosition(AStart);
  }

  // 2. Offsets count from the buffered stream's start.
  TPxBufferedReadStream AIn(Stream, 8192, BufferedReadsRelative);

  // 3. Metadata.
  AIn.SetPosition(0);
  const int64_t ATiff = FindTIFFHeader(AIn);
  if (ATiff < 0) {
    AIn.SetPosition(0);
    // Its result is not needed: whatever it finds is already in Params.
    ReadCameraRawInfo(AIn, Params);
  } else {
    AIn.SetPosition(ATiff);
    if (LoadEXIFFromRawStream(AIn, Params)) {
      double AX = Params.EXIF_XResolution, AY = Params.EXIF_YResolution;
      if (Params.EXIF_ResolutionUnit == 3) {
        AX *= 2.54;
        AY *= 2.54;
      }
      if (AX > 0 && AX < INT_MAX) Params.SetDpiX(static_cast<int>(RoundHalfEven(AX)));
      if (AY > 0 && AY < INT_MAX) Params.SetDpiY(static_cast<int>(RoundHalfEven(AY)));
    }
  }

  // 4. and 5. The context and the camera.
  auto AContext = std::make_unique<TRawDecoderContext>(AIn);
  TRawDecoderContext& C = *AContext;
  C.Progress = &Progress;
  SetupContext(C, Params);
  AIn.SetPosition(0);
  if (!IdentifyCamera(C)) {
    Progress.Refuse(kMsgUnsupportedImageType);
    return;
  }

  // 6. What a parameters read reports.
  Params.RAW_Camera = C.Make + " " + C.Model + " " + C.Model2;
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.FreeColorMap();
  int AW = 0, AH = 0;
  ReportedSize(C, Params.RAW_HalfSize, AW, AH);
  Params.Width = Params.OriginalWidth = AW;
  Params.Height = Params.OriginalHeight = AH;
  // A parameters read ends before the check against the file size, so it still reports the
  // dimensions of a file whose sensor data is cut short.
  if (ParamsOnly) return;

  // 7. Decode and develop.
  if (!ImageFitsFile(C)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  // Only a mosaic image is halved. The size is rounded up, so an odd last row or column keeps a
  // cell: 3001 becomes 1501.
  C.Shrink = Params.RAW_HalfSize && C.Filters ? 1 : 0;
  C.IHeight = (C.Height + C.Shrink) >> C.Shrink;
  C.IWidth = (C.Width + C.Shrink) >> C.Shrink;
  // Each cell has four 16-bit samples that start at zero, so cells the decoder does not reach stay
  // zero.
  C.Image.assign(static_cast<size_t>(C.IHeight) * C.IWidth, std::array<uint16_t, 4>{});
  // Identification has moved the stream, and decoding starts wherever it stands.
  C.Seek(C.DataOffset);
  DecodeSensorData(C);
  // A file cut short keeps what was decoded, and says so.
  const bool ATruncated = C.DataEnded;
  Develop(C, Bitmap, Params, Progress);
  // Refused only after Develop, so that the bitmap already holds the rows that were decoded.
  if (ATruncated) Progress.Refuse(kMsgTruncatedFile);
  ReportPercent(Progress, 100);
}

// ---- CIFF metadata --------------------------------------------------------------

struct TCiffInfo {
  TCiffInfo(TPxBufferedReadStream& AIn, TIOParamsVals& AParams) : In(AIn), Params(AParams) {}
  TPxBufferedReadStream& In;
  TIOParamsVals& Params;
  bool LittleEndian = true;
  // An offset of -1 means that no usable JPEG has been found yet.
  int64_t ThumbOffset = -1, ThumbSize = 0;
  // Starts near the largest int, so that practically the first readable JPEG is accepted.
  int ThumbWidth = 2147483646, ThumbHeight = 2147483646;
  // Starts of the blocks already walked; without it, blocks that refer to each other would be read
  // repeatedly.
  std::set<int64_t> Visited;
  int Depth = 0;

  // Reads at most 4 bytes in the file's byte order and moves the stream. The bytes 34 12 give
  // 0x1234 in little-endian and 0x3412 in big-endian order. Bytes past the stream's end count as
  // zero.
  uint32_t Get(int64_t Pos, int Bytes) {
    In.SetPosition(Pos);
    uint8_t AB[4] = {};
    In.Read(AB, Bytes);
    uint32_t AV = 0;
    for (int AI = 0; AI < Bytes; ++AI) AV |= static_cast<uint32_t>(AB[LittleEndian ? AI : Bytes - 1 - AI]) << (8 * AI);
    return AV;
  }
  // Ends at a zero byte, the end of the data or 4096 characters; a negative size gives an empty
  // string.
  std::string Text(int64_t Pos, int64_t Size) {
    In.SetPosition(Pos);
    std::string AText;
    for (int64_t AI = 0; AI < Size && AI < 4096; ++AI) {
      const int AC = In.ReadByte();
      if (AC <= 0) break;
      AText += static_cast<char>(AC);
    }
    return AText;
  }
  void Walk(int64_t Start, int64_t Length);
};

// A block keeps its directory at the end: its last 4 bytes hold the directory's offset from Start.
// With Start 26 and Length 1000 that offset is read at 1022; a value of 900 puts the record count
// at 926 and the first record at 928.
void TCiffInfo::Walk(int64_t Start, int64_t Length) {
  const int64_t ASize = In.Size();
  // The insertion is tested last, so only blocks that pass the other limits are marked as visited.
  if (Depth >= 8 || Length < 4 || Start < 0 || Start + Length > ASize || !Visited.insert(Start).second) return;
  // Every return after this line has to lower Depth again, or later sibling blocks would hit the
  // limit too early.
  ++Depth;
  const int64_t ATable = Start + Get(Start + Length - 4, 4);
  if (ATable >= ASize) {
    --Depth;
    return;
  }
  const int ACount = static_cast<int>(std::min<uint32_t>(Get(ATable, 2), 256));
  for (int AI = 0; AI < ACount; ++AI) {
    // A record has 10 bytes: 2 for the type, 4 for the size and 4 for the offset.
    const int64_t ARec = ATable + 2 + AI * 10;
    if (ARec + 10 > ASize) break;
    const uint32_t AType = Get(ARec, 2);
    const int64_t ADataSize = Get(ARec + 2, 4);
    // From type 0x4000 on, the data sits in the record itself, in the 8 bytes after the type;
    // below that the record points into the block.
    const int64_t AData = AType < 0x4000 ? Start + Get(ARec + 6, 4) : ARec + 2;
    const int64_t ALen = AType < 0x4000 ? ADataSize : 8;
    if (AData > ASize) break;
    // The two top bits tell where the data is stored, so they are masked off before the types are
    // compared.
    switch (AType & 0x3FFF) {
      case 0x0805:
        Params.EXIF_ImageDescription = Text(AData, ALen);
        break;
      case 0x080A: {
        Params.EXIF_Make = Text(AData, ALen);
        // The model follows the zero that ends the make: after "Canon" it starts at AData + 6, and
        // of 32 bytes 26 remain for it.
        const int64_t AModel = AData + static_cast<int64_t>(Params.EXIF_Make.size()) + 1;
        Params.EXIF_Model = Text(AModel, ALen - (AModel - AData));
        break;
      }
      case 0x080B:
        Params.EXIF_Software = Text(AData, ALen);
        break;
      case 0x1810:
        Params.SetEXIF_ExifImageWidth(static_cast<int32_t>(Get(AData, 4)));
        Params.SetEXIF_ExifImageHeight(static_cast<int32_t>(Get(AData + 4, 4)));
        break;
      case 0x2007:
      case 0x2008: {
        // Leaves only the switch, so the next record is still looked at. The limit of 64 MiB
        // bounds the buffer allocated below.
        if (ALen <= 0 || AData + ALen > ASize || ALen > (64 << 20)) break;
        std::vector<uint8_t> AJpeg(static_cast<size_t>(ALen));
        In.SetPosition(AData);
        In.Read(AJpeg.data(), ALen);
        TPxMemStream AMem(AJpeg.data(), ALen);
        TIOParamsVals AJpegParams;
        bool AAbort = false;
        TProgressRec AProgress;
        AProgress.AbortFlag = &AAbort;
        ReadJPEGStream(AMem, nullptr, nullptr, AJpegParams, AProgress, {.ParamsOnly = true, .ParseMetadata = false});
        // A candidate has to be smaller in both directions: 160 x 120 replaces 640 x 480, but 160
        // x 500 does not. Only place and size are noted here; the pixels are decoded once, after
        // the walk.
        if (!AAbort && AJpegParams.Width > 0 && AJpegParams.Width < ThumbWidth && AJpegParams.Height < ThumbHeight) {
          ThumbWidth = AJpegParams.Width;
          ThumbHeight = AJpegParams.Height;
          ThumbOffset = AData;
          ThumbSize = ALen;
        }
        break;
      }
      case 0x2800:
      case 0x2807:
      case 0x3000:
      case 0x3002:
      case 0x3003:
      case 0x3004:
      case 0x300A:
      case 0x300B:
        // A nested block has its own Start, from which its offsets count. The call moves the
        // stream, but Get seeks for each field, so this loop goes on unaffected.
        Walk(AData, ADataSize);
        break;
      default:
        break;
    }
  }
  --Depth;
}

// Connects the functions below to the codec interface. An error text reaches the job only if there
// is one, so an earlier text is not wiped out.
class TCameraRawCodec : public TPxImageCodec {
 public:
  TCameraRawCodec() : TPxImageCodec(ioRAW) {}
  void Read(TPxReadJob& Job) override {
    std::string AError;
    ReadCameraRawStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress, &AError);
    if (!AError.empty()) Job.ErrorText = AError;
  }
  bool DetectContent(int ContentType, TStream& Stream) override {
    return ContentType == ioRAW && IdentifiesCameraRaw(Stream);
  }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override { return " (" + Params.RAW_Camera + ")"; }
};

}  // namespace

void ReadCameraRawStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                         TProgressRec& Progress, std::string* Error) {
  // The decoders' failures end this file, not the caller: the rows decoded
  // so far stay, the abort flag tells.
  try {
    ReadRaw(Stream, Bitmap, Params, ParamsOnly, Progress);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the general one, since std::bad_alloc is itself a
    // std::exception.
    Progress.SetAborting();
    if (Error) *Error = ": Out of memory";
  } catch (const std::exception& AE) {
    Progress.SetAborting();
    if (Error) *Error = AE.what();
  }
}

bool IdentifiesCameraRaw(TStream& Stream) {
  const int64_t APos = Stream.Position();
  bool AKnown = false;
  try {
    // Content tests look at the data from the stream's position, as the
    // other formats' tests do.
    TPxBufferedReadStream AIn(Stream, 8192, true);
    auto AContext = std::make_unique<TRawDecoderContext>(AIn);
    AKnown = IdentifyCamera(*AContext);
  } catch (const std::exception&) {
    AKnown = false;
  }
  // Reached after an exception as well, so the position is restored in either case.
  Stream.SetPosition(APos);
  return AKnown;
}

bool ReadCameraRawInfo(TStream& Stream, TIOParamsVals& Params) {
  try {
    TPxBufferedReadStream AIn(Stream, 8192, false);
    const int64_t AStart = AIn.Position();
    // 14 bytes cover the byte order mark (2), the header length (4) and the signature (8).
    uint8_t AHead[14] = {};
    if (AIn.Read(AHead, 14) < 14) return false;
    TCiffInfo AInfo(AIn, Params);
    // II selects little-endian and MM big-endian order. With neither, the signature has to be
    // present, and the little-endian default stays.
    if ((AHead[0] == 'I' && AHead[1] == 'I') || (AHead[0] == 'M' && AHead[1] == 'M'))
      AInfo.LittleEndian = AHead[0] == 'I';
    else if (std::memcmp(AHead + 6, "HEAPCCDR", 8) != 0)
      return false;
    // The outermost block runs from the end of the header to the end of the stream: a header
    // length of 26 puts its start 26 bytes after AStart.
    const int64_t AHeaderLength = AInfo.Get(AStart + 2, 4);
    AInfo.Walk(AStart + AHeaderLength, AIn.Size() - AStart - AHeaderLength);
    if (AInfo.ThumbOffset >= 0) {
      std::vector<uint8_t> AJpeg(static_cast<size_t>(AInfo.ThumbSize));
      AIn.SetPosition(AInfo.ThumbOffset);
      AIn.Read(AJpeg.data(), AInfo.ThumbSize);
      TPxMemStream AMem(AJpeg.data(), AInfo.ThumbSize);
      TPxBitmap& AThumb = Params.GetEXIF_Thumbnail();
      AThumb.FreeImage(true);
      TIOParamsVals AJpegParams;
      bool AAbort = false;
      TProgressRec AProgress;
      AProgress.AbortFlag = &AAbort;
      ReadJPEGStream(AMem, nullptr, &AThumb, AJpegParams, AProgress, {.ParseMetadata = false});
    }
  } catch (const std::exception&) {
  }
  // Fields filled in before a failure stay in Params, which is where the caller finds what was
  // read.
  return false;
}

std::unique_ptr<TPxImageCodec> NewCameraRawCodec() {
  return std::make_unique<TCameraRawCodec>();
}

}  // namespace vindral
