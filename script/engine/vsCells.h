#pragma once
// The interpreter's side of the value cell: the heap objects a cell can
// point to, counted references to them, the cell's string operations and
// the variant operations of the operators.

#include <cstdint>
#include <string_view>
#include <utility>

#include "script/engine/vsString.h"
#include "script/engine/vsVariant.h"

namespace vindral {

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

inline Variant::Variant(const ScriptString& s) : kind_(TVarKind::String), aux_(0) {
  s_ = s.Raw();
  ScriptString::Retain(s_);
}
inline Variant::Variant(ScriptString&& s) : kind_(TVarKind::String), aux_(0) { s_ = s.Detach(); }
inline Variant Variant::FromAnsi(std::string_view ansi) { return Variant(ScriptString(ansi)); }
inline void Variant::SetInteger(int32_t v) {
  if (IsManaged()) ReleasePayload();
  kind_ = TVarKind::Integer;
  bits_ = uint64_t(uint32_t(v));  // the integer is the low half of the payload
}
inline void Variant::SetFloat(double v) {
  if (IsManaged()) ReleasePayload();
  kind_ = TVarKind::Float;
  d_ = v;
}
inline void Variant::SetBoolean(bool v) {
  if (IsManaged()) ReleasePayload();
  kind_ = TVarKind::Boolean;
  bits_ = v ? 1 : 0;
}
inline void Variant::SetString(ScriptString&& s) {
  if (IsManaged()) ReleasePayload();
  kind_ = TVarKind::String;
  s_ = s.Detach();
}
inline ScriptString Variant::AsScriptString() const {
  return kind_ == TVarKind::String ? StringValue() : ToScriptString();
}
inline std::string_view Variant::StringView() const {
  return s_ ? std::string_view(s_->Chars, size_t(s_->Length)) : std::string_view();
}
inline ScriptString Variant::StringValue() const {
  ScriptString::Retain(s_);
  return ScriptString::Adopt(s_);
}
inline bool Variant::SharesBuffer(const ScriptString& s) const {
  return kind_ == TVarKind::String && s_ == s.Raw() && s_;
}
inline TArrayObject* Variant::ArrayValue() const {
  return kind_ == TVarKind::Array ? static_cast<TArrayObject*>(p_) : nullptr;
}
// Needs the complete cell type.
inline int TArrayObject::Count() const { return ElementSize > 0 ? int(Data.size()) / ElementSize : 0; }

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

}  // namespace vindral
