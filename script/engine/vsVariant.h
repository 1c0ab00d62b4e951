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
  Variant() : FKind(TVarKind::Empty), FAux(0), FBits(0) {}
  Variant(int32_t V) : FKind(TVarKind::Integer), FAux(0), FBits(0) { FI = V; }
  Variant(double V) : FKind(TVarKind::Float), FAux(0) { FD = V; }
  Variant(bool V) : FKind(TVarKind::Boolean), FAux(0), FBits(0) { FB = V; }
  // The members declared inline without a body here serve the interpreter;
  // vsCells.h defines them.
  inline Variant(const ScriptString& S);
  inline Variant(ScriptString&& S);
  // Host text is UTF-8.
  Variant(const std::string& Utf8);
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
  static Variant Array(TArrayObject* A);
  static Variant Interface(TVarInterface* U);
  static Variant Ref(TCellStore* AStore, int AIndex);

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
  inline void SetInteger(int32_t V);
  inline void InitInteger(int32_t V);  // SetInteger for a cell known to hold no managed value
  inline void SetFloat(double V);
  inline void SetBoolean(bool V);
  inline void SetString(ScriptString&& S);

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
  int32_t AsInteger() const { return FKind == TVarKind::Integer ? FI : ToInteger(); }
  double AsFloat() const { return FKind == TVarKind::Float ? FD : ToFloat(); }
  bool AsBoolean() const { return FKind == TVarKind::Boolean ? FB : ToBoolean(); }
  inline ScriptString AsScriptString() const;

  // Direct payload access; only valid for the matching kind.
  int32_t IntegerValue() const { return FI; }
  double FloatValue() const { return FD; }
  bool BooleanValue() const { return FB; }
  inline std::string_view StringView() const;
  inline ScriptString StringValue() const;
  // Appends to the string in this cell, in place when the cell holds the
  // only reference; a cell of another kind is converted to text first.
  void AppendString(std::string_view AText);
  // True when this string cell and s share one buffer.
  inline bool SharesBuffer(const ScriptString& S) const;
  inline TArrayObject* ArrayValue() const;
  TVarInterface* InterfaceValue() const { return FKind == TVarKind::Interface ? FU : nullptr; }
  TCellStore* RefStore() const { return FP; }
  int RefIndex() const { return FAux; }

  // Converts in place to the kind of a base type (ids of the type table).
  void CoerceToBaseType(int ABaseId);

  // Delphi's name of the kind, used in conversion messages.
  static const char* KindName(TVarKind AKind);

  // Loose equality for tests and hosts: same kind and value.
  friend bool operator==(const Variant& A, const Variant& B);

 private:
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
