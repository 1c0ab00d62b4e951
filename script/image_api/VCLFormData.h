#pragma once
// A form file as the windowing library's form streaming sees it, before any
// class is looked up: objects with their class, name and flags, their
// property values by kind and their nested objects. The text form and the
// binary form stream are two spellings of this tree; the conversions between
// them go through it, so a file converted back and forth keeps every value
// and its kind.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vindral::vcl {

// The value kinds of the binary form stream, numbered as it stores them.
enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

// The flags of an object header (the high nibble $F0 marks them).
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormItem;

struct TFormValue {
  TValueType Type = vaNull;
  int64_t Int = 0;        // the integers; a currency's value times 10000
  long double Float = 0;  // extended, single, double and date values
  std::string Bytes;      // 8-bit and UTF-8 strings, identifiers, binary data
  std::u16string Wide;    // wide strings
  std::vector<std::string> SetNames;
  std::vector<TFormValue> List;
  std::vector<TFormItem> Items;  // a collection
};

struct TFormProperty {
  std::string Name;  // may be dotted: "Font.Name", "Items.Strings"
  TFormValue Value;
};

struct TFormItem {
  bool HasIndex = false;
  TFormValue Index;  // an integer value
  std::vector<TFormProperty> Props;
};

struct TFormObject {
  uint8_t Flags = 0;
  TFormValue ChildPos;  // an integer value, with ffChildPos
  std::string ClassName;
  std::string Name;
  std::vector<TFormProperty> Props;
  std::vector<TFormObject> Children;
};

// A form file that breaks the format or one of the reader's bounds; the
// message says where (German, as the windowing library's read errors).
class EFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bounds a reader of outside form data keeps to: deeper nesting, more
// values or longer blocks than these are refused rather than followed.
struct TFormLimits {
  int MaxDepth = 64;            // objects, lists and collections inside each other
  size_t MaxValues = 1u << 18;  // values and objects in one form
  size_t MaxBlock = 64u << 20;  // bytes of one string or binary block
};

}  // namespace vindral::vcl
