#include "script/engine/vsExprsOperators.h"

#include <cmath>

#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {
bool IsExact(const TExpr* e, const TSymbol* typ) { return e->Typ == typ; }
int BaseOf(const TExpr* e) { return BaseTypeId(e->Typ); }
}  // namespace

TExpr* WrapIntegerAsFloat(TProgram* prog, TExpr* expr) {
  if (expr->Typ != prog->TypInteger) return expr;
  if (dynamic_cast<TConstExpr*>(expr))
    return prog->NewExpr<TConstExpr>(prog, expr->Pos, prog->TypFloat, Variant(double(expr->EvalAsInteger())));
  return prog->NewExpr<TFloatExpr>(prog, expr->Pos, expr);
}

void CheckStringIndex(TProgram* prog, const TScriptPos& pos, int32_t index, size_t length) {
  if (index < 1) prog->RuntimeError(pos, "Lower bound exceeded! Index 0");
  if (size_t(index) > length) prog->RuntimeError(pos, "Upper bound exceeded! Index 0");
}

// Evaluates an operator over constants once. An operation that fails (a
// division by zero, a string that is no number) stays as it is, so that it
// fails where it runs, with its position, and a script handler can catch it.
namespace {
bool FoldConstant(TExpr* expr, Variant& value) {
  try {
    expr->Eval(value);
    return true;
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

// ---- unary ----

TExpr* TUnaryOpExpr::Optimize() {
  Expr = Expr->Optimize();
  if (dynamic_cast<TConstExpr*>(Expr)) {
    Variant v;
    if (FoldConstant(this, v)) return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, v);
  }
  return this;
}

void TNegExpr::TypeCheck() {
  if (!BaseOf(Expr)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Numerical operand expected");
  if (IsExact(Expr, Prog->TypInteger)) {
    mode_ = Mode::Integer;
    Typ = Prog->TypInteger;
  } else if (IsExact(Expr, Prog->TypFloat)) {
    mode_ = Mode::Float;
    Typ = Prog->TypFloat;
  } else {
    mode_ = Mode::Variant;
    Typ = Prog->TypVariant;
  }
}

void TNegExpr::Eval(Variant& result) {
  switch (mode_) {
    case Mode::Integer: result.SetInteger(EvalAsInteger()); return;
    case Mode::Float: result.SetFloat(EvalAsFloat()); return;
    default: {
      Variant v;
      EvalValue(Expr, v);
      VarNeg(v, result);
    }
  }
}

int32_t TNegExpr::EvalAsInteger() {
  if (mode_ == Mode::Integer) return WrapNeg(EvalInt(Expr));
  return TExpr::EvalAsInteger();
}

double TNegExpr::EvalAsFloat() {
  if (mode_ == Mode::Float) return -EvalFloat(Expr);
  return TExpr::EvalAsFloat();
}

void TNotExpr::TypeCheck() {
  if (!BaseOf(Expr)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Boolean or integer operand expected");
  if (IsExact(Expr, Prog->TypBoolean)) {
    mode_ = Mode::Boolean;
    Typ = Prog->TypBoolean;
  } else if (IsExact(Expr, Prog->TypInteger)) {
    mode_ = Mode::Integer;
    Typ = Prog->TypInteger;
  } else {
    mode_ = Mode::Variant;
    Typ = Prog->TypVariant;
  }
}

void TNotExpr::Eval(Variant& result) {
  switch (mode_) {
    case Mode::Integer: result.SetInteger(EvalAsInteger()); return;
    case Mode::Boolean: result.SetBoolean(EvalAsBoolean()); return;
    default: {
      Variant v;
      EvalValue(Expr, v);
      VarNot(v, result);
    }
  }
}

int32_t TNotExpr::EvalAsInteger() {
  if (mode_ == Mode::Integer) return ~EvalInt(Expr);
  return TExpr::EvalAsInteger();
}

bool TNotExpr::EvalAsBoolean() {
  if (mode_ == Mode::Boolean) return !EvalBool(Expr);
  return TExpr::EvalAsBoolean();
}

TFloatExpr::TFloatExpr(TProgram* prog, const TScriptPos& pos, TExpr* expr) : TUnaryOpExpr(prog, pos, expr) {
  Typ = prog->TypFloat;
  fromInteger_ = BaseOf(expr) == btInteger;
}

void TFloatExpr::Initialize() {
  TUnaryOpExpr::Initialize();
  fromInteger_ = BaseOf(Expr) == btInteger;
}

double TFloatExpr::EvalAsFloat() {
  if (fromInteger_) return double(EvalInt(Expr));
  Variant v;
  EvalValue(Expr, v);
  return v.ToFloat();
}

TDateTimeExpr::TDateTimeExpr(TProgram* prog, const TScriptPos& pos, TExpr* expr) : TUnaryOpExpr(prog, pos, expr) {
  Typ = prog->TypDateTime;
}

void TDateTimeExpr::Eval(Variant& result) { result = Variant::DateTime(EvalAsFloat()); }

double TDateTimeExpr::EvalAsFloat() {
  Variant v;
  EvalValue(Expr, v);
  return v.ToDateTime();
}

// ---- binary ----

TExpr* TBinaryOpExpr::Optimize() {
  Left = Left->Optimize();
  Right = Right->Optimize();
  if (dynamic_cast<TConstExpr*>(Left) && dynamic_cast<TConstExpr*>(Right)) {
    Variant v;
    if (FoldConstant(this, v)) return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, v);
  }
  return this;
}

void TBinaryOpExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
  FastKind = fkGeneric;
  uint8_t kind = 0, op = 0;
  if (IsSimpleFast(Left) && IsSimpleFast(Right) && FastForm(kind, op)) {
    FastKind = kind;
    FastOp = op;
    const auto operand = [](TExpr* e) {
      TFastOperand o;
      o.Local = e->FastKind == fkLocal;
      o.Offset = e->FastOffset;
      o.Cell = e->FastConst;
      return o;
    };
    FastA = operand(Left);
    FastB = operand(Right);
  }
}

bool TRelOpExpr::FastForm(uint8_t& kind, uint8_t& op) const {
  kind = fkIntCmp;
  op = uint8_t(foEq + RelOp);
  return mode_ == Mode::Integer;
}

bool TBinaryOpExpr::FastFormOf(const TOpKindRow& row, uint8_t& kind, uint8_t& op) const {
  kind = fkIntOp;
  op = row.FastOp;
  if (!row.Fast || mode_ != Mode::Integer) return false;
  return !row.FastExactInteger || (Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypInteger);
}

void TBinaryOpExpr::WrapIntegerOperands() {
  if (Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypFloat)
    Left = WrapIntegerAsFloat(Prog, Left);
  else if (Right->Typ == Prog->TypInteger && Left->Typ == Prog->TypFloat)
    Right = WrapIntegerAsFloat(Prog, Right);
}

void TBinaryOpExpr::CheckOperands(const TOpKindRow& row) {
  const auto both = [this](TSymbol* typ) { return IsExact(Left, typ) && IsExact(Right, typ); };
  const auto set = [this](Mode mode, TSymbol* typ) {
    mode_ = mode;
    Typ = typ;
  };
  const bool variants = IsVariantType(Left->Typ) && IsVariantType(Right->Typ);
  switch (row.Operands) {
    case TOpOperands::Logical:
      if (IsBooleanType(Left->Typ) && IsBooleanType(Right->Typ)) return set(Mode::Boolean, Prog->TypBoolean);
      // Variants are combined bitwise, as Integers.
      if (variants || (IsIntegerType(Left->Typ) && IsIntegerType(Right->Typ)))
        return set(Mode::Integer, Prog->TypInteger);
      break;
    case TOpOperands::Rounded: {
      const auto number = [this](TExpr* e) { return IsExact(e, Prog->TypInteger) || IsExact(e, Prog->TypFloat); };
      if (number(Left) && number(Right)) return set(Mode::Integer, Prog->TypInteger);
      if (variants) return set(Mode::Variant, Prog->TypVariant);
      break;
    }
    case TOpOperands::Quotient:
      if (IsExact(Left, Prog->TypInteger)) Left = WrapIntegerAsFloat(Prog, Left);
      if (IsExact(Right, Prog->TypInteger)) Right = WrapIntegerAsFloat(Prog, Right);
      [[fallthrough]];
    case TOpOperands::Number:
    case TOpOperands::NumberString: {
      WrapIntegerOperands();
      if (both(Prog->TypInteger)) return set(Mode::Integer, Prog->TypInteger);
      if (both(Prog->TypFloat)) return set(Mode::Float, Prog->TypFloat);
      if (row.Operands == TOpOperands::NumberString && both(Prog->TypString))
        return set(Mode::String, Prog->TypString);
      if (IsVariantType(Left->Typ) && IsVariantType(Right->Typ)) return set(Mode::Variant, Prog->TypVariant);
      break;
    }
  }
  Prog->Msgs->AddSyntaxErrorAndStop(Pos, row.Error);
}

void TRelOpExpr::TypeCheck() {
  WrapIntegerOperands();
  if (!Left->Typ || !Right->Typ || !Left->Typ->IsCompatible(Right->Typ))
    Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Invalid Operands");
  Typ = Prog->TypBoolean;
  const int l = BaseOf(Left), r = BaseOf(Right);
  if (l && l == r && l != btVariant && l != btConnector && l != btDateTime) {
    mode_ = l == btInteger ? Mode::Integer : l == btFloat ? Mode::Float : l == btString ? Mode::String : Mode::Boolean;
  } else if ((dynamic_cast<TClassSymbol*>(Left->Typ) || dynamic_cast<TNilSymbol*>(Left->Typ)) &&
             (dynamic_cast<TClassSymbol*>(Right->Typ) || dynamic_cast<TNilSymbol*>(Right->Typ))) {
    mode_ = Mode::Object;
  } else if (dynamic_cast<TClassOfSymbol*>(Left->Typ)) {
    mode_ = Mode::ClassRef;
  } else {
    mode_ = Mode::Variant;
  }
}

namespace {
// A relation over two values of one ordered kind (three-way results are
// compared with 0).
template <class T>
bool Relate(uint8_t relOp, T a, T b) {
  switch (relOp) {
    case TRelOpExpr::roEqual: return a == b;
    case TRelOpExpr::roNotEqual: return a != b;
    case TRelOpExpr::roLess: return a < b;
    case TRelOpExpr::roLessEqual: return a <= b;
    case TRelOpExpr::roGreater: return a > b;
    default: return a >= b;
  }
}
}  // namespace

bool TRelOpExpr::EvalAsBoolean() {
  switch (mode_) {
    case Mode::Integer:
    case Mode::Object: {
      const int32_t a = EvalInt(Left);
      return Relate(RelOp, a, EvalInt(Right));
    }
    case Mode::Float: {
      const double a = EvalFloat(Left);
      return Relate(RelOp, a, EvalFloat(Right));
    }
    case Mode::String: {
      ScriptString a, b;
      EvalStr(Left, a);
      EvalStr(Right, b);
      return Relate(RelOp, a.Compare(b), 0);
    }
    case Mode::Boolean: {
      const bool a = EvalBool(Left);
      const bool b = EvalBool(Right);
      return Relate(RelOp, int(a) - int(b), 0);
    }
    case Mode::ClassRef: {
      ScriptString a, b;
      EvalStr(Left, a);
      EvalStr(Right, b);
      return Relate(RelOp, AsciiUpperCase(a.View()).compare(AsciiUpperCase(b.View())), 0);
    }
    case Mode::Variant:
    default: {
      Variant a, b;
      EvalValue(Left, a);
      EvalValue(Right, b);
      return Relate(RelOp, VarCompare(a, b), 0);
    }
  }
}

void TAddExpr::EvalAsString(ScriptString& result) {
  if (mode_ == Mode::String) {
    EvalStr(Left, result);
    ScriptString right;
    EvalStr(Right, right);
    result.Append(right);
    return;
  }
  TExpr::EvalAsString(result);
}

// ---- is, as ----

namespace {
void CheckClassOperands(TProgram* prog, TExpr* left, TExpr* right) {
  if (!dynamic_cast<TClassSymbol*>(left->Typ)) prog->Msgs->AddSyntaxErrorAndStop(left->Pos, "Object expected");
  if (!dynamic_cast<TClassOfSymbol*>(right->Typ))
    prog->Msgs->AddSyntaxErrorAndStop(right->Pos, "Class reference expected");
}
}  // namespace

void TIsOpExpr::TypeCheck() {
  CheckClassOperands(Prog, Left, Right);
  Typ = Prog->TypBoolean;
}

bool TIsOpExpr::EvalAsBoolean() {
  TScriptObj* obj = Prog->GetScriptObj(EvalInt(Left));
  if (!obj) return false;
  return obj->ClassSym->InheritsFrom(static_cast<TClassOfSymbol*>(Right->Typ)->Class());
}

TExpr* TIsOpExpr::Optimize() {
  Left = Left->Optimize();
  return this;
}

void TAsOpExpr::TypeCheck() {
  CheckClassOperands(Prog, Left, Right);
  Typ = static_cast<TClassOfSymbol*>(Right->Typ)->Class();
}

int32_t TAsOpExpr::EvalAsInteger() {
  const int32_t id = EvalInt(Left);
  TScriptObj* obj = Prog->GetScriptObj(id);
  if (!obj) return id;
  TClassSymbol* target = static_cast<TClassOfSymbol*>(Right->Typ)->Class();
  if (!obj->ClassSym->InheritsFrom(target))
    Prog->RuntimeError(Pos, Format("Can't cast instance of type \"%s\" to class \"%s\"", obj->ClassSym->Name.c_str(),
                                   target->Name.c_str()));
  return id;
}

TExpr* TAsOpExpr::Optimize() {
  Left = Left->Optimize();
  return this;
}

// ---- string characters ----

void TStringArrayOpExpr::TypeCheck() {
  if (!IsStringType(Left->Typ) || !IsIntegerType(Right->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "String expected");
  Typ = Prog->TypString;
}

// A constant character is taken only when its index lies within the text: the
// bounds error belongs to the run, where it has its statement.
TExpr* TStringArrayOpExpr::Optimize() {
  Left = Left->Optimize();
  Right = Right->Optimize();
  auto* text = dynamic_cast<TConstExpr*>(Left);
  auto* index = dynamic_cast<TConstExpr*>(Right);
  if (!text || !index) return this;
  try {
    const int32_t i = index->Value().AsInteger();
    const ScriptString s = text->Value().AsScriptString();
    if (i < 1 || size_t(i) > s.Length()) return this;
    return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, Variant(ScriptString(&s.Data()[i - 1], 1)));
  } catch (const std::exception&) {
    return this;
  }
}

void TStringArrayOpExpr::Eval(Variant& result) {
  ScriptString s;
  EvalAsString(s);
  result.SetString(std::move(s));
}

void TStringArrayOpExpr::EvalAsString(ScriptString& result) {
  const int32_t index = EvalInt(Right);
  ScriptString s;
  EvalStr(Left, s);
  CheckStringIndex(Prog, Pos, index, s.Length());
  result = ScriptString(&s.Data()[index - 1], 1);
}

TStringArraySetExpr::TStringArraySetExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* stringExpr,
                                         TExpr* indexExpr, TExpr* valueExpr)
    : TExpr(prog, pos), StringExpr(stringExpr), IndexExpr(indexExpr), ValueExpr(valueExpr) {}

void TStringArraySetExpr::TypeCheck() {
  if (!IsStringType(StringExpr->Typ) || !IsIntegerType(IndexExpr->Typ))
    Prog->Msgs->AddSyntaxErrorAndStop(Pos, "String expected");
}

void TStringArraySetExpr::Initialize() {
  StringExpr->Initialize();
  IndexExpr->Initialize();
  ValueExpr->Initialize();
}

TExpr* TStringArraySetExpr::Optimize() {
  if (auto* s = dynamic_cast<TDataExpr*>(StringExpr->Optimize())) StringExpr = s;
  IndexExpr = IndexExpr->Optimize();
  ValueExpr = ValueExpr->Optimize();
  return this;
}

TFlow TStringArraySetExpr::Execute() {
  ScriptString s;
  StringExpr->EvalAsString(s);
  ScriptString value;
  EvalStr(ValueExpr, value);
  const int32_t index = EvalInt(IndexExpr);
  CheckStringIndex(Prog, Pos, index, s.Length());
  // An empty value writes the character 0, as its first character would be
  // the string's terminator.
  const char c = value.Empty() ? '\0' : value[0];
  Variant& cell = StringExpr->Locate().Cell();
  if (cell.SharesBuffer(s)) {
    s.Clear();
    ScriptString own = cell.StringValue();
    cell.Clear();
    own.MutableData()[index - 1] = c;
    cell.SetString(std::move(own));
  } else {
    s.MutableData()[index - 1] = c;
    cell.SetString(std::move(s));
  }
  return TFlow::Normal;
}

}  // namespace vindral
