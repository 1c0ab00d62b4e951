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

#include "script/engine/vsString.h"

namespace vindral {

class Variant;
using TData = std::vector<Variant>;

// Intrusive reference count of the heap objects a cell can point to. Objects
// and arrays belong to the thread that runs their program, so the count is
// plain.
class TRefCounted {
 public:
  virtual ~TRefCounted() = default;
  void AddRef() const { ++refs_; }
  void Release() const {
    if (--refs_ == 0) delete this;
  }
  int RefCount() const { return refs_; }

 protected:
  mutable int refs_ = 0;
};

template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  TRef(const TRef& o) : TRef(o.p_) {}
  TRef(TRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  TRef(const TRef<U>& o) : TRef(o.Get()) {}
  ~TRef() {
    if (p_) p_->Release();
  }
  TRef& operator=(TRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const TRef& a, const TRef& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

// A run of cells that data expressions and by-reference cells can point
// into: the data stack, an object's fields, a dynamic array, a constant.
class TCellStore : public TRefCounted {
 public:
  TCellStore() = default;
  explicit TCellStore(size_t cells);
  ~TCellStore() override;
  TData Data;
  // Stores that live inside another object (the stack, a constant) take one
  // reference of their own at creation so that cells never free them.
  void Pin() { AddRef(); }
};

// A dynamic array: Count elements of ElementSize cells each.
class TArrayObject : public TCellStore {
 public:
  TArrayObject(int elementSize, int count);
  int ElementSize;
  int Count() const;
};

// An outside object reached through a connector (COM in the original
// platform); opaque to the engine.
class TVarInterface : public TRefCounted {
 public:
  virtual std::string Description() const { return "Unknown"; }
};

enum class TVarKind : uint8_t {
  Empty,
  Null,
  Integer,
  Float,
  Boolean,
  DateTime,
  // the kinds below hold a reference
  String,
  Interface,
  Array,
  Ref,  // a by-reference parameter: the cell Index of Store
};

class Variant {
 public:
  Variant() : kind_(TVarKind::Empty), aux_(0), bits_(0) {}
  Variant(int32_t v) : kind_(TVarKind::Integer), aux_(0), bits_(0) { i_ = v; }
  Variant(double v) : kind_(TVarKind::Float), aux_(0) { d_ = v; }
  Variant(bool v) : kind_(TVarKind::Boolean), aux_(0), bits_(0) { b_ = v; }
  Variant(const ScriptString& s) : kind_(TVarKind::String), aux_(0) {
    s_ = s.Raw();
    ScriptString::Retain(s_);
  }
  Variant(ScriptString&& s) : kind_(TVarKind::String), aux_(0) { s_ = s.Detach(); }
  // Host text is UTF-8.
  Variant(const std::string& utf8);
  Variant(const char* utf8);
  static Variant FromAnsi(std::string_view ansi) { return Variant(ScriptString(ansi)); }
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
  void SetInteger(int32_t v) {
    if (IsManaged()) ReleasePayload();
    kind_ = TVarKind::Integer;
    bits_ = uint64_t(uint32_t(v));  // the integer is the low half of the payload
  }
  void SetFloat(double v) {
    if (IsManaged()) ReleasePayload();
    kind_ = TVarKind::Float;
    d_ = v;
  }
  void SetBoolean(bool v) {
    if (IsManaged()) ReleasePayload();
    kind_ = TVarKind::Boolean;
    bits_ = v ? 1 : 0;
  }
  void SetString(ScriptString&& s) {
    if (IsManaged()) ReleasePayload();
    kind_ = TVarKind::String;
    s_ = s.Detach();
  }

  // Conversions by the platform's variant rules; they raise host errors of
  // class EVariantTypeCastError for values that do not convert.
  int32_t ToInteger() const;
  double ToFloat() const;
  bool ToBoolean() const;
  double ToDateTime() const;
  ScriptString ToScriptString() const;
  std::string ToString() const;  // UTF-8
  std::string ToAnsi() const { return ToScriptString().ToAnsi(); }

  // The value as the kind the static type promises, converting otherwise.
  int32_t AsInteger() const { return kind_ == TVarKind::Integer ? i_ : ToInteger(); }
  double AsFloat() const { return kind_ == TVarKind::Float ? d_ : ToFloat(); }
  bool AsBoolean() const { return kind_ == TVarKind::Boolean ? b_ : ToBoolean(); }
  ScriptString AsScriptString() const { return kind_ == TVarKind::String ? StringValue() : ToScriptString(); }

  // Direct payload access; only valid for the matching kind.
  int32_t IntegerValue() const { return i_; }
  double FloatValue() const { return d_; }
  bool BooleanValue() const { return b_; }
  std::string_view StringView() const {
    return s_ ? std::string_view(s_->Chars, size_t(s_->Length)) : std::string_view();
  }
  ScriptString StringValue() const {
    ScriptString::Retain(s_);
    return ScriptString::Adopt(s_);
  }
  // Appends to the string in this cell, in place when the cell holds the
  // only reference; a cell of another kind is converted to text first.
  void AppendString(std::string_view text);
  // True when this string cell and s share one buffer.
  bool SharesBuffer(const ScriptString& s) const { return kind_ == TVarKind::String && s_ == s.Raw() && s_; }
  TArrayObject* ArrayValue() const { return kind_ == TVarKind::Array ? static_cast<TArrayObject*>(p_) : nullptr; }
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
    ScriptString::Rec* s_;
    TVarInterface* u_;
    TCellStore* p_;
    uint64_t bits_;
  };
};
static_assert(sizeof(Variant) == 16, "a cell is 16 bytes");

// The variant operations of the interpreter.
void VarAdd(const Variant& a, const Variant& b, Variant& r);
void VarSub(const Variant& a, const Variant& b, Variant& r);
void VarMul(const Variant& a, const Variant& b, Variant& r);
void VarDivide(const Variant& a, const Variant& b, Variant& r);  // always a Float quotient
void VarIntDiv(const Variant& a, const Variant& b, Variant& r);
void VarMod(const Variant& a, const Variant& b, Variant& r);
void VarNeg(const Variant& a, Variant& r);
void VarNot(const Variant& a, Variant& r);
// Three-way comparison: -1, 0, 1. Null equals only Null and sorts first.
int VarCompare(const Variant& a, const Variant& b);
bool VarEquals(const Variant& a, const Variant& b);

// Checked arithmetic shared by the typed expressions.
int32_t IntDiv(int32_t a, int32_t b);
int32_t IntMod(int32_t a, int32_t b);
double FloatDivide(double a, double b);
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t WrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }
// Banker's rounding to a 32-bit integer, as the platform converts floats.
int32_t RoundToInteger(double v);

[[noreturn]] void RaiseVariantCastError(TVarKind from, const char* to);

// Needs the complete cell type.
inline int TArrayObject::Count() const { return ElementSize > 0 ? int(Data.size()) / ElementSize : 0; }

}  // namespace vindral
