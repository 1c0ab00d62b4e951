#pragma once
// TIOParamsVals: the per-image parameter and metadata record of the image
// I/O. Readers fill it with what a file holds (size, resolution, depth, the
// format's own settings, EXIF, IPTC, XMP, ICC profiles, comments,
// annotations); writers take their encoding choices from it. Each TRasterIO
// owns one as Params; free-standing records (no owner) carry parameters
// between components. Every scalar field can also be read and written by a
// text key (GetProperty, SetProperty).
//
// The scalar fields are public and named by format (TIFF_, GIF_, JPEG_,
// EXIF_, ...); fields without a prefix are shared. The setters keep fields
// with one meaning in step (resolution, image index, image count,
// orientation, thumbnail request); writing such a field directly bypasses
// that. A record is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/IOValueText.h"
#include "imaging/io/PxDICOMTags.h"
#include "imaging/io/PxIPTCInfoList.h"
#include "imaging/io/PxImagingAnnot.h"
#include "imaging/io/PxMarkerList.h"
#include "imaging/io/PxTagsHandler.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxICC.h"
#include "platform/graphics/Types.h"

namespace vindral {

class TRasterIO;

namespace IOParamsFieldFlags {
constexpr unsigned fNone = 0, fNoReset = 1, fNoAssign = 2, fReadOnly = 4, fMeta = 8, fComp = 16, fExif = 32;
}

inline constexpr TRGB kPxBlack{0, 0, 0};
inline constexpr TRGB kPxWhite{255, 255, 255};

// What a parameter key reads when it names no parameter.
inline constexpr const char* kInvalidProperty = "INVALID PROPERTY";

// A resolution in dots per inch as the integer of DpiX and DpiY: rounded,
// halves to even, held within a million either way (0 for NaN).
int ResolutionToDpi(double Value);

class TIOParamsVals : public TObject {
 public:
  explicit TIOParamsVals(TRasterIO* Owner = nullptr);
  ~TIOParamsVals() override;
  TIOParamsVals(const TIOParamsVals&) = delete;
  TIOParamsVals& operator=(const TIOParamsVals&) = delete;
  std::string ClassName() const override { return "TIOParamsVals"; }

  // ---- scalar fields ---------------------------------------------------------
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) CType Name{};
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) CType Name[Count]{};
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY

  // ---- lists and objects (owned; the lists exist for the record's life) -------
  std::vector<std::string> GIF_Comments;
  std::vector<std::string> PNG_TextKeys;
  std::vector<std::string> PNG_TextValues;  // same order as PNG_TextKeys
  std::vector<std::string> PXM_Comments;    // without the leading "#"
  TPxMarkerList JPEG_MarkerList;
  TPxIPTCInfoList IPTC_Info;
  TPxDICOMTags DICOM_Tags;
  TPxTagsHandler EXIF_MakerNote;
  // Tags of the optional EXIF fields that hold a value, each once.
  std::vector<int> EXIF_Tags;
  // The file's palette as read.
  std::vector<TRGB> ColorMap;
  // Icon images: width and height (cx, cy) and bits per pixel of each.
  TSize ICO_Sizes[16]{};
  int32_t ICO_BitCount[16]{};
  TGIFLZWDecoder GIF_LZWDecoder = nullptr;
  TGIFLZWEncoder GIF_LZWEncoder = nullptr;
  TTIFFLZWDecompressProc TIFF_LZWDecoder = nullptr;
  TTIFFLZWCompressProc TIFF_LZWEncoder = nullptr;

  int ColorMapCount() const {
    return static_cast<int>(ColorMap.size());
  }
  void FreeColorMap() {
    ColorMap.clear();
  }

  // Created on first use; nullptr until then.
  TPxImagingAnnot* ImagingAnnot() const {
    return FImagingAnnot.get();
  }
  TPxImagingAnnot& GetImagingAnnot();
  TPxBitmap* EXIF_Thumbnail() const {
    return EXIF_Thumbnail_.get();
  }
  TPxBitmap& GetEXIF_Thumbnail();
  void FreeEXIF_Thumbnail() {
    EXIF_Thumbnail_.reset();
  }
  TPxICC* InputICCProfile() const {
    return FInputICCProfile.get();
  }
  TPxICC* OutputICCProfile() const {
    return FOutputICCProfile.get();
  }
  TPxICC* AuxICCProfile() const {
    return FAuxICCProfile.get();
  }
  // The profile embedded in the file read; created empty.
  TPxICC& GetInputICCProfile();
  // The profile to convert to; created holding the system sRGB profile.
  TPxICC& GetOutputICCProfile();
  // The converter's fallback source profile; created empty.
  TPxICC& GetAuxICCProfile();
  void FreeInputICCProfile() {
    FInputICCProfile.reset();
  }

  // ---- whole-record operations -------------------------------------------------
  void SetDefaultParams();
  // Empties what a new file would bring; keeps the encoding choices.
  void ClearMetadata();
  // Every EXIF and GPS field to its unset mark.
  void ResetEXIF();
  void Assign(const TIOParamsVals& Source);
  // Only the encoding choices.
  void CopyCompressionParams(const TIOParamsVals& Source);
  // The format's name, its first extension and the main options in words.
  std::string GetFileTypeStr() const;
  // EXIF_Thumbnail becomes a 160 pixels wide copy of the owner's image.
  void CreateEXIFThumbnail();
  // The same from Image (nothing happens for an empty one).
  void CreateEXIFThumbnail(TPxBitmap& Image);

  // ---- setters that keep fields in step ------------------------------------------
  void SetDpiX(int Value);
  void SetDpiY(int Value);
  void SetEXIF_XResolution(double Value);
  void SetEXIF_YResolution(double Value);
  void SetImageIndex(int Value);
  void SetImageCount(int Value);
  void SetEnableAdjustOrientation(bool Value);
  void SetGetThumbnail(bool Value);
  void SetJPEG_GetExifThumbnail(bool Value);
  void SetRAW_GetExifThumbnail(bool Value) {
    RAW_GetExifThumbnail = Value;
  }
  void SetIsResource(bool Value) {
    IsResource = Value;
  }
  void SetTIFF_Orientation(int Value) {
    TIFF_Orientation = EXIF_Orientation = Value;
  }
  void SetEXIF_Orientation(int Value) {
    TIFF_Orientation = EXIF_Orientation = Value;
  }

  // The optional EXIF fields: the value, and its tag listed in EXIF_Tags
  // exactly when the value differs from the field's unset mark.
#define PX_DECLARE_STORE(CType, Name, Tag, Default)
#define PX_DECLARE_EXIFTAG(CType, Name, Tag, Default)             \
  void Set##Name(CType Value) {                                   \
    SetTaggedEXIF(Name, Value, Tag, static_cast<CType>(Default)); \
  }
#define PX_DECLARE_DPIX(CType, Name, Tag, Default)
#define PX_DECLARE_DPIY(CType, Name, Tag, Default)
#define PX_DECLARE_INDEX(CType, Name, Tag, Default)
#define PX_DECLARE_COUNT(CType, Name, Tag, Default)
#define PX_DECLARE_ENABLEADJ(CType, Name, Tag, Default)
#define PX_DECLARE_TIFFORIENT(CType, Name, Tag, Default)
#define PX_DECLARE_EXIFORIENT(CType, Name, Tag, Default)
#define PX_DECLARE_GETTHUMB(CType, Name, Tag, Default)
#define PX_DECLARE_JPEGTHUMB(CType, Name, Tag, Default)
#define PX_DECLARE_RAWTHUMB(CType, Name, Tag, Default)
#define PX_DECLARE_EXIFXRES(CType, Name, Tag, Default)
#define PX_DECLARE_EXIFYRES(CType, Name, Tag, Default)
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  PX_DECLARE_##Setter(CType, Name, Tag, Default)
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags)
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY

  void AddEXIFTag(int Tag);
  void RemoveEXIFTag(int Tag);
  bool HasEXIFTag(int Tag) const;

  // Indexed EXIF arrays; outside the range reads give the unset mark and
  // writes do nothing.
  int GetEXIF_ISOSpeedRatings(int Index) const;
  void SetEXIF_ISOSpeedRatings(int Index, int Value);
  double GetEXIF_WhitePoint(int Index) const;
  void SetEXIF_WhitePoint(int Index, double Value);
  double GetEXIF_PrimaryChromaticities(int Index) const;
  void SetEXIF_PrimaryChromaticities(int Index, double Value);
  double GetEXIF_YCbCrCoefficients(int Index) const;
  void SetEXIF_YCbCrCoefficients(int Index, double Value);
  double GetEXIF_ReferenceBlackWhite(int Index) const;
  void SetEXIF_ReferenceBlackWhite(int Index, double Value);

  // ---- by-name access --------------------------------------------------------------
  // The value of a key as text; kInvalidProperty for an unknown key.
  std::string GetProperty(const std::string& Key);
  // Unknown and read-only keys are ignored.
  void SetProperty(const std::string& Key, const std::string& Value);
  // Every exact key; the colour-map prefix "COLORMAPITEM" is not among them.
  static std::vector<std::string> PropertyKeys();

 private:
  template <class T>
  void SetTaggedEXIF(T& Field, T Value, int Tag, T Unset) {
    Field = Value;
    if (Value != Unset)
      AddEXIFTag(Tag);
    else
      RemoveEXIFTag(Tag);
  }
  void DeleteEXIFMarker();

  TRasterIO* FOwner = nullptr;
  std::unique_ptr<TPxImagingAnnot> FImagingAnnot;
  std::unique_ptr<TPxBitmap> EXIF_Thumbnail_;
  std::unique_ptr<TPxICC> FInputICCProfile;
  std::unique_ptr<TPxICC> FOutputICCProfile;
  std::unique_ptr<TPxICC> FAuxICCProfile;
};

}  // namespace vindral
