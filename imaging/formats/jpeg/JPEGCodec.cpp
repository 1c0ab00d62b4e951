/*
 * Connects the JPEG decoder and encoder to the parameter record and the codec interface. A read
 * finds the start of the image, optionally loads the ICC profile, decodes, copies header values
 * and markers into Params, and then parses IPTC, EXIF and XMP from those markers. A write takes
 * its metadata segments from the marker list alone, so RefreshJPEGMarkers has to bring edited
 * metadata into that list first; the codec does this in BeforeWrite, and WriteJPEGStream does not.
 * Failed reads and empty images are signalled by the abort flag.
 */
#include "imaging/formats/jpeg/JPEGCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/EXIF.h"
#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/formats/jpeg/JPEGEncoder.h"
#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGExifReplace.h"
#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/formats/jpeg/JPEGStreamScan.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxXMP.h"
#include "imaging/model/PxOrientation.h"

namespace vindral {
namespace {

// APP1 carries both EXIF and XMP, so code that looks for one of them must also check the content.
// APP2 is treated as the ICC profile, APP13 as the Photoshop resources with the IPTC data.
constexpr uint8_t kAPP1 = 0xE1, kAPP2 = 0xE2, kAPP13 = 0xED;
// The most data one segment holds (its length field counts itself).
constexpr size_t kMaxSegmentData = 65533;

// Copies what the decoder found into Params, except Width and Height, which the caller sets
// because they depend on scaling and on ParamsOnly. An unknown colour space leaves the previous
// colour space and sample count in place.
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
    // 118 dots per centimetre give 299.72, stored as 299.
    Params.SetDpiX(static_cast<int>(R.XDensity * 2.54));
    Params.SetDpiY(static_cast<int>(R.YDensity * 2.54));
  } else {
    // A density without a unit is only an aspect ratio. It is stored as it stands, and
    // ParseMetadata later takes 1 by 1 as the sign that the header gave no real resolution.
    Params.SetDpiX(R.XDensity);
    Params.SetDpiY(R.YDensity);
  }
  Params.FreeColorMap();
  Params.JPEG_Progressive = R.Progressive;
  Params.OriginalWidth = R.StoredWidth;
  Params.OriginalHeight = R.StoredHeight;
  Params.JPEG_Scale_Used = R.ScaleDenom;
}

// Needs the marker list and the header's resolution to be in Params already. For each kind of
// metadata the first segment that loads wins and later ones are ignored. Without a Bitmap the
// orientation tag is left as it was read.
void ParseMetadata(TPxBitmap* Bitmap, TIOParamsVals& Params) {
  TPxMarkerList& AMarkers = Params.JPEG_MarkerList;
  for (int AI = 0; AI < AMarkers.Count(); ++AI)
    if (AMarkers.MarkerType(AI) == kAPP13 &&
        Params.IPTC_Info.LoadFromBuffer(AMarkers.MarkerData(AI), AMarkers.MarkerLength(AI)))
      break;
  // The resolution of the JFIF header: loading the EXIF fields sets the
  // resolution from the EXIF tags (or to 0 without them), the header's holds.
  const int JfifX = Params.DpiX, JfifY = Params.DpiY;
  for (int AI = 0; AI < AMarkers.Count(); ++AI)
    if (AMarkers.MarkerType(AI) == kAPP1 &&
        LoadEXIFFromAPP1(AMarkers.MarkerData(AI), AMarkers.MarkerLength(AI), Params))
      break;
  // A JFIF header that gives an aspect ratio only takes the EXIF resolution,
  // the fraction dropped. The TIFF reader gives it per inch already, also
  // for a unit of centimetres, so it is not converted a second time.
  if (JfifX == 1 && JfifY == 1) {
    Params.SetDpiX(ResolutionToDpi(std::trunc(Params.EXIF_XResolution)));
    Params.SetDpiY(ResolutionToDpi(std::trunc(Params.EXIF_YResolution)));
  } else {
    Params.SetDpiX(JfifX);
    Params.SetDpiY(JfifY);
  }
  // Turning the pixels and resetting the tag to 1 belong together: with the old tag kept, a viewer
  // that honours it would turn the image a second time. The EXIF fields must be loaded before
  // this.
  if (Params.JPEG_EnableAdjustOrientation && Bitmap) {
    ApplyEXIFOrientation(*Bitmap, Params.EXIF_Orientation);
    Params.SetEXIF_Orientation(1);
  }
  for (int AI = 0; AI < AMarkers.Count(); ++AI)
    if (AMarkers.MarkerType(AI) == kAPP1 && LoadXMPFromAPP1(AMarkers.MarkerData(AI), AMarkers.MarkerLength(AI), Params))
      break;
}

// The 8BIM resolution resource (0x03ED) of an APP13 segment gets DpiX and
// DpiY as 16.16 fixed point, in inches.
void UpdateResolutionResource(TIOParamsVals& Params) {
  // Patches the bytes inside the stored marker, so the segment keeps its length. If the segment or
  // the resource is missing or too short, nothing is changed.
  TPxMarkerList& AMarkers = Params.JPEG_MarkerList;
  int AIndex = AMarkers.IndexOf(kAPP13);
  if (AIndex < 0) return;
  uint8_t* AData = AMarkers.MarkerData(AIndex);
  const size_t ALength = static_cast<size_t>(AMarkers.MarkerLength(AIndex));
  static const uint8_t ATag[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
  if (!AData || ALength < 6) return;
  const uint8_t* AFound = std::search(AData, AData + ALength, ATag, ATag + 6);
  if (AFound == AData + ALength) return;
  size_t AM = static_cast<size_t>(AFound - AData);
  // The resource name is a Pascal string padded to an even length.
  if (AM + 7 > ALength) return;
  // The length byte and the name are rounded up to an even total: an empty name takes 2 bytes, a
  // name of 3 characters takes 4.
  size_t NameSize = (1u + AData[AM + 6] + 1u) & ~size_t(1);
  size_t SizeAt = AM + 6 + NameSize;
  if (SizeAt + 4 > ALength) return;
  uint32_t ASize = uint32_t(AData[SizeAt]) << 24 | uint32_t(AData[SizeAt + 1]) << 16 |
                   uint32_t(AData[SizeAt + 2]) << 8 | AData[SizeAt + 3];
  size_t AAt = SizeAt + 4;
  // The part used here is two halves of 8 bytes, horizontal then vertical, each a 32-bit
  // resolution followed by two 16-bit unit fields.
  if (ASize < 16 || AAt + 16 > ALength) return;
  auto APut32 = [&](size_t P, uint32_t V) {
    for (int AI = 0; AI < 4; ++AI) AData[P + AI] = static_cast<uint8_t>(V >> (24 - 8 * AI));
  };
  // 300 dpi is written as the bytes 01 2C 00 00, the whole number in the upper 16 bits.
  APut32(AAt, static_cast<uint32_t>(Params.DpiX) << 16);
  APut32(AAt + 8, static_cast<uint32_t>(Params.DpiY) << 16);
  // These are the low ends of the four unit fields, two in each half; each becomes a big-endian 1,
  // for inches.
  for (size_t AUnit : {4u, 6u, 12u, 14u}) {
    AData[AAt + AUnit] = 0;
    AData[AAt + AUnit + 1] = 1;
  }
}

// The Photoshop segment Old with its IPTC resource (0x0404) replaced by the
// one of Iptc (a whole Photoshop segment, or empty to drop it); every other
// resource (resolution, paths, ...) is kept. Empty when Old is no Photoshop
// segment or nothing remains.
std::vector<uint8_t> MergeIPTCResource(const uint8_t* Old, size_t OldSize, const std::vector<uint8_t>& Iptc) {
  // Walks the resources of Old one by one, copies each except the IPTC one, and appends the new
  // IPTC at the end. The walk stops at the first entry that has no 8BIM signature or runs past the
  // data; what was copied up to there is kept.
  static const char AHeader[] = "Photoshop 3.0";
  constexpr size_t KHeader = sizeof AHeader;  // with its zero
  std::vector<uint8_t> AOut;
  if (!Old || OldSize < KHeader || std::memcmp(Old, AHeader, KHeader) != 0) return AOut;
  AOut.assign(Old, Old + KHeader);
  bool Kept = false;
  size_t AP = KHeader;
  // 12 bytes is the smallest resource: signature 4, id 2, empty name 2, size 4.
  while (AP + 12 <= OldSize && std::memcmp(Old + AP, "8BIM", 4) == 0) {
    const int AId = Old[AP + 4] << 8 | Old[AP + 5];
    const size_t NameSize = (1u + Old[AP + 6] + 1u) & ~size_t(1);
    const size_t SizeAt = AP + 6 + NameSize;
    if (SizeAt + 4 > OldSize) break;
    const size_t ASize =
        size_t(Old[SizeAt]) << 24 | size_t(Old[SizeAt + 1]) << 16 | size_t(Old[SizeAt + 2]) << 8 | Old[SizeAt + 3];
    // Data is padded to an even length, so a size of 5 takes 6 bytes. The size itself does not
    // count the pad byte.
    const size_t AEnd = SizeAt + 4 + ASize + (ASize & 1);
    // Tested without the pad byte, so a last resource that lacks its padding is still accepted.
    // The missing zero is added when it is copied, which keeps whatever follows at an even offset.
    if (SizeAt + 4 + ASize > OldSize) break;
    if (AId != 0x0404) {
      AOut.insert(AOut.end(), Old + AP, Old + std::min(AEnd, OldSize));
      if (AEnd > OldSize) AOut.push_back(0);
      Kept = true;
    }
    AP = AEnd;
  }
  // Iptc brings its own Photoshop header, which is skipped because AOut already starts with one.
  if (Iptc.size() > KHeader) {
    AOut.insert(AOut.end(), Iptc.begin() + KHeader, Iptc.end());
    Kept = true;
  }
  // A header with no resources behind it is not worth a segment; the caller takes the empty result
  // as nothing to merge.
  if (!Kept) AOut.clear();
  return AOut;
}

class TJPEGCodec : public TPxImageCodec {
 public:
  TJPEGCodec() : TPxImageCodec(ioJPEG) {}
  bool CanWrite() const override { return true; }

  // Accepts bare JPEG data as well as data behind the 12-byte header that Write puts in front when
  // StreamHeaders is set. With the header, the stream ends up exactly behind the framed data
  // wherever the decoder stopped, so whatever is stored next can be read.
  void Read(TPxReadJob& Job) override {
    int64_t AStart = Job.Stream.Position();
    int64_t AEnd = -1;
    if (!Job.FromFile) {
      // A 12-byte stream header "JFIF", 0, length in front of the data.
      uint8_t AHeader[12];
      // Five bytes are compared, the zero after JFIF included. Without a match the position goes
      // back, because those 12 bytes already belong to the image.
      if (Job.Stream.Read(AHeader, 12) == 12 && std::memcmp(AHeader, "JFIF", 5) == 0)
        AEnd = AStart + 12 +
               (uint32_t(AHeader[8]) | uint32_t(AHeader[9]) << 8 | uint32_t(AHeader[10]) << 16 |
                uint32_t(AHeader[11]) << 24);
      else
        Job.Stream.SetPosition(AStart);
    }
    ReadJPEGStream(Job.Stream, nullptr, Job.Bitmap, Job.Params, Job.Progress,
                   {.ParamsOnly = Job.ParamsOnly, .NativePixelFormat = Job.Params.IsNativePixelFormat});
    if (AEnd >= 0) Job.Stream.SetPosition(AEnd);
  }

  bool DetectContent(int ContentType, TStream& Stream) override {
    return ContentType == ioJPEG && FindJPEGStart(Stream, true) >= 0;
  }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    static const char* const KNames[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
    // Indexed by the colour space, so the order of the names must match the ioJPEG constants.
    // Values above the last name give no suffix.
    return Params.JPEG_ColorSpace <= ioJPEG_YCbCrK ? KNames[Params.JPEG_ColorSpace] : "";
  }

  // The interface passes no progress record, so a local one supplies the abort flag; the caller
  // sees only the returned result.
  bool ReplaceEXIF(TStream& Source, TStream& Dest, TIOParamsVals& Params) override {
    bool AAborting = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAborting;
    return ReplaceJPEGEXIF(Source, Dest, Params, AProgress);
  }

  bool LosslessTransform(TStream& InStream, TStream& OutStream, const TPxJPEGTransformOptions& Options) override {
    return JPEGLosslessTransform(InStream, OutStream, Options.Transform, Options.GrayScale, Options.CopyMarkers,
                                 Options.CutRect, Options.UpdateEXIF);
  }

  void BeforeWrite(TPxWriteJob& Job) override { RefreshJPEGMarkers(Job.Params); }

  void Write(TPxWriteJob& Job) override {
    // The length is not known before encoding, so 12 zero bytes hold the place and are overwritten
    // afterwards. This needs a stream that can seek.
    const bool AHeader = Job.StreamHeaders && !Job.ToFile;
    int64_t AStart = Job.Stream.Position();
    if (AHeader) {
      uint8_t Zero[12] = {};
      Job.Stream.WriteBuffer(Zero, 12);
    }
    WriteJPEGStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress);
    if (AHeader) {
      int64_t AEnd = Job.Stream.Position();
      // Counts the JPEG data without the header, least significant byte first, which is how Read
      // computes the end.
      uint32_t ALength = static_cast<uint32_t>(AEnd - AStart - 12);
      uint8_t ABytes[12] = {'J',
                            'F',
                            'I',
                            'F',
                            0,
                            0,
                            0,
                            0,
                            uint8_t(ALength),
                            uint8_t(ALength >> 8),
                            uint8_t(ALength >> 16),
                            uint8_t(ALength >> 24)};
      Job.Stream.SetPosition(AStart);
      Job.Stream.WriteBuffer(ABytes, 12);
      // Back to the end, or the next write to this stream would overwrite the image.
      Job.Stream.SetPosition(AEnd);
    }
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewJPEGCodec() {
  return std::make_unique<TJPEGCodec>();
}

// When the file has no profile, one already present in Params stays.
void ReadJPEGICCProfile(TStream& Stream, TIOParamsVals& Params) {
  std::vector<uint8_t> Profile = ReadJPEGICCBytes(Stream);
  if (!Profile.empty())
    Params.GetInputICCProfile().LoadFromBuffer(Profile.data(), static_cast<int64_t>(Profile.size()));
}

// Returns the number of rows decoded, and 0 for a parameters-only read, for a thumbnail used in
// place of the image, and when no JPEG start is found.
int ReadJPEGStream(TStream& Stream, TStream* TablesStream, TPxBitmap* Bitmap, TIOParamsVals& Params,
                   TProgressRec& Progress, const TPxJPEGReadOptions& Options) {
  if (Params.JPEG_GetExifThumbnail) {
    // The EXIF thumbnail stands in for the image when the file has one. The
    // metadata pass starts where this read starts (a stream header may lie
    // in front of the image).
    const int64_t AEntry = Stream.Position();
    // A thumbnail left from an earlier read would otherwise be taken for this file's.
    if (TPxBitmap* AThumbnail = Params.EXIF_Thumbnail()) AThumbnail->FreeImage(true);
    // Cleared for the nested call, which would otherwise enter this branch again without end; it
    // is set again afterwards.
    Params.SetJPEG_GetExifThumbnail(false);
    // The metadata pass overwrites Width and Height with the stored size, but the full decode
    // needs them as the wanted size.
    const int AWidth = Params.Width, AHeight = Params.Height;
    TPxJPEGReadOptions Metadata = Options;
    Metadata.ParamsOnly = true;
    // The thumbnail is part of the EXIF data, so parsing is required here whatever the caller
    // asked for.
    Metadata.ParseMetadata = true;
    Metadata.ReadICC = false;
    Metadata.MaxRows = -1;
    Metadata.NativePixelFormat = Params.IsNativePixelFormat;
    ReadJPEGStream(Stream, TablesStream, Bitmap, Params, Progress, Metadata);
    Stream.SetPosition(AEntry);
    Params.SetJPEG_GetExifThumbnail(true);
    Params.Width = AWidth;
    Params.Height = AHeight;
    TPxBitmap* AThumbnail = Params.EXIF_Thumbnail();
    if (AThumbnail && !AThumbnail->IsEmpty() && !Progress.Aborting()) {
      if (Bitmap) Bitmap->Assign(*AThumbnail);
      return 0;
    }
    // There is no usable thumbnail, so the normal read follows from the same start. ApplyHeader
    // replaces these two values once a header has been read.
    Params.OriginalWidth = AWidth;
    Params.OriginalHeight = AHeight;
  }
  Params.JPEG_WarningTot = 0;
  Params.JPEG_WarningCode = 0;
  int64_t AStart = FindJPEGStart(Stream, true);
  if (AStart < 0) {
    Progress.SetAborting();
    return 0;
  }
  Stream.SetPosition(AStart);
  if (Options.ReadICC) ReadJPEGICCProfile(Stream, Params);
  TPxICC* Profile = Params.InputICCProfile();
  // A profile the caller placed in Params counts too, even when ReadICC is off.
  const bool Managed = Profile && EnableCMS;

  TPxJPEGDecodeRequest ARequest;
  ARequest.Tables = TablesStream;
  ARequest.ParamsOnly = Options.ParamsOnly;
  ARequest.KeepYCbCr = Options.KeepYCbCr;
  ARequest.InvertCMYK = Options.InvertCMYK;
  ARequest.NativePixelFormat = Options.NativePixelFormat;
  ARequest.MaxRows = Options.MaxRows;
  ARequest.DCTMethod = Params.JPEG_DCTMethod;
  ARequest.Scale = Params.JPEG_Scale;
  // Width and Height are input here, the wanted size, and become output after the decode.
  ARequest.WantedWidth = Params.Width;
  ARequest.WantedHeight = Params.Height;
  ARequest.ColorManaged = Managed;
  TIOParamsVals* AParams = &Params;
  // The lambda holds a plain pointer to Params, so the request must not outlive this call.
  ARequest.RowConvert = [AParams](uint8_t* Source, int Layout, uint8_t* Dest, int Count) {
    ColorConvertProc(Source, Layout, Dest, AParams, Count, 1);
  };
  TPxJPEGDecodeResult AResult;
  int ARows = JPEGDecodeStream(Stream, Bitmap, ARequest, AResult, Progress);

  // Without a readable header Params keeps its earlier values. A parameters-only read reports the
  // size stored in the file, a decode the size after scaling.
  if (AResult.HeaderRead) {
    ApplyHeader(AResult, Params);
    if (Options.ParamsOnly) {
      Params.Width = AResult.StoredWidth;
      Params.Height = AResult.StoredHeight;
    } else if (AResult.OutputWidth > 0) {
      Params.Width = AResult.OutputWidth;
      Params.Height = AResult.OutputHeight;
    }
  }
  TPxMarkerList& AMarkers = Params.JPEG_MarkerList;
  // The list is rebuilt on each decode, so markers of an earlier file cannot reach ParseMetadata.
  AMarkers.Clear();
  for (const TPxJPEGMarker& AM : AResult.Markers)
    AMarkers.AddMarker(AM.Code, AM.Data.data(), static_cast<int>(AM.Data.size()));
  if (Options.DropAppliedICC && Managed && Profile->HasTransform()) {
    // The pixels are converted: the profile no longer describes them.
    Profile->FreeTransform();
    // Runs backwards because deleting a marker shifts the ones behind it.
    for (int AI = AMarkers.Count() - 1; AI >= 0; --AI)
      if (AMarkers.MarkerType(AI) == kAPP2) AMarkers.DeleteMarker(AI);
  }
  if (AResult.Warnings > 0) {
    Params.JPEG_WarningTot = static_cast<int>(AResult.Warnings);
    Params.JPEG_WarningCode = AResult.LastMessageCode;
  }
  // Like every reader that stops early: the rows there are, and a warning.
  if (AResult.Truncated && !Options.ParamsOnly) Progress.Warn(kMsgTruncatedFile);
  // Comes last because it needs the new marker list, the resolution from ApplyHeader and the
  // finished pixels to turn.
  if (Options.ParseMetadata) ParseMetadata(Bitmap, Params);
  return Options.ParamsOnly ? 0 : ARows;
}

// Encodes Bitmap with the settings and the marker list of Params. The pixels of the caller's
// bitmap are not changed, but the marker list is sorted in place.
void WriteJPEGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  bool OwnAbort = false;
  // There is a flag to set even when the caller supplied none; the encoder gets a copy of the
  // progress record that points at it.
  bool* AAbort = Progress.AbortFlag ? Progress.AbortFlag : &OwnAbort;
  TProgressRec AProgress = Progress;
  AProgress.AbortFlag = AAbort;
  TPxBitmap* ASource = &Bitmap;
  std::unique_ptr<TPxBitmap> Converted;
  if (Bitmap.PixelFormat() != px24RGB) {
    Converted = std::make_unique<TPxBitmap>();
    Converted->Assign(Bitmap);
    Converted->SetPixelFormat(px24RGB);
    ASource = Converted.get();
  }
  if (ASource->Width() == 0 || ASource->Height() == 0) {
    *AAbort = true;
    return;
  }
  TPxJPEGEncodeRequest ARequest;
  ARequest.ColorSpace = Params.JPEG_ColorSpace;
  ARequest.Quality = Params.JPEG_Quality;
  ARequest.DCTMethod = Params.JPEG_DCTMethod;
  ARequest.CromaSubsampling = Params.JPEG_CromaSubsampling;
  ARequest.OptimalHuffman = Params.JPEG_OptimalHuffman;
  ARequest.Smooth = Params.JPEG_Smooth;
  ARequest.Progressive = Params.JPEG_Progressive;
  // A resolution of 0 means it is not set, and the default is written.
  ARequest.DpiX = Params.DpiX ? Params.DpiX : DefaultDPIX;
  ARequest.DpiY = Params.DpiY ? Params.DpiY : DefaultDPIY;
  Params.JPEG_MarkerList.SortMarkers();
  for (int AI = 0; AI < Params.JPEG_MarkerList.Count(); ++AI) {
    const uint8_t* AData = Params.JPEG_MarkerList.MarkerData(AI);
    int ALength = Params.JPEG_MarkerList.MarkerLength(AI);
    // The bytes are copied into the request; a marker without data becomes an empty segment.
    ARequest.Markers.push_back({Params.JPEG_MarkerList.MarkerType(AI),
                                AData ? std::vector<uint8_t>(AData, AData + ALength) : std::vector<uint8_t>()});
  }
  // No profile for the conversion to CMYK: the plain kernel or the carried printer profile.
  ARequest.ToCMYK = [](uint8_t* Source, uint8_t* Dest, int Count) {
    ColorConvertProc(Source, 1, Dest, nullptr, Count, 2);
  };
  JPEGEncodeStream(Stream, *ASource, ARequest, AProgress);
  // The encoder worked on the copy, so its step size is handed back to the caller's record.
  Progress.PercentPerRow = AProgress.PercentPerRow;
}

// Brings the marker list up to date with the editable fields of Params, in the order resolution,
// IPTC, EXIF, XMP. The resolution has to come first: it is patched inside the APP13 segment, from
// which the IPTC step then copies the resources it keeps.
void RefreshJPEGMarkers(TIOParamsVals& Params) {
  UpdateResolutionResource(Params);
  TPxMarkerList& AMarkers = Params.JPEG_MarkerList;
  // Unchanged IPTC leaves the segment as it was read. The second condition covers fields that were
  // set while there are no markers at all.
  if (Params.IPTC_Info.UserChanged() || (Params.IPTC_Info.Count() > 0 && AMarkers.Count() == 0)) {
    std::vector<uint8_t> AIptc = Params.IPTC_Info.SaveToBuffer(true);
    int AIndex = AMarkers.IndexOf(kAPP13);
    if (AIndex >= 0) {
      // The segment's other Photoshop resources stay: only the IPTC changed.
      std::vector<uint8_t> Merged =
          MergeIPTCResource(AMarkers.MarkerData(AIndex), static_cast<size_t>(AMarkers.MarkerLength(AIndex)), AIptc);
      // Otherwise AIptc stays the plain IPTC segment and replaces the old one whole. If it is
      // empty as well, the segment is deleted below.
      if (!Merged.empty() && Merged.size() <= kMaxSegmentData) AIptc = std::move(Merged);
    }
    if (!AIptc.empty()) {
      if (AIndex >= 0)
        AMarkers.SetMarker(AIndex, kAPP13, AIptc.data(), static_cast<int>(AIptc.size()));
      else
        AMarkers.AddMarker(kAPP13, AIptc.data(), static_cast<int>(AIptc.size()));
    } else if (AIndex >= 0) {
      AMarkers.DeleteMarker(AIndex);
    }
  }
  if (Params.EXIF_HasEXIF) {
    std::vector<uint8_t> AExif = SaveEXIFToBuffer(Params, true);
    if (AExif.size() > kMaxSegmentData && Params.EXIF_Thumbnail()) {
      // A thumbnail too large for one segment is left out, not the fields.
      TIOParamsVals AFields;
      // The thumbnail is dropped from a copy, so the caller's Params still has it after the write.
      AFields.Assign(Params);
      AFields.FreeEXIF_Thumbnail();
      AExif = SaveEXIFToBuffer(AFields, true);
    }
    // The old EXIF block is removed only when a new one that fits is ready to take its place.
    if (!AExif.empty() && AExif.size() <= kMaxSegmentData) {
      // XMP blocks are APP1 too, so the header bytes decide. The length test comes first and keeps
      // the comparison inside the data.
      for (int AI = 0; AI < AMarkers.Count(); ++AI)
        if (AMarkers.MarkerType(AI) == kAPP1 && AMarkers.MarkerLength(AI) >= 6 &&
            std::memcmp(AMarkers.MarkerData(AI), kEXIFHeader, 5) == 0) {
          AMarkers.DeleteMarker(AI);
          break;
        }
      AMarkers.AddMarker(kAPP1, AExif.data(), static_cast<int>(AExif.size()));
    }
  }
  // The old packet goes even when XMP_Info is empty, so clearing that field removes XMP from the
  // file.
  for (int AI = 0; AI < AMarkers.Count(); ++AI)
    if (AMarkers.MarkerType(AI) == kAPP1 && IsXMPBlock(AMarkers.MarkerData(AI), AMarkers.MarkerLength(AI))) {
      AMarkers.DeleteMarker(AI);
      break;
    }
  // A packet longer than a segment can hold is not cut short: it stays out.
  if (!Params.XMP_Info.empty() && Params.XMP_Info.size() + kXMPSignatureSize <= kMaxSegmentData) {
    std::vector<uint8_t> Xmp = SaveXMPToBuffer(Params);
    AMarkers.AddMarker(kAPP1, Xmp.data(), static_cast<int>(Xmp.size()));
  }
}

}  // namespace vindral
