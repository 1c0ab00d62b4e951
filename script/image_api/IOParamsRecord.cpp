/*
 * Moves image I/O parameters between the native TIOParamsVals struct and a script record, driven
 * by one static table that pairs a member name and script type with a getter and a setter. The
 * same table supplies the member list from which the script type is declared, so declaration and
 * conversion cannot drift apart. Going out, getters turn fields into Variant cells that are stored
 * in the record by name; coming back, the cells pass through setters in table order, and that
 * order decides which of several coupled members wins. Exceptions raised while members are being
 * copied are caught in the converters and become a false result. The way back also compares EXIF
 * values before and after, to decide whether the parameters now count as having EXIF.
 */
#include "script/image_api/IOParamsRecord.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "foundation/text/CodePages.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompUnitsTypes.h"

namespace vindral {

namespace {

using TGet = Variant (*)(const TIOParamsVals&);
using TSet = void (*)(TIOParamsVals&, const Variant&);

// One row of the member table. The accessors are plain function pointers, so the lambdas in the
// table must stay captureless: they reach the parameters only through their arguments.
struct TMemberAccess {
  TIOParamsMember Member;
  TGet Get;
  TSet Set;
};

// The 8-bit text fields hold what the ANSI code page can hold.
std::string AnsiOnly(const std::string& Text) {
  // The round trip through Windows-1252 is the filter: text the code page covers, such as "é" or
  // "€", comes back as the same UTF-8, while a character outside it cannot survive unchanged.
  return Windows1252ToUtf8(Utf8ToWindows1252(Text));
}

using MT = TIOParamsMemberType;

// Plain copies by kind; enumerations travel as their ordinals.
#define VIN_INT(N)                                                                                  \
  {                                                                                                 \
    {#N, MT::Integer}, [](const TIOParamsVals& P) { return Variant(static_cast<int32_t>(P.N)); },   \
        [](TIOParamsVals& P, const Variant& V) { P.N = static_cast<decltype(P.N)>(V.AsInteger()); } \
  }
#define VIN_BOOL(N)                                                         \
  {                                                                         \
    {#N, MT::Boolean}, [](const TIOParamsVals& P) { return Variant(P.N); }, \
        [](TIOParamsVals& P, const Variant& V) { P.N = V.AsBoolean(); }     \
  }
// Only the setter filters the text; the getter hands the field to Variant as it is, which takes
// host text as UTF-8.
#define VIN_TEXT(N)                                                              \
  {                                                                              \
    {#N, MT::String}, [](const TIOParamsVals& P) { return Variant(P.N); },       \
        [](TIOParamsVals& P, const Variant& V) { P.N = AnsiOnly(V.ToString()); } \
  }
#define VIN_FLOAT(N)                                                      \
  {                                                                       \
    {#N, MT::Float}, [](const TIOParamsVals& P) { return Variant(P.N); }, \
        [](TIOParamsVals& P, const Variant& V) { P.N = V.AsFloat(); }     \
  }
// The getter needs Variant::DateTime, because a plain Variant(double) would give the cell the kind
// Float. On the way back AsFloat finds a cell of kind DateTime, not Float, and so goes through the
// ToFloat conversion.
#define VIN_DATE(N)                                                                    \
  {                                                                                    \
    {#N, MT::DateTime}, [](const TIOParamsVals& P) { return Variant::DateTime(P.N); }, \
        [](TIOParamsVals& P, const Variant& V) { P.N = V.AsFloat(); }                  \
  }
// Scripts see a colour as one integer, so the three bytes are packed on reading and split again on
// writing.
#define VIN_COLOR(N)                                                                       \
  {                                                                                        \
    {#N, MT::Integer}, [](const TIOParamsVals& P) { return Variant(RGBToColorInt(P.N)); }, \
        [](TIOParamsVals& P, const Variant& V) { P.N = ColorIntToRGB(V.AsInteger()); }     \
  }
// Through the setter that keeps coupled parameters in step.
#define VIN_INT_SET(N, Setter)                                                                    \
  {                                                                                               \
    {#N, MT::Integer}, [](const TIOParamsVals& P) { return Variant(static_cast<int32_t>(P.N)); }, \
        [](TIOParamsVals& P, const Variant& V) { P.Setter(V.AsInteger()); }                       \
  }
#define VIN_FLOAT_SET(N, Setter)                                          \
  {                                                                       \
    {#N, MT::Float}, [](const TIOParamsVals& P) { return Variant(P.N); }, \
        [](TIOParamsVals& P, const Variant& V) { P.Setter(V.AsFloat()); } \
  }
// Token pasting derives the setter from the member name: VIN_EXIF_INT(EXIF_Flash) calls
// P.SetEXIF_Flash. A member whose setter is named otherwise needs VIN_INT_SET.
#define VIN_EXIF_INT(N) VIN_INT_SET(N, Set##N)
#define VIN_EXIF_FLOAT(N) VIN_FLOAT_SET(N, Set##N)

// The row order is behaviour, not layout: RecordToParams runs the setters from top to bottom. The
// four *_ImageIndex rows all call SetImageIndex, for instance, so a record with CUR_ImageIndex 2
// and TIFF_ImageIndex 0 makes its last such call with 0. Moving a row can change which value
// survives.
const std::vector<TMemberAccess>& MemberTable() {
  static const std::vector<TMemberAccess> Table = {
      VIN_INT(BitsPerSample),
      VIN_INT(SamplesPerPixel),
      VIN_INT(Width),
      VIN_INT(Height),
      VIN_INT_SET(DpiX, SetDpiX),
      VIN_INT_SET(DpiY, SetDpiY),
      VIN_INT(FileType),
      VIN_INT(BMP_Version),
      VIN_INT(BMP_Compression),
      VIN_INT_SET(CUR_ImageIndex, SetImageIndex),
      VIN_INT(CUR_XHotSpot),
      VIN_INT(CUR_YHotSpot),
      VIN_COLOR(CUR_Background),
      VIN_TEXT(GIF_Version),
      VIN_INT_SET(GIF_ImageIndex, SetImageIndex),
      VIN_INT(GIF_XPos),
      VIN_INT(GIF_YPos),
      VIN_INT(GIF_DelayTime),
      // The flag that the transparent colour is in use.
      {{"GIF_FlagTranspColor", MT::Boolean},
       [](const TIOParamsVals& P) { return Variant(P.GIF_Transparent); },
       [](TIOParamsVals& P, const Variant& V) { P.GIF_Transparent = V.AsBoolean(); }},
      VIN_COLOR(GIF_TranspColor),
      VIN_BOOL(GIF_Interlaced),
      VIN_INT(GIF_WinWidth),
      VIN_INT(GIF_WinHeight),
      VIN_COLOR(GIF_Background),
      VIN_INT(GIF_Ratio),
      VIN_INT_SET(ICO_ImageIndex, SetImageIndex),
      VIN_COLOR(ICO_Background),
      VIN_INT(JPEG_ColorSpace),
      VIN_INT(JPEG_Quality),
      VIN_INT(JPEG_DCTMethod),
      VIN_BOOL(JPEG_OptimalHuffman),
      VIN_INT(JPEG_Smooth),
      VIN_BOOL(JPEG_Progressive),
      VIN_INT(JPEG_Scale),
      VIN_INT(JPEG_Scale_Used),
      VIN_INT(JPEG_WarningTot),
      VIN_INT(JPEG_WarningCode),
      VIN_INT(PCX_Version),
      VIN_INT(PCX_Compression),
      VIN_BOOL(PNG_Interlaced),
      VIN_COLOR(PNG_Background),
      VIN_INT(PNG_Filter),
      VIN_INT(PNG_Compression),
      VIN_INT(TGA_XPos),
      VIN_INT(TGA_YPos),
      VIN_BOOL(TGA_Compressed),
      VIN_TEXT(TGA_Descriptor),
      VIN_TEXT(TGA_Author),
      VIN_DATE(TGA_Date),
      VIN_TEXT(TGA_ImageName),
      VIN_COLOR(TGA_Background),
      VIN_FLOAT(TGA_AspectRatio),
      VIN_FLOAT(TGA_Gamma),
      VIN_BOOL(TGA_GrayLevel),
      VIN_INT(TIFF_Compression),
      VIN_INT_SET(TIFF_ImageIndex, SetImageIndex),
      VIN_INT(TIFF_PhotometInterpret),
      VIN_INT(TIFF_PlanarConf),
      VIN_INT(TIFF_XPos),
      VIN_INT(TIFF_YPos),
      VIN_TEXT(TIFF_DocumentName),
      VIN_TEXT(TIFF_ImageDescription),
      VIN_TEXT(TIFF_PageName),
      VIN_INT(TIFF_PageNumber),
      VIN_INT(TIFF_PageCount),
      VIN_INT_SET(TIFF_Orientation, SetTIFF_Orientation),
      VIN_BOOL(TIFF_EnableAdjustOrientation),
      VIN_TEXT(EXIF_ImageDescription),
      VIN_TEXT(EXIF_Make),
      VIN_TEXT(EXIF_Model),
      VIN_INT_SET(EXIF_Orientation, SetEXIF_Orientation),
      VIN_FLOAT_SET(EXIF_XResolution, SetEXIF_XResolution),
      VIN_FLOAT_SET(EXIF_YResolution, SetEXIF_YResolution),
      VIN_INT(EXIF_ResolutionUnit),
      VIN_TEXT(EXIF_Software),
      VIN_TEXT(EXIF_DateTime),
      VIN_TEXT(EXIF_Copyright),
      VIN_EXIF_FLOAT(EXIF_ExposureTime),
      {{"EXIF_FNumber", MT::Float},
       [](const TIOParamsVals& P) { return Variant(RoundFNumber(P.EXIF_FNumber)); },
       [](TIOParamsVals& P, const Variant& V) { P.SetEXIF_FNumber(RoundFNumber(V.AsFloat())); }},
      VIN_EXIF_INT(EXIF_ExposureProgram),
      VIN_TEXT(EXIF_ExifVersion),
      VIN_TEXT(EXIF_DateTimeOriginal),
      VIN_TEXT(EXIF_DateTimeDigitized),
      VIN_EXIF_FLOAT(EXIF_CompressedBitsPerPixel),
      VIN_EXIF_FLOAT(EXIF_ShutterSpeedValue),
      VIN_EXIF_FLOAT(EXIF_ApertureValue),
      VIN_EXIF_FLOAT(EXIF_BrightnessValue),
      VIN_EXIF_FLOAT(EXIF_ExposureBiasValue),
      VIN_EXIF_FLOAT(EXIF_MaxApertureValue),
      VIN_EXIF_FLOAT(EXIF_SubjectDistance),
      VIN_EXIF_INT(EXIF_MeteringMode),
      VIN_EXIF_INT(EXIF_LightSource),
      VIN_EXIF_INT(EXIF_Flash),
      VIN_EXIF_FLOAT(EXIF_FocalLength),
      VIN_TEXT(EXIF_SubsecTime),
      VIN_TEXT(EXIF_SubsecTimeOriginal),
      VIN_TEXT(EXIF_SubsecTimeDigitized),
      VIN_TEXT(EXIF_FlashPixVersion),
      VIN_EXIF_INT(EXIF_ColorSpace),
      VIN_EXIF_INT(EXIF_ExifImageWidth),
      VIN_EXIF_INT(EXIF_ExifImageHeight),
      VIN_TEXT(EXIF_RelatedSoundFile),
      VIN_EXIF_FLOAT(EXIF_FocalPlaneXResolution),
      VIN_EXIF_FLOAT(EXIF_FocalPlaneYResolution),
      VIN_EXIF_INT(EXIF_FocalPlaneResolutionUnit),
      VIN_EXIF_FLOAT(EXIF_ExposureIndex),
      VIN_EXIF_INT(EXIF_SensingMethod),
      VIN_EXIF_INT(EXIF_FileSource),
      VIN_EXIF_INT(EXIF_SceneType),
  };
  return Table;
}

// A record of another type lacks members: that fails the copy like any
// other error of the engine.
IInfoPtr MemberOf(const IInfoPtr& Params, const TMemberAccess& Entry) {
  IInfoPtr Member = Params->Member(Entry.Member.Name);
  // Throwing here turns a missing member into an exception that the converters' catch blocks can
  // handle; dereferencing the null pointer instead would be undefined behaviour that no catch is
  // sure to see.
  if (!Member) throw std::runtime_error(std::string("no member ") + Entry.Member.Name);
  return Member;
}

// Tells which members count as evidence of EXIF when they change. The two resolution values are
// left out by exact name, so EXIF_ResolutionUnit still counts. The string_view makes the
// comparisons work on characters rather than on pointers.
bool IsPresenceMember(const TMemberAccess& Entry) {
  const std::string_view AName = Entry.Member.Name;
  return AName.starts_with("EXIF_") && AName != "EXIF_XResolution" && AName != "EXIF_YResolution";
}

// Compares two getter results of the same member. Floats must match exactly, with no tolerance,
// which suits a check for "was this written with another value". The EXIF members are integers,
// floats or texts, so for them the default branch compares texts.
bool SameValue(const Variant& A, const Variant& B) {
  if (A.Kind() != B.Kind()) return false;
  switch (A.Kind()) {
    case TVarKind::Integer:
      return A.AsInteger() == B.AsInteger();
    case TVarKind::Float:
      return A.AsFloat() == B.AsFloat();
    default:
      return A.ToString() == B.ToString();
  }
}

}  // namespace

const std::vector<TIOParamsMember>& IOParamsRecordMembers() {
  // Built once, on the first call, from the rows of MemberTable. Copying the entries is cheap and
  // leaves nothing dangling, as their names point to string literals.
  static const std::vector<TIOParamsMember> Members = [] {
    std::vector<TIOParamsMember> List;
    for (const TMemberAccess& Entry : MemberTable()) List.push_back(Entry.Member);
    return List;
  }();
  return Members;
}

const char* IOParamsMemberTypeName(TIOParamsMemberType Type) {
  switch (Type) {
    case MT::Integer:
      return "Integer";
    case MT::Boolean:
      return "Boolean";
    case MT::String:
      return "String";
    case MT::Float:
      return "Float";
    case MT::DateTime:
      return "DateTime";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new enumerator is not handled.
  return "Integer";
}

void DeclareIOParamsRecord(TvsRecord& Record) {
  for (const TIOParamsMember& Member : IOParamsRecordMembers())
    Record.AddMember(Member.Name, IOParamsMemberTypeName(Member.Type));
}

// Red 0x12, green 0x34 and blue 0x56 give 0x123456. Bits 24-31 stay zero, so the result is never
// negative.
int32_t RGBToColorInt(TRGB Color) {
  return (static_cast<int32_t>(Color.r) << 16) | (static_cast<int32_t>(Color.g) << 8) | Color.b;
}

TRGB ColorIntToRGB(int32_t Color) {
  // The shifts work on the unsigned value, and the narrowing casts keep one byte each, so bits
  // 24-31 of the script's integer are ignored. The low byte is the first one passed to TRGB, which
  // makes this line depend on the order of that type's fields.
  const auto Bits = static_cast<uint32_t>(Color);
  return TRGB{static_cast<uint8_t>(Bits), static_cast<uint8_t>(Bits >> 8), static_cast<uint8_t>(Bits >> 16)};
}

// Scales to tenths, rounds to a whole number and scales back: 1.25 becomes 12.5, then 12, then
// 1.2, while 1.75 becomes 17.5, then 18, then 1.8.
double RoundFNumber(double Value) {
  // nearbyint rounds halves to even in the default rounding mode.
  return std::nearbyint(Value * 10) / 10;
}

bool ParamsToRecord(const IInfoPtr& Params, const TIOParamsVals& Vals) {
  if (!Params) return false;
  try {
    // Stops at the first member that throws. Members already written stay written, so after a
    // false result the record may hold a mix of new and old values.
    for (const TMemberAccess& Entry : MemberTable()) MemberOf(Params, Entry)->SetValue(Entry.Get(Vals));
    return true;
  } catch (...) {
    return false;
  }
}

// Works in three steps: remember the EXIF values if the parameters have no EXIF yet, run the
// setters, then compare. The setters write straight into Vals, and nothing is rolled back on
// failure.
bool RecordToParams(const IInfoPtr& Params, TIOParamsVals& Vals) {
  if (!Params) return false;
  // Writers store EXIF only for parameters that have it: a script that gives
  // a picture without EXIF a camera, a date or a copyright wants them saved.
  // The resolution alone does not count, as every record carries one.
  std::vector<Variant> AExifBefore;
  const std::vector<TMemberAccess>& ATable = MemberTable();
  // The snapshot is taken through the getters, so both sides of the later comparison are in script
  // form. An f-number of 2.83 is remembered as 2.8; when the record brings back 2.8, that is no
  // change and does not switch EXIF on.
  if (!Vals.EXIF_HasEXIF)
    for (const TMemberAccess& Entry : ATable)
      if (IsPresenceMember(Entry)) AExifBefore.push_back(Entry.Get(Vals));
  bool AResult = true;
  try {
    for (const TMemberAccess& Entry : ATable) Entry.Set(Vals, MemberOf(Params, Entry)->Value());
  } catch (...) {
    // The failure is only noted, not returned at once, because members before the failing one are
    // already in Vals and the EXIF check below must still see them.
    AResult = false;
  }
  // The comparison waits until the setters have run, so it judges final values and not what a
  // coupled setter stored in between.
  if (!Vals.EXIF_HasEXIF) {
    // Index into the snapshot, which holds presence members only. It advances just for those rows,
    // because && skips the right-hand side for the others; both loops must therefore use the same
    // filter and the same table order. The loop goes on after a difference is found, which does no
    // harm as the flag is only ever set to true here.
    size_t I = 0;
    for (const TMemberAccess& Entry : ATable)
      if (IsPresenceMember(Entry) && !SameValue(AExifBefore[I++], Entry.Get(Vals))) Vals.EXIF_HasEXIF = true;
  }
  return AResult;
}

}  // namespace vindral
