// Mathematical functions and the random generator. Floats are doubles. The
// C++ run time masks floating-point faults, so every function checks its
// domain and its result and raises the platform's errors itself.

#include <cmath>
#include <limits>

#include "platform/rtl/Random.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsExprsCalls.h"

namespace vindral {

namespace {

constexpr double kPi = 3.1415926535897932385;

// These three helpers raise the named platform errors. They never return, so a domain check can be
// a plain statement ahead of the calculation.
[[noreturn]] void InvalidOp() {
  throw EHostError("EInvalidOp", "Ungültige Gleitkommaoperation");
}
[[noreturn]] void ZeroDivide() {
  throw EHostError("EZeroDivide", "Gleitkommadivision durch Null");
}
[[noreturn]] void Overflow() {
  throw EHostError("EOverflow", "Gleitkommaüberlauf");
}

// A NaN out of a number is an invalid operation, an infinity out of a
// finite number an overflow; underflow is not reported.
double Checked(double R, double A) {
  // A NaN that came in as the argument is passed on without an error. Sin of infinity, however,
  // makes a NaN out of a non-NaN and raises EInvalidOp.
  if (std::isnan(R) && !std::isnan(A)) InvalidOp();
  // Exp(1000) is infinite from a finite argument and raises EOverflow, while Exp of infinity may
  // stay infinite.
  if (std::isinf(R) && std::isfinite(A)) Overflow();
  return R;
}

// Shared domain check of the logarithms: a negative value is an invalid operation, zero a division
// by zero. A NaN fails both comparisons and reaches ALog, which returns NaN.
double LogChecked(double V, double (*ALog)(double)) {
  if (V < 0) InvalidOp();
  if (V == 0) ZeroDivide();
  return ALog(V);
}

// Trunc and Round go through a 64-bit integer and keep its low 32 bits.
int32_t Low32(double R) {
  // The condition is written as a negated range so that NaN, for which each comparison is false,
  // is refused too. The bounds are -2^63 and 2^63; outside them the conversion to int64_t would be
  // undefined.
  if (!(R >= -9223372036854775808.0 && R < 9223372036854775808.0)) InvalidOp();
  // The unsigned steps drop the high half: 4294967297 gives 1, and 2147483648 gives -2147483648.
  return int32_t(uint32_t(uint64_t(int64_t(R))));
}

// Raises to a whole power by repeated squaring, one pass per bit of the exponent. For 3^5 the bits
// are 101: R becomes 3, B goes 9 then 81, and the last pass makes R 3 * 81 = 243.
double IntPower(double ABase, int64_t AExponent) {
  uint64_t N = AExponent < 0 ? uint64_t(-AExponent) : uint64_t(AExponent);
  double R = 1, B = ABase;
  while (N) {
    if (N & 1) R *= B;
    B *= B;
    N >>= 1;
  }
  if (AExponent < 0) {
    // A negative exponent inverts the finished power, so 2^-2 is 1 / 4 = 0.25. A zero base, or a
    // power that underflowed to zero, has no inverse.
    if (R == 0) ZeroDivide();
    R = 1 / R;
  }
  return R;
}

double Power(double ABase, double AExponent) {
  if (AExponent == 0) return 1;
  // Without this exit a zero base with a fractional exponent such as 0.5 would reach LogChecked
  // and raise a division by zero. Negative exponents of zero are left to raise exactly that
  // further down.
  if (ABase == 0 && AExponent > 0) return 0;
  double R;
  // Whole exponents must avoid the logarithm, which refuses negative bases: Power(-2, 3) is -8
  // here, whereas Power(-2, 0.5) raises EInvalidOp. The limit also keeps the cast to int64_t and
  // the negation in IntPower in range.
  if (std::trunc(AExponent) == AExponent && std::fabs(AExponent) <= 2147483647.0) {
    R = IntPower(ABase, int64_t(AExponent));
  } else {
    R = std::exp(AExponent * LogChecked(ABase, std::log));
  }
  // The two-argument counterpart of the test in Checked: an infinity counts as overflow only if
  // both inputs were finite.
  if (std::isinf(R) && std::isfinite(ABase) && std::isfinite(AExponent)) Overflow();
  return R;
}

// Adapts a double-to-double function to the built-in signature. F is a template argument, so each
// instance is a plain function that can be registered, and its result passes through Checked.
template <double (*F)(double)>
void Unary(Variant* A, Variant& R) {
  const double V = A[0].AsFloat();
  R = Variant(Checked(F(V), V));
}

double Sin(double A) {
  return std::sin(A);
}
double Sinh(double A) {
  // Arguments this close to zero give exactly 0 rather than the tiny value itself; Cosh and Tanh
  // use the same limit.
  return std::fabs(A) <= 1E-16 ? 0 : std::sinh(A);
}
double Cos(double A) {
  return std::cos(A);
}
double Cosh(double A) {
  return std::fabs(A) <= 1E-16 ? 1 : std::cosh(A);
}
double Tan(double A) {
  return std::tan(A);
}
double Tanh(double A) {
  return std::fabs(A) <= 1E-16 ? 0 : std::tanh(A);
}
double ArcSin(double V) {
  if (V < -1 || V > 1) InvalidOp();
  return std::asin(V);
}
double ArcSinh(double V) {
  return std::asinh(V);
}
double ArcCos(double V) {
  if (V < -1 || V > 1) InvalidOp();
  return std::acos(V);
}
double ArcCosh(double V) {
  // ln(v + (v + 1) * sqrt((v - 1) / (v + 1))) divides by zero at -1.
  if (V == -1) ZeroDivide();
  // The test for -1 has to come first, since -1 is below 1 as well and would raise the other error
  // here.
  if (V < 1) InvalidOp();
  return std::acosh(V);
}
double ArcTan(double V) {
  return std::atan(V);
}
double Cotan(double A) {
  const double T = std::tan(A);
  if (T == 0) ZeroDivide();
  return 1 / T;
}
double Abs(double V) {
  return std::fabs(V);
}
double Exp(double V) {
  return std::exp(V);
}
double Ln(double V) {
  return LogChecked(V, std::log);
}
double Log2(double V) {
  return LogChecked(V, std::log2);
}
double Log10(double V) {
  return LogChecked(V, std::log10);
}
double Sqrt(double V) {
  if (V < 0) InvalidOp();
  return std::sqrt(V);
}
double Sqr(double V) {
  return V * V;
}
double Int(double V) {
  return std::trunc(V);
}
// The fraction keeps the sign of V: -2.75 gives -0.75, matching Int, which gives -2. An infinite V
// yields infinity minus infinity, a NaN that Checked reports.
double Frac(double V) {
  return V - std::trunc(V);
}
double DegToRad(double A) {
  return A * (kPi / 180);
}
double RadToDeg(double A) {
  return A * (180 / kPi);
}

// Registered directly instead of through Unary, because the infinite results at 1 and -1 are
// wanted and Checked would report them as overflow.
void ArcTanhOp(Variant* A, Variant& R) {
  const double V = A[0].AsFloat();
  // The nearest double below 1 is about 1.1E-16 away, so in effect only 1 itself matches.
  if (std::fabs(V - 1) <= 1E-16) {
    R = Variant(std::numeric_limits<double>::infinity());
  } else if (std::fabs(V + 1) <= 1E-16) {
    R = Variant(-std::numeric_limits<double>::infinity());
  } else {
    if (V < -1 || V > 1) InvalidOp();
    R = Variant(std::atanh(V));
  }
}
void HypotOp(Variant* A, Variant& R) {
  const double X = A[0].AsFloat(), Y = A[1].AsFloat();
  const double H = std::hypot(X, Y);
  if (std::isinf(H) && std::isfinite(X) && std::isfinite(Y)) Overflow();
  R = Variant(H);
}
void IncOp(Variant* A, Variant& R) {
  // The sum goes back into the first argument as well as into the result. This path serves the
  // calls that TIncFunction::Optimize leaves unchanged.
  A[0] = Variant(WrapAdd(A[0].AsInteger(), A[1].AsInteger()));
  R = A[0];
}
void LogNOp(Variant* A, Variant& R) {
  const double N = A[0].AsFloat(), X = A[1].AsFloat();
  // X is checked before N, so when both are out of range the error for X is the one raised.
  const double LX = LogChecked(X, std::log), LN = LogChecked(N, std::log);
  // The logarithm of N is zero for base 1. LogN(1, 1) would be 0 / 0, an invalid operation; any
  // other X divides a nonzero value by zero.
  if (LN == 0) {
    if (LX == 0) InvalidOp();
    ZeroDivide();
  }
  R = Variant(LX / LN);
}
void TruncOp(Variant* A, Variant& R) {
  R = Variant(Low32(std::trunc(A[0].AsFloat())));
}
void RoundOp(Variant* A, Variant& R) {
  // nearbyint follows the current rounding mode; in the default mode halves go to the even
  // neighbour, so 2.5 gives 2 and 3.5 gives 4.
  R = Variant(Low32(std::nearbyint(A[0].AsFloat())));
}
void PowerOp(Variant* A, Variant& R) {
  R = Variant(Power(A[0].AsFloat(), A[1].AsFloat()));
}
void MaxOp(Variant* A, Variant& R) {
  const double V1 = A[0].AsFloat(), V2 = A[1].AsFloat();
  // A comparison with NaN is false, so the second argument is returned whenever either one is NaN.
  // MinOp behaves the same way.
  R = Variant(V1 > V2 ? V1 : V2);
}
void MinOp(Variant* A, Variant& R) {
  const double V1 = A[0].AsFloat(), V2 = A[1].AsFloat();
  R = Variant(V1 < V2 ? V1 : V2);
}
void PiOp(Variant*, Variant& R) {
  R = Variant(kPi);
}
void RandomOp(Variant*, Variant& R) {
  R = Variant(Random());
}
void RandomIntOp(Variant* A, Variant& R) {
  // The range is handed over as unsigned: -1 becomes 4294967295. A drawn number of 2147483648 or
  // more turns negative in the cast back.
  R = Variant(int32_t(RandomInt(uint32_t(A[0].AsInteger()))));
}
void RandomizeOp(Variant*, Variant&) {
  Randomize();
}
void RandGOp(Variant* A, Variant& R) {
  R = Variant(RandG(A[0].AsFloat(), A[1].AsFloat()));
}
void RandSeedOp(Variant*, Variant& R) {
  R = Variant(RandSeed());
}
void SetRandSeedOp(Variant* A, Variant&) {
  SetRandSeed(A[0].AsInteger());
}

// Inc(a, b) when optimised: the engine's increment of the variable, whose
// value is the new value of a.
class TIncValueExpr : public TIncrExpr {
 public:
  TIncValueExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight, TSymbol* ATyp,
                bool AIsInstruction)
      : TIncrExpr(AProg, APos, ALeft, ARight), FIsInstruction(AIsInstruction) {
    Typ = ATyp;
  }
  void Eval(Variant& AResult) override {
    // The qualified call skips this class's own Execute and with it DoStep, so an Inc used inside
    // an expression is not a step of its own. Left is read only after the increment and therefore
    // yields the new value.
    TIncrExpr::Execute();
    AResult = Variant(Left->EvalAsInteger());
  }
  int32_t EvalAsInteger() override {
    TIncrExpr::Execute();
    return Left->EvalAsInteger();
  }
  TFlow Execute() override {
    // DoStep comes before the increment, so the variable still holds its old value at that point.
    if (FIsInstruction) Prog->DoStep(this);
    return TIncrExpr::Execute();
  }

 private:
  bool FIsInstruction;
};

class TIncFunction : public TBuiltinFunction {
 public:
  TIncFunction() : TBuiltinFunction(IncOp, TBuiltinOptimize::None) {}
  TExpr* Optimize(TFuncExpr* FuncExpr) override {
    // The call is replaced only when it has two arguments and the first is a data expression;
    // otherwise it stays as it is and runs IncOp.
    if (FuncExpr->Args.Count() != 2) return FuncExpr;
    auto* AVar = dynamic_cast<TDataExpr*>(FuncExpr->Args.Expr(0));
    if (!AVar) return FuncExpr;
    TProgram* AProg = FuncExpr->Prog;
    TExpr* ATwin = AProg->NewExpr<TIncValueExpr>(AProg, FuncExpr->Pos, AVar, FuncExpr->Args.Expr(1), FuncExpr->Typ,
                                                 FuncExpr->IsInstruction);
    // The twin now holds both argument expressions, so the old call must let go of them. This has
    // to follow the construction above, which still reads them from the list.
    FuncExpr->Args.Clear();
    return ATwin;
  }
};

}  // namespace

void RegisterMathFunctions() {
  using enum TBuiltinOptimize;
  // Parameter lists alternate name and type, and their order must match the A[0], A[1] that the
  // function reads: LogN takes the base first. An empty result type goes with functions that leave
  // R untouched.
  const std::vector<std::string> A = {"a", "Float"}, V = {"v", "Float"};
  RegisterBuiltin("Sin", A, "Float", Unary<Sin>, Fold);
  RegisterBuiltin("Sinh", A, "Float", Unary<Sinh>, Fold);
  RegisterBuiltin("Cos", A, "Float", Unary<Cos>, Fold);
  RegisterBuiltin("Cosh", A, "Float", Unary<Cosh>, Fold);
  RegisterBuiltin("Tan", A, "Float", Unary<Tan>, Fold);
  RegisterBuiltin("Tanh", A, "Float", Unary<Tanh>, Fold);
  RegisterBuiltin("ArcSin", V, "Float", Unary<ArcSin>, Fold);
  RegisterBuiltin("ArcSinh", V, "Float", Unary<ArcSinh>, Fold);
  RegisterBuiltin("ArcCos", V, "Float", Unary<ArcCos>, Fold);
  RegisterBuiltin("ArcCosh", V, "Float", Unary<ArcCosh>, Fold);
  RegisterBuiltin("ArcTan", V, "Float", Unary<ArcTan>, Fold);
  RegisterBuiltin("ArcTanh", V, "Float", ArcTanhOp, Fold);
  RegisterBuiltin("Cotan", A, "Float", Unary<Cotan>, Fold);
  RegisterBuiltin("Hypot", {"x", "Float", "y", "Float"}, "Float", HypotOp);
  RegisterInternalFunction([] { return std::make_shared<TIncFunction>(); }, "Inc", {"@a", "Integer", "b", "Integer"},
                           "Integer");
  RegisterBuiltin("Abs", V, "Float", Unary<Abs>, Fold);
  RegisterBuiltin("Exp", V, "Float", Unary<Exp>, Fold);
  RegisterBuiltin("Ln", V, "Float", Unary<Ln>, Fold);
  RegisterBuiltin("Log2", V, "Float", Unary<Log2>, Fold);
  RegisterBuiltin("Log10", V, "Float", Unary<Log10>, Fold);
  RegisterBuiltin("LogN", {"n", "Float", "x", "Float"}, "Float", LogNOp);
  RegisterBuiltin("Sqrt", V, "Float", Unary<Sqrt>, Fold);
  RegisterBuiltin("Sqr", V, "Float", Unary<Sqr>, Fold);
  RegisterBuiltin("Int", V, "Float", Unary<Int>, Fold);
  RegisterBuiltin("Frac", V, "Float", Unary<Frac>, Fold);
  RegisterBuiltin("Trunc", V, "Integer", TruncOp);
  RegisterBuiltin("Round", V, "Integer", RoundOp);
  RegisterBuiltin("Power", {"base", "Float", "exponent", "Float"}, "Float", PowerOp);
  RegisterBuiltin("DegToRad", A, "Float", Unary<DegToRad>, Fold);
  RegisterBuiltin("RadToDeg", A, "Float", Unary<RadToDeg>, Fold);
  RegisterBuiltin("Max", {"v1", "Float", "v2", "Float"}, "Float", MaxOp);
  RegisterBuiltin("Min", {"v1", "Float", "v2", "Float"}, "Float", MinOp);
  RegisterBuiltin("Pi", {}, "Float", PiOp, Twin);
  RegisterBuiltin("Random", {}, "Float", RandomOp);
  RegisterBuiltin("RandomInt", {"range", "Integer"}, "Integer", RandomIntOp);
  RegisterBuiltin("Randomize", {}, "", RandomizeOp, Twin);
  RegisterBuiltin("RandG", {"mean", "Float", "stdDev", "Float"}, "Float", RandGOp);
  RegisterBuiltin("RandSeed", {}, "Integer", RandSeedOp);
  RegisterBuiltin("SetRandSeed", {"seed", "Integer"}, "", SetRandSeedOp);
}

}  // namespace vindral
