#pragma once
// Unary and binary operators, the type tests is and as, the conversions to
// Float and DateTime, and character access into strings. Type checks decide
// the static result type and, with it, which typed path the node runs.

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

class TUnaryOpExpr : public TExpr {
 public:
  TUnaryOpExpr(TProgram* prog, const TScriptPos& pos, TExpr* expr) : TExpr(prog, pos, nullptr), Expr(expr) {}
  void Initialize() override { Expr->Initialize(); }
  TExpr* Optimize() override;
  TExpr* Expr;
};

class TNegExpr : public TUnaryOpExpr {
 public:
  using TUnaryOpExpr::TUnaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;

 private:
  int mode_ = 0;  // 1 Integer, 2 Float, 0 variant
};

class TNotExpr : public TUnaryOpExpr {
 public:
  using TUnaryOpExpr::TUnaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override;
  bool EvalAsBoolean() override;

 private:
  int mode_ = 0;  // 1 Integer, 4 Boolean, 0 variant
};

class TFloatExpr : public TUnaryOpExpr {
 public:
  TFloatExpr(TProgram* prog, const TScriptPos& pos, TExpr* expr);
  void Eval(Variant& result) override { result.SetFloat(EvalAsFloat()); }
  double EvalAsFloat() override;
  void Initialize() override;

 private:
  bool fromInteger_ = false;
};

class TDateTimeExpr : public TUnaryOpExpr {
 public:
  TDateTimeExpr(TProgram* prog, const TScriptPos& pos, TExpr* expr);
  void Eval(Variant& result) override;
  double EvalAsFloat() override;
};

class TBinaryOpExpr : public TExpr {
 public:
  TBinaryOpExpr(TProgram* prog, const TScriptPos& pos, TExpr* left, TExpr* right)
      : TExpr(prog, pos, nullptr), Left(left), Right(right) {}
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* Left;
  TExpr* Right;

 protected:
  // Wraps an Integer operand in a Float conversion when the other is Float.
  void WrapIntegerOperands();
  // The fast form of an Integer operation over two simple operands.
  virtual bool FastForm(uint8_t& kind, uint8_t& op) const {
    (void)kind;
    (void)op;
    return false;
  }
  enum class Mode : uint8_t { Variant, Integer, Float, String, Boolean, Object, ClassRef };
  Mode mode_ = Mode::Variant;
};

class TRelOpExpr : public TBinaryOpExpr {
 public:
  enum : uint8_t { roEqual, roNotEqual, roLess, roLessEqual, roGreater, roGreaterEqual };
  TRelOpExpr(TProgram* prog, const TScriptPos& pos, TExpr* left, TExpr* right, uint8_t relOp)
      : TBinaryOpExpr(prog, pos, left, right), RelOp(relOp) {}
  void TypeCheck() override;
  void Eval(Variant& result) override { result.SetBoolean(EvalAsBoolean()); }
  bool EvalAsBoolean() override;
  uint8_t RelOp;

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override;

 private:
  bool Select(int c) const;
};

class TNumberOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;

 protected:
  virtual int32_t IntOp(int32_t a, int32_t b) const = 0;
  virtual double FloatOp(double a, double b) const = 0;
  virtual void VarOp(const Variant& a, const Variant& b, Variant& r) const = 0;
};

class TSubExpr : public TNumberOpExpr {
 public:
  using TNumberOpExpr::TNumberOpExpr;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override {
    kind = fkIntOp;
    op = foSub;
    return mode_ == Mode::Integer;
  }
  int32_t IntOp(int32_t a, int32_t b) const override { return WrapSub(a, b); }
  double FloatOp(double a, double b) const override { return a - b; }
  void VarOp(const Variant& a, const Variant& b, Variant& r) const override { VarSub(a, b, r); }
};

class TMultExpr : public TNumberOpExpr {
 public:
  using TNumberOpExpr::TNumberOpExpr;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override {
    kind = fkIntOp;
    op = foMul;
    return mode_ == Mode::Integer;
  }
  int32_t IntOp(int32_t a, int32_t b) const override { return WrapMul(a, b); }
  double FloatOp(double a, double b) const override { return a * b; }
  void VarOp(const Variant& a, const Variant& b, Variant& r) const override { VarMul(a, b, r); }
};

// "/" always yields a Float, also for two Integers.
class TDivideExpr : public TNumberOpExpr {
 public:
  using TNumberOpExpr::TNumberOpExpr;
  void TypeCheck() override;
  double EvalAsFloat() override;

 protected:
  int32_t IntOp(int32_t a, int32_t b) const override { return RoundToInteger(FloatDivide(a, b)); }
  double FloatOp(double a, double b) const override { return FloatDivide(a, b); }
  void VarOp(const Variant& a, const Variant& b, Variant& r) const override { VarDivide(a, b, r); }
};

// div and mod: Integer results; Float operands are rounded first.
class TDivExpr : public TNumberOpExpr {
 public:
  using TNumberOpExpr::TNumberOpExpr;
  void TypeCheck() override;
  int32_t EvalAsInteger() override;

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override {
    kind = fkIntOp;
    op = foDiv;
    return mode_ == Mode::Integer && Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypInteger;
  }
  int32_t IntOp(int32_t a, int32_t b) const override { return IntDiv(a, b); }
  double FloatOp(double a, double b) const override { return IntDiv(RoundToInteger(a), RoundToInteger(b)); }
  void VarOp(const Variant& a, const Variant& b, Variant& r) const override { VarIntDiv(a, b, r); }
};

class TModExpr : public TDivExpr {
 public:
  using TDivExpr::TDivExpr;
  int32_t EvalAsInteger() override;

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override {
    kind = fkIntOp;
    op = foMod;
    return mode_ == Mode::Integer && Left->Typ == Prog->TypInteger && Right->Typ == Prog->TypInteger;
  }
  int32_t IntOp(int32_t a, int32_t b) const override { return IntMod(a, b); }
  double FloatOp(double a, double b) const override { return IntMod(RoundToInteger(a), RoundToInteger(b)); }
  void VarOp(const Variant& a, const Variant& b, Variant& r) const override { VarMod(a, b, r); }
};

class TNumberStringOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
};

class TAddExpr : public TNumberStringOpExpr {
 public:
  using TNumberStringOpExpr::TNumberStringOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;
  void EvalAsString(ScriptString& result) override;
  bool IsStringAdd() const { return mode_ == Mode::String; }

 protected:
  bool FastForm(uint8_t& kind, uint8_t& op) const override {
    kind = fkIntOp;
    op = foAdd;
    return mode_ == Mode::Integer;
  }
};

class TNumberBooleanOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override;
  uint8_t OpMode = 0;  // 0 Boolean, 1 Integer
};

class TAndExpr : public TNumberBooleanOpExpr {
 public:
  using TNumberBooleanOpExpr::TNumberBooleanOpExpr;
  bool EvalAsBoolean() override;
  int32_t EvalAsInteger() override;
};

class TOrExpr : public TNumberBooleanOpExpr {
 public:
  using TNumberBooleanOpExpr::TNumberBooleanOpExpr;
  bool EvalAsBoolean() override;
  int32_t EvalAsInteger() override;
};

class TXorExpr : public TNumberBooleanOpExpr {
 public:
  using TNumberBooleanOpExpr::TNumberBooleanOpExpr;
  bool EvalAsBoolean() override;
  int32_t EvalAsInteger() override;
};

class TIsOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override { result.SetBoolean(EvalAsBoolean()); }
  bool EvalAsBoolean() override;
  TExpr* Optimize() override;
};

class TAsOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  void Eval(Variant& result) override { result.SetInteger(EvalAsInteger()); }
  int32_t EvalAsInteger() override;
  TExpr* Optimize() override;
};

// s[i]: the one-character string at 1-based position i.
class TStringArrayOpExpr : public TBinaryOpExpr {
 public:
  using TBinaryOpExpr::TBinaryOpExpr;
  void TypeCheck() override;
  TExpr* Optimize() override;
  void Eval(Variant& result) override;
  void EvalAsString(ScriptString& result) override;
};

// s[i] := c as a statement.
class TStringArraySetExpr : public TExpr {
 public:
  TStringArraySetExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* stringExpr, TExpr* indexExpr,
                      TExpr* valueExpr);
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
TExpr* WrapIntegerAsFloat(TProgram* prog, TExpr* expr);
// Bounds check of a 1-based string index (the array messages, index 0).
void CheckStringIndex(TProgram* prog, const TScriptPos& pos, int32_t index, size_t length);

}  // namespace vindral
