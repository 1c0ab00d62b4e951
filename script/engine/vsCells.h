#pragma once
// The interpreter's side of the value cell: the heap objects a cell can
// point to, counted references to them, the cell's string operations and
// the variant operations of the operators.

#include <cstdint>
#include <string_view>
#include <type_traits>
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
  void AddRef() const { ++FRefs; }
  void Release() const {
    if (--FRefs == 0) delete this;
  }
  int RefCount() const { return FRefs; }

 protected:
  mutable int FRefs = 0;
};

// A run of cells that data expressions and by-reference cells can point
// into: the data stack, an object's fields, a dynamic array, a constant.
class TCellStore : public TRefCounted {
 public:
  TCellStore() = default;
  explicit TCellStore(size_t ACells);
  ~TCellStore() override;
  TData Data;
  // Stores that live inside another object (the stack, a constant) take one
  // reference of their own at creation so that cells never free them.
  void Pin() { AddRef(); }
};

// A dynamic array: Count elements of ElementSize cells each.
class TArrayObject : public TCellStore {
 public:
  TArrayObject(int AElementSize, int ACount);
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
  TRef(T* P) : FP(P) {
    if (FP) FP->AddRef();
  }
  TRef(const TRef& O) : TRef(O.FP) {}
  TRef(TRef&& O) noexcept : FP(O.FP) { O.FP = nullptr; }
  template <class U>
  TRef(const TRef<U>& O) : TRef(O.Get()) {}
  ~TRef() {
    if (FP) FP->Release();
  }
  TRef& operator=(TRef O) noexcept {
    std::swap(FP, O.FP);
    return *this;
  }
  T* Get() const { return FP; }
  T* operator->() const { return FP; }
  T& operator*() const { return *FP; }
  explicit operator bool() const { return FP != nullptr; }
  friend bool operator==(const TRef& A, const TRef& B) { return A.FP == B.FP; }

 private:
  T* FP = nullptr;
};

// The cell of a string, and the interpreter's members of the cell.
inline ScriptString::operator Variant() const& {
  Variant V;
  V.FKind = TVarKind::String;
  V.FS = FRec;
  Retain(FRec);
  return V;
}
inline ScriptString::operator Variant() && {
  Variant V;
  V.FKind = TVarKind::String;
  V.FS = Detach();
  return V;
}
// Variant::FromAnsi for the interpreter's own paths, inlined where hosts get
// the out-of-line one.
inline Variant AnsiCell(std::string_view Ansi) {
  return Variant(ScriptString(Ansi));
}
template <class>
auto Variant::SetInteger(int32_t V) {
  if (IsManaged()) ReleasePayload();
  FKind = TVarKind::Integer;
  FBits = uint64_t(uint32_t(V));  // the integer is the low half of the payload
}
template <class>
auto Variant::InitInteger(int32_t V) {
  FKind = TVarKind::Integer;
  FBits = uint64_t(uint32_t(V));
}
template <class>
auto Variant::SetFloat(double V) {
  if (IsManaged()) ReleasePayload();
  FKind = TVarKind::Float;
  FD = V;
}
template <class>
auto Variant::SetBoolean(bool V) {
  if (IsManaged()) ReleasePayload();
  FKind = TVarKind::Boolean;
  FBits = V ? 1 : 0;
}
template <class S>
auto Variant::SetString(S&& AString) {
  static_assert(!std::is_lvalue_reference_v<S>, "the cell takes the string over");
  if (IsManaged()) ReleasePayload();
  FKind = TVarKind::String;
  FS = AString.Detach();
}
template <class>
auto Variant::StringView() const {
  return FS ? std::string_view(FS->Chars, size_t(FS->Length)) : std::string_view();
}
template <class>
auto Variant::StringValue() const {
  ScriptString::Retain(FS);
  return ScriptString::Adopt(FS);
}
// The text of any kind as a script string (EVariantTypeCastError where none).
ScriptString VarToScriptString(const Variant& V);
template <class>
auto Variant::ToScriptString() const {
  return VarToScriptString(*this);
}
template <class>
auto Variant::AsScriptString() const {
  return FKind == TVarKind::String ? StringValue() : ToScriptString();
}
template <class S>
auto Variant::SharesBuffer(const S& AString) const {
  return FKind == TVarKind::String && FS == AString.Raw() && FS;
}
template <class>
auto Variant::ArrayValue() const {
  return FKind == TVarKind::Array ? static_cast<TArrayObject*>(FP) : nullptr;
}
template <class>
auto Variant::InterfaceValue() const {
  return FKind == TVarKind::Interface ? FU : nullptr;
}
template <class>
auto Variant::RefStore() const {
  return FP;
}
template <class A>
auto Variant::Array(A* AArray) {
  TArrayObject* P = AArray;
  if (!P) return Null();
  Variant V;
  V.FKind = TVarKind::Array;
  V.FP = P;
  P->AddRef();
  return V;
}
template <class U>
auto Variant::Interface(U* AInterface) {
  TVarInterface* P = AInterface;
  Variant V;
  if (!P) return V;
  V.FKind = TVarKind::Interface;
  V.FU = P;
  P->AddRef();
  return V;
}
template <class S>
auto Variant::Ref(S* AStore, int AIndex) {
  TCellStore* P = AStore;
  Variant V;
  V.FKind = TVarKind::Ref;
  V.FP = P;
  V.FAux = AIndex;
  P->AddRef();
  return V;
}
// Needs the complete cell type.
inline int TArrayObject::Count() const {
  return ElementSize > 0 ? int(Data.size()) / ElementSize : 0;
}

// The variant operations of the interpreter.
void VarAdd(const Variant& A, const Variant& B, Variant& R);
void VarSub(const Variant& A, const Variant& B, Variant& R);
void VarMul(const Variant& A, const Variant& B, Variant& R);
void VarDivide(const Variant& A, const Variant& B, Variant& R);  // always a Float quotient
void VarIntDiv(const Variant& A, const Variant& B, Variant& R);
void VarMod(const Variant& A, const Variant& B, Variant& R);
void VarNeg(const Variant& A, Variant& R);
void VarNot(const Variant& A, Variant& R);
// Three-way comparison: -1, 0, 1. Null equals only Null and sorts first.
int VarCompare(const Variant& A, const Variant& B);
bool VarEquals(const Variant& A, const Variant& B);

// Checked arithmetic shared by the typed expressions.
double FloatDivide(double A, double B);
inline int32_t WrapAdd(int32_t A, int32_t B) {
  return int32_t(uint32_t(A) + uint32_t(B));
}
inline int32_t WrapSub(int32_t A, int32_t B) {
  return int32_t(uint32_t(A) - uint32_t(B));
}
inline int32_t WrapMul(int32_t A, int32_t B) {
  return int32_t(uint32_t(A) * uint32_t(B));
}
inline int32_t WrapNeg(int32_t A) {
  return int32_t(0u - uint32_t(A));
}
[[noreturn]] void RaiseDivByZero();
inline int32_t IntDiv(int32_t A, int32_t B) {
  if (__builtin_expect(B == 0, 0)) RaiseDivByZero();
  if (__builtin_expect(B == -1, 0)) return WrapNeg(A);  // MinInt div -1 wraps instead of trapping
  return A / B;
}
inline int32_t IntMod(int32_t A, int32_t B) {
  if (__builtin_expect(B == 0, 0)) RaiseDivByZero();
  if (__builtin_expect(B == -1, 0)) return 0;
  return A % B;
}

// div and mod by a divisor fixed when the script is compiled, by a multiply
// with its 64-bit reciprocal instead of a division (exact for every 32-bit
// dividend and every divisor of magnitude 2 or more).
class TConstDivisor {
 public:
  static bool Applies(int32_t B) { return B >= 2 || B <= -2; }
  explicit TConstDivisor(int32_t B = 2)
      : FMagnitude(B < 0 ? 0u - uint32_t(B) : uint32_t(B)),
        FNegative(B < 0),
        FReciprocal(~uint64_t(0) / FMagnitude + 1) {}
  int32_t Div(int32_t A) const {
    const uint32_t AMagnitude = A < 0 ? 0u - uint32_t(A) : uint32_t(A);
    const auto Q = uint32_t((unsigned __int128)FReciprocal * AMagnitude >> 64);
    return (A < 0) != FNegative ? int32_t(0u - Q) : int32_t(Q);
  }
  int32_t Mod(int32_t A) const {
    const uint32_t AMagnitude = A < 0 ? 0u - uint32_t(A) : uint32_t(A);
    const uint64_t ALow = FReciprocal * AMagnitude;
    const auto R = uint32_t((unsigned __int128)ALow * FMagnitude >> 64);
    // The remainder takes the dividend's sign, as the quotient truncates.
    return A < 0 ? int32_t(0u - R) : int32_t(R);
  }

 private:
  uint32_t FMagnitude;
  bool FNegative;
  uint64_t FReciprocal;
};
// Banker's rounding to a 32-bit integer, as the platform converts floats.
int32_t RoundToInteger(double V);

[[noreturn]] void RaiseVariantCastError(TVarKind From, const char* To);

}  // namespace vindral
