/*
 * Type-checks, optimizes, prepares and evaluates the operator nodes of the script's expression
 * tree. A type check picks a mode and a static type for an operator, and evaluation later branches
 * on that mode, so it has to come before folding and running. Optimize replaces operators over
 * constants with their value. Initialize then works from the leaves up, because the fast form of a
 * node depends on the forms its operands have already chosen. Long runs of left-nested operators
 * are walked in loops and split by cut nodes, which hand values upward to keep the native stack
 * shallow.
 */
#include "script/engine/vsExprsOperators.h"

#include <cmath>

#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {
// Compares symbols by identity, not by base type: another type symbol whose base is Integer does
// not match TypInteger and takes the more general path in the type checks.
bool IsExact(const TExpr* E, const TSymbol* ATyp) {
  return E->Typ == ATyp;
}
int BaseOf(const TExpr* E) {
  return BaseTypeId(E->Typ);
}
}  // namespace

TExpr* WrapIntegerAsFloat(TProgram* AProg, TExpr* AExpr) {
  if (AExpr->Typ != AProg->TypInteger) return AExpr;
  // A constant is converted here and now, so 2 becomes the constant 2.0 and can still take part in
  // folding; other expressions get a conversion node that works at run time.
  if (dynamic_cast<TConstExpr*>(AExpr))
    return AProg->NewExpr<TConstExpr>(AProg, AExpr->Pos, AProg->TypFloat, Variant(double(AExpr->EvalAsInteger())));
  return AProg->NewExpr<TFloatExpr>(AProg, AExpr->Pos, AExpr);
}

// A string has one index, so the message names the index used rather than
// its position among the indexes.
void CheckStringIndex(TProgram* AProg, const TScriptPos& APos, int32_t AIndex, size_t ALength) {
  // The signed test is needed beside the unsigned one: -1 cast to size_t is a huge number and
  // would alone be reported as too high. With length 3 the indexes 1 to 3 pass; with an empty
  // string none does, since 0 fails here and 1 fails below.
  if (AIndex < 1) AProg->RuntimeError(APos, Format("Lower bound exceeded! Index %d", AIndex));
  if (size_t(AIndex) > ALength) AProg->RuntimeError(APos, Format("Upper bound exceeded! Index %d", AIndex));
}

// Evaluates an operator over constants once. An operation that fails (a
// division by zero, a string that is no number) stays as it is, so that it
// fails where it runs, with its position, and a script handler can catch it.
namespace {
bool FoldConstant(TExpr* AExpr, Variant& AValue) {
  try {
    AExpr->Eval(AValue);
    return true;
  } catch (const EScriptError&) {
    // A script error travels on to the caller of Optimize, while other standard exceptions merely
    // mean that there is no constant. On false, AValue may hold anything and the callers drop it.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

// ---- unary ----

TExpr* TUnaryOpExpr::Optimize() {
  // The operand is optimized first, so nested constants collapse from the inside out. The folded
  // constant takes over Typ, which means the node must have been type-checked by then.
  Expr = Expr->Optimize();
  if (dynamic_cast<TConstExpr*>(Expr)) {
    Variant V;
    if (FoldConstant(this, V)) return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, V);
  }
  return this;
}

void TNegExpr::TypeCheck() {
  // A base id of 0 marks an operand without a basic type, which is rejected. Operands that have
  // one but are not exactly Integer or Float fall to the Variant mode below, and the static result
  // is then Variant as well.
  if (!BaseOf(Expr)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Numerical operand expected");
  if (IsExact(Expr, Prog->TypInteger)) {
    FMode = Mode::Integer;
    Typ = Prog->TypInteger;
  } else if (IsExact(Expr, Prog->TypFloat)) {
    FMode = Mode::Float;
    Typ = Prog->TypFloat;
  } else {
    FMode = Mode::Variant;
    Typ = Prog->TypVariant;
  }
}

void TNegExpr::Eval(Variant& AResult) {
  switch (FMode) {
    case Mode::Integer:
      AResult.SetInteger(EvalAsInteger());
      return;
    case Mode::Float:
      AResult.SetFloat(EvalAsFloat());
      return;
    default: {
      Variant V;
      EvalValue(Expr, V);
      VarNeg(V, AResult);
    }
  }
}

int32_t TNegExpr::EvalAsInteger() {
  // Eval calls this method in Integer mode, so the typed path has to be complete here; the
  // inherited conversion serves the other modes.
  if (FMode == Mode::Integer) return WrapNeg(EvalInt(Expr));
  return TExpr::EvalAsInteger();
}

double TNegExpr::EvalAsFloat() {
  if (FMode == Mode::Float) return -EvalFloat(Expr);
  return TExpr::EvalAsFloat();
}

void TNotExpr::TypeCheck() {
  if (!BaseOf(Expr)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Boolean or integer operand expected");
  if (IsExact(Expr, Prog->TypBoolean)) {
    FMode = Mode::Boolean;
    Typ = Prog->TypBoolean;
  } else if (IsExact(Expr, Prog->TypInteger)) {
    FMode = Mode::Integer;
    Typ = Prog->TypInteger;
  } else {
    FMode = Mode::Variant;
    Typ = Prog->TypVariant;
  }
}

void TNotExpr::Eval(Variant& AResult) {
  switch (FMode) {
    case Mode::Integer:
      AResult.SetInteger(EvalAsInteger());
      return;
    case Mode::Boolean:
      AResult.SetBoolean(EvalAsBoolean());
      return;
    default: {
      Variant V;
      EvalValue(Expr, V);
      VarNot(V, AResult);
    }
  }
}

int32_t TNotExpr::EvalAsInteger() {
  // Bitwise complement, not a logical test: not 0 gives -1 and not 5 gives -6.
  if (FMode == Mode::Integer) return ~EvalInt(Expr);
  return TExpr::EvalAsInteger();
}

bool TNotExpr::EvalAsBoolean() {
  if (FMode == Mode::Boolean) return !EvalBool(Expr);
  return TExpr::EvalAsBoolean();
}

TFloatExpr::TFloatExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExpr) : TUnaryOpExpr(AProg, APos, AExpr) {
  Typ = AProg->TypFloat;
  // Goes by the base type, so an operand whose type merely has Integer as its base also takes the
  // direct conversion without a Variant.
  FFromInteger = BaseOf(AExpr) == btInteger;
}

void TFloatExpr::Initialize() {
  TUnaryOpExpr::Initialize();
  // Decided again because Optimize may have put another node in place of Expr since construction.
  FFromInteger = BaseOf(Expr) == btInteger;
}

double TFloatExpr::EvalAsFloat() {
  if (FFromInteger) return double(EvalInt(Expr));
  Variant V;
  EvalValue(Expr, V);
  return V.ToFloat();
}

TDateTimeExpr::TDateTimeExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExpr) : TUnaryOpExpr(AProg, APos, AExpr) {
  Typ = AProg->TypDateTime;
}

void TDateTimeExpr::Eval(Variant& AResult) {
  // Wraps the number as a DateTime variant, so the result keeps its kind; a plain SetFloat would
  // lose it.
  AResult = Variant::DateTime(EvalAsFloat());
}

double TDateTimeExpr::EvalAsFloat() {
  Variant V;
  EvalValue(Expr, V);
  return V.ToDateTime();
}

// ---- binary ----

namespace {
// Segments of a cut chain hold this many operators.
constexpr size_t kChainSegment = 32;

// The operators down the left operands from ATop, ATop first; cuts of an
// earlier Initialize are taken out again.
std::vector<TBinaryOpExpr*> LeftChain(TBinaryOpExpr* ATop) {
  std::vector<TBinaryOpExpr*> AChain{ATop};
  for (;;) {
    TBinaryOpExpr* ANode = AChain.back();
    if (auto* ACut = dynamic_cast<TChainCutExpr*>(ANode->Left)) ANode->Left = ACut->Inner;
    auto* ANext = dynamic_cast<TBinaryOpExpr*>(ANode->Left);
    if (!ANext) return AChain;
    AChain.push_back(ANext);
  }
}
}  // namespace

TExpr* TBinaryOpExpr::Optimize() {
  const std::vector<TBinaryOpExpr*> AChain = LeftChain(this);
  TExpr* ADone = AChain.back()->Left->Optimize();
  // Runs from the bottom up and stores each result in the node above before that node is handled,
  // as OptimizeNode expects a finished left operand. In 1 + 2 + x the lower operator becomes 3 and
  // 3 + x remains; x + 1 + 2 stays whole, because its lower operator is not constant.
  for (size_t I = AChain.size(); I-- > 0;) {
    AChain[I]->Left = ADone;
    ADone = AChain[I]->OptimizeNode();
  }
  return ADone;
}

TExpr* TBinaryOpExpr::OptimizeNode() {
  Right = Right->Optimize();
  if (dynamic_cast<TConstExpr*>(Left) && dynamic_cast<TConstExpr*>(Right)) {
    Variant V;
    if (FoldConstant(this, V)) return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, V);
  }
  return this;
}

void TBinaryOpExpr::Initialize() {
  const std::vector<TBinaryOpExpr*> AChain = LeftChain(this);
  AChain.back()->Left->Initialize();
  // Bottom-up order matters: ChooseFastForm reads the FastKind and cell addresses of the left
  // operand, which must be settled first.
  for (size_t I = AChain.size(); I-- > 0;) AChain[I]->InitializeNode();
  // Cut every kChainSegment operators from the bottom, where the node above
  // reads its left operand first.
  TChainCutExpr* ABelow = nullptr;
  for (size_t I = AChain.size() - 1; I >= kChainSegment; I -= kChainSegment) {
    TBinaryOpExpr* AAbove = AChain[I - kChainSegment];
    // Skipping a cut leaves ABelow alone, so the next cut covers a longer segment and still links
    // to the last cut that was made.
    if (!AAbove->LeftFirst()) continue;
    auto* ACut = Prog->NewExpr<TChainCutExpr>(Prog, AAbove->Left, ABelow);
    AAbove->Left = ACut;
    // The form chosen in InitializeNode was for the old left operand's kind. It must be chosen
    // anew, or the node would read the cut as if it were that operand.
    AAbove->ChooseFastForm();
    ABelow = ACut;
  }
}

void TBinaryOpExpr::InitializeNode() {
  Right->Initialize();
  ChooseFastForm();
}

size_t TBinaryOpExpr::FastOperands() {
  FastA = FastOperandOf(Left);
  FastB = FastOperandOf(Right);
  // Row and column of a table with kOperandKinds columns: a function operand (3) on the left and a
  // cell (1) on the right give 3 * 5 + 1 = 16. The tables split the index the same way, so both
  // sides must change together.
  return OperandKindOf(Left) * kOperandKinds + OperandKindOf(Right);
}

void TRelOpExpr::ChooseFastForm() {
  TBinaryOpExpr::ChooseFastForm();
  // The upper bound on RelOp keeps the index inside the table of 6 * 25 entries.
  if ((FMode != Mode::Integer && FMode != Mode::Object) || RelOp > roGreaterEqual) return;
  static constexpr auto kFns = IntCompares(std::make_index_sequence<6 * kOperandKinds * kOperandKinds>());
  const size_t AKinds = FastOperands();
  // Less-than (2) over a local (0) and a cell (1) is entry 2 * 25 + 0 * 5 + 1 = 51, which
  // IntCompares takes apart into the same three numbers. This form replaces any inline comparison
  // the base call has chosen.
  FastBoolFn = kFns[RelOp * kOperandKinds * kOperandKinds + AKinds];
  FastKind = fkBoolFn;
}

void TBinaryOpExpr::ChooseFastForm() {
  // Everything is reset first, because this can run more than once for a node and a stale function
  // pointer must not outlive a change of operands.
  FastKind = fkGeneric;
  FastIntFn = nullptr;
  FastBoolFn = nullptr;
  uint8_t AKind = 0, AOp = 0;
  if (IsSimpleFast(Left) && IsSimpleFast(Right) && FastForm(AKind, AOp)) {
    FastKind = AKind;
    FastOp = AOp;
    const auto Operand = [](TExpr* E) {
      TFastOperand O;
      O.Local = E->FastKind == fkLocal;
      O.Offset = E->FastOffset;
      O.Cell = E->FastConst;
      return O;
    };
    FastA = Operand(Left);
    FastB = Operand(Right);
  }
}

bool TRelOpExpr::FastForm(uint8_t& AKind, uint8_t& AOp) const {
  AKind = fkIntCmp;
  // Relies on the fast comparison codes following foEq in the same order as the ro constants.
  AOp = uint8_t(foEq + RelOp);
  return FMode == Mode::Integer;
}

bool TBinaryOpExpr::FastFormOf(const TOpKindRow& Row, uint8_t& AKind, uint8_t& AOp) const {
  AKind = fkIntOp;
  AOp = Row.FastOp;
  if (!Row.Fast || FMode != Mode::Integer) return false;
  // Integer mode alone does not prove Integer operands: div and mod also accept Floats in that
  // mode. Their rows therefore demand the exact type before the inline form is allowed.
  return !Row.FastExactInteger || (Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypInteger);
}

void TBinaryOpExpr::WrapIntegerOperands() {
  // Acts only on an exact Integer paired with an exact Float: 2 + 1.5 becomes 2.0 + 1.5 and so
  // reaches the Float mode. Other pairs are left as they are.
  if (Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypFloat)
    Left = WrapIntegerAsFloat(Prog, Left);
  else if (Right->Typ == Prog->TypInteger && Left->Typ == Prog->TypFloat)
    Right = WrapIntegerAsFloat(Prog, Right);
}

void TBinaryOpExpr::CheckOperands(const TOpKindRow& Row) {
  const auto Both = [this](TSymbol* ATyp) { return IsExact(Left, ATyp) && IsExact(Right, ATyp); };
  const auto Set = [this](Mode AMode, TSymbol* ATyp) {
    FMode = AMode;
    Typ = ATyp;
  };
  // Taken before any operand is wrapped. The number cases below replace Left or Right and
  // therefore ask again instead of using this value.
  const bool Variants = IsVariantType(Left->Typ) && IsVariantType(Right->Typ);
  switch (Row.Operands) {
    case TOpOperands::Logical:
      if (IsBooleanType(Left->Typ) && IsBooleanType(Right->Typ)) return Set(Mode::Boolean, Prog->TypBoolean);
      // Variants are combined bitwise, as Integers.
      if (Variants || (IsIntegerType(Left->Typ) && IsIntegerType(Right->Typ)))
        return Set(Mode::Integer, Prog->TypInteger);
      break;
    case TOpOperands::Rounded: {
      const auto ANumber = [this](TExpr* E) { return IsExact(E, Prog->TypInteger) || IsExact(E, Prog->TypFloat); };
      if (ANumber(Left) && ANumber(Right)) return Set(Mode::Integer, Prog->TypInteger);
      if (Variants) return Set(Mode::Variant, Prog->TypVariant);
      break;
    }
    case TOpOperands::Quotient:
      // Both sides are converted even when both are Integer, so 7 / 2 runs as 7.0 / 2.0 and gives
      // 3.5.
      if (IsExact(Left, Prog->TypInteger)) Left = WrapIntegerAsFloat(Prog, Left);
      if (IsExact(Right, Prog->TypInteger)) Right = WrapIntegerAsFloat(Prog, Right);
      [[fallthrough]];
    case TOpOperands::Number:
    case TOpOperands::NumberString: {
      WrapIntegerOperands();
      // The exact pairs are tried before the general Variant test, so that they get their typed
      // paths.
      if (Both(Prog->TypInteger)) return Set(Mode::Integer, Prog->TypInteger);
      if (Both(Prog->TypFloat)) return Set(Mode::Float, Prog->TypFloat);
      if (Row.Operands == TOpOperands::NumberString && Both(Prog->TypString)) return Set(Mode::String, Prog->TypString);
      if (IsVariantType(Left->Typ) && IsVariantType(Right->Typ)) return Set(Mode::Variant, Prog->TypVariant);
      break;
    }
  }
  Prog->Msgs->AddSyntaxErrorAndStop(Pos, Row.Error);
}

void TRelOpExpr::TypeCheck() {
  // Comes before the base types are compared, so that an Integer against a Float ends up as two
  // Floats and gets the Float mode.
  WrapIntegerOperands();
  if (!Left->Typ || !Right->Typ || !Left->Typ->IsCompatible(Right->Typ))
    Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Invalid Operands");
  Typ = Prog->TypBoolean;
  const int L = BaseOf(Left), R = BaseOf(Right);
  if (L && L == R && L != btVariant && L != btConnector && L != btDateTime) {
    // The last branch takes every base type not named here as Boolean. A new base type needs its
    // own mode or an exclusion in the condition above.
    FMode = L == btInteger ? Mode::Integer : L == btFloat ? Mode::Float : L == btString ? Mode::String : Mode::Boolean;
  } else if ((SymCast<TClassSymbol>(Left->Typ) || SymCast<TNilSymbol>(Left->Typ)) &&
             (SymCast<TClassSymbol>(Right->Typ) || SymCast<TNilSymbol>(Right->Typ))) {
    FMode = Mode::Object;
  } else if (SymCast<TClassOfSymbol>(Left->Typ)) {
    FMode = Mode::ClassRef;
  } else {
    FMode = Mode::Variant;
  }
}

namespace {
// A relation over two values of one ordered kind (three-way results are
// compared with 0).
template <class T>
bool Relate(uint8_t ARelOp, T A, T B) {
  switch (ARelOp) {
    case TRelOpExpr::roEqual:
      return A == B;
    case TRelOpExpr::roNotEqual:
      return A != B;
    case TRelOpExpr::roLess:
      return A < B;
    case TRelOpExpr::roLessEqual:
      return A <= B;
    case TRelOpExpr::roGreater:
      return A > B;
    default:
      return A >= B;
  }
}
}  // namespace

bool TRelOpExpr::EvalAsBoolean() {
  switch (FMode) {
    case Mode::Integer:
    case Mode::Object: {
      // The left value goes into a local first, since C++ does not fix the order in which
      // arguments are evaluated. Script side effects and the chain cuts both depend on left before
      // right.
      const int32_t A = EvalInt(Left);
      return Relate(RelOp, A, EvalInt(Right));
    }
    case Mode::Float: {
      const double A = EvalFloat(Left);
      return Relate(RelOp, A, EvalFloat(Right));
    }
    case Mode::String: {
      ScriptString A, B;
      EvalStr(Left, A);
      EvalStr(Right, B);
      return Relate(RelOp, A.Compare(B), 0);
    }
    case Mode::Boolean: {
      const bool A = EvalBool(Left);
      const bool B = EvalBool(Right);
      // False counts as 0 and true as 1, so false < true gives 0 - 1 = -1, which is less than 0.
      return Relate(RelOp, int(A) - int(B), 0);
    }
    case Mode::ClassRef: {
      ScriptString A, B;
      EvalStr(Left, A);
      EvalStr(Right, B);
      // Class references are compared by their text without regard to ASCII case, so TFoo equals
      // TFOO.
      return Relate(RelOp, AsciiUpperCase(A.View()).compare(AsciiUpperCase(B.View())), 0);
    }
    case Mode::Variant:
    default: {
      Variant A, B;
      EvalValue(Left, A);
      EvalValue(Right, B);
      return Relate(RelOp, VarCompare(A, B), 0);
    }
  }
}

void TAddExpr::EvalAsString(ScriptString& AResult) {
  if (FMode == Mode::String) {
    // The left text is built directly in AResult and the right one appended, so nested additions
    // can extend one buffer.
    EvalStr(Left, AResult);
    ScriptString ARight;
    EvalStr(Right, ARight);
    AResult.Append(ARight);
    return;
  }
  TExpr::EvalAsString(AResult);
}

// ---- is, as ----

namespace {
void CheckClassOperands(TProgram* AProg, TExpr* ALeft, TExpr* ARight) {
  if (!SymCast<TClassSymbol>(ALeft->Typ)) AProg->Msgs->AddSyntaxErrorAndStop(ALeft->Pos, "Object expected");
  if (!SymCast<TClassOfSymbol>(ARight->Typ))
    AProg->Msgs->AddSyntaxErrorAndStop(ARight->Pos, "Class reference expected");
}
}  // namespace

void TIsOpExpr::TypeCheck() {
  CheckClassOperands(Prog, Left, Right);
  Typ = Prog->TypBoolean;
}

bool TIsOpExpr::EvalAsBoolean() {
  TScriptObj* AObj = Prog->GetScriptObj(EvalInt(Left));
  // An id without an object, such as nil, is an instance of nothing. The right operand is not
  // evaluated; its static type alone names the class.
  if (!AObj) return false;
  return AObj->ClassSym->InheritsFrom(static_cast<TClassOfSymbol*>(Right->Typ)->Class());
}

void TAsOpExpr::TypeCheck() {
  CheckClassOperands(Prog, Left, Right);
  Typ = static_cast<TClassOfSymbol*>(Right->Typ)->Class();
}

int32_t TAsOpExpr::EvalAsInteger() {
  const int32_t AId = EvalInt(Left);
  TScriptObj* AObj = Prog->GetScriptObj(AId);
  // An id without an object passes the cast unchanged, so casting nil raises no error.
  if (!AObj) return AId;
  TClassSymbol* Target = static_cast<TClassOfSymbol*>(Right->Typ)->Class();
  if (!AObj->ClassSym->InheritsFrom(Target))
    Prog->RuntimeError(Pos, Format("Can't cast instance of type \"%s\" to class \"%s\"", AObj->ClassSym->Name.c_str(),
                                   Target->Name.c_str()));
  return AId;
}

// ---- string characters ----

void TStringArrayOpExpr::TypeCheck() {
  if (!IsStringType(Left->Typ) || !IsIntegerType(Right->Typ)) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "String expected");
  Typ = Prog->TypString;
}

// A constant character is taken only when its index lies within the text: the
// bounds error belongs to the run, where it has its statement.
TExpr* TStringArrayOpExpr::OptimizeNode() {
  Right = Right->Optimize();
  auto* AText = dynamic_cast<TConstExpr*>(Left);
  auto* AIndex = dynamic_cast<TConstExpr*>(Right);
  // Left is already optimized by the chain walk. With the constants 'abc' and 2 the node becomes
  // the constant 'b'.
  if (!AText || !AIndex) return this;
  try {
    const int32_t I = AIndex->Value().AsInteger();
    const ScriptString S = AText->Value().AsScriptString();
    if (I < 1 || size_t(I) > S.Length()) return this;
    return Prog->NewExpr<TConstExpr>(Prog, Pos, Typ, Variant(ScriptString(&S.Data()[I - 1], 1)));
  } catch (const std::exception&) {
    return this;
  }
}

void TStringArrayOpExpr::Eval(Variant& AResult) {
  ScriptString S;
  EvalAsString(S);
  AResult.SetString(std::move(S));
}

void TStringArrayOpExpr::EvalAsString(ScriptString& AResult) {
  // The index is read before the string, which is why LeftFirst returns false for this class and
  // no cut is placed directly below it.
  const int32_t AIndex = EvalInt(Right);
  ScriptString S;
  if (dynamic_cast<TStringArrayOpExpr*>(Left)) {
    // s[i][j]...: a chain as long as the source, taken in a loop in the
    // order of the nested reads: the indexes from the outside in, then the
    // string, then each character from the inside out.
    std::vector<std::pair<TStringArrayOpExpr*, int32_t>> AChain{{this, AIndex}};
    while (auto* AInner = dynamic_cast<TStringArrayOpExpr*>(AChain.back().first->Left))
      AChain.emplace_back(AInner, EvalInt(AInner->Right));
    EvalStr(AChain.back().first->Left, S);
    // For s[2][1] with s = 'abc' the chain holds index 1, then index 2. The loop applies 2 and
    // leaves 'b'; it stops before entry 0, this node's own index 1, which the shared code at the
    // end checks and applies.
    for (size_t I = AChain.size(); I-- > 1;) {
      CheckStringIndex(Prog, AChain[I].first->Pos, AChain[I].second, S.Length());
      S = ScriptString(&S.Data()[AChain[I].second - 1], 1);
    }
  } else {
    EvalStr(Left, S);
  }
  CheckStringIndex(Prog, Pos, AIndex, S.Length());
  AResult = ScriptString(&S.Data()[AIndex - 1], 1);
}

TStringArraySetExpr::TStringArraySetExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* AStringExpr,
                                         TExpr* AIndexExpr, TExpr* AValueExpr)
    : TExpr(AProg, APos), StringExpr(AStringExpr), IndexExpr(AIndexExpr), ValueExpr(AValueExpr) {}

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
  // The new node is taken only if it is still a TDataExpr, because Execute needs Locate to find
  // the cell to write; otherwise the old one stays.
  if (auto* S = dynamic_cast<TDataExpr*>(StringExpr->Optimize())) StringExpr = S;
  IndexExpr = IndexExpr->Optimize();
  ValueExpr = ValueExpr->Optimize();
  return this;
}

TFlow TStringArraySetExpr::Execute() {
  ScriptString S;
  StringExpr->EvalAsString(S);
  ScriptString AValue;
  EvalStr(ValueExpr, AValue);
  const int32_t AIndex = EvalInt(IndexExpr);
  CheckStringIndex(Prog, Pos, AIndex, S.Length());
  // An empty value writes the character 0, as its first character would be
  // the string's terminator.
  const char C = AValue.Empty() ? '\0' : AValue[0];
  // The cell is located after the value and index have been evaluated, as those may run script
  // code that changes variables.
  Variant& ACell = StringExpr->Locate().Cell();
  // A shared buffer means the cell still holds the very text whose length was checked. S and the
  // cell both let go of it before the write, so that Own is not kept sharing by either. Otherwise
  // the checked copy in S is changed and stored whole, so the index fits in both cases.
  if (ACell.SharesBuffer(S)) {
    S.Clear();
    ScriptString Own = ACell.StringValue();
    ACell.Clear();
    Own.MutableData()[AIndex - 1] = C;
    ACell.SetString(std::move(Own));
  } else {
    S.MutableData()[AIndex - 1] = C;
    ACell.SetString(std::move(S));
  }
  return TFlow::Normal;
}

// ---- cuts of long chains ----

void TChainCutExpr::Eval(Variant& AResult) {
  // A handed-up value serves one read: the flag is dropped at once, so the next evaluation
  // computes the segment afresh.
  if (FGiven) {
    FGiven = false;
    AResult = std::move(FValue);
    FValue.Clear();
    return;
  }
  std::vector<TChainCutExpr*> ACuts;
  // Collected from the nearest cut down to the lowest, then run in reverse. With three cuts,
  // evaluating the top one runs the lowest segment, then the middle one, which picks up the lowest
  // value, and finally its own Inner, which picks up the middle value.
  for (TChainCutExpr* C = Below; C; C = C->Below) ACuts.push_back(C);
  // A run that fails leaves no value behind for the next.
  struct TForget {
    std::vector<TChainCutExpr*>& Cuts;
    ~TForget() {
      for (TChainCutExpr* C : Cuts) {
        C->FGiven = false;
        C->FValue.Clear();
      }
    }
  } AForget{ACuts};
  for (size_t I = ACuts.size(); I-- > 0;) {
    TChainCutExpr* C = ACuts[I];
    Variant V;
    // Evaluated into a local and stored only when complete, because a right operand may call the
    // script function again and run this same chain, using the same cuts, in the meantime.
    C->Inner->Eval(V);
    C->FValue = std::move(V);
    C->FGiven = true;
  }
  Inner->Eval(AResult);
}

}  // namespace vindral
