#pragma once
// Unary and binary operators, the type tests is and as, the conversions to
// Float and DateTime, and character access into strings. Type checks decide
// the static result type and, with it, which typed path the node runs.

#include <array>
#include <cstddef>
#include <utility>

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

// The base of the operators: the typed path their type check chose.
class TOpExpr : public TExpr {
 public:
  using TExpr::TExpr;

 protected:
  enum class Mode : uint8_t { Variant, Integer, Float, String, Boolean, Object, ClassRef };
  Mode FMode = Mode::Variant;
};

class TUnaryOpExpr : public TOpExpr {
 public:
  TUnaryOpExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExpr) : TOpExpr(AProg, APos, nullptr), Expr(AExpr) {}
  void Initialize() override { Expr->Initialize(); }
  TExpr* Optimize() override;
  TExpr* Expr;
};

// -x on Integer, Float or Variant; not x on Boolean, Integer or Variant.
class TNegExpr : public TUnaryOpExpr {
 public:
  using TUnaryOpExpr::TUnaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;
};

class TNotExpr : public TUnaryOpExpr {
 public:
  using TUnaryOpExpr::TUnaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override;
  bool EvalAsBoolean() override;
};

class TFloatExpr : public TUnaryOpExpr {
 public:
  TFloatExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExpr);
  void Eval(Variant& AResult) override { AResult.SetFloat(EvalAsFloat()); }
  double EvalAsFloat() override;
  void Initialize() override;

 private:
  bool FFromInteger = false;
};

class TDateTimeExpr : public TUnaryOpExpr {
 public:
  TDateTimeExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExpr);
  void Eval(Variant& AResult) override;
  double EvalAsFloat() override;
};

// The arithmetic and logical operators, one row of the kinds table each.
enum class TOpKind : uint8_t { Add, Sub, Mult, Divide, Div, Mod, And, Or, Xor };

// What the type check of a kind accepts.
enum class TOpOperands : uint8_t {
  Number,        // Integer, Float or Variant operands
  NumberString,  // as Number, and two Strings
  Quotient,      // as Number, with Integer operands made Float first
  Rounded,       // Integer or Float operands give an Integer; or Variant
  Logical,       // two Booleans, or Integer or Variant operands bitwise
};

struct TOpKindRow {
  TOpOperands Operands;
  const char* Error;      // the syntax error for other operands
  bool Fast;              // has an fkIntOp form over two simple operands
  uint8_t FastOp;         // its TFastOp
  bool FastExactInteger;  // the fast form needs operands of the Integer type itself
};

inline constexpr TOpKindRow kOpKinds[] = {
    /* Add */ {TOpOperands::NumberString, "Incompatible operands", true, foAdd, false},
    /* Sub */ {TOpOperands::Number, "Invalid Operands", true, foSub, false},
    /* Mult */ {TOpOperands::Number, "Invalid Operands", true, foMul, false},
    /* Divide */ {TOpOperands::Quotient, "Invalid Operands", false, 0, false},
    /* Div */ {TOpOperands::Rounded, "Invalid Operands", true, foDiv, true},
    /* Mod */ {TOpOperands::Rounded, "Invalid Operands", true, foMod, true},
    /* And */ {TOpOperands::Logical, "Invalid Operands", false, 0, false},
    /* Or */ {TOpOperands::Logical, "Invalid Operands", false, 0, false},
    /* Xor */ {TOpOperands::Logical, "Invalid Operands", false, 0, false},
};

// The operations of a kind, resolved when the node's class is compiled, so
// that each typed path inlines its own.
template <TOpKind K>
inline int32_t IntOp(int32_t A, int32_t B) {
  if constexpr (K == TOpKind::Add)
    return WrapAdd(A, B);
  else if constexpr (K == TOpKind::Sub)
    return WrapSub(A, B);
  else if constexpr (K == TOpKind::Mult)
    return WrapMul(A, B);
  else if constexpr (K == TOpKind::Divide)
    return RoundToInteger(FloatDivide(A, B));
  else if constexpr (K == TOpKind::Div)
    return IntDiv(A, B);
  else if constexpr (K == TOpKind::Mod)
    return IntMod(A, B);
  else if constexpr (K == TOpKind::And)
    return A & B;
  else if constexpr (K == TOpKind::Or)
    return A | B;
  else
    return A ^ B;
}
template <TOpKind K>
inline double FloatOp(double A, double B) {
  if constexpr (K == TOpKind::Add)
    return A + B;
  else if constexpr (K == TOpKind::Sub)
    return A - B;
  else if constexpr (K == TOpKind::Mult)
    return A * B;
  else if constexpr (K == TOpKind::Divide)
    return FloatDivide(A, B);
  else if constexpr (K == TOpKind::Div)
    return IntDiv(RoundToInteger(A), RoundToInteger(B));
  else
    return IntMod(RoundToInteger(A), RoundToInteger(B));
}
template <TOpKind K>
inline void VarOp(const Variant& A, const Variant& B, Variant& R) {
  if constexpr (K == TOpKind::Add)
    VarAdd(A, B, R);
  else if constexpr (K == TOpKind::Sub)
    VarSub(A, B, R);
  else if constexpr (K == TOpKind::Mult)
    VarMul(A, B, R);
  else if constexpr (K == TOpKind::Divide)
    VarDivide(A, B, R);
  else if constexpr (K == TOpKind::Div)
    VarIntDiv(A, B, R);
  else
    VarMod(A, B, R);
}

// How a specialised Integer node reads one operand: a local's cell, a fixed
// cell (global or constant), an inline operation of two simple operands, the
// operand's own specialised function, or its virtual evaluation.
enum TOperandKind : uint8_t { okLocal, okCell, okIntOp, okFn, okNode };
inline constexpr size_t kOperandKinds = 5;

template <uint8_t OK>
[[gnu::always_inline]] inline int32_t IntOperand(const TExpr* E, TExpr* AOperand, const TExpr::TFastOperand& O) {
  if constexpr (OK == okLocal)
    return E->FastStack->Frame[O.Offset].AsInteger();
  else if constexpr (OK == okCell)
    return O.Cell->AsInteger();
  else if constexpr (OK == okIntOp)
    return FastIntOp(AOperand);
  else if constexpr (OK == okFn)
    return AOperand->FastIntFn(AOperand);
  else
    return AOperand->EvalAsInteger();
}

inline uint8_t OperandKindOf(const TExpr* E) {
  switch (E->FastKind) {
    case fkLocal:
      return okLocal;
    case fkGlobal:
    case fkConst:
      return okCell;
    case fkIntOp:
      return okIntOp;
    case fkIntFn:
      return okFn;
    default:
      return okNode;
  }
}

// The copy of a simple operand's address that IntOperand reads.
inline TExpr::TFastOperand FastOperandOf(const TExpr* E) {
  TExpr::TFastOperand O;
  O.Local = E->FastKind == fkLocal;
  O.Offset = E->FastOffset;
  O.Cell = E->FastConst;
  return O;
}

template <uint8_t ARelOp>
inline bool RelateInt(int32_t A, int32_t B) {
  if constexpr (ARelOp == 0)
    return A == B;
  else if constexpr (ARelOp == 1)
    return A != B;
  else if constexpr (ARelOp == 2)
    return A < B;
  else if constexpr (ARelOp == 3)
    return A <= B;
  else if constexpr (ARelOp == 4)
    return A > B;
  else
    return A >= B;
}

// A chain of left-associative operators (a + b + c + ...) is a tree as deep
// as the chain is long. Initialize and Optimize walk such a chain in a loop,
// and Initialize cuts a long one into segments, so that neither compiling nor
// running it costs native stack by its length.
class TBinaryOpExpr : public TOpExpr {
 public:
  TBinaryOpExpr(TProgram* AProg, const TScriptPos& APos, TExpr* ALeft, TExpr* ARight)
      : TOpExpr(AProg, APos, nullptr), Left(ALeft), Right(ARight) {}
  void Initialize() final;
  TExpr* Optimize() final;
  TExpr* Left;
  TExpr* Right;

 protected:
  // This node's own part of Initialize and Optimize, its left operand done.
  virtual void InitializeNode();
  virtual TExpr* OptimizeNode();
  // Chooses how parents evaluate this node, its operands initialized.
  virtual void ChooseFastForm();
  // Copies the operands' cell addresses into FastA and FastB and returns
  // the index of their two kinds in a table of specialised functions.
  size_t FastOperands();
  // The left operand is evaluated first and always, so that a chain may be
  // cut above it.
  virtual bool LeftFirst() const { return true; }
  // Wraps an Integer operand in a Float conversion when the other is Float.
  void WrapIntegerOperands();
  // Sets the mode and the static type by the kind's row.
  void CheckOperands(const TOpKindRow& Row);
  // The fast form of an Integer operation over two simple operands.
  virtual bool FastForm(uint8_t& AKind, uint8_t& AOp) const {
    (void)AKind;
    (void)AOp;
    return false;
  }
  bool FastFormOf(const TOpKindRow& Row, uint8_t& AKind, uint8_t& AOp) const;
};

class TRelOpExpr : public TBinaryOpExpr {
 public:
  enum : uint8_t { roEqual, roNotEqual, roLess, roLessEqual, roGreater, roGreaterEqual };
  TRelOpExpr(TProgram* AProg, const TScriptPos& APos, TExpr* ALeft, TExpr* ARight, uint8_t ARelOp)
      : TBinaryOpExpr(AProg, APos, ALeft, ARight), RelOp(ARelOp) {}
  void TypeCheck() override;
  void Eval(Variant& AResult) override { AResult.SetBoolean(EvalAsBoolean()); }
  bool EvalAsBoolean() override;
  // Compares two Integers (or object ids), as its specialised function does.
  bool IsIntegerCompare() const { return FMode == Mode::Integer || FMode == Mode::Object; }
  uint8_t RelOp;

 protected:
  bool FastForm(uint8_t& AKind, uint8_t& AOp) const override;
  void ChooseFastForm() override;

 private:
  template <uint8_t ARelOp, uint8_t L, uint8_t R>
  static bool IntCompare(TExpr* E) {
    auto* N = static_cast<TRelOpExpr*>(E);
    const int32_t A = IntOperand<L>(E, N->Left, E->FastA);
    return RelateInt<ARelOp>(A, IntOperand<R>(E, N->Right, E->FastB));
  }
  template <size_t... I>
  static constexpr std::array<bool (*)(TExpr*), sizeof...(I)> IntCompares(std::index_sequence<I...>) {
    constexpr size_t N = kOperandKinds * kOperandKinds;
    return {&IntCompare<uint8_t(I / N), uint8_t(I % N / kOperandKinds), uint8_t(I % kOperandKinds)>...};
  }
};

class TNumberOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
};

class TNumberStringOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
};

// The typed paths of an arithmetic kind over the operator class Base.
template <class Base, TOpKind K>
class TArithOpExpr : public Base {
 public:
  using Base::Base;
  void TypeCheck() override { this->CheckOperands(kOpKinds[size_t(K)]); }
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override {
    if (this->FMode != TOpExpr::Mode::Integer) return TExpr::EvalAsInteger();
    const int32_t A = EvalInt(this->Left);
    if constexpr (K == TOpKind::Div || K == TOpKind::Mod) {
      if (FConstDivisor) return K == TOpKind::Div ? FDivisor.Div(A) : FDivisor.Mod(A);
    }
    return IntOp<K>(A, EvalInt(this->Right));
  }
  double EvalAsFloat() override {
    if (this->FMode != TOpExpr::Mode::Float) return TExpr::EvalAsFloat();
    const double A = EvalFloat(this->Left);
    return FloatOp<K>(A, EvalFloat(this->Right));
  }

 protected:
  bool FastForm(uint8_t& AKind, uint8_t& AOp) const override {
    return this->FastFormOf(kOpKinds[size_t(K)], AKind, AOp);
  }
  void ChooseFastForm() override {
    // Not Base's: mod is built on div, and only this kind's own form counts.
    this->TBinaryOpExpr::ChooseFastForm();
    if (this->FMode != TOpExpr::Mode::Integer) return;
    if constexpr (K == TOpKind::Div || K == TOpKind::Mod) {
      FConstDivisor = false;
      auto* AConst = dynamic_cast<TConstExpr*>(this->Right);
      if (AConst && AConst->FastKind == fkConst && AConst->Value().Kind() == TVarKind::Integer &&
          TConstDivisor::Applies(AConst->Value().IntegerValue())) {
        FConstDivisor = true;
        FDivisor = TConstDivisor(AConst->Value().IntegerValue());
        static constexpr auto kFns = ConstDivisions(std::make_index_sequence<kOperandKinds>());
        this->FastIntFn = kFns[this->FastOperands() / kOperandKinds];
        this->FastKind = fkIntFn;
        return;
      }
    }
    if constexpr (K != TOpKind::Divide) {
      static constexpr auto kFns = IntOps(std::make_index_sequence<kOperandKinds * kOperandKinds>());
      // An inline form over two simple operands stays (parents compute it in
      // place); the function is there for those that would rather call it.
      // (The inline form reads the same operand copies.)
      const bool AInline = this->FastKind == fkIntOp;
      this->FastIntFn = kFns[this->FastOperands()];
      if (!AInline) this->FastKind = fkIntFn;
    }
  }
  bool FConstDivisor = false;
  TConstDivisor FDivisor;

 private:
  // The Integer path of EvalAsInteger for operands of the kinds L and R.
  template <uint8_t L, uint8_t R>
  static int32_t IntOpOf(TExpr* E) {
    auto* N = static_cast<TArithOpExpr*>(E);
    const int32_t A = IntOperand<L>(E, N->Left, E->FastA);
    return IntOp<K>(A, IntOperand<R>(E, N->Right, E->FastB));
  }
  template <size_t... I>
  static constexpr std::array<int32_t (*)(TExpr*), sizeof...(I)> IntOps(std::index_sequence<I...>) {
    return {&IntOpOf<uint8_t(I / kOperandKinds), uint8_t(I % kOperandKinds)>...};
  }
  template <uint8_t L>
  static int32_t ConstDivisionOf(TExpr* E) {
    auto* N = static_cast<TArithOpExpr*>(E);
    const int32_t A = IntOperand<L>(E, N->Left, E->FastA);
    return K == TOpKind::Div ? N->FDivisor.Div(A) : N->FDivisor.Mod(A);
  }
  template <size_t... I>
  static constexpr std::array<int32_t (*)(TExpr*), sizeof...(I)> ConstDivisions(std::index_sequence<I...>) {
    return {&ConstDivisionOf<uint8_t(I)>...};
  }
};

template <class Base, TOpKind K>
void TArithOpExpr<Base, K>::Eval(Variant& AResult) {
  switch (this->FMode) {
    case TOpExpr::Mode::Integer:
      AResult.SetInteger(EvalAsInteger());
      return;
    case TOpExpr::Mode::Float:
      AResult.SetFloat(EvalAsFloat());
      return;
    case TOpExpr::Mode::String:
      if constexpr (K == TOpKind::Add) {
        ScriptString S;
        this->EvalAsString(S);
        AResult.SetString(std::move(S));
        return;
      }
      [[fallthrough]];
    default: {
      Variant A, B;
      EvalValue(this->Left, A);
      EvalValue(this->Right, B);
      VarOp<K>(A, B, AResult);
    }
  }
}

class TSubExpr : public TArithOpExpr<TNumberOpExpr, TOpKind::Sub> {
 public:
  using TArithOpExpr::TArithOpExpr;
};

class TMultExpr : public TArithOpExpr<TNumberOpExpr, TOpKind::Mult> {
 public:
  using TArithOpExpr::TArithOpExpr;
};

// "/" always yields a Float, also for two Integers.
class TDivideExpr : public TArithOpExpr<TNumberOpExpr, TOpKind::Divide> {
 public:
  using TArithOpExpr::TArithOpExpr;
};

// div and mod: Integer results; Float operands are rounded first.
class TDivExpr : public TArithOpExpr<TNumberOpExpr, TOpKind::Div> {
 public:
  using TArithOpExpr::TArithOpExpr;
};

class TModExpr : public TArithOpExpr<TDivExpr, TOpKind::Mod> {
 public:
  using TArithOpExpr::TArithOpExpr;
};

class TAddExpr : public TArithOpExpr<TNumberStringOpExpr, TOpKind::Add> {
 public:
  using TArithOpExpr::TArithOpExpr;
  void EvalAsString(ScriptString& AResult) override;
  bool IsStringAdd() const { return FMode == Mode::String; }
};

// and, or, xor: logical on Booleans (and and or short-circuit), bitwise on
// Integers and variants.
class TNumberBooleanOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
};

template <TOpKind K>
class TLogicalOpExpr : public TNumberBooleanOpExpr {
 public:
  using TNumberBooleanOpExpr::TNumberBooleanOpExpr;
  void TypeCheck() override { CheckOperands(kOpKinds[size_t(K)]); }
  void Eval(Variant& AResult) override {
    if (FMode == Mode::Boolean)
      AResult.SetBoolean(EvalAsBoolean());
    else
      AResult.SetInteger(EvalAsInteger());
  }
  bool EvalAsBoolean() override {
    if (FMode != Mode::Boolean) return EvalAsInteger() != 0;
    if constexpr (K == TOpKind::And)
      return EvalBool(Left) && EvalBool(Right);
    else if constexpr (K == TOpKind::Or)
      return EvalBool(Left) || EvalBool(Right);
    else {
      const bool A = EvalBool(Left);
      return A != EvalBool(Right);
    }
  }
  int32_t EvalAsInteger() override {
    if (FMode == Mode::Boolean) return EvalAsBoolean() ? -1 : 0;
    const int32_t A = EvalInt(Left);
    return IntOp<K>(A, EvalInt(Right));
  }

 protected:
  void ChooseFastForm() override {
    TBinaryOpExpr::ChooseFastForm();
    if (FMode != Mode::Integer || FastKind != fkGeneric) return;
    static constexpr auto kFns = IntOps(std::make_index_sequence<kOperandKinds * kOperandKinds>());
    FastIntFn = kFns[FastOperands()];
    FastKind = fkIntFn;
  }

 private:
  template <uint8_t L, uint8_t R>
  static int32_t IntOpOf(TExpr* E) {
    auto* N = static_cast<TLogicalOpExpr*>(E);
    const int32_t A = IntOperand<L>(E, N->Left, E->FastA);
    return IntOp<K>(A, IntOperand<R>(E, N->Right, E->FastB));
  }
  template <size_t... I>
  static constexpr std::array<int32_t (*)(TExpr*), sizeof...(I)> IntOps(std::index_sequence<I...>) {
    return {&IntOpOf<uint8_t(I / kOperandKinds), uint8_t(I % kOperandKinds)>...};
  }
};

class TAndExpr : public TLogicalOpExpr<TOpKind::And> {
 public:
  using TLogicalOpExpr::TLogicalOpExpr;
};

class TOrExpr : public TLogicalOpExpr<TOpKind::Or> {
 public:
  using TLogicalOpExpr::TLogicalOpExpr;
};

class TXorExpr : public TLogicalOpExpr<TOpKind::Xor> {
 public:
  using TLogicalOpExpr::TLogicalOpExpr;
};

class TIsOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& AResult) override { AResult.SetBoolean(EvalAsBoolean()); }
  bool EvalAsBoolean() override;

 protected:
  TExpr* OptimizeNode() override { return this; }
};

class TAsOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& AResult) override { AResult.SetInteger(EvalAsInteger()); }
  int32_t EvalAsInteger() override;

 protected:
  TExpr* OptimizeNode() override { return this; }
};

// s[i]: the one-character string at 1-based position i.
class TStringArrayOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& AResult) override;
  void EvalAsString(ScriptString& AResult) override;

 protected:
  TExpr* OptimizeNode() override;
  // The index is evaluated before the string.
  bool LeftFirst() const override { return false; }
};

// Where Initialize cut a long chain: the left operand of the node above,
// standing for Inner, the top of the segment below. Evaluated while not
// given a value, it runs the segments under it from the bottom up, each
// handing its value to the cut above it, and then its own; every segment
// is short, so the recursion stays shallow.
class TChainCutExpr : public TExpr {
 public:
  TChainCutExpr(TProgram* AProg, TExpr* AInner, TChainCutExpr* ABelow)
      : TExpr(AProg, AInner->Pos, AInner->Typ), Inner(AInner), Below(ABelow) {}
  void Eval(Variant& AResult) override;
  TExpr* Inner;
  TChainCutExpr* Below;  // the cut at the bottom of Inner's segment, if any

 private:
  // A value handed up by the cut below's run, taken by the first read. The
  // node above reads its left operand before anything else, so no other
  // run of the chain (a recursive call in a right operand) comes between.
  Variant FValue;
  bool FGiven = false;
};

// s[i] := c as a statement.
class TStringArraySetExpr : public TExpr {
 public:
  TStringArraySetExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* AStringExpr, TExpr* AIndexExpr,
                      TExpr* AValueExpr);
  void TypeCheck() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  TDataExpr* StringExpr;
  TExpr* IndexExpr;
  TExpr* ValueExpr;
};

// A Float conversion around Expr when it is of the program's Integer type.
TExpr* WrapIntegerAsFloat(TProgram* AProg, TExpr* AExpr);
// Bounds check of a 1-based string index (the array messages with the index used).
void CheckStringIndex(TProgram* AProg, const TScriptPos& APos, int32_t AIndex, size_t ALength);

}  // namespace vindral
