// Operators and conversions: values and static types of the operators over
// the base types, variant arithmetic, is and as, and character access.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "ScriptTestSupport.h"
#include "script/engine/vsCells.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Checks operators mostly from the outside: small scripts are compiled and run, and their printed
// output or messages are compared with fixed texts. CheckPrinted wraps expressions in PrintLn and
// demands a run without messages, while Failure reduces a failing run to its first message without
// the position. Tests of the optimiser pass in a script component with coOptimize set and expect
// the same results as plain runs. The test of constant divisors leaves scripts aside and compares
// TConstDivisor with 64-bit C++ division.
struct Case {
  const char* Expr;
  const char* Printed;
};

// Prints each expression in one script (declaring the variables the cases use).
void CheckPrinted(const std::vector<Case>& Cases, const std::string& Prelude = "") {
  // Each case gets a run of its own with the prelude in front, so no case sees what another
  // assigned.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Expr);
    const ScriptRun ARun = RunScript(Prelude + "PrintLn(" + C.Expr + ");");
    EXPECT_EQ(ARun.Messages, "");
    EXPECT_EQ(ARun.Output, std::string(C.Printed) + "\r\n");
  }
}

// The runtime message an expression fails with (without its position).
std::string Failure(const std::string& AScript) {
  // When there are no messages, find gives npos and both substr calls keep the whole text, so a
  // script that did not fail yields an empty string.
  const ScriptRun ARun = RunScript(AScript);
  const std::string M = ARun.Messages.substr(0, ARun.Messages.find('\n'));
  return M.substr(0, M.find(" [line"));
}

}  // namespace

// Division truncates toward zero and the remainder takes the sign of the dividend: -7 div 2 is -3
// and -7 mod 3 is -1. Results are kept modulo 2^32, which makes 65536 * 65536 come out as 0. A
// Float operand of div is rounded first: 7.5 becomes 8, and 8 div 2 is 4.
TEST(Operators, IntegerArithmeticWrapsAndDividesCarefully) {
  CheckPrinted({
      {"1 + 2 * 3", "7"},
      {"2 * (3 + 4)", "14"},
      {"10 - 2 - 3", "5"},
      {"7 div 2", "3"},
      {"-7 div 2", "-3"},
      {"7 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"2147483647 + 1", "-2147483648"},
      {"-2147483647 - 2", "2147483647"},
      {"65536 * 65536", "0"},
      {"-(-5)", "5"},
      {"+5", "5"},
      {"5 and 3", "1"},
      {"5 or 3", "7"},
      {"5 xor 3", "6"},
      {"not 0", "-1"},
      {"7.5 div 2", "4"},
  });
}

// Floats print with at most 15 significant digits, which is why 0.1 + 0.2 shows as 0.3. The cases
// sit on both sides of the switch to an exponent: 0.0001 stays plain and 0.00001 does not, 15
// digits before the point stay plain and 1E15 does not. The operator / gives a Float even for two
// Integers.
TEST(Operators, FloatArithmeticAndTheDivisionOfIntegers) {
  CheckPrinted({
      {"1 + 2.5", "3.5"},
      {"7 / 2", "3.5"},
      {"1 / 4", "0.25"},
      {"0.1 + 0.2", "0.3"},
      {"2.5 * 2", "5"},
      {"1e20 * 10", "1E21"},
      {"1 / 3", "0.333333333333333"},
      {"-1.5", "-1.5"},
      {"0.0001", "0.0001"},
      {"0.00001", "1E-5"},
      {"1E15", "1E15"},
      {"123456789012345.0", "123456789012345"},
      {"Float(3)", "3"},
      {"Float('2.5')", "2.5"},
  });
  // A Float variable takes an Integer value as a Float.
  EXPECT_EQ(RunScript("var f: Float;\nf := 7 / 2;\nPrintLn(f);\nf := 3;\nPrintLn(f / 2);").Output, "3.5\r\n1.5\r\n");
}

// Comparison goes by code, not by alphabet: 'B' is 66 and 'a' is 97, so 'B' comes first.
TEST(Operators, StringsConcatenateAndCompareByCharacterCodes) {
  CheckPrinted({
      {"'a' + 'b'", "ab"},
      {"'abc' < 'abd'", "True"},
      {"'B' < 'a'", "True"},
      {"'a' = 'a'", "True"},
      {"'Größe' + '!'", "Größe!"},
      {"'x' <> 'y'", "True"},
  });
  // The index counts characters, not the bytes of the UTF-8 source, where the third byte would be
  // just half of the letter.
  EXPECT_EQ(RunScript("var s: String;\ns := 'Größe';\nPrintLn(s[3]);").Output, "ö\r\n");
}

TEST(Operators, RelationsAndBooleans) {
  CheckPrinted({
      {"1 < 2", "True"},
      {"2 <= 2", "True"},
      {"3 > 4", "False"},
      {"3 >= 4", "False"},
      {"1 = 1.0", "True"},
      {"1 <> 2", "True"},
      {"True xor True", "False"},
      {"True and not False", "True"},
      {"not 1 = 1", "False"},
      {"(1 < 2) = (3 < 4)", "True"},
      {"False < True", "True"},
  });
}

// The kinds held at run time choose the operation. v holds the text '12', which becomes a number
// beside a number, so v + 1 is 13, but is joined to another text, so v + 'x' is 12x. For v and 4
// the bits are 1100 and 0100, which leaves 4.
TEST(Operators, VariantsCombineByTheirKinds) {
  const std::string Prelude = "var v, w: Variant;\nv := '12';\nw := 2.5;\n";
  CheckPrinted(
      {
          {"v + 1", "13"},
          {"v + 'x'", "12x"},
          {"w * 2", "5"},
          {"v = 12", "True"},
          {"v / 8", "1.5"},
          {"v div 5", "2"},
          {"-v", "-12"},
          {"v and 4", "4"},
      },
      Prelude);
  // The typing of mixed operands: a Variant operand gives a Variant.
  EXPECT_EQ(CompileMessages("var v: Variant;\nvar s: String;\ns := v + 1;"), "");
  // Adding a text to an Integer compiles and fails only when it runs, as 'a' cannot be read as a
  // number.
  EXPECT_EQ(Failure("PrintLn(1 + 'a');"),
            "Runtime Error: Variante des Typs (String) konnte nicht in Typ (Double) konvertiert werden");
}

TEST(Operators, FailuresOfArithmeticAreHostExceptions) {
  const struct {
    const char* Expr;
    const char* Class;
    const char* Message;
  } Cases[] = {
      {"1 div 0", "EDivByZero", "Division durch Null"},
      {"1 mod 0", "EDivByZero", "Division durch Null"},
      {"1 / 0", "EZeroDivide", "Gleitkommadivision durch Null"},
      {"0.0 / 0", "EInvalidOp", "Ungültige Gleitkommaoperation"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expr);
    // x is a Variant so that one script shape can take the Integer of div and mod as well as the
    // Float of /. The handler prints the class, which tells a nonzero number over zero
    // (EZeroDivide) from zero over zero (EInvalidOp).
    const ScriptRun ARun =
        RunScript(std::string("var x: Variant;\ntry\n  x := ") + C.Expr +
                  ";\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message);\nend;");
    EXPECT_EQ(ARun.Output, std::string(C.Class) + ": " + C.Message + "\r\n");
  }
  // -MaxInt - 1 div -1 wraps instead of trapping.
  CheckPrinted({{"(-2147483647 - 1) div -1", "-2147483648"}, {"(-2147483647 - 1) mod -1", "0"}});
}

// nil is an instance of no class, so is gives False for it, yet as lets it through as nil. A cast
// fails only for an existing object of the wrong class: a1 is a plain A and cannot become a B.
TEST(Operators, IsAndAsTestClassesAndNil) {
  const std::string Prelude =
      "type A = class end;\ntype B = class(A) end;\nvar a1: A;\nvar b1: B;\nvar n: A;\n"
      "a1 := A.Create;\nb1 := B.Create;\n";
  CheckPrinted({{"b1 is A", "True"},
                {"a1 is B", "False"},
                {"n is A", "False"},
                {"(b1 as A) = b1", "True"},
                {"(n as B) = nil", "True"}},
               Prelude);
  EXPECT_EQ(Failure(Prelude + "PrintLn((a1 as B) = nil);"),
            "Runtime Error: Can't cast instance of type \"A\" to class \"B\"");
}

// x is nil, so reading x.F would fail; the empty messages show that it was not read. Touch prints
// when it is called, and 'touched' appears once, for xor, which needs both operands whatever the
// left one is.
TEST(Operators, ShortCircuitSkipsTheRightOperand) {
  const ScriptRun ARun = RunScript(
      "type T = class F: Integer; end;\nvar x: T;\n"
      "function Touch: Boolean; begin PrintLn('touched'); Result := True; end;\n"
      "PrintLn((x <> nil) and (x.F > 0));\nPrintLn(True or Touch);\nPrintLn(False and Touch);\nPrintLn(True xor "
      "Touch);");
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "False\r\nTrue\r\nFalse\r\ntouched\r\nFalse\r\n");
}

TEST(Operators, CharacterAccessIsChecked) {
  EXPECT_EQ(RunScript("var s: String;\ns := 'abc';\ns[2] := 'X';\nPrintLn(s + s[3]);").Output, "aXcc\r\n");
  // The messages name the index used.
  const struct {
    const char* Script;
    const char* Error;
  } ABadIndexes[] = {
      {"var s: String;\ns := 'abc';\nPrintLn(s[4]);", "Runtime Error: Upper bound exceeded! Index 4"},
      {"var s: String;\ns := 'abc';\nPrintLn(s[0]);", "Runtime Error: Lower bound exceeded! Index 0"},
      {"var s: String;\ns := 'abc';\nPrintLn(s[-3]);", "Runtime Error: Lower bound exceeded! Index -3"},
      {"var s: String;\ns[1] := 'x';", "Runtime Error: Upper bound exceeded! Index 1"},
      {"var s: String;\ns := 'abcdefghijklmnopqrst';\nPrintLn(s[21]);",
       "Runtime Error: Upper bound exceeded! Index 21"},
      {"var s: String;\ns := 'abc';\nPrintLn(s[1][2]);", "Runtime Error: Upper bound exceeded! Index 2"},
  };
  // Indexes run from 1 to the length, so 0 and negative ones break the lower bound, and an empty
  // string has no valid index. In s[1][2] the first access gives a text of one character, for
  // which 2 is already too far.
  for (const auto& C : ABadIndexes) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(Failure(C.Script), C.Error);
  }
  // Assigning one character leaves other holders of the text alone.
  EXPECT_EQ(RunScript("var s, t: String;\ns := 'abc';\nt := s;\nt[1] := 'z';\nPrintLn(s + t);").Output, "abczbc\r\n");
}

// arr.low is -1 and C is -5, which gives the -6. The increments cover shapes that must not be
// confused: 'a' + s puts its text in front, so 'x' becomes 'ax' and then 'axb', and r.a := r.b + 1
// reads one field but writes another, giving 6 rather than 1.
TEST(Operators, OptimizingFoldsConstants) {
  TvsScriptComponent AScript;
  AScript.Config().CompilerOptions = coOptimize;
  EXPECT_EQ(
      RunScript(
          "PrintLn(2 * 3 + 1);\nconst C = -5;\ntype A = array [-1..1] of Integer;\nvar arr: A;\nPrintLn(arr.low + C);",
          &AScript)
          .Output,
      "7\r\n-6\r\n");
  // Increments by the optimiser keep the value of the plain assignment.
  EXPECT_EQ(RunScript("var i: Integer;\nvar s: String;\nvar r: record a, b: Integer; end;\n"
                      "i := i + 1; i := 1 + i; s := 'x'; s := 'a' + s; s := s + 'b';\n"
                      "r.b := 5; r.a := r.b + 1;\nPrintLn(i); PrintLn(s); PrintLn(r.a);",
                      &AScript)
                .Output,
            "2\r\naxb\r\n6\r\n");
}

TEST(Operators, ConstantOperationsThatFailAreLeftToTheRun) {
  // Folded, 1 div 0 would fail the compile without a position; left alone it
  // fails where it runs, and a handler can catch it.
  TvsScriptComponent AScript;
  AScript.Config().CompilerOptions = coOptimize;
  EXPECT_EQ(
      RunScript(
          "var i: Integer;\ntry\n  i := 7 div 0;\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass);\nend;",
          &AScript)
          .Output,
      "EDivByZero\r\n");
  // The failure is reported at column 3, the assignment sign, and not at the operand that divides.
  EXPECT_EQ(RunScript("var i: Integer;\ni := 1 + 7 div 0;", &AScript).Messages,
            "Runtime Error: Division durch Null [line: 2, column: 3]\n");
  // A constant declaration has no later run to leave the division to, so here the compiler must
  // refuse it.
  EXPECT_EQ(CompileMessages("const C = 1 div 0;", &AScript),
            "Syntax Error: Constant value expected [line: 1, column: 18]\n");
  // So is a character of a constant past its end; one within it is folded.
  const ScriptRun AChars = RunScript("const S = 'abc';\nPrintLn(S[2]);\nPrintLn(S[5]);", &AScript);
  EXPECT_EQ(AChars.Output, "b\r\n");
  EXPECT_EQ(AChars.Messages, "Runtime Error: Upper bound exceeded! Index 5 [line: 3, column: 10]\n");
}

TEST(Operators, Windows1252StringsHaveOneCharacterPerLetter) {
  // 'Größe' has five characters: the fifth is the last, a sixth is past the end.
  const ScriptRun ARun = RunScript("var s: String;\ns := 'Größe';\nPrintLn(s[3] + s[4] + s[5]);\nPrintLn(s[6]);");
  EXPECT_EQ(ARun.Output, "öße\r\n");
  EXPECT_EQ(ARun.Messages, "Runtime Error: Upper bound exceeded! Index 6 [line: 4, column: 10]\n");
}

namespace {
// Operands joined by an operator: Join("1", " + ", 3) is "1 + 1 + 1".
std::string Join(const std::string& AOperand, const std::string& AOperator, int ACount) {
  std::string S = AOperand;
  // The loop starts at 1 because the first operand is already in S. An empty operator simply
  // repeats the operand, which the expected texts below use.
  for (int I = 1; I < ACount; ++I) S += AOperator + AOperand;
  return S;
}
}  // namespace

TEST(Operators, LongFlatChainsCompileAndRun) {
  const std::string ATouch = "function Touch: Boolean; begin Print('t'); Result := True; end;\n";
  // The call stands in the middle of the sum, so the part added up before it must survive the
  // recursion. Each level adds 50n + 70n = 120n, and F(5) is 120 * (5 + 4 + 3 + 2 + 1) = 1800.
  const std::string ARecurse =
      "function F(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := " + Join("n", " + ", 50) +
      " + F(n - 1) + " + Join("n", " + ", 70) + ";\nend;\n";
  const struct {
    std::string Script;
    std::string Output;
  } ACases[] = {
      {"PrintLn(" + Join("'ab'", " + ", 600) + ");", Join("ab", "", 600)},
      {"PrintLn(" + Join("1", " + ", 600) + ");", "600"},
      {"var i: Integer;\ni := 2;\nPrintLn(" + Join("i", " - ", 30000) + ");", "-59996"},
      {"procedure P; var i: Integer; begin i := 2; PrintLn(" + Join("i", " - ", 3000) + "); end;\nP;", "-5996"},
      {"var i: Integer;\ni := 3;\nPrintLn(" + Join("i", " mod 1000 + ", 200) + ");", "600"},
      {"var f: Float;\nf := 0.5;\nPrintLn(" + Join("f", " * 1 + ", 5000) + ");", "2500"},
      {"var v: Variant;\nv := 'x';\nPrintLn(" + Join("v", " + ", 3000) + " = '" + Join("x", "", 3000) + "');", "True"},
      // Short-circuits keep their meaning along the chain.
      {ATouch + "PrintLn(False and " + Join("Touch", " and ", 2000) + ");", "False"},
      {ATouch + "PrintLn(" + Join("Touch", " and ", 40) + ");", Join("t", "", 40) + "True"},
      // Characters of characters, a chain of designators.
      {"var s: String;\ns := 'abc';\nPrintLn(s" + Join("[1]", "", 30000) + ");", "a"},
      // A chain that calls its own routine in a right operand.
      {ARecurse + "PrintLn(F(5));", "1800"},
      // Chains inside parentheses inside chains.
      {"var i: Integer;\ni := 1;\nPrintLn(" + std::string(100, '(') + "i" +
           [] {
             std::string S;
             // Join starts with an empty operand here and so gives 59 copies of " + i". With the
             // one in front, each parenthesis adds 60, and 100 of them plus the innermost i make
             // 6001.
             for (int I = 0; I < 100; ++I) S += " + i" + Join("", " + i", 60) + ")";
             return S;
           }() +
           ");",
       "6001"},
  };
  // Both modes must give the same output, since folding or rewriting a chain may not change its
  // value or the calls it makes.
  for (const bool Optimizing : {false, true}) {
    for (const auto& C : ACases) {
      // Some scripts are tens of thousands of characters long, so the trace shows just their
      // beginning.
      SCOPED_TRACE(C.Script.substr(0, 120));
      TvsScriptComponent AScript;
      if (Optimizing) AScript.Config().CompilerOptions = coOptimize;
      const ScriptRun ARun = RunScript(C.Script, &AScript);
      EXPECT_EQ(ARun.Messages, "");
      EXPECT_EQ(ARun.Output, C.Output + "\r\n");
    }
  }
}

// 400 parentheses are refused although flat chains of 30000 operands compile: what is bounded is
// the depth of nesting, not the length of an expression.
TEST(Operators, RealNestingIsStillBounded) {
  const std::string ADeep = "PrintLn(" + std::string(400, '(') + "1" + std::string(400, ')') + ");";
  EXPECT_NE(CompileMessages(ADeep).find("Statement or expression nested too deeply"), std::string::npos);
}

TEST(Operators, DeepNestingWithinTheLimitSeesOuterNames) {
  // Puts N openers before the body and N closers after it, so the body runs once however deep it
  // lies: x goes from 0 to 1 in the first case and from 4 to 5 in the second.
  auto Nest = [](const std::string& AOpen, const std::string& ABody, const std::string& AClose, int N) {
    std::string S;
    for (int I = 0; I < N; ++I) S += AOpen;
    S += ABody;
    for (int I = 0; I < N; ++I) S += AClose;
    return S;
  };
  const struct {
    std::string Script;
    std::string Output;
  } ACases[] = {
      {"var x: Integer;\nx := 0;\n" + Nest("begin ", "x := x + 1;", " end", 200) + ";\nPrintLn(x);", "1"},
      {"procedure P; var x: Integer; begin x := 4;\n" + Nest("begin ", "x := x + 1;", " end", 200) +
           "; PrintLn(x); end;\nP;",
       "5"},
      {"var x: Integer;\nx := 1;\n" + Nest("if x > 0 then begin ", "PrintLn(x);", " end", 150) + ";", "1"},
  };
  for (const auto& C : ACases) {
    SCOPED_TRACE(C.Script.substr(0, 120));
    const ScriptRun ARun = RunScript(C.Script);
    EXPECT_EQ(ARun.Messages, "");
    EXPECT_EQ(ARun.Output, C.Output + "\r\n");
  }
}

// Routines nested in routines chain scopes as well: deep ones still see
// outer names, and past the bound the compiler says so where it is passed,
// not "Unknown name" for every name inside.
TEST(Operators, NestedRoutinesSeeOuterNamesAndTooDeepOnesAreRefusedWhereTheyStart) {
  auto Nest = [](int N) {
    std::string S = "PrintLn('tief');";
    // Builds from the inside out: the innermost routine comes first and P0 last, around all
    // others. Each level calls its routine right after declaring it, so running the script goes
    // through all levels down to the PrintLn.
    for (int I = N - 1; I >= 0; --I)
      S = "procedure P" + std::to_string(I) + ";\nbegin\n" + S + "\nend;\nP" + std::to_string(I) + ";";
    return S;
  };
  const ScriptRun ADeep = RunScript(Nest(250));
  EXPECT_EQ(ADeep.Messages, "");
  EXPECT_EQ(ADeep.Output, "tief\r\n");
  const std::string AMessages = CompileMessages(Nest(1100));
  EXPECT_EQ(AMessages.find("Unknown name"), std::string::npos) << AMessages.substr(0, 200);
  const size_t AAt = AMessages.find("Routines nested too deeply [line: ");
  // This must end the test on a miss: the offset added to npos would wrap around and read a number
  // from unrelated text.
  ASSERT_NE(AAt, std::string::npos) << AMessages.substr(0, 200);
  // Two lines a routine: the limit is passed some 600 routines in.
  const int ALine = std::stoi(AMessages.substr(AAt + 34));
  EXPECT_GT(ALine, 1000);
  EXPECT_LT(ALine, 1300);
}

TEST(Operators, DivisionByAConstantAgreesWithTheProcessor) {
  const int32_t ADivisors[] = {2,       3,           7,       10, 641, 1000003, 65536,   1 << 30,
                               INT_MAX, INT_MIN + 1, INT_MIN, -2, -3,  -7,      -1000003};
  // Neighbours of multiples show a quotient that is off by one: 1000002 div 1000003 must be 0, and
  // 1000003 div 1000003 must be 1. The extremes test the sign handling.
  std::vector<int32_t> ADividends = {0,           1,       -1,          2,       -2,        6,
                                     7,           -7,      1000002,     1000003, -1000004,  INT_MAX,
                                     INT_MAX - 1, INT_MIN, INT_MIN + 1, 1 << 30, -(1 << 30)};
  // The fixed seed gives the same dividends on each run, so a failure can be repeated. The cast
  // turns the upper half of the 32-bit values into negative ones.
  std::mt19937 ARandom(12345);
  for (int I = 0; I < 2000; ++I) ADividends.push_back(int32_t(ARandom()));
  for (const int32_t D : ADivisors) {
    ASSERT_TRUE(TConstDivisor::Applies(D));
    const TConstDivisor ADivisor(D);
    for (const int32_t A : ADividends) {
      // MinInt div -1 is the one quotient that does not fit; no divisor here is -1.
      ASSERT_EQ(ADivisor.Div(A), int32_t(int64_t(A) / D)) << A << " div " << D;
      ASSERT_EQ(ADivisor.Mod(A), int32_t(int64_t(A) % D)) << A << " mod " << D;
    }
  }
  // These divisors are not covered by the class, so code must ask Applies before it builds one.
  for (const int32_t D : {0, 1, -1}) EXPECT_FALSE(TConstDivisor::Applies(D));
}

TEST(Operators, IntegerOperandsGiveTheSameValueWhereverTheyLive) {
  // One formula over a local, a global, a constant, an array element, a call
  // and a nested operation, in every operand position.
  const auto Formula = [](int32_t X, int32_t G) {
    // Keeps the low 32 bits and reads them as signed, as script Integers do: 2147483648 becomes
    // -2147483648. The products are formed in 64 bits first because signed overflow is undefined
    // in C++.
    const auto Wrap = [](int64_t V) { return int32_t(uint32_t(uint64_t(V))); };
    const int32_t A = Wrap(int64_t(X) * 7 - G);
    const int32_t B = Wrap(int64_t(A) / -3 + X % 5);
    // The square is wrapped before the remainder is taken, as the script does; a remainder of the
    // full product could differ. The two comparisons add 1 and 10, so the sum shows which held.
    // For X = 1 and G = 0, A is 7 and B is -2 + 1 = -1, giving 1 + 1 + 0 + 1 + 7 = 10.
    return Wrap(int64_t(Wrap(int64_t(B) * B) % 1000003) + (X > G ? 1 : 0) + (A <= B ? 10 : 0) + (X ^ G) + (A & 255));
  };
  const std::string AScript =
      "var g: Integer;\nvar arr: array [0..2] of Integer;\n"
      "function Id(v: Integer): Integer; begin Result := v; end;\n"
      "function F(x: Integer): Integer;\nvar a, b, c: Integer;\nbegin\n"
      "  arr[1] := x;\n  a := x * 7 - g;\n  b := Id(a) div -3 + arr[1] mod 5;\n  c := 0;\n"
      "  if x > g then c := 1;\n  if a <= Id(b) then c := c + 10;\n"
      "  Result := (b * b) mod 1000003 + c + (arr[1] xor g) + (a and 255);\nend;\n";
  for (const int32_t G : {0, 17, -40000}) {
    std::string ABody = "g := " + std::to_string(G) + ";\n";
    std::string AExpected;
    for (const int32_t X : {0, 1, -1, 5, -17, 123456, -98765, 2147483647, -2147483647}) {
      ABody += "PrintLn(F(" + std::to_string(X) + "));\n";
      AExpected += std::to_string(Formula(X, G)) + "\r\n";
    }
    const ScriptRun ARun = RunScript(AScript + ABody);
    EXPECT_EQ(ARun.Messages, "");
    EXPECT_EQ(ARun.Output, AExpected) << "g = " << G;
  }
  // Division by a constant zero still fails when it runs, and by -1 wraps.
  EXPECT_EQ(Failure("var i: Integer;\ni := 5;\nPrintLn(i mod 0);"), "Runtime Error: Division durch Null");
  // i is the smallest Integer, whose negation does not fit. The last case shows that division by 2
  // is more than a shift: -2147483647 div 2 truncates to -1073741823, where a plain arithmetic
  // shift would give -1073741824.
  CheckPrinted({{"i div -1", "-2147483648"}, {"i mod -1", "0"}, {"(i + 1) div 2", "-1073741823"}},
               "var i: Integer;\ni := -2147483647 - 1;\n");
}
