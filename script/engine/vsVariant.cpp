#include "script/engine/vsVariant.h"

#include "script/engine/vsCells.h"

#include <cmath>
#include <limits>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsFormat.h"

namespace vindral {

TCellStore::TCellStore(size_t cells) : Data(cells) {}
TCellStore::~TCellStore() = default;

TArrayObject::TArrayObject(int elementSize, int count)
    : TCellStore(size_t(std::max(0, elementSize)) * size_t(std::max(0, count))), ElementSize(elementSize) {}

Variant::Variant(const std::string& utf8) : Variant(ScriptString::FromUtf8(utf8)) {}
Variant::Variant(const char* utf8) : Variant(ScriptString::FromUtf8(utf8 ? utf8 : "")) {}

Variant Variant::Array(TArrayObject* a) {
  Variant v;
  if (!a) return Null();
  v.kind_ = TVarKind::Array;
  v.p_ = a;
  a->AddRef();
  return v;
}

Variant Variant::Interface(TVarInterface* u) {
  Variant v;
  if (!u) return v;
  v.kind_ = TVarKind::Interface;
  v.u_ = u;
  u->AddRef();
  return v;
}

Variant Variant::Ref(TCellStore* store, int index) {
  Variant v;
  v.kind_ = TVarKind::Ref;
  v.p_ = store;
  v.aux_ = index;
  store->AddRef();
  return v;
}

void Variant::RetainPayload() const {
  switch (kind_) {
    case TVarKind::String:
      ScriptString::Retain(s_);
      break;
    case TVarKind::Interface:
      u_->AddRef();
      break;
    case TVarKind::Array:
    case TVarKind::Ref:
      p_->AddRef();
      break;
    default:
      break;
  }
}

void Variant::ReleasePayload() {
  switch (kind_) {
    case TVarKind::String:
      ScriptString::ReleaseRec(s_);
      break;
    case TVarKind::Interface:
      u_->Release();
      break;
    case TVarKind::Array:
    case TVarKind::Ref:
      p_->Release();
      break;
    default:
      break;
  }
}

void Variant::AppendString(std::string_view text) {
  if (kind_ != TVarKind::String) {
    ScriptString converted = ToScriptString();
    SetString(std::move(converted));
  }
  ScriptString s = ScriptString::Adopt(s_);
  s_ = nullptr;
  kind_ = TVarKind::Empty;
  s.Append(text);
  SetString(std::move(s));
}

const char* Variant::KindName(TVarKind kind) {
  switch (kind) {
    case TVarKind::Empty: return "Empty";
    case TVarKind::Null: return "Null";
    case TVarKind::Integer: return "Integer";
    case TVarKind::Float: return "Double";
    case TVarKind::Boolean: return "Boolean";
    case TVarKind::DateTime: return "Date";
    case TVarKind::String: return "String";
    case TVarKind::Interface: return "Unknown";
    case TVarKind::Array: return "Array";
    case TVarKind::Ref: return "ByRef";
  }
  return "Unknown";
}

void RaiseVariantCastError(TVarKind from, const char* to) {
  throw EHostError("EVariantTypeCastError",
                   Format("Variante des Typs (%s) konnte nicht in Typ (%s) konvertiert werden",
                          Variant::KindName(from), to));
}

int32_t RoundToInteger(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw EHostError("EVariantOverflowError", "Überlauf bei der Konvertierung einer Variante des Typs (Double) in Typ (Integer)");
  return int32_t(r);
}

namespace {
bool TextToBoolean(std::string_view s, bool& b) {
  if (SameText(s, "True")) {
    b = true;
    return true;
  }
  if (SameText(s, "False")) {
    b = false;
    return true;
  }
  return false;
}
}  // namespace

int32_t Variant::ToInteger() const {
  switch (kind_) {
    case TVarKind::Empty: return 0;
    case TVarKind::Integer: return i_;
    case TVarKind::Float:
    case TVarKind::DateTime: return RoundToInteger(d_);
    case TVarKind::Boolean: return b_ ? -1 : 0;
    case TVarKind::String: {
      int32_t v;
      if (TryStrToInt(StringView(), v)) return v;
      double d;
      if (TryStrToFloat(StringView(), d)) return RoundToInteger(d);
      bool b;
      if (TextToBoolean(StringView(), b)) return b ? -1 : 0;
      break;
    }
    default: break;
  }
  RaiseVariantCastError(kind_, "Integer");
}

double Variant::ToFloat() const {
  switch (kind_) {
    case TVarKind::Empty: return 0;
    case TVarKind::Integer: return i_;
    case TVarKind::Float:
    case TVarKind::DateTime: return d_;
    case TVarKind::Boolean: return b_ ? -1 : 0;
    case TVarKind::String: {
      double d;
      if (TryStrToFloat(StringView(), d)) return d;
      int32_t v;
      if (TryStrToInt(StringView(), v)) return v;
      break;
    }
    default: break;
  }
  RaiseVariantCastError(kind_, "Double");
}

double Variant::ToDateTime() const {
  switch (kind_) {
    case TVarKind::String: {
      double d;
      if (TryStrToDateTime(StringView(), d)) return d;
      RaiseVariantCastError(kind_, "Date");
    }
    case TVarKind::Null:
    case TVarKind::Interface:
    case TVarKind::Array:
    case TVarKind::Ref: RaiseVariantCastError(kind_, "Date");
    default: return ToFloat();
  }
}

bool Variant::ToBoolean() const {
  switch (kind_) {
    case TVarKind::Empty: return false;
    case TVarKind::Integer: return i_ != 0;
    case TVarKind::Float:
    case TVarKind::DateTime: return d_ != 0;
    case TVarKind::Boolean: return b_;
    case TVarKind::String: {
      bool b;
      if (TextToBoolean(StringView(), b)) return b;
      double d;
      if (TryStrToFloat(StringView(), d)) return d != 0;
      int32_t v;
      if (TryStrToInt(StringView(), v)) return v != 0;
      break;
    }
    default: break;
  }
  RaiseVariantCastError(kind_, "Boolean");
}

ScriptString Variant::ToScriptString() const {
  switch (kind_) {
    case TVarKind::Empty:
    case TVarKind::Null: return ScriptString();
    case TVarKind::Integer: return ScriptString(IntToStr(i_));
    case TVarKind::Float: return ScriptString(FloatToStr(d_));
    case TVarKind::DateTime: return ScriptString(Utf8ToAnsi(DateTimeToStr(d_)));
    case TVarKind::Boolean: return ScriptString(std::string_view(b_ ? "True" : "False"));
    case TVarKind::String: return StringValue();
    default: break;
  }
  RaiseVariantCastError(kind_, "String");
}

std::string Variant::ToAnsi() const { return ToScriptString().ToAnsi(); }

std::string Variant::ToString() const { return ToScriptString().ToUtf8(); }

void Variant::CoerceToBaseType(int baseId) {
  switch (baseId) {
    case 1:
      if (kind_ != TVarKind::Integer) SetInteger(ToInteger());
      break;
    case 2:
      if (kind_ != TVarKind::Float) SetFloat(ToFloat());
      break;
    case 3:
      if (kind_ != TVarKind::String) SetString(ToScriptString());
      break;
    case 4:
      if (kind_ != TVarKind::Boolean) SetBoolean(ToBoolean());
      break;
    case 5:
      if (kind_ != TVarKind::DateTime) *this = DateTime(ToDateTime());
      break;
    default:
      break;
  }
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case TVarKind::Empty:
    case TVarKind::Null: return true;
    case TVarKind::Integer: return a.i_ == b.i_;
    case TVarKind::Float:
    case TVarKind::DateTime: return a.d_ == b.d_;
    case TVarKind::Boolean: return a.b_ == b.b_;
    case TVarKind::String: return a.StringView() == b.StringView();
    case TVarKind::Ref: return a.p_ == b.p_ && a.aux_ == b.aux_;
    default: return a.p_ == b.p_;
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

Num ToNum(const Variant& v, const char* opTarget = "Double") {
  switch (v.Kind()) {
    case TVarKind::Empty: return {true, 0, 0};
    case TVarKind::Integer: return {true, v.IntegerValue(), 0};
    case TVarKind::Boolean: return {true, v.BooleanValue() ? -1 : 0, 0};
    case TVarKind::Float:
    case TVarKind::DateTime: return {false, 0, v.FloatValue()};
    case TVarKind::String: {
      int32_t i;
      if (TryStrToInt(v.StringView(), i)) return {true, i, 0};
      double d;
      if (TryStrToFloat(v.StringView(), d)) return {false, 0, d};
      break;
    }
    default: break;
  }
  RaiseVariantCastError(v.Kind(), opTarget);
}

double AsDouble(const Num& n) { return n.IsInt ? double(n.I) : n.D; }

bool IsTextLike(const Variant& v) { return v.Kind() == TVarKind::String || v.Kind() == TVarKind::Empty; }

enum class Op { Add, Sub, Mul };

void Arith(Op op, const Variant& a, const Variant& b, Variant& r) {
  if (a.IsNull() || b.IsNull()) {
    r = Variant::Null();
    return;
  }
  const bool dateA = a.Kind() == TVarKind::DateTime, dateB = b.Kind() == TVarKind::DateTime;
  const Num x = ToNum(a), y = ToNum(b);
  if (x.IsInt && y.IsInt && !dateA && !dateB) {
    switch (op) {
      case Op::Add: r.SetInteger(WrapAdd(x.I, y.I)); return;
      case Op::Sub: r.SetInteger(WrapSub(x.I, y.I)); return;
      case Op::Mul: r.SetInteger(WrapMul(x.I, y.I)); return;
    }
  }
  const double dx = AsDouble(x), dy = AsDouble(y);
  double v = 0;
  switch (op) {
    case Op::Add: v = dx + dy; break;
    case Op::Sub: v = dx - dy; break;
    case Op::Mul: v = dx * dy; break;
  }
  // A date moved by a number stays a date; the distance of two dates is a number.
  if ((op == Op::Add && (dateA != dateB)) || (op == Op::Sub && dateA && !dateB))
    r = Variant::DateTime(v);
  else
    r.SetFloat(v);
}

}  // namespace

void VarAdd(const Variant& a, const Variant& b, Variant& r) {
  if (IsTextLike(a) && IsTextLike(b) && (a.Kind() == TVarKind::String || b.Kind() == TVarKind::String)) {
    ScriptString s = a.ToScriptString();
    s.Append(b.StringView());
    r.SetString(std::move(s));
    return;
  }
  Arith(Op::Add, a, b, r);
}

void VarSub(const Variant& a, const Variant& b, Variant& r) { Arith(Op::Sub, a, b, r); }
void VarMul(const Variant& a, const Variant& b, Variant& r) { Arith(Op::Mul, a, b, r); }

double FloatDivide(double a, double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EHostError("EInvalidOp", "Ungültige Gleitkommaoperation");
    throw EHostError("EZeroDivide", "Gleitkommadivision durch Null");
  }
  return a / b;
}

void VarDivide(const Variant& a, const Variant& b, Variant& r) {
  if (a.IsNull() || b.IsNull()) {
    r = Variant::Null();
    return;
  }
  r.SetFloat(FloatDivide(AsDouble(ToNum(a)), AsDouble(ToNum(b))));
}

int32_t IntDiv(int32_t a, int32_t b) {
  if (b == 0) throw EHostError("EDivByZero", "Division durch Null");
  if (b == -1) return WrapNeg(a);  // MinInt div -1 wraps instead of trapping
  return a / b;
}

int32_t IntMod(int32_t a, int32_t b) {
  if (b == 0) throw EHostError("EDivByZero", "Division durch Null");
  if (b == -1) return 0;
  return a % b;
}

void VarIntDiv(const Variant& a, const Variant& b, Variant& r) {
  if (a.IsNull() || b.IsNull()) {
    r = Variant::Null();
    return;
  }
  r.SetInteger(IntDiv(a.ToInteger(), b.ToInteger()));
}

void VarMod(const Variant& a, const Variant& b, Variant& r) {
  if (a.IsNull() || b.IsNull()) {
    r = Variant::Null();
    return;
  }
  r.SetInteger(IntMod(a.ToInteger(), b.ToInteger()));
}

void VarNeg(const Variant& a, Variant& r) {
  switch (a.Kind()) {
    case TVarKind::Null: r = Variant::Null(); return;
    case TVarKind::DateTime: r = Variant::DateTime(-a.FloatValue()); return;
    default: break;
  }
  const Num n = ToNum(a);
  if (n.IsInt)
    r.SetInteger(WrapNeg(n.I));
  else
    r.SetFloat(-n.D);
}

void VarNot(const Variant& a, Variant& r) {
  switch (a.Kind()) {
    case TVarKind::Null: r = Variant::Null(); return;
    case TVarKind::Boolean: r.SetBoolean(!a.BooleanValue()); return;
    case TVarKind::String: {
      bool b;
      if (TextToBoolean(a.StringView(), b)) {
        r.SetBoolean(!b);
        return;
      }
      break;
    }
    default: break;
  }
  r.SetInteger(~a.ToInteger());
}

int VarCompare(const Variant& a, const Variant& b) {
  const TVarKind ka = a.Kind(), kb = b.Kind();
  if (ka == TVarKind::Null || kb == TVarKind::Null) {
    if (ka == kb) return 0;
    return ka == TVarKind::Null ? -1 : 1;
  }
  if (ka == TVarKind::Integer && kb == TVarKind::Integer)
    return a.IntegerValue() < b.IntegerValue() ? -1 : (a.IntegerValue() > b.IntegerValue() ? 1 : 0);
  if (IsTextLike(a) && IsTextLike(b)) {
    const int c = a.StringView().compare(b.StringView());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (ka == TVarKind::Array || kb == TVarKind::Array || ka == TVarKind::Interface || kb == TVarKind::Interface ||
      ka == TVarKind::Ref || kb == TVarKind::Ref) {
    if (ka == kb && a == b) return 0;
    RaiseVariantCastError(ka == TVarKind::Array || ka == TVarKind::Interface || ka == TVarKind::Ref ? ka : kb,
                          "Double");
  }
  const Num x = ToNum(a), y = ToNum(b);
  if (x.IsInt && y.IsInt) return x.I < y.I ? -1 : (x.I > y.I ? 1 : 0);
  const double dx = AsDouble(x), dy = AsDouble(y);
  return dx < dy ? -1 : (dx > dy ? 1 : 0);
}

bool VarEquals(const Variant& a, const Variant& b) { return VarCompare(a, b) == 0; }

}  // namespace vindral
