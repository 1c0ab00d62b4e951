// Operators and conversions: values and static types of the operators over
// the base types, variant arithmetic, is and as, and character access.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

struct Case {
  const char* Expr;
  const char* Printed;
};

// Prints each expression in one script (declaring the variables the cases use).
void CheckPrinted(const std::vector<Case>& cases, const std::string& prelude = "") {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expr);
    const ScriptRun run = RunScript(prelude + "PrintLn(" + c.Expr + ");");
    EXPECT_EQ(run.Messages, "");
    EXPECT_EQ(run.Output, std::string(c.Printed) + "\r\n");
  }
}

// The runtime message an expression fails with (without its position).
std::string Failure(const std::string& script) {
  const ScriptRun run = RunScript(script);
  const std::string m = run.Messages.substr(0, run.Messages.find('\n'));
  return m.substr(0, m.find(" [line"));
}

}  // namespace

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

TEST(Operators, StringsConcatenateAndCompareByCharacterCodes) {
  CheckPrinted({
      {"'a' + 'b'", "ab"},
      {"'abc' < 'abd'", "True"},
      {"'B' < 'a'", "True"},
      {"'a' = 'a'", "True"},
      {"'Größe' + '!'", "Größe!"},
      {"'x' <> 'y'", "True"},
  });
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

TEST(Operators, VariantsCombineByTheirKinds) {
  const std::string prelude = "var v, w: Variant;\nv := '12';\nw := 2.5;\n";
  CheckPrinted({
                   {"v + 1", "13"},
                   {"v + 'x'", "12x"},
                   {"w * 2", "5"},
                   {"v = 12", "True"},
                   {"v / 8", "1.5"},
                   {"v div 5", "2"},
                   {"-v", "-12"},
                   {"v and 4", "4"},
               },
               prelude);
  // The typing of mixed operands: a Variant operand gives a Variant.
  EXPECT_EQ(CompileMessages("var v: Variant;\nvar s: String;\ns := v + 1;"), "");
  EXPECT_EQ(Failure("PrintLn(1 + 'a');"), "Runtime Error: Variante des Typs (String) konnte nicht in Typ (Double) konvertiert werden");
}

TEST(Operators, FailuresOfArithmeticAreHostExceptions) {
  const struct {
    const char* Expr;
    const char* Class;
    const char* Message;
  } cases[] = {
      {"1 div 0", "EDivByZero", "Division durch Null"},
      {"1 mod 0", "EDivByZero", "Division durch Null"},
      {"1 / 0", "EZeroDivide", "Gleitkommadivision durch Null"},
      {"0.0 / 0", "EInvalidOp", "Ungültige Gleitkommaoperation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expr);
    const ScriptRun run = RunScript(std::string("var x: Variant;\ntry\n  x := ") + c.Expr +
                                    ";\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message);\nend;");
    EXPECT_EQ(run.Output, std::string(c.Class) + ": " + c.Message + "\r\n");
  }
  // -MaxInt - 1 div -1 wraps instead of trapping.
  CheckPrinted({{"(-2147483647 - 1) div -1", "-2147483648"}, {"(-2147483647 - 1) mod -1", "0"}});
}

TEST(Operators, IsAndAsTestClassesAndNil) {
  const std::string prelude =
      "type A = class end;\ntype B = class(A) end;\nvar a1: A;\nvar b1: B;\nvar n: A;\n"
      "a1 := A.Create;\nb1 := B.Create;\n";
  CheckPrinted({{"b1 is A", "True"}, {"a1 is B", "False"}, {"n is A", "False"}, {"(b1 as A) = b1", "True"},
                {"(n as B) = nil", "True"}},
               prelude);
  EXPECT_EQ(Failure(prelude + "PrintLn((a1 as B) = nil);"), "Runtime Error: Can't cast instance of type \"A\" to class \"B\"");
}

TEST(Operators, ShortCircuitSkipsTheRightOperand) {
  const ScriptRun run = RunScript(
      "type T = class F: Integer; end;\nvar x: T;\n"
      "function Touch: Boolean; begin PrintLn('touched'); Result := True; end;\n"
      "PrintLn((x <> nil) and (x.F > 0));\nPrintLn(True or Touch);\nPrintLn(False and Touch);\nPrintLn(True xor Touch);");
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "False\r\nTrue\r\nFalse\r\ntouched\r\nFalse\r\n");
}

TEST(Operators, CharacterAccessIsChecked) {
  EXPECT_EQ(RunScript("var s: String;\ns := 'abc';\ns[2] := 'X';\nPrintLn(s + s[3]);").Output, "aXcc\r\n");
  EXPECT_EQ(Failure("var s: String;\ns := 'abc';\nPrintLn(s[4]);"), "Runtime Error: Upper bound exceeded! Index 0");
  EXPECT_EQ(Failure("var s: String;\ns := 'abc';\nPrintLn(s[0]);"), "Runtime Error: Lower bound exceeded! Index 0");
  EXPECT_EQ(Failure("var s: String;\ns[1] := 'x';"), "Runtime Error: Upper bound exceeded! Index 0");
  // Assigning one character leaves other holders of the text alone.
  EXPECT_EQ(RunScript("var s, t: String;\ns := 'abc';\nt := s;\nt[1] := 'z';\nPrintLn(s + t);").Output, "abczbc\r\n");
}

TEST(Operators, OptimizingFoldsConstants) {
  TvsScriptComponent script;
  script.Config().CompilerOptions = coOptimize;
  EXPECT_EQ(RunScript("PrintLn(2 * 3 + 1);\nconst C = -5;\ntype A = array [-1..1] of Integer;\nvar arr: A;\nPrintLn(arr.low + C);",
                      &script).Output,
            "7\r\n-6\r\n");
  // Increments by the optimiser keep the value of the plain assignment.
  EXPECT_EQ(RunScript("var i: Integer;\nvar s: String;\nvar r: record a, b: Integer; end;\n"
                      "i := i + 1; i := 1 + i; s := 'x'; s := 'a' + s; s := s + 'b';\n"
                      "r.b := 5; r.a := r.b + 1;\nPrintLn(i); PrintLn(s); PrintLn(r.a);",
                      &script)
                .Output,
            "2\r\naxb\r\n6\r\n");
}

TEST(Operators, ConstantOperationsThatFailAreLeftToTheRun) {
  // Folded, 1 div 0 would fail the compile without a position; left alone it
  // fails where it runs, and a handler can catch it.
  TvsScriptComponent script;
  script.Config().CompilerOptions = coOptimize;
  EXPECT_EQ(RunScript("var i: Integer;\ntry\n  i := 7 div 0;\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass);\nend;",
                      &script)
                .Output,
            "EDivByZero\r\n");
  EXPECT_EQ(RunScript("var i: Integer;\ni := 1 + 7 div 0;", &script).Messages,
            "Runtime Error: Division durch Null [line: 2, column: 3]\n");
  EXPECT_EQ(CompileMessages("const C = 1 div 0;", &script), "Syntax Error: Constant value expected [line: 1, column: 18]\n");
  // So is a character of a constant past its end; one within it is folded.
  const ScriptRun chars = RunScript("const S = 'abc';\nPrintLn(S[2]);\nPrintLn(S[5]);", &script);
  EXPECT_EQ(chars.Output, "b\r\n");
  EXPECT_EQ(chars.Messages, "Runtime Error: Upper bound exceeded! Index 0 [line: 3, column: 10]\n");
}

TEST(Operators, Windows1252StringsHaveOneCharacterPerLetter) {
  // 'Größe' has five characters: the fifth is the last, a sixth is past the end.
  const ScriptRun run = RunScript("var s: String;\ns := 'Größe';\nPrintLn(s[3] + s[4] + s[5]);\nPrintLn(s[6]);");
  EXPECT_EQ(run.Output, "öße\r\n");
  EXPECT_EQ(run.Messages, "Runtime Error: Upper bound exceeded! Index 0 [line: 4, column: 10]\n");
}
