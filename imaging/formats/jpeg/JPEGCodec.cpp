#include "imaging/formats/jpeg/JPEGCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/EXIF.h"
#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/formats/jpeg/JPEGEncoder.h"
#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGExifReplace.h"
#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/formats/jpeg/JPEGStreamScan.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/io/PxXMP.h"
#include "imaging/model/PxOrientation.h"

namespace vindral {
namespace {

constexpr uint8_t kAPP1 = 0xE1, kAPP2 = 0xE2, kAPP13 = 0xED;
// The most data one segment holds (its length field counts itself).
constexpr size_t kMaxSegmentData = 65533;

void ApplyHeader(const TPxJPEGDecodeResult& R, TIOParamsVals& Params) {
  Params.ImageCount = 1;
  Params.BitsPerSample = 8;
  switch (R.FileSpace) {
    case TPxJPEGFileSpace::Gray:
      Params.JPEG_ColorSpace = ioJPEG_GRAYLEV, Params.SamplesPerPixel = 1;
      break;
    case TPxJPEGFileSpace::RGB:
      Params.JPEG_ColorSpace = ioJPEG_RGB, Params.SamplesPerPixel = 3;
      break;
    case TPxJPEGFileSpace::YCbCr:
      Params.JPEG_ColorSpace = ioJPEG_YCbCr, Params.SamplesPerPixel = 3;
      break;
    case TPxJPEGFileSpace::CMYK:
      Params.JPEG_ColorSpace = ioJPEG_CMYK, Params.SamplesPerPixel = 4;
      break;
    case TPxJPEGFileSpace::YCCK:
      Params.JPEG_ColorSpace = ioJPEG_YCbCrK, Params.SamplesPerPixel = 4;
      break;
    default:
      break;
  }
  // Dots per centimetre become dots per inch, the fraction dropped.
  if (R.DensityUnit == 2) {
    Params.SetDpiX(static_cast<int>(R.XDensity * 2.54));
    Params.SetDpiY(static_cast<int>(R.YDensity * 2.54));
  } else {
    Params.SetDpiX(R.XDensity);
    Params.SetDpiY(R.YDensity);
  }
  Params.FreeColorMap();
  Params.JPEG_Progressive = R.Progressive;
  Params.OriginalWidth = R.StoredWidth;
  Params.OriginalHeight = R.StoredHeight;
  Params.JPEG_Scale_Used = R.ScaleDenom;
}

void ParseMetadata(TPxBitmap* Bitmap, TIOParamsVals& Params) {
  TPxMarkerList& markers = Params.JPEG_MarkerList;
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == kAPP13 &&
        Params.IPTC_Info.LoadFromBuffer(markers.MarkerData(i), markers.MarkerLength(i)))
      break;
  // The resolution of the JFIF header: loading the EXIF fields sets the
  // resolution from the EXIF tags (or to 0 without them), the header's holds.
  const int jfifX = Params.DpiX, jfifY = Params.DpiY;
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == kAPP1 && LoadEXIFFromAPP1(markers.MarkerData(i), markers.MarkerLength(i), Params))
      break;
  // A JFIF header that gives an aspect ratio only takes the EXIF resolution,
  // the fraction dropped. The TIFF reader gives it per inch already, also
  // for a unit of centimetres, so it is not converted a second time.
  if (jfifX == 1 && jfifY == 1) {
    Params.SetDpiX(static_cast<int>(Params.EXIF_XResolution));
    Params.SetDpiY(static_cast<int>(Params.EXIF_YResolution));
  } else {
    Params.SetDpiX(jfifX);
    Params.SetDpiY(jfifY);
  }
  if (Params.JPEG_EnableAdjustOrientation && Bitmap) {
    ApplyEXIFOrientation(*Bitmap, Params.EXIF_Orientation);
    Params.SetEXIF_Orientation(1);
  }
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == kAPP1 && LoadXMPFromAPP1(markers.MarkerData(i), markers.MarkerLength(i), Params))
      break;
}

// The 8BIM resolution resource (0x03ED) of an APP13 segment gets DpiX and
// DpiY as 16.16 fixed point, in inches.
void UpdateResolutionResource(TIOParamsVals& Params) {
  TPxMarkerList& markers = Params.JPEG_MarkerList;
  int index = markers.IndexOf(kAPP13);
  if (index < 0) return;
  uint8_t* data = markers.MarkerData(index);
  const size_t length = static_cast<size_t>(markers.MarkerLength(index));
  static const uint8_t tag[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
  if (!data || length < 6) return;
  const uint8_t* found = std::search(data, data + length, tag, tag + 6);
  if (found == data + length) return;
  size_t m = static_cast<size_t>(found - data);
  // The resource name is a Pascal string padded to an even length.
  if (m + 7 > length) return;
  size_t nameSize = (1u + data[m + 6] + 1u) & ~size_t(1);
  size_t sizeAt = m + 6 + nameSize;
  if (sizeAt + 4 > length) return;
  uint32_t size = uint32_t(data[sizeAt]) << 24 | uint32_t(data[sizeAt + 1]) << 16 | uint32_t(data[sizeAt + 2]) << 8 |
                  data[sizeAt + 3];
  size_t at = sizeAt + 4;
  if (size < 16 || at + 16 > length) return;
  auto put32 = [&](size_t P, uint32_t V) {
    for (int i = 0; i < 4; ++i) data[P + i] = static_cast<uint8_t>(V >> (24 - 8 * i));
  };
  put32(at, static_cast<uint32_t>(Params.DpiX) << 16);
  put32(at + 8, static_cast<uint32_t>(Params.DpiY) << 16);
  for (size_t unit : {4u, 6u, 12u, 14u}) {
    data[at + unit] = 0;
    data[at + unit + 1] = 1;
  }
}

// The Photoshop segment Old with its IPTC resource (0x0404) replaced by the
// one of Iptc (a whole Photoshop segment, or empty to drop it); every other
// resource (resolution, paths, ...) is kept. Empty when Old is no Photoshop
// segment or nothing remains.
std::vector<uint8_t> MergeIPTCResource(const uint8_t* Old, size_t OldSize, const std::vector<uint8_t>& Iptc) {
  static const char header[] = "Photoshop 3.0";
  constexpr size_t kHeader = sizeof header;  // with its zero
  std::vector<uint8_t> out;
  if (!Old || OldSize < kHeader || std::memcmp(Old, header, kHeader) != 0) return out;
  out.assign(Old, Old + kHeader);
  bool kept = false;
  size_t p = kHeader;
  while (p + 12 <= OldSize && std::memcmp(Old + p, "8BIM", 4) == 0) {
    const int id = Old[p + 4] << 8 | Old[p + 5];
    const size_t nameSize = (1u + Old[p + 6] + 1u) & ~size_t(1);
    const size_t sizeAt = p + 6 + nameSize;
    if (sizeAt + 4 > OldSize) break;
    const size_t size =
        size_t(Old[sizeAt]) << 24 | size_t(Old[sizeAt + 1]) << 16 | size_t(Old[sizeAt + 2]) << 8 | Old[sizeAt + 3];
    const size_t end = sizeAt + 4 + size + (size & 1);
    if (sizeAt + 4 + size > OldSize) break;
    if (id != 0x0404) {
      out.insert(out.end(), Old + p, Old + std::min(end, OldSize));
      if (end > OldSize) out.push_back(0);
      kept = true;
    }
    p = end;
  }
  if (Iptc.size() > kHeader) {
    out.insert(out.end(), Iptc.begin() + kHeader, Iptc.end());
    kept = true;
  }
  if (!kept) out.clear();
  return out;
}

class TJPEGCodec : public TPxImageCodec {
 public:
  TJPEGCodec() : TPxImageCodec(ioJPEG) {}
  bool CanWrite() const override { return true; }

  void Read(TPxReadJob& Job) override {
    int64_t start = Job.Stream.Position();
    int64_t end = -1;
    if (!Job.FromFile) {
      // A 12-byte stream header "JFIF", 0, length in front of the data.
      uint8_t header[12];
      if (Job.Stream.Read(header, 12) == 12 && std::memcmp(header, "JFIF", 5) == 0)
        end =
            start + 12 +
            (uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 | uint32_t(header[11]) << 24);
      else
        Job.Stream.SetPosition(start);
    }
    ReadJPEGStream(Job.Stream, nullptr, Job.Bitmap, Job.Params, Job.Progress,
                   {.ParamsOnly = Job.ParamsOnly, .NativePixelFormat = Job.Params.IsNativePixelFormat});
    if (end >= 0) Job.Stream.SetPosition(end);
  }

  bool DetectContent(int ContentType, TStream& Stream) override {
    return ContentType == ioJPEG && FindJPEGStart(Stream, true) >= 0;
  }

  bool ReplaceEXIF(TStream& Source, TStream& Dest, TIOParamsVals& Params) override {
    bool aborting = false;
    TProgressRec progress;
    progress.AbortFlag = &aborting;
    return ReplaceJPEGEXIF(Source, Dest, Params, progress);
  }

  bool LosslessTransform(TStream& InStream, TStream& OutStream, const TPxJPEGTransformOptions& Options) override {
    return JPEGLosslessTransform(InStream, OutStream, Options.Transform, Options.GrayScale, Options.CopyMarkers,
                                 Options.CutRect, Options.UpdateEXIF);
  }

  void BeforeWrite(TPxWriteJob& Job) override { RefreshJPEGMarkers(Job.Params); }

  void Write(TPxWriteJob& Job) override {
    const bool header = Job.StreamHeaders && !Job.ToFile;
    int64_t start = Job.Stream.Position();
    if (header) {
      uint8_t zero[12] = {};
      Job.Stream.WriteBuffer(zero, 12);
    }
    WriteJPEGStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress);
    if (header) {
      int64_t end = Job.Stream.Position();
      uint32_t length = static_cast<uint32_t>(end - start - 12);
      uint8_t bytes[12] = {'J',
                           'F',
                           'I',
                           'F',
                           0,
                           0,
                           0,
                           0,
                           uint8_t(length),
                           uint8_t(length >> 8),
                           uint8_t(length >> 16),
                           uint8_t(length >> 24)};
      Job.Stream.SetPosition(start);
      Job.Stream.WriteBuffer(bytes, 12);
      Job.Stream.SetPosition(end);
    }
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewJPEGCodec() {
  return std::make_unique<TJPEGCodec>();
}

void ReadJPEGICCProfile(TStream& Stream, TIOParamsVals& Params) {
  std::vector<uint8_t> profile = ReadJPEGICCBytes(Stream);
  if (!profile.empty())
    Params.GetInputICCProfile().LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
}

int ReadJPEGStream(TStream& Stream, TStream* TablesStream, TPxBitmap* Bitmap, TIOParamsVals& Params,
                   TProgressRec& Progress, const TPxJPEGReadOptions& Options) {
  if (Params.JPEG_GetExifThumbnail) {
    // The EXIF thumbnail stands in for the image when the file has one. The
    // metadata pass starts where this read starts (a stream header may lie
    // in front of the image).
    const int64_t entry = Stream.Position();
    if (TPxBitmap* thumbnail = Params.EXIF_Thumbnail()) thumbnail->FreeImage(true);
    Params.SetJPEG_GetExifThumbnail(false);
    const int width = Params.Width, height = Params.Height;
    TPxJPEGReadOptions metadata = Options;
    metadata.ParamsOnly = true;
    metadata.ParseMetadata = true;
    metadata.ReadICC = false;
    metadata.MaxRows = -1;
    metadata.NativePixelFormat = Params.IsNativePixelFormat;
    ReadJPEGStream(Stream, TablesStream, Bitmap, Params, Progress, metadata);
    Stream.SetPosition(entry);
    Params.SetJPEG_GetExifThumbnail(true);
    Params.Width = width;
    Params.Height = height;
    TPxBitmap* thumbnail = Params.EXIF_Thumbnail();
    if (thumbnail && !thumbnail->IsEmpty() && !Progress.Aborting()) {
      if (Bitmap) Bitmap->Assign(*thumbnail);
      return 0;
    }
    Params.OriginalWidth = width;
    Params.OriginalHeight = height;
  }
  Params.JPEG_WarningTot = 0;
  Params.JPEG_WarningCode = 0;
  int64_t start = FindJPEGStart(Stream, true);
  if (start < 0) {
    Progress.SetAborting();
    return 0;
  }
  Stream.SetPosition(start);
  if (Options.ReadICC) ReadJPEGICCProfile(Stream, Params);
  TPxICC* profile = Params.InputICCProfile();
  const bool managed = profile && EnableCMS;

  TPxJPEGDecodeRequest request;
  request.Tables = TablesStream;
  request.ParamsOnly = Options.ParamsOnly;
  request.KeepYCbCr = Options.KeepYCbCr;
  request.InvertCMYK = Options.InvertCMYK;
  request.NativePixelFormat = Options.NativePixelFormat;
  request.MaxRows = Options.MaxRows;
  request.DCTMethod = Params.JPEG_DCTMethod;
  request.Scale = Params.JPEG_Scale;
  request.WantedWidth = Params.Width;
  request.WantedHeight = Params.Height;
  request.ColorManaged = managed;
  TIOParamsVals* params = &Params;
  request.RowConvert = [params](uint8_t* Source, int Layout, uint8_t* Dest, int Count) {
    ColorConvertProc(Source, Layout, Dest, params, Count, 1);
  };
  TPxJPEGDecodeResult result;
  int rows = JPEGDecodeStream(Stream, Bitmap, request, result, Progress);

  if (result.HeaderRead) {
    ApplyHeader(result, Params);
    if (Options.ParamsOnly) {
      Params.Width = result.StoredWidth;
      Params.Height = result.StoredHeight;
    } else if (result.OutputWidth > 0) {
      Params.Width = result.OutputWidth;
      Params.Height = result.OutputHeight;
    }
  }
  TPxMarkerList& markers = Params.JPEG_MarkerList;
  markers.Clear();
  for (const TPxJPEGMarker& m : result.Markers)
    markers.AddMarker(m.Code, m.Data.data(), static_cast<int>(m.Data.size()));
  if (Options.DropAppliedICC && managed && profile->HasTransform()) {
    // The pixels are converted: the profile no longer describes them.
    profile->FreeTransform();
    for (int i = markers.Count() - 1; i >= 0; --i)
      if (markers.MarkerType(i) == kAPP2) markers.DeleteMarker(i);
  }
  if (result.Warnings > 0) {
    Params.JPEG_WarningTot = static_cast<int>(result.Warnings);
    Params.JPEG_WarningCode = result.LastMessageCode;
  }
  if (Options.ParseMetadata) ParseMetadata(Bitmap, Params);
  return Options.ParamsOnly ? 0 : rows;
}

void WriteJPEGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  bool ownAbort = false;
  bool* abort = Progress.AbortFlag ? Progress.AbortFlag : &ownAbort;
  TProgressRec progress = Progress;
  progress.AbortFlag = abort;
  TPxBitmap* source = &Bitmap;
  std::unique_ptr<TPxBitmap> converted;
  if (Bitmap.PixelFormat() != px24RGB) {
    converted = std::make_unique<TPxBitmap>();
    converted->Assign(Bitmap);
    converted->SetPixelFormat(px24RGB);
    source = converted.get();
  }
  if (source->Width() == 0 || source->Height() == 0) {
    *abort = true;
    return;
  }
  TPxJPEGEncodeRequest request;
  request.ColorSpace = Params.JPEG_ColorSpace;
  request.Quality = Params.JPEG_Quality;
  request.DCTMethod = Params.JPEG_DCTMethod;
  request.CromaSubsampling = Params.JPEG_CromaSubsampling;
  request.OptimalHuffman = Params.JPEG_OptimalHuffman;
  request.Smooth = Params.JPEG_Smooth;
  request.Progressive = Params.JPEG_Progressive;
  request.DpiX = Params.DpiX ? Params.DpiX : DefaultDPIX;
  request.DpiY = Params.DpiY ? Params.DpiY : DefaultDPIY;
  Params.JPEG_MarkerList.SortMarkers();
  for (int i = 0; i < Params.JPEG_MarkerList.Count(); ++i) {
    const uint8_t* data = Params.JPEG_MarkerList.MarkerData(i);
    int length = Params.JPEG_MarkerList.MarkerLength(i);
    request.Markers.push_back({Params.JPEG_MarkerList.MarkerType(i),
                               data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>()});
  }
  // No profile for the conversion to CMYK: the plain kernel or the carried printer profile.
  request.ToCMYK = [](uint8_t* Source, uint8_t* Dest, int Count) {
    ColorConvertProc(Source, 1, Dest, nullptr, Count, 2);
  };
  JPEGEncodeStream(Stream, *source, request, progress);
  Progress.PercentPerRow = progress.PercentPerRow;
}

void RefreshJPEGMarkers(TIOParamsVals& Params) {
  UpdateResolutionResource(Params);
  TPxMarkerList& markers = Params.JPEG_MarkerList;
  if (Params.IPTC_Info.UserChanged() || (Params.IPTC_Info.Count() > 0 && markers.Count() == 0)) {
    std::vector<uint8_t> iptc = Params.IPTC_Info.SaveToBuffer(true);
    int index = markers.IndexOf(kAPP13);
    if (index >= 0) {
      // The segment's other Photoshop resources stay: only the IPTC changed.
      std::vector<uint8_t> merged =
          MergeIPTCResource(markers.MarkerData(index), static_cast<size_t>(markers.MarkerLength(index)), iptc);
      if (!merged.empty() && merged.size() <= kMaxSegmentData) iptc = std::move(merged);
    }
    if (!iptc.empty()) {
      if (index >= 0)
        markers.SetMarker(index, kAPP13, iptc.data(), static_cast<int>(iptc.size()));
      else
        markers.AddMarker(kAPP13, iptc.data(), static_cast<int>(iptc.size()));
    } else if (index >= 0) {
      markers.DeleteMarker(index);
    }
  }
  if (Params.EXIF_HasEXIF) {
    std::vector<uint8_t> exif = SaveEXIFToBuffer(Params, true);
    if (exif.size() > kMaxSegmentData && Params.EXIF_Thumbnail()) {
      // A thumbnail too large for one segment is left out, not the fields.
      TIOParamsVals fields;
      fields.Assign(Params);
      fields.FreeEXIF_Thumbnail();
      exif = SaveEXIFToBuffer(fields, true);
    }
    if (!exif.empty() && exif.size() <= kMaxSegmentData) {
      for (int i = 0; i < markers.Count(); ++i)
        if (markers.MarkerType(i) == kAPP1 && markers.MarkerLength(i) >= 6 &&
            std::memcmp(markers.MarkerData(i), kEXIFHeader, 5) == 0) {
          markers.DeleteMarker(i);
          break;
        }
      markers.AddMarker(kAPP1, exif.data(), static_cast<int>(exif.size()));
    }
  }
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == kAPP1 && IsXMPBlock(markers.MarkerData(i), markers.MarkerLength(i))) {
      markers.DeleteMarker(i);
      break;
    }
  // A packet longer than a segment can hold is not cut short: it stays out.
  if (!Params.XMP_Info.empty() && Params.XMP_Info.size() + kXMPSignatureSize <= kMaxSegmentData) {
    std::vector<uint8_t> xmp = SaveXMPToBuffer(Params);
    markers.AddMarker(kAPP1, xmp.data(), static_cast<int>(xmp.size()));
  }
}

}  // namespace vindral
