// Reading and writing the parameters by text key. The keys, value kinds,
// parse defaults and synchronising setters come from the field table, so
// the keys cannot disagree with the record.

#include <type_traits>
#include <unordered_map>

#include "foundation/text/CodePages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

using namespace IOParamsFieldFlags;

namespace {

// 8-bit text fields hold what the ANSI code page can: characters it lacks
// become "?" on the way in.
std::string AnsiText(const std::string& Text) {
  // The trip to the code page and back limits the characters, but the field still holds UTF-8.
  return Windows1252ToUtf8(Utf8ToWindows1252(Text));
}

double ParseNumber(const std::string& Text, double Default) {
  return StrToFloatAnySep(Text, Default);
}

// Text forms by value kind.
#define PX_READ_INT(V) std::to_string(V)
// Casting to int also serves fields whose type is an enumeration: they are written as their
// number, not as a name.
#define PX_READ_BYTE(V) std::to_string(static_cast<int>(V))
#define PX_READ_BOOL(V) BoolToText(V)
#define PX_READ_NUM(V) FloatToStrDot(V)
#define PX_READ_RGB(V) TRGBToText(V)
#define PX_READ_DATE(V) DateToShortText(V)
#define PX_READ_TEXT(V) (V)
#define PX_READ_WIDE(V) (V)

// The parse macros share one parameter list because PX_FIELD picks them by pasting the kind into
// the name; a new kind needs both a PX_READ_ and a PX_PARSE_ macro with these parameters, used or
// not.
#define PX_PARSE_INT(CType, Text, Default, Current) PxStrToIntDef(Text, static_cast<int>(Default))
// The number is cut to 8 bits before it becomes the field's type: "300" is stored as 44 and "-1"
// as 255.
#define PX_PARSE_BYTE(CType, Text, Default, Current) \
  static_cast<CType>(static_cast<uint8_t>(PxStrToIntDef(Text, static_cast<int>(Default))))
#define PX_PARSE_BOOL(CType, Text, Default, Current) TextToBool(Text)
#define PX_PARSE_NUM(CType, Text, Default, Current) ParseNumber(Text, Default)
#define PX_PARSE_RGB(CType, Text, Default, Current) TextToTRGB(Text)
// Starts from the field's present value, so if ShortTextToDate leaves d alone the field keeps its
// date. Current exists for this kind.
#define PX_PARSE_DATE(CType, Text, Default, Current) \
  [&] {                                              \
    double d = Current;                              \
    ShortTextToDate(Text, d);                        \
    return d;                                        \
  }()
#define PX_PARSE_TEXT(CType, Text, Default, Current) AnsiText(Text)
#define PX_PARSE_WIDE(CType, Text, Default, Current) std::string(Text)

// Stores by setter.
#define PX_WRITE_STORE(P, Name, V, CType, Tag, Default) P.Name = V
// Fields whose table row names a setter must be written through it; a plain assignment would
// bypass the work the setter does.
#define PX_WRITE_DPIX(P, Name, V, CType, Tag, Default) P.SetDpiX(V)
#define PX_WRITE_DPIY(P, Name, V, CType, Tag, Default) P.SetDpiY(V)
#define PX_WRITE_INDEX(P, Name, V, CType, Tag, Default) P.SetImageIndex(V)
#define PX_WRITE_COUNT(P, Name, V, CType, Tag, Default) P.SetImageCount(V)
#define PX_WRITE_ENABLEADJ(P, Name, V, CType, Tag, Default) P.SetEnableAdjustOrientation(V)
#define PX_WRITE_TIFFORIENT(P, Name, V, CType, Tag, Default) P.SetTIFF_Orientation(V)
#define PX_WRITE_EXIFORIENT(P, Name, V, CType, Tag, Default) P.SetEXIF_Orientation(V)
#define PX_WRITE_GETTHUMB(P, Name, V, CType, Tag, Default) P.SetGetThumbnail(V)
#define PX_WRITE_JPEGTHUMB(P, Name, V, CType, Tag, Default) P.SetJPEG_GetExifThumbnail(V)
#define PX_WRITE_RAWTHUMB(P, Name, V, CType, Tag, Default) P.SetRAW_GetExifThumbnail(V)
#define PX_WRITE_EXIFXRES(P, Name, V, CType, Tag, Default) P.SetEXIF_XResolution(V)
#define PX_WRITE_EXIFYRES(P, Name, V, CType, Tag, Default) P.SetEXIF_YResolution(V)
// Builds the setter's name from the field's: a field named EXIF_X would be stored by SetEXIF_X, so
// such a method must exist for every row that uses this setter.
#define PX_WRITE_EXIFTAG(P, Name, V, CType, Tag, Default) P.Set##Name(V)

// Plain function pointers suffice because the lambdas capture nothing; the record is passed in on
// each call, so one table serves all instances.
struct TKey {
  std::string (*Read)(TIOParamsVals&);
  void (*Write)(TIOParamsVals&, const std::string&);
  // Checked by SetProperty. Write itself does not look at it, so other callers would have to test
  // it first.
  bool ReadOnly;
};

using TKeyTable = std::unordered_map<std::string, TKey>;

const TKeyTable& Keys() {
  // Built once, on the first call, and not changed afterwards; C++ guarantees that concurrent
  // first calls build it a single time.
  static const TKeyTable ATable = [] {
    TKeyTable t;
    auto add = [&t](const char* Key, TKey Entry) {
      // Fields without a text key have a null key and are left out. With emplace, the first of two
      // rows sharing a key wins and the second is dropped silently.
      if (Key) t.emplace(Key, Entry);
    };
// Expanded once per row of the field table. Kind selects the conversion pair and Setter the way of
// storing: a BOOL row reads with PX_READ_BOOL, parses with PX_PARSE_BOOL and passes the result to
// its PX_WRITE_ macro.
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag)     \
  add(Key, TKey{[](TIOParamsVals& P) -> std::string { return PX_READ_##Kind(P.Name); }, \
                [](TIOParamsVals& P, const std::string& V) {                            \
                  CType value = PX_PARSE_##Kind(CType, V, ParseDefault, P.Name);        \
                  PX_WRITE_##Setter(P, Name, value, CType, Tag, Default);               \
                },                                                                      \
                ((Flags)&fReadOnly) != 0});
// The key is the prefix plus the index as written, so Index must be a literal digit. The range
// test inside the lambdas is needed because they are compiled for all three indices, even when the
// array is shorter.
#define PX_ARRAY_KEY(CType, Kind, Name, Index, KeyPrefix, ParseDefault)                        \
  if (KeyPrefix)                                                                               \
    t.emplace(std::string(KeyPrefix ? KeyPrefix : "") + #Index,                                \
              TKey{[](TIOParamsVals& P) -> std::string {                                       \
                     if constexpr (Index < std::extent_v<decltype(TIOParamsVals::Name)>)       \
                       return PX_READ_##Kind(P.Name[Index]);                                   \
                     return {};                                                                \
                   },                                                                          \
                   [](TIOParamsVals& P, const std::string& V) {                                \
                     if constexpr (Index < std::extent_v<decltype(TIOParamsVals::Name)>)       \
                       P.Name[Index] = PX_PARSE_##Kind(CType, V, ParseDefault, P.Name[Index]); \
                   },                                                                          \
                   false});
// Gives keys to the first three elements at most. An array of 2 with the prefix "X" gets "X0" and
// "X1".
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  if (0 < Count) PX_ARRAY_KEY(CType, Kind, Name, 0, KeyPrefix, ParseDefault)        \
  if (1 < Count) PX_ARRAY_KEY(CType, Kind, Name, 1, KeyPrefix, ParseDefault)        \
  if (2 < Count) PX_ARRAY_KEY(CType, Kind, Name, 2, KeyPrefix, ParseDefault)
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
#undef PX_ARRAY_KEY
    // A second key of one field.
    t.emplace("JPEG_ORIGINALWIDTH", t.at("ORIGINALWIDTH"));
    // Copies the entry, so both names reach the same field. This has to stand behind the include:
    // at() raises when the original key is not in the table yet.
    t.emplace("JPEG_ORIGINALHEIGHT", t.at("ORIGINALHEIGHT"));
    return t;
  }();
  return ATable;
}

// Control characters go; ASCII letters are upper-cased; blanks stay.
std::string NormaliseKey(const std::string& Key) {
  std::string AK = StripControlChars(Key);
  for (char& AC : AK)
    if (AC >= 'a' && AC <= 'z') AC = static_cast<char>(AC - 'a' + 'A');
  return AK;
}

// Exactly 12 characters long; the comparisons in GetProperty and SetProperty and the cut in
// ColorMapIndex use that number and must change with it.
constexpr const char* kColorMapItem = "COLORMAPITEM";

// "COLORMAPITEM17" gives 17, and a key without a usable number gives 0, the first colour. The key
// must have at least 12 characters, which callers ensure by matching the prefix first; they also
// check the range.
int ColorMapIndex(const std::string& Key) {
  return PxStrToIntDef(Key.substr(12), 0);
}

}  // namespace

// Computed values and colour map entries are answered first, the rest through the key table. An
// unknown key or a colour index out of range gives kInvalidProperty, not an exception.
std::string TIOParamsVals::GetProperty(const std::string& Key) {
  const std::string AKey = NormaliseKey(Key);
  if (AKey == "FILETYPESTR") return GetFileTypeStr();
  if (AKey == "COLORMAPCOUNT") return std::to_string(ColorMapCount());
  // Without an owner there is nothing to abort, so the answer is False.
  if (AKey == "ABORTING") return BoolToText(FOwner && FOwner->Aborting());
  if (AKey.compare(0, 12, kColorMapItem) == 0) {
    const int AN = ColorMapIndex(AKey);
    return AN >= 0 && AN < ColorMapCount() ? TRGBToText(ColorMap[AN]) : std::string(kInvalidProperty);
  }
  auto It = Keys().find(AKey);
  return It == Keys().end() ? std::string(kInvalidProperty) : It->second.Read(*this);
}

// Reports nothing back: unknown keys, read-only keys and colour indices out of range are ignored
// silently. A caller that needs certainty can read the value again.
void TIOParamsVals::SetProperty(const std::string& Key, const std::string& Value) {
  const std::string AKey = NormaliseKey(Key);
  // Applies to values of every kind, so line breaks inside a text do not survive being set this
  // way.
  const std::string AValue = StripControlChars(Value);
  // Both are computed when read and have no field of their own to store into.
  if (AKey == "FILETYPESTR" || AKey == "COLORMAPCOUNT") return;
  if (AKey == "ABORTING") {
    // The flag lives in the owner, not in this record; without one the request is dropped.
    if (FOwner) FOwner->SetAborting(TextToBool(AValue));
    return;
  }
  if (AKey.compare(0, 12, kColorMapItem) == 0) {
    const int AN = ColorMapIndex(AKey);
    if (AN >= 0 && AN < ColorMapCount()) ColorMap[AN] = TextToTRGB(AValue);
    return;
  }
  auto It = Keys().find(AKey);
  if (It != Keys().end() && !It->second.ReadOnly) It->second.Write(*this, AValue);
}

std::vector<std::string> TIOParamsVals::PropertyKeys() {
  std::vector<std::string> AKeys;
  // The order is that of the hash table and thus unspecified; sort the result before showing or
  // comparing it. COLORMAPITEM keys are not listed, as their number varies: take COLORMAPCOUNT and
  // build them from 0 upwards.
  for (const auto& [key, entry] : Keys()) AKeys.push_back(key);
  // These three are handled outside the key table, so a further special case in GetProperty must
  // be added here by hand.
  AKeys.push_back("FILETYPESTR");
  AKeys.push_back("COLORMAPCOUNT");
  AKeys.push_back("ABORTING");
  return AKeys;
}

}  // namespace vindral
