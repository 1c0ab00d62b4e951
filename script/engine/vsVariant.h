#pragma once
// The value cell of the interpreter: a 16-byte tagged union with the kinds
// empty, null, 32-bit integer, double, string, Boolean, date-time and
// interface, plus the engine's own dynamic arrays and by-reference cells. A
// script value of more than one cell (records, static arrays) is a run of
// cells in a TData.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vindral {

class ScriptString;
struct TScriptStringRec;
class TArrayObject;
class TCellStore;
class TVarInterface;
class Variant;
using TData = std::vector<Variant>;

// String and the kinds after it hold a reference; a Ref cell is a
// by-reference parameter: the cell Index of Store.
enum class TVarKind : uint8_t { Empty, Null, Integer, Float, Boolean, DateTime, String, Interface, Array, Ref };

class Variant {
 public:
  Variant() : kind_(TVarKind::Empty), aux_(0), bits_(0) {}
  Variant(int32_t v) : kind_(TVarKind::Integer), aux_(0), bits_(0) { i_ = v; }
  Variant(double v) : kind_(TVarKind::Float), aux_(0) { d_ = v; }
  Variant(bool v) : kind_(TVarKind::Boolean), aux_(0), bits_(0) { b_ = v; }
  // The members declared inline without a body here serve the interpreter;
  // vsCells.h defines them.
  inline Variant(const ScriptString& s);
  inline Variant(ScriptString&& s);
  // Host text is UTF-8.
  Variant(const std::string& utf8);
  Variant(const char* utf8);
  static inline Variant FromAnsi(std::string_view ansi);
  static Variant Null() {
    Variant v;
    v.kind_ = TVarKind::Null;
    return v;
  }
  static Variant DateTime(double d) {
    Variant v(d);
    v.kind_ = TVarKind::DateTime;
    return v;
  }
  static Variant Array(TArrayObject* a);
  static Variant Interface(TVarInterface* u);
  static Variant Ref(TCellStore* store, int index);

  Variant(const Variant& o) : kind_(o.kind_), aux_(o.aux_), bits_(o.bits_) {
    if (IsManaged()) RetainPayload();
  }
  Variant(Variant&& o) noexcept : kind_(o.kind_), aux_(o.aux_), bits_(o.bits_) {
    o.kind_ = TVarKind::Empty;
    o.bits_ = 0;
  }
  ~Variant() {
    if (IsManaged()) ReleasePayload();
  }
  Variant& operator=(const Variant& o) {
    if (o.IsManaged()) o.RetainPayload();
    if (IsManaged()) ReleasePayload();
    kind_ = o.kind_;
    aux_ = o.aux_;
    bits_ = o.bits_;
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      if (IsManaged()) ReleasePayload();
      kind_ = o.kind_;
      aux_ = o.aux_;
      bits_ = o.bits_;
      o.kind_ = TVarKind::Empty;
      o.bits_ = 0;
    }
    return *this;
  }

  TVarKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TVarKind::Empty; }
  bool IsNull() const { return kind_ == TVarKind::Null; }
  bool IsManaged() const { return kind_ >= TVarKind::String; }

  void Clear() {
    if (IsManaged()) ReleasePayload();
    kind_ = TVarKind::Empty;
    bits_ = 0;
  }
  inline void SetInteger(int32_t v);
  inline void SetFloat(double v);
  inline void SetBoolean(bool v);
  inline void SetString(ScriptString&& s);

  // Conversions by the platform's variant rules; they raise host errors of
  // class EVariantTypeCastError for values that do not convert.
  int32_t ToInteger() const;
  double ToFloat() const;
  bool ToBoolean() const;
  double ToDateTime() const;
  ScriptString ToScriptString() const;
  std::string ToString() const;  // UTF-8
  std::string ToAnsi() const;

  // The value as the kind the static type promises, converting otherwise.
  int32_t AsInteger() const { return kind_ == TVarKind::Integer ? i_ : ToInteger(); }
  double AsFloat() const { return kind_ == TVarKind::Float ? d_ : ToFloat(); }
  bool AsBoolean() const { return kind_ == TVarKind::Boolean ? b_ : ToBoolean(); }
  inline ScriptString AsScriptString() const;

  // Direct payload access; only valid for the matching kind.
  int32_t IntegerValue() const { return i_; }
  double FloatValue() const { return d_; }
  bool BooleanValue() const { return b_; }
  inline std::string_view StringView() const;
  inline ScriptString StringValue() const;
  // Appends to the string in this cell, in place when the cell holds the
  // only reference; a cell of another kind is converted to text first.
  void AppendString(std::string_view text);
  // True when this string cell and s share one buffer.
  inline bool SharesBuffer(const ScriptString& s) const;
  inline TArrayObject* ArrayValue() const;
  TVarInterface* InterfaceValue() const { return kind_ == TVarKind::Interface ? u_ : nullptr; }
  TCellStore* RefStore() const { return p_; }
  int RefIndex() const { return aux_; }

  // Converts in place to the kind of a base type (ids of the type table).
  void CoerceToBaseType(int baseId);

  // Delphi's name of the kind, used in conversion messages.
  static const char* KindName(TVarKind kind);

  // Loose equality for tests and hosts: same kind and value.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  void RetainPayload() const;
  void ReleasePayload();

  TVarKind kind_;
  int32_t aux_;
  union {
    int32_t i_;
    double d_;
    bool b_;
    TScriptStringRec* s_;
    TVarInterface* u_;
    TCellStore* p_;
    uint64_t bits_;
  };
};
static_assert(sizeof(Variant) == 16, "a cell is 16 bytes");

}  // namespace vindral
