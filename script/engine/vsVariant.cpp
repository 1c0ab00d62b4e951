/*
 * Implements the run-time behaviour of the script's dynamically typed value: payload reference
 * counting, conversions between kinds, and the operators on two values. A kind tag selects which
 * payload field is valid, so nearly every function here is a switch over that tag. Conversions end
 * in a shared cast error when the kind or its text does not fit. Arithmetic first reduces its
 * operands to a small integer-or-double record and then writes the result into an output variant.
 * Null passes through the arithmetic operators, whereas Empty counts as zero there.
 */
#include "script/engine/vsVariant.h"

#include "script/engine/vsCells.h"

#include <cmath>
#include <limits>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsFormat.h"

namespace vindral {

TCellStore::TCellStore(size_t ACells) : Data(ACells) {}
TCellStore::~TCellStore() = default;

// Both factors are clamped before the cast to size_t, since a negative int would otherwise turn
// into a huge cell count. An element size of 3 with a count of 4 reserves 12 cells; a count of -1
// reserves none. ElementSize keeps the value as passed.
TArrayObject::TArrayObject(int AElementSize, int ACount)
    : TCellStore(size_t(std::max(0, AElementSize)) * size_t(std::max(0, ACount))), ElementSize(AElementSize) {}

Variant::Variant(const std::string& Utf8) : Variant(ScriptString::FromUtf8(Utf8)) {}
// A null pointer becomes empty text.
Variant::Variant(const char* Utf8) : Variant(ScriptString::FromUtf8(Utf8 ? Utf8 : "")) {}
Variant Variant::FromAnsi(std::string_view Ansi) {
  return AnsiCell(Ansi);
}

// Kinds that hold their value inline have nothing to count and fall to the default. Interface,
// Array and Ref are dereferenced without a check, so a variant of these kinds must hold a non-null
// pointer.
void Variant::RetainPayload() const {
  switch (FKind) {
    case TVarKind::String:
      ScriptString::Retain(FS);
      break;
    case TVarKind::Interface:
      FU->AddRef();
      break;
    case TVarKind::Array:
    case TVarKind::Ref:
      FP->AddRef();
      break;
    default:
      break;
  }
}

// Gives up one reference but leaves the kind and the pointer as they were. The caller has to
// overwrite them afterwards, or the same reference would be released twice.
void Variant::ReleasePayload() {
  switch (FKind) {
    case TVarKind::String:
      ScriptString::ReleaseRec(FS);
      break;
    case TVarKind::Interface:
      FU->Release();
      break;
    case TVarKind::Array:
    case TVarKind::Ref:
      FP->Release();
      break;
    default:
      break;
  }
}

// A value of another kind is first turned into its text, so appending to Integer 5 continues from
// "5".
void Variant::AppendString(std::string_view AText) {
  if (FKind != TVarKind::String) {
    ScriptString Converted = ToScriptString();
    SetString(std::move(Converted));
  }
  // The reference moves out of the variant into S, and the variant is marked Empty so that it no
  // longer claims the record. Without that, SetString would find a payload that S already owns. If
  // Append throws, the variant stays Empty.
  ScriptString S = ScriptString::Adopt(FS);
  FS = nullptr;
  FKind = TVarKind::Empty;
  S.Append(AText);
  SetString(std::move(S));
}

// These names go into error messages and differ from the enumerators in places: Float reads
// "Double", DateTime "Date" and Ref "ByRef". The final return covers a tag outside the
// enumeration.
const char* Variant::KindName(TVarKind AKind) {
  switch (AKind) {
    case TVarKind::Empty:
      return "Empty";
    case TVarKind::Null:
      return "Null";
    case TVarKind::Integer:
      return "Integer";
    case TVarKind::Float:
      return "Double";
    case TVarKind::Boolean:
      return "Boolean";
    case TVarKind::DateTime:
      return "Date";
    case TVarKind::String:
      return "String";
    case TVarKind::Interface:
      return "Unknown";
    case TVarKind::Array:
      return "Array";
    case TVarKind::Ref:
      return "ByRef";
  }
  return "Unknown";
}

// Always throws, which is why the conversions can end with this call and return no value.
void RaiseVariantCastError(TVarKind From, const char* To) {
  throw EHostError("EVariantTypeCastError", Format("Variante des Typs (%s) konnte nicht in Typ (%s) konvertiert werden",
                                                   Variant::KindName(From), To));
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundToInteger(double V) {
  const double R = std::nearbyint(V);
  // The range is tested after rounding, so 2147483647.4 still passes. Writing the test as a
  // negation also catches NaN, for which both comparisons are false.
  if (!(R >= -2147483648.0 && R <= 2147483647.0))
    throw EHostError("EVariantOverflowError",
                     "Überlauf bei der Konvertierung einer Variante des Typs (Double) in Typ (Integer)");
  return int32_t(R);
}

namespace {
// The result tells whether the text was a boolean word; B carries the value and is left untouched
// when it was not.
bool TextToBoolean(std::string_view S, bool& B) {
  if (SameText(S, "True")) {
    B = true;
    return true;
  }
  if (SameText(S, "False")) {
    B = false;
    return true;
  }
  return false;
}
}  // namespace

// True converts to -1, not 1. Null is not treated as zero here; it raises like Array, Interface
// and Ref.
int32_t Variant::ToInteger() const {
  switch (FKind) {
    case TVarKind::Empty:
      return 0;
    case TVarKind::Integer:
      return FI;
    case TVarKind::Float:
    case TVarKind::DateTime:
      return RoundToInteger(FD);
    case TVarKind::Boolean:
      return FB ? -1 : 0;
    // Text is tried as an integer, then as a float that gets rounded, then as a boolean word; the
    // first parser that accepts it decides. Numeric text too large for an integer but readable as
    // a float ends in the overflow error rather than the cast error.
    case TVarKind::String: {
      int32_t V;
      if (TryStrToInt(StringView(), V)) return V;
      double D;
      if (TryStrToFloat(StringView(), D)) return RoundToInteger(D);
      bool B;
      if (TextToBoolean(StringView(), B)) return B ? -1 : 0;
      break;
    }
    default:
      break;
  }
  RaiseVariantCastError(FKind, "Integer");
}

double Variant::ToFloat() const {
  switch (FKind) {
    case TVarKind::Empty:
      return 0;
    case TVarKind::Integer:
      return FI;
    case TVarKind::Float:
    case TVarKind::DateTime:
      return FD;
    case TVarKind::Boolean:
      return FB ? -1 : 0;
    case TVarKind::String: {
      double D;
      if (TryStrToFloat(StringView(), D)) return D;
      int32_t V;
      if (TryStrToInt(StringView(), V)) return V;
      break;
    }
    default:
      break;
  }
  RaiseVariantCastError(FKind, "Double");
}

// Text must parse as a date; there is no fallback to a plain number. The kinds without a date
// value are listed so that the error names "Date", as ToFloat would report "Double". The rest are
// taken as their float value.
double Variant::ToDateTime() const {
  switch (FKind) {
    case TVarKind::String: {
      double D;
      if (TryStrToDateTime(StringView(), D)) return D;
      RaiseVariantCastError(FKind, "Date");
    }
    case TVarKind::Null:
    case TVarKind::Interface:
    case TVarKind::Array:
    case TVarKind::Ref:
      RaiseVariantCastError(FKind, "Date");
    default:
      return ToFloat();
  }
}

// Numbers are true when they differ from zero. Text may be a boolean word or a number; other text
// raises instead of counting as false.
bool Variant::ToBoolean() const {
  switch (FKind) {
    case TVarKind::Empty:
      return false;
    case TVarKind::Integer:
      return FI != 0;
    case TVarKind::Float:
    case TVarKind::DateTime:
      return FD != 0;
    case TVarKind::Boolean:
      return FB;
    case TVarKind::String: {
      bool B;
      if (TextToBoolean(StringView(), B)) return B;
      double D;
      if (TryStrToFloat(StringView(), D)) return D != 0;
      int32_t V;
      if (TryStrToInt(StringView(), V)) return V != 0;
      break;
    }
    default:
      break;
  }
  RaiseVariantCastError(FKind, "Boolean");
}

// Null yields empty text just as Empty does, although the numeric conversions reject Null.
ScriptString VarToScriptString(const Variant& V) {
  switch (V.Kind()) {
    case TVarKind::Empty:
    case TVarKind::Null:
      return ScriptString();
    case TVarKind::Integer:
      return ScriptString(IntToStr(V.IntegerValue()));
    case TVarKind::Float:
      return ScriptString(FloatToStr(V.FloatValue()));
    case TVarKind::DateTime:
      return ScriptString(Utf8ToAnsi(DateTimeToStr(V.FloatValue())));
    case TVarKind::Boolean:
      return ScriptString(std::string_view(V.BooleanValue() ? "True" : "False"));
    case TVarKind::String:
      return V.StringValue();
    default:
      break;
  }
  RaiseVariantCastError(V.Kind(), "String");
}

std::string Variant::ToAnsi() const {
  return ToScriptString().ToAnsi();
}

std::string Variant::ToString() const {
  return ToScriptString().ToUtf8();
}

// Base type ids 1 to 5 stand for Integer, Float, String, Boolean and DateTime; other ids leave the
// value alone. Each conversion finishes before the variant is overwritten, so a failed one leaves
// the old value in place.
void Variant::CoerceToBaseType(int ABaseId) {
  switch (ABaseId) {
    case 1:
      if (FKind != TVarKind::Integer) SetInteger(ToInteger());
      break;
    case 2:
      if (FKind != TVarKind::Float) SetFloat(ToFloat());
      break;
    case 3:
      if (FKind != TVarKind::String) SetString(ToScriptString());
      break;
    case 4:
      if (FKind != TVarKind::Boolean) SetBoolean(ToBoolean());
      break;
    case 5:
      if (FKind != TVarKind::DateTime) *this = DateTime(ToDateTime());
      break;
    default:
      break;
  }
}

// Strict equality without conversion: Integer 1 and Float 1.0 differ here, while VarEquals treats
// them as equal. Arrays compare by identity, not by content.
bool operator==(const Variant& A, const Variant& B) {
  if (A.FKind != B.FKind) return false;
  switch (A.FKind) {
    case TVarKind::Empty:
    case TVarKind::Null:
      return true;
    case TVarKind::Integer:
      return A.FI == B.FI;
    case TVarKind::Float:
    case TVarKind::DateTime:
      return A.FD == B.FD;
    case TVarKind::Boolean:
      return A.FB == B.FB;
    case TVarKind::String:
      return A.StringView() == B.StringView();
    case TVarKind::Ref:
      return A.FP == B.FP && A.FAux == B.FAux;
    default:
      return A.FP == B.FP;
  }
}

// ---- arithmetic ----

namespace {

// A value brought to a number for arithmetic.
struct Num {
  bool IsInt;
  int32_t I;
  double D;
};

// Integer text is tried before float text so that "12" keeps integer arithmetic. OpTarget only
// supplies the type name for the error.
Num ToNum(const Variant& V, const char* OpTarget = "Double") {
  switch (V.Kind()) {
    case TVarKind::Empty:
      return {true, 0, 0};
    case TVarKind::Integer:
      return {true, V.IntegerValue(), 0};
    case TVarKind::Boolean:
      return {true, V.BooleanValue() ? -1 : 0, 0};
    case TVarKind::Float:
    case TVarKind::DateTime:
      return {false, 0, V.FloatValue()};
    case TVarKind::String: {
      int32_t I;
      if (TryStrToInt(V.StringView(), I)) return {true, I, 0};
      double D;
      if (TryStrToFloat(V.StringView(), D)) return {false, 0, D};
      break;
    }
    default:
      break;
  }
  RaiseVariantCastError(V.Kind(), OpTarget);
}

double AsDouble(const Num& N) {
  return N.IsInt ? double(N.I) : N.D;
}

bool IsTextLike(const Variant& V) {
  return V.Kind() == TVarKind::String || V.Kind() == TVarKind::Empty;
}

enum class Op { Add, Sub, Mul };

// Both operands are read out before R is written, so R may be the same variant as A or B.
void Arith(Op AOp, const Variant& A, const Variant& B, Variant& R) {
  if (A.IsNull() || B.IsNull()) {
    R = Variant::Null();
    return;
  }
  const bool DateA = A.Kind() == TVarKind::DateTime, DateB = B.Kind() == TVarKind::DateTime;
  const Num X = ToNum(A), Y = ToNum(B);
  // Two integers stay integer; a result beyond 32 bits is not promoted to Float. Booleans take
  // this path too, so True + 1 gives 0.
  if (X.IsInt && Y.IsInt && !DateA && !DateB) {
    switch (AOp) {
      case Op::Add:
        R.SetInteger(WrapAdd(X.I, Y.I));
        return;
      case Op::Sub:
        R.SetInteger(WrapSub(X.I, Y.I));
        return;
      case Op::Mul:
        R.SetInteger(WrapMul(X.I, Y.I));
        return;
    }
  }
  const double Dx = AsDouble(X), Dy = AsDouble(Y);
  double V = 0;
  switch (AOp) {
    case Op::Add:
      V = Dx + Dy;
      break;
    case Op::Sub:
      V = Dx - Dy;
      break;
    case Op::Mul:
      V = Dx * Dy;
      break;
  }
  // A date moved by a number stays a date; the distance of two dates is a number.
  if ((AOp == Op::Add && (DateA != DateB)) || (AOp == Op::Sub && DateA && !DateB))
    R = Variant::DateTime(V);
  else
    R.SetFloat(V);
}

}  // namespace

void VarAdd(const Variant& A, const Variant& B, Variant& R) {
  // Text is joined only if at least one side is a String and the other is String or Empty. "5" +
  // "6" gives "56", but "5" + Integer 6 goes to Arith and gives 11. Two Empty values also go there
  // and give Integer 0.
  if (IsTextLike(A) && IsTextLike(B) && (A.Kind() == TVarKind::String || B.Kind() == TVarKind::String)) {
    ScriptString S = A.ToScriptString();
    S.Append(B.StringView());
    R.SetString(std::move(S));
    return;
  }
  Arith(Op::Add, A, B, R);
}

void VarSub(const Variant& A, const Variant& B, Variant& R) {
  Arith(Op::Sub, A, B, R);
}
void VarMul(const Variant& A, const Variant& B, Variant& R) {
  Arith(Op::Mul, A, B, R);
}

// Division by zero raises instead of returning infinity or NaN. Zero or NaN over zero is an
// invalid operation; another dividend over zero is a zero divide.
double FloatDivide(double A, double B) {
  if (B == 0) {
    if (A == 0 || std::isnan(A)) throw EHostError("EInvalidOp", "Ungültige Gleitkommaoperation");
    throw EHostError("EZeroDivide", "Gleitkommadivision durch Null");
  }
  return A / B;
}

// The quotient is Float even for integers that divide evenly: 6 / 2 gives 3.0.
void VarDivide(const Variant& A, const Variant& B, Variant& R) {
  if (A.IsNull() || B.IsNull()) {
    R = Variant::Null();
    return;
  }
  R.SetFloat(FloatDivide(AsDouble(ToNum(A)), AsDouble(ToNum(B))));
}

void RaiseDivByZero() {
  throw EHostError("EDivByZero", "Division durch Null");
}

// Operands are rounded to integers before dividing, so 7.5 div 2 becomes 8 div 2 and gives 4.
void VarIntDiv(const Variant& A, const Variant& B, Variant& R) {
  if (A.IsNull() || B.IsNull()) {
    R = Variant::Null();
    return;
  }
  R.SetInteger(IntDiv(A.ToInteger(), B.ToInteger()));
}

void VarMod(const Variant& A, const Variant& B, Variant& R) {
  if (A.IsNull() || B.IsNull()) {
    R = Variant::Null();
    return;
  }
  R.SetInteger(IntMod(A.ToInteger(), B.ToInteger()));
}

// Dates are handled before ToNum because the number record does not remember that a value was a
// date.
void VarNeg(const Variant& A, Variant& R) {
  switch (A.Kind()) {
    case TVarKind::Null:
      R = Variant::Null();
      return;
    case TVarKind::DateTime:
      R = Variant::DateTime(-A.FloatValue());
      return;
    default:
      break;
  }
  const Num N = ToNum(A);
  if (N.IsInt)
    R.SetInteger(WrapNeg(N.I));
  else
    R.SetFloat(-N.D);
}

// Booleans and the texts "True" and "False" are negated logically. Everything else that converts
// to an integer is inverted bit by bit: 5 gives -6.
void VarNot(const Variant& A, Variant& R) {
  switch (A.Kind()) {
    case TVarKind::Null:
      R = Variant::Null();
      return;
    case TVarKind::Boolean:
      R.SetBoolean(!A.BooleanValue());
      return;
    case TVarKind::String: {
      bool B;
      if (TextToBoolean(A.StringView(), B)) {
        R.SetBoolean(!B);
        return;
      }
      break;
    }
    default:
      break;
  }
  R.SetInteger(~A.ToInteger());
}

// Returns -1, 0 or 1. Null equals Null and sorts before every other value.
int VarCompare(const Variant& A, const Variant& B) {
  const TVarKind Ka = A.Kind(), Kb = B.Kind();
  if (Ka == TVarKind::Null || Kb == TVarKind::Null) {
    if (Ka == Kb) return 0;
    return Ka == TVarKind::Null ? -1 : 1;
  }
  if (Ka == TVarKind::Integer && Kb == TVarKind::Integer)
    return A.IntegerValue() < B.IntegerValue() ? -1 : (A.IntegerValue() > B.IntegerValue() ? 1 : 0);
  // Two texts compare by characters, so "10" sorts before "9"; against Integer 9 the same "10" is
  // compared as a number and is greater. Empty counts as empty text here, but as 0 next to a
  // number.
  if (IsTextLike(A) && IsTextLike(B)) {
    const int C = A.StringView().compare(B.StringView());
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
  }
  // These kinds have no order. The identical reference compares as 0; anything else raises, and
  // the error names the operand that is such a reference.
  if (Ka == TVarKind::Array || Kb == TVarKind::Array || Ka == TVarKind::Interface || Kb == TVarKind::Interface ||
      Ka == TVarKind::Ref || Kb == TVarKind::Ref) {
    if (Ka == Kb && A == B) return 0;
    RaiseVariantCastError(Ka == TVarKind::Array || Ka == TVarKind::Interface || Ka == TVarKind::Ref ? Ka : Kb,
                          "Double");
  }
  const Num X = ToNum(A), Y = ToNum(B);
  if (X.IsInt && Y.IsInt) return X.I < Y.I ? -1 : (X.I > Y.I ? 1 : 0);
  const double Dx = AsDouble(X), Dy = AsDouble(Y);
  return Dx < Dy ? -1 : (Dx > Dy ? 1 : 0);
}

// Converts as VarCompare does, so "1" equals Integer 1 and True equals -1. It can therefore also
// raise, for instance when non-numeric text meets a number.
bool VarEquals(const Variant& A, const Variant& B) {
  return VarCompare(A, B) == 0;
}

}  // namespace vindral
