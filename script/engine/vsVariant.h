#pragma once
// The value cell of the interpreter, a 16-byte tagged union; a value of more
// than one cell (records, static arrays) is a run of cells in a TData.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

struct TScriptStringRec;  // opaque payloads of the engine's own kinds
class TCellStore;
class TVarInterface;
class Variant;
using TData = std::vector<Variant>;

// String and the kinds after it hold a reference; a Ref cell is a
// by-reference parameter.
enum class TVarKind : uint8_t { Empty, Null, Integer, Float, Boolean, DateTime, String, Interface, Array, Ref };

class Variant {
 public:
  Variant() : FKind(TVarKind::Empty), FAux(0), FBits(0) {}
  // The payload in one store, so that a move's 8-byte read of it is forwarded.
  Variant(int32_t V) : FKind(TVarKind::Integer), FAux(0), FBits(uint64_t(uint32_t(V))) {}
  Variant(double V) : FKind(TVarKind::Float), FAux(0) { FD = V; }
  Variant(bool V) : FKind(TVarKind::Boolean), FAux(0), FBits(V ? 1 : 0) {}
  Variant(const std::string& Utf8);  // host text is UTF-8
  Variant(const char* Utf8);
  static Variant FromAnsi(std::string_view Ansi);
  static Variant Null() {
    Variant V;
    V.FKind = TVarKind::Null;
    return V;
  }
  static Variant DateTime(double D) {
    Variant V(D);
    V.FKind = TVarKind::DateTime;
    return V;
  }

  Variant(const Variant& O) : FKind(O.FKind), FAux(O.FAux), FBits(O.FBits) {
    if (IsManaged()) RetainPayload();
  }
  Variant(Variant&& O) noexcept : FKind(O.FKind), FAux(O.FAux), FBits(O.FBits) {
    O.FKind = TVarKind::Empty;
    O.FBits = 0;
  }
  ~Variant() {
    if (IsManaged()) ReleasePayload();
  }
  Variant& operator=(const Variant& O) {
    if (O.IsManaged()) O.RetainPayload();
    if (IsManaged()) ReleasePayload();
    FKind = O.FKind;
    FAux = O.FAux;
    FBits = O.FBits;
    return *this;
  }
  Variant& operator=(Variant&& O) noexcept {
    if (this != &O) {
      if (IsManaged()) ReleasePayload();
      FKind = O.FKind;
      FAux = O.FAux;
      FBits = O.FBits;
      O.FKind = TVarKind::Empty;
      O.FBits = 0;
    }
    return *this;
  }

  TVarKind Kind() const { return FKind; }
  bool IsEmpty() const { return FKind == TVarKind::Empty; }
  bool IsNull() const { return FKind == TVarKind::Null; }
  bool IsManaged() const { return FKind >= TVarKind::String; }
  void Clear() {
    if (IsManaged()) ReleasePayload();
    FKind = TVarKind::Empty;
    FBits = 0;
  }
  // Clear for a cell known to hold no managed value.
  void ClearUnmanaged() { FKind = TVarKind::Empty, FBits = 0; }

  // Conversions by the platform's variant rules; a value that does not
  // convert raises a host error of class EVariantTypeCastError.
  int32_t ToInteger() const;
  double ToFloat() const;
  bool ToBoolean() const;
  double ToDateTime() const;
  std::string ToString() const;  // UTF-8
  std::string ToAnsi() const;
  // The value as the kind the static type promises, converting otherwise.
  int32_t AsInteger() const { return FKind == TVarKind::Integer ? FI : ToInteger(); }
  double AsFloat() const { return FKind == TVarKind::Float ? FD : ToFloat(); }
  bool AsBoolean() const { return FKind == TVarKind::Boolean ? FB : ToBoolean(); }
  // The payload; only valid for the matching kind.
  int32_t IntegerValue() const { return FI; }
  double FloatValue() const { return FD; }
  bool BooleanValue() const { return FB; }
  // Appends to this string cell, in place when it holds the only reference;
  // a cell of another kind becomes its text first.
  void AppendString(std::string_view AText);
  // Converts in place to the kind of a base type (ids of the type table).
  void CoerceToBaseType(int ABaseId);
  // Delphi's name of the kind, used in conversion messages.
  static const char* KindName(TVarKind AKind);
  // Loose equality for tests and hosts: same kind and value.
  friend bool operator==(const Variant& A, const Variant& B);

  // The interpreter's members, defined with its cells (vsCells.h): templates
  // with deduced results, so that a host can neither call them nor meet the
  // engine's types through them.
  // clang-format off
  template <class = void> auto SetInteger(int32_t V);
  template <class = void> auto InitInteger(int32_t V);  // SetInteger for a cell known to hold no managed value
  template <class = void> auto SetFloat(double V);
  template <class = void> auto SetBoolean(bool V);
  template <class S> auto SetString(S&& AString);
  template <class = void> auto ToScriptString() const;
  template <class = void> auto AsScriptString() const;
  template <class = void> auto StringView() const;
  template <class = void> auto StringValue() const;
  template <class S> auto SharesBuffer(const S& AString) const;
  template <class A> static auto Array(A* AArray);
  template <class U> static auto Interface(U* AInterface);
  template <class S> static auto Ref(S* AStore, int AIndex);
  template <class = void> auto ArrayValue() const;
  template <class = void> auto InterfaceValue() const;
  template <class = void> auto RefStore() const;
  // clang-format on
  int RefIndex() const { return FAux; }

 private:
  friend class ScriptString;  // a string converts to its cell
  void RetainPayload() const;
  void ReleasePayload();

  TVarKind FKind;
  int32_t FAux;
  union {
    int32_t FI;
    double FD;
    bool FB;
    TScriptStringRec* FS;
    TVarInterface* FU;
    TCellStore* FP;
    uint64_t FBits;
  };
};
static_assert(sizeof(Variant) == 16, "a cell is 16 bytes");

}  // namespace vindral
