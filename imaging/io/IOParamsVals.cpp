/*
 * Keeps one image's parameters and metadata consistent while they are reset, cleared, copied and
 * set. Scalar and array fields come from a table, IOParamsFields.inc, which is included once per
 * operation with PX_FIELD and PX_ARRAY redefined, so a field's flags decide which operations touch
 * it. Lists, LZW hooks and owned objects are outside the table and are handled by hand beside each
 * include, so a new one needs its own line in the reset, the copy and, if it is metadata, the
 * clearing. Setters write fields of one meaning together and pass a resolution on to the owner's
 * attached view; the owner may be null throughout.
 */
#include "imaging/io/IOParamsVals.h"

#include <algorithm>
#include <cmath>

#include "foundation/settings/SettingsStore.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxSystemHelpers.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

using namespace IOParamsFieldFlags;

int DefaultDPIX = 300;
int DefaultDPIY = 300;
constexpr int64_t kDefaultMaxImagePixels = 1000000000;
int64_t MaxImagePixels = kDefaultMaxImagePixels;
bool BufferedReadsRelative = false;

void ReadMaxImagePixelsSetting() {
  // A DWORD, taken unsigned: limits up to 4 gigapixels can be set.
  const auto AValue = static_cast<uint32_t>(SettingsReadInteger("Vindral\\Main", "MaxImagePixels", 0));
  // The cast to 32 bits unsigned comes before the widening, so a setting of 3,000,000,000 that
  // arrives as a negative int still counts as 3,000,000,000. Zero, the fallback passed above,
  // selects the default.
  MaxImagePixels = AValue > 0 ? static_cast<int64_t>(AValue) : kDefaultMaxImagePixels;
}

namespace {

// The JPEG APP1 segment type. XMP travels in APP1 too, so the type alone does not identify EXIF
// and the content is tested as well.
constexpr uint8_t kAPP1 = 0xE1;

}  // namespace

// With an owner, SetDefaultParams already calls its GetVclBitmap and AttachedRaster, so the owner
// must be able to answer both when it creates its record.
TIOParamsVals::TIOParamsVals(TRasterIO* Owner) : FOwner(Owner) {
  SetDefaultParams();
}

TIOParamsVals::~TIOParamsVals() = default;

// ---- objects made on first use ----------------------------------------------------

TPxImagingAnnot& TIOParamsVals::GetImagingAnnot() {
  // The reference returned is good until the object is dropped, which SetDefaultParams,
  // ClearMetadata and an Assign from a record without annotations all do.
  if (!FImagingAnnot) FImagingAnnot = std::make_unique<TPxImagingAnnot>(this);
  return *FImagingAnnot;
}

TPxBitmap& TIOParamsVals::GetEXIF_Thumbnail() {
  if (!EXIF_Thumbnail_) EXIF_Thumbnail_ = std::make_unique<TPxBitmap>();
  return *EXIF_Thumbnail_;
}

TPxICC& TIOParamsVals::GetInputICCProfile() {
  if (!FInputICCProfile) FInputICCProfile = std::make_unique<TPxICC>();
  return *FInputICCProfile;
}

TPxICC& TIOParamsVals::GetOutputICCProfile() {
  if (!FOutputICCProfile) {
    FOutputICCProfile = std::make_unique<TPxICC>();
    // Loaded only at creation, so a profile put here later is not overwritten by another call.
    FOutputICCProfile->LoadSystemSRGB();
  }
  return *FOutputICCProfile;
}

TPxICC& TIOParamsVals::GetAuxICCProfile() {
  if (!FAuxICCProfile) FAuxICCProfile = std::make_unique<TPxICC>();
  return *FAuxICCProfile;
}

// ---- whole-record operations -----------------------------------------------------------

void TIOParamsVals::SetDefaultParams() {
// Fields flagged fNoReset keep what they hold; in a new record that is the zero value of their
// declaration.
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if (!((Flags)&fNoReset)) Name = static_cast<CType>(Default);
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  std::fill(std::begin(Name), std::end(Name), static_cast<CType>(Default));
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  FreeColorMap();
  if (FOwner) {
    if (TBitmap* Vcl = FOwner->GetVclBitmap()) {
      Width = Vcl->Width();
      Height = Vcl->Height();
    }
    // Set after the table loop, which would otherwise overwrite them, and through the setters so
    // that an attached view can follow. A record without an owner keeps the resolution the loop
    // left.
    SetDpiX(DefaultDPIX);
    SetDpiY(DefaultDPIY);
  }
  GIF_Comments.clear();
  // The hooks are copied at this moment; a later change of the process-wide defaults reaches this
  // record only at its next reset.
  GIF_LZWDecoder = DefaultGIFLZWDecoder;
  GIF_LZWEncoder = DefaultGIFLZWEncoder;
  TIFF_LZWDecoder = DefaultTIFFLZWDecoder;
  TIFF_LZWEncoder = DefaultTIFFLZWEncoder;
  JPEG_MarkerList.Clear();
  for (TSize& ASize : ICO_Sizes) ASize = TSize{};
  // One icon image of 64 x 64 at 8 bits is the default; the other 15 entries stay empty.
  ICO_Sizes[0] = TSize{64, 64};
  std::fill(std::begin(ICO_BitCount), std::end(ICO_BitCount), 0);
  ICO_BitCount[0] = 8;
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
  DICOM_Tags.Clear();
  IPTC_Info.Clear();
  PXM_Comments.clear();
  ResetEXIF();
  FImagingAnnot.reset();
  FInputICCProfile.reset();
  FOutputICCProfile.reset();
  FAuxICCProfile.reset();
}

void TIOParamsVals::ResetEXIF() {
  // Written directly, not through the setters: DpiX, DpiY and
  // TIFF_Orientation keep their values, and EXIF_Tags ends empty.
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if ((Flags)&fExif) Name = static_cast<CType>(Default);
// Unlike in SetDefaultParams, arrays are filtered by flag here, so those without fExif are left
// alone.
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  if ((Flags)&fExif) std::fill(std::begin(Name), std::end(Name), static_cast<CType>(Default));
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  EXIF_Tags.clear();
  EXIF_Thumbnail_.reset();
  EXIF_MakerNote.Clear();
  // The raw EXIF block in the marker list goes as well, or it would still carry the values just
  // reset.
  DeleteEXIFMarker();
}

// Removes the first APP1 marker whose data is an EXIF block. It returns straight after the
// deletion, so the loop never goes on over a list whose indexes have shifted.
void TIOParamsVals::DeleteEXIFMarker() {
  for (int AI = 0; AI < JPEG_MarkerList.Count(); ++AI)
    if (JPEG_MarkerList.MarkerType(AI) == kAPP1 &&
        IsEXIFBlock(JPEG_MarkerList.MarkerData(AI), JPEG_MarkerList.MarkerLength(AI))) {
      JPEG_MarkerList.DeleteMarker(AI);
      return;
    }
}

void TIOParamsVals::ClearMetadata() {
  IPTC_Info.Clear();
  FImagingAnnot.reset();
  JPEG_MarkerList.Clear();
  ResetEXIF();
  GIF_Comments.clear();
  DICOM_Tags.Clear();
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if ((Flags)&fMeta) Name = static_cast<CType>(Default);
// Empty on purpose for this pass: fMeta acts on scalar fields only, and the EXIF arrays were
// already reset by ResetEXIF.
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags)
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  PXM_Comments.clear();
  // Only the profile of the file read is dropped; the output and fallback profiles are conversion
  // choices and stay.
  FInputICCProfile.reset();
}

void TIOParamsVals::Assign(const TIOParamsVals& Source) {
  if (&Source == this) return;
  // Through the setters first, so that a view that keeps a resolution
  // follows; the plain copy below then takes the EXIF resolution as it stands.
  SetDpiX(Source.DpiX);
  SetDpiY(Source.DpiY);
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if (!((Flags)&fNoAssign)) Name = Source.Name;
// Arrays are copied whatever their flags; fNoAssign holds back scalar fields only.
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  std::copy(std::begin(Source.Name), std::end(Source.Name), std::begin(Name));
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  // Each page index is copied as it stands (the six may differ in Source).
  SetTIFF_Orientation(Source.TIFF_Orientation);
  // This also writes GetThumbnail, so after the copy the shared request equals the source's JPEG
  // request, while RAW_GetExifThumbnail keeps the value from the table copy.
  SetJPEG_GetExifThumbnail(Source.JPEG_GetExifThumbnail);
  ColorMap = Source.ColorMap;
  GIF_Comments = Source.GIF_Comments;
  PNG_TextKeys = Source.PNG_TextKeys;
  PNG_TextValues = Source.PNG_TextValues;
  PXM_Comments = Source.PXM_Comments;
  JPEG_MarkerList.Assign(&Source.JPEG_MarkerList);
  IPTC_Info.Assign(&Source.IPTC_Info);
  DICOM_Tags.Assign(&Source.DICOM_Tags);
  EXIF_MakerNote.Assign(&Source.EXIF_MakerNote);
  EXIF_Tags = Source.EXIF_Tags;
  std::copy(std::begin(Source.ICO_Sizes), std::end(Source.ICO_Sizes), std::begin(ICO_Sizes));
  std::copy(std::begin(Source.ICO_BitCount), std::end(Source.ICO_BitCount), std::begin(ICO_BitCount));
  GIF_LZWDecoder = Source.GIF_LZWDecoder;
  GIF_LZWEncoder = Source.GIF_LZWEncoder;
  TIFF_LZWDecoder = Source.TIFF_LZWDecoder;
  TIFF_LZWEncoder = Source.TIFF_LZWEncoder;
  if (Source.FImagingAnnot)
    GetImagingAnnot().Assign(Source.FImagingAnnot.get());
  else
    FImagingAnnot.reset();
  // A profile missing in the source is dropped here too. A needed one is made directly, not
  // through GetOutputICCProfile, which would load sRGB only for it to be replaced.
  auto CopyProfile = [](std::unique_ptr<TPxICC>& Mine, const std::unique_ptr<TPxICC>& Theirs) {
    if (!Theirs) {
      Mine.reset();
      return;
    }
    if (!Mine) Mine = std::make_unique<TPxICC>();
    Mine->Assign(Theirs.get());
  };
  CopyProfile(FInputICCProfile, Source.FInputICCProfile);
  CopyProfile(FOutputICCProfile, Source.FOutputICCProfile);
  CopyProfile(FAuxICCProfile, Source.FAuxICCProfile);
  if (Source.EXIF_Thumbnail_) GetEXIF_Thumbnail().Assign(*Source.EXIF_Thumbnail_);
}

void TIOParamsVals::CopyCompressionParams(const TIOParamsVals& Source) {
  if (&Source == this) return;
// Takes fComp fields alone, so size, resolution and metadata stay unless flagged so; the LZW hooks
// are not in the table and follow below.
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if ((Flags)&fComp) Name = Source.Name;
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags)
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  // EXIF_Orientation changes with it, although the rest of the EXIF data is left alone.
  SetTIFF_Orientation(Source.TIFF_Orientation);
  TIFF_LZWDecoder = Source.TIFF_LZWDecoder;
  TIFF_LZWEncoder = Source.TIFF_LZWEncoder;
  GIF_LZWDecoder = Source.GIF_LZWDecoder;
  GIF_LZWEncoder = Source.GIF_LZWEncoder;
}

// Builds "Description (EXT)" and appends the codec's own suffix. The two lookups are independent:
// a type without a registry entry can still get a suffix, and one found in neither gives an empty
// string.
std::string TIOParamsVals::GetFileTypeStr() const {
  std::string AText;
  if (const TPxFileFormatInfo* AInfo = GetFileFormatInfo(FileType))
    AText = AInfo->Description + " (" + PxUpperCase(GetFileFormatExt(FileType, 0)) + ")";
  if (const TPxImageCodec* ACodec = BuiltInImageCodec(FileType)) AText += ACodec->DescriptionSuffix(*this);
  return AText;
}

void TIOParamsVals::CreateEXIFThumbnail() {
  if (TPxBitmap* AImage = FOwner ? FOwner->WorkingBitmap() : nullptr) CreateEXIFThumbnail(*AImage);
}

void TIOParamsVals::CreateEXIFThumbnail(TPxBitmap& Image) {
  if (Image.IsEmpty()) return;
  TPxBitmap& AThumbnail = GetEXIF_Thumbnail();
  const int AWidth = 160;
  // Keeps the proportions at a width of 160: 4000 x 3000 gives 120 rows. A strip of 10000 x 10
  // works out at 0.16, rounds to 0 and is held at 1 row. Narrower images are enlarged.
  const int AHeight =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(Image.Height()) * AWidth / Image.Width())));
  // Works on a copy, because the conversion to 24 bits must not change the caller's image.
  TPxBitmap ASource;
  ASource.Assign(Image);
  ASource.SetPixelFormat(px24RGB);
  if (!AThumbnail.Allocate(AWidth, AHeight, px24RGB)) return;
  // The product is taken in 64 bits, since 100,000 x 50,000 pixels would overflow an int. A single
  // pixel goes to the nearest-neighbour path.
  if (ASource.Width() * int64_t{ASource.Height()} > 1)
    ResampleImage(ASource, AThumbnail, rfTriangle, nullptr, nullptr);
  else
    ResampleNearest(ASource, AThumbnail, nullptr, nullptr);
  // Thumbnails are held upright, as the EXIF reader delivers them.
  ApplyEXIFOrientation(AThumbnail, EXIF_Orientation);
}

// ---- setters ---------------------------------------------------------------------------

void TIOParamsVals::SetDpiX(int Value) {
  DpiX = Value;
  // Written directly: SetEXIF_XResolution calls this method, so calling it from here would never
  // end.
  EXIF_XResolution = Value;
  if (TPxView* AView = FOwner ? FOwner->AttachedRaster() : nullptr)
    if (AView->KeepsDPI()) AView->SetViewDPI(Value, AView->ViewDpiY());
}

void TIOParamsVals::SetDpiY(int Value) {
  DpiY = Value;
  EXIF_YResolution = Value;
  if (TPxView* AView = FOwner ? FOwner->AttachedRaster() : nullptr)
    if (AView->KeepsDPI()) AView->SetViewDPI(AView->ViewDpiX(), Value);
}

int ResolutionToDpi(double Value) {
  // Resolutions beyond a million dots per inch are damaged fields: they are
  // held at that bound instead of wrapping round.
  constexpr double kLimit = 1000000.0;
  // Only NaN differs from itself. It has to be caught here, as the clamp would let it through and
  // its conversion to int is undefined; infinities are handled by the clamp.
  if (!(Value == Value)) return 0;
  // With the default rounding mode 72.5 gives 72 and 73.5 gives 74.
  return static_cast<int>(std::nearbyint(std::clamp(Value, -kLimit, kLimit)));  // halves to even
}

void TIOParamsVals::SetEXIF_XResolution(double Value) {
  // Must come before the next line, because SetDpiX stores the rounded number in EXIF_XResolution.
  // For 72.5, DpiX ends as 72 and EXIF_XResolution as 72.5.
  SetDpiX(ResolutionToDpi(Value));
  EXIF_XResolution = Value;
}

void TIOParamsVals::SetEXIF_YResolution(double Value) {
  SetDpiY(ResolutionToDpi(Value));
  EXIF_YResolution = Value;
}

void TIOParamsVals::SetImageIndex(int Value) {
  ImageIndex = TIFF_ImageIndex = DCX_ImageIndex = GIF_ImageIndex = ICO_ImageIndex = CUR_ImageIndex = Value;
}

void TIOParamsVals::SetImageCount(int Value) {
  ImageCount = TIFF_ImageCount = AVI_FrameCount = GIF_ImageCount = MEDIAFILE_FrameCount = Value;
}

void TIOParamsVals::SetEnableAdjustOrientation(bool Value) {
  EnableAdjustOrientation = TIFF_EnableAdjustOrientation = JPEG_EnableAdjustOrientation = Value;
}

void TIOParamsVals::SetGetThumbnail(bool Value) {
  GetThumbnail = JPEG_GetExifThumbnail = RAW_GetExifThumbnail = Value;
}

// Narrower than SetGetThumbnail: the shared request follows, but the RAW one is not touched.
void TIOParamsVals::SetJPEG_GetExifThumbnail(bool Value) {
  GetThumbnail = JPEG_GetExifThumbnail = Value;
}

void TIOParamsVals::AddEXIFTag(int Tag) {
  if (!HasEXIFTag(Tag)) EXIF_Tags.push_back(Tag);
}

void TIOParamsVals::RemoveEXIFTag(int Tag) {
  auto It = std::find(EXIF_Tags.begin(), EXIF_Tags.end(), Tag);
  // Erasing one entry is enough, as AddEXIFTag does not list a tag twice; an absent tag is no
  // error.
  if (It != EXIF_Tags.end()) EXIF_Tags.erase(It);
}

bool TIOParamsVals::HasEXIFTag(int Tag) const {
  return std::find(EXIF_Tags.begin(), EXIF_Tags.end(), Tag) != EXIF_Tags.end();
}

namespace {

// N is deduced from the array, so the bound follows the count in the field table. For N = 2,
// indexes -1 and 2 both read Unset.
template <class T, size_t N>
T GetItem(const T (&Array)[N], int Index, T Unset) {
  return Index >= 0 && static_cast<size_t>(Index) < N ? Array[Index] : Unset;
}
template <class T, size_t N>
void SetItem(T (&Array)[N], int Index, T Value) {
  if (Index >= 0 && static_cast<size_t>(Index) < N) Array[Index] = Value;
}

}  // namespace

// The unset mark is 0 here but -1.0 for the arrays of doubles below.
int TIOParamsVals::GetEXIF_ISOSpeedRatings(int Index) const {
  return GetItem(EXIF_ISOSpeedRatings, Index, 0);
}
// The indexed setters store the value only; EXIF_Tags stays as it is, unlike with the setters
// generated for the optional scalar fields.
void TIOParamsVals::SetEXIF_ISOSpeedRatings(int Index, int Value) {
  SetItem(EXIF_ISOSpeedRatings, Index, Value);
}
double TIOParamsVals::GetEXIF_WhitePoint(int Index) const {
  return GetItem(EXIF_WhitePoint, Index, -1.0);
}
void TIOParamsVals::SetEXIF_WhitePoint(int Index, double Value) {
  SetItem(EXIF_WhitePoint, Index, Value);
}
double TIOParamsVals::GetEXIF_PrimaryChromaticities(int Index) const {
  return GetItem(EXIF_PrimaryChromaticities, Index, -1.0);
}
void TIOParamsVals::SetEXIF_PrimaryChromaticities(int Index, double Value) {
  SetItem(EXIF_PrimaryChromaticities, Index, Value);
}
double TIOParamsVals::GetEXIF_YCbCrCoefficients(int Index) const {
  return GetItem(EXIF_YCbCrCoefficients, Index, -1.0);
}
void TIOParamsVals::SetEXIF_YCbCrCoefficients(int Index, double Value) {
  SetItem(EXIF_YCbCrCoefficients, Index, Value);
}
double TIOParamsVals::GetEXIF_ReferenceBlackWhite(int Index) const {
  return GetItem(EXIF_ReferenceBlackWhite, Index, -1.0);
}
void TIOParamsVals::SetEXIF_ReferenceBlackWhite(int Index, double Value) {
  SetItem(EXIF_ReferenceBlackWhite, Index, Value);
}

}  // namespace vindral
