/*
 * Checks the formula calculator and the date stamp functions against tables of inputs with their
 * expected texts. Table rows run on a new calculator each, while the tests on variables and error
 * state keep one calculator across several formulas. Both paths go through the Calc helpers, which
 * fold value, error text and result type into one Outcome. Two further tests generate random input
 * from fixed seeds, send it to a Python process in one batch and compare its answers line by line.
 */
#include <gtest/gtest.h>

#include "foundation/calc/uCalcul.h"
#include "foundation/calc/uFunctions.h"

using namespace vindral;

namespace {

// Result shares one field between value and error text, so a check on it needs Error to tell which
// of the two it holds.
struct Outcome {
  bool Error;
  std::string Result;  // the value, or the error text
  int ResultType;
};

// Runs one formula on the given calculator, keeping its variables. The preset "<unchanged>"
// exposes a run that reports no error yet never writes a result.
Outcome Calc(TCalcul& calc, const std::string& formula) {
  calc.SetFormula(formula);
  std::string result = "<unchanged>";
  calc.Calculate(result);
  return {calc.Error(), calc.Error() ? calc.ErrorText() : result, calc.ResultType()};
}

// A new calculator for each call keeps variables and errors of one formula away from the next.
Outcome Calc(const std::string& formula) {
  TCalcul calc;
  return Calc(calc, formula);
}

// Expected is the value's text in the one table and the error message in the other.
struct Case {
  const char* Formula;
  const char* Expected;
};

}  // namespace

TEST(Calcul, ValuesOfFormulas) {
  // A lone literal keeps its spelling (2.50), but arithmetic rewrites it (2.5). Steps round to 12
  // decimals: arctg(1) becomes 0.785398163397, and four times that is 3.141592653588. Text values
  // come back in quotes, including the "1" and "0" of like and wildcard. Quoted digits still
  // compare as numbers, so "10" > "9" holds. A digit that does not fit the base makes basenum
  // return an empty text without an error.
  const Case cases[] = {
      // precedence, signs and powers
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"-2^2", "4"},
      {"2^3^2", "64"},
      {"-(2+3)", "-5"},
      {"2*(-3)", "-6"},
      {"1--2", "3"},
      {"-2*3", "-6"},
      {"+4", "4"},
      {"1+2=3", "1"},
      {"2^(3)", "8"},
      {"2^0.5*2^0.5", "2"},
      // numbers and their texts
      {"10/4", "2.5"},
      {"1/0.000000001", "1000000000"},  // a tiny divisor is no zero
      {"1/3", "0.333333333333"},
      {"-1/3", "-0.333333333333"},
      {"3", "3"},
      {"2.50", "2.50"},
      {"2.50*1", "2.5"},
      {"1.5e3+0", "1500"},
      {"2E-2*1", "0.02"},
      {"0.1+0.2", "0.3"},
      {"7 div 2", "3"},
      {"-7 div 2", "-3"},
      {"7 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"2.9999999999 div 1", "3"},
      // comparisons, logic and sets
      {"1=1", "1"},
      {"1=1.0", "0"},
      {"1<>2", "1"},
      {"2<10", "1"},
      {"10<=10", "1"},
      {"3>=4", "0"},
      {"1 and 0", "0"},
      {"1 or 0", "1"},
      {"2 and 3", "1"},
      {"3 in [1, 2, 3]", "1"},
      {"3.0 in [3]", "1"},
      {"4 in [1,2,3]", "0"},
      {"2 in [1.0, 2.00 ,3]", "1"},
      // functions of one argument
      {"abs(-4.5)", "4.5"},
      {"sign(-3)", "-1"},
      {"sign(0)", "0"},
      {"sign(0.5)", "1"},
      {"sqrt(16)", "4"},
      {"ln(exp(2))", "2"},
      {"sin(0)+cos(0)", "1"},
      {"tg(0)", "0"},
      {"arctg(1)*4", "3.141592653588"},  // values travel as 12-decimal texts
      {"arcctg(0)*2", "3.14159265359"},
      {"sh(0)+ch(0)", "1"},
      {"th(0)", "0"},
      {"heaviside(0)", "1"},
      {"h(-1)", "0"},
      {"frac(2.75)", "0.75"},
      {"trunc(-2.75)", "-2"},
      {"length(\"abcd\")", "4"},
      {"length(\"Größe\")", "5"},
      {"not(0)", "1"},
      {"not(1)", "0"},
      {"logic(5)", "1"},
      {"logic(0.5)", "0"},
      {"numeric(\" 1,5 \")", "1.5"},
      {"ascii(\"A\")", "65"},
      {"ascii(\"€\")", "128"},
      {"eval(\"2*3\")", "6"},
      {"eval(\"[1+1]\")", "2"},
      // functions of several arguments
      {"pos(\"c\", \"abc\")", "3"},
      {"pos(\"x\", \"abc\")", "0"},
      {"maxval(3, 9, 4)", "9"},
      {"minval(3, 9, 4)", "3"},
      {"sumval(1,2,3)", "6"},
      {"avgval(4)", "4"},
      {"avgval(1,2)", "1.5"},
      {"maxval(1, maxval(5, 2), 3)", "5"},
      // later values of a one-argument function are not taken by the enclosing call
      {"maxval(5, sin(0, 9))", "5"},
      {"sumval(1, abs(-2, 7, 8), 4)", "7"},
      {"basenum(\"FF\", 16)", "255"},
      {"basenum(\"00ff\", 16)", "255"},
      {"basenum(\"12\", 2)", "4"},
      {"basenum(\"0\", 10)", ""},
      {"basenum(\"1G\", 16)", ""},
      // text functions
      {"copy(\"abcdef\", 2, 3)", "\"bcd\""},
      {"copy(\"abcdef\", 4)", "\"def\""},
      {"copy(\"abcdef\", 9, 1)", "\"\""},
      {"copy(\"abcdef\", 2, 0)", "\"\""},
      {"copy(copy(\"abcdef\", 2, 3), 2, 1)", "\"c\""},
      {"copyto(\"abcdef\", 2, 4)", "\"bcd\""},
      {"copyto(\"abcdef\", 3)", "\"cdef\""},
      {"copyto(\"abcdef\", 4, 2)", "\"\""},
      {"delete(\"abcdef\", 2, 3)", "\"aef\""},
      {"delete(\"abcdef\", 3)", "\"ab\""},
      {"delete(\"abcdef\", 8, 1)", "\"abcdef\""},
      {"replace(\"aXbxc\", \"x\", \"-\")", "\"a-b-c\""},
      {"replace(\"aXbxc\", \"x\", \"-\", 1, 0)", "\"aXb-c\""},
      {"replace(\"axbxc\", \"x\", \"-\", 0)", "\"a-bxc\""},
      {"insert(\"abc\", \"X\", 2)", "\"aXbc\""},
      {"insert(\"abc\", \"X\", 99)", "\"abcX\""},
      {"insert(\"abc\", \"X\", -5)", "\"Xabc\""},
      {"insert(\"\", \"X\", 3)", "\"X\""},
      {"numbase(255, 16)", "\"FF\""},
      {"numbase(5, 2)", "\"101\""},
      {"numbase(0, 2)", "\"0\""},
      {"numbase(-1, 16)", "\"FFFFFFFF\""},
      {"numbase(10, 99)", "\"A\""},
      {"iff(1, \"yes\", \"no\")", "\"yes\""},
      {"iff(0, \"yes\", \"no\")", "\"no\""},
      {"upper(\"abcä\")", "\"ABCÄ\""},
      {"lower(\"ABC\")", "\"abc\""},
      {"trim(\"  ab  \")", "\"ab\""},
      {"trimleft(\"  ab  \")", "\"ab  \""},
      {"trimright(\"  ab  \")", "\"  ab\""},
      {"char(65)", "\"A\""},
      {"char(128)", "\"€\""},
      {"\"ab\" | \"cd\"", "\"abcd\""},
      {"\"ab\" || \"cd\"", "\"abcd\""},
      {"string(12)", "\"12\""},
      {"\"say \"\"hi\"\"\"", "\"say \"hi\"\""},
      // matching
      {"\"abc\" like \"a%\"", "\"1\""},
      {"\"abc\" like \"_b_\"", "\"1\""},
      {"\"ABC\" like \"a%\"", "\"1\""},
      {"\"abc\" like \"b%\"", "\"0\""},
      {"\"abc\" wildcard \"a*\"", "\"1\""},
      {"\"a_c\" wildcard \"a_c\"", "\"1\""},
      {"\"abc\" wildcard \"a_c\"", "\"0\""},
      {"\"abc\" wildcard \"[a-c]b?\"", "\"1\""},
      {"\"abc\" wildcard \"[!a]bc\"", "\"0\""},
      {"\"abc\" wildcard \"[ab\"", "\"0\""},
      // text comparison when a side is not a number
      {"\"apple\" < \"banana\"", "1"},
      {"\"b\" > \"a\"", "1"},
      {"\"10\" > \"9\"", "1"},
      // dates
      {"year(\"2024/02/10\")", "2024"},
      {"month(\"2024/02/10\")", "2"},
      {"day(\"2024/02/10\")", "10"},
      {"weekday(\"2024/02/10\")", "6"},
      {"hour(\"2024/02/10 13:45:30\")", "13"},
      {"minute(\"2024/02/10 13:45:30\")", "45"},
      {"sec(\"2024/02/10 13:45:30\")", "30"},
      {"strtostamp(\"1899/12/31\")", "1"},
      {"strtostamp(\"12:00\")", "0.5"},
      {"stamptodatestr(2)", "\"1900/01/01\""},
      {"stamptotimestr(0.75)", "\"18:00:00.000\""},
      {"stamptostr(1.5)", "\"1899/12/31 12:00:00.000\""},
      {"lastday(strtostamp(\"2024/02/10\"))", "29"},
      {"lastday(strtostamp(\"2023/02/10\"))", "28"},
      {"lastday(strtostamp(\"2023/12/01\"))", "31"},
      {"lastday(-693593)", "0"},
      // braces are skipped, trailing blanks and semicolons removed
      {"{1+1}", "2"},
      {"1+1 ;; ", "2"},
  };
  for (const Case& c : cases) {
    // Names the formula in a failure message, since the rows share the same source lines.
    SCOPED_TRACE(c.Formula);
    const Outcome o = Calc(c.Formula);
    EXPECT_FALSE(o.Error) << o.Result;
    EXPECT_EQ(o.Result, c.Expected);
  }
}

// Each formula must set the error flag and give exactly this message. Positions count characters
// from 1 and point at the operator: in 1+2*3 / (4-4) the slash is the seventh character. In
// length("ä") / 0 it is the thirteenth, although "ä" takes two bytes in UTF-8.
TEST(Calcul, ErrorsOfFormulas) {
  // The operands of div are cut to whole numbers first, so 7 div 0.5 divides by 0 and fails like 7
  // div 0.
  const Case cases[] = {
      {"", "? operand "},
      {"2*-3", "? operand "},
      {"copy()", "? operand "},
      {"1+", "? operand "},
      {"7 mod 0", "invalid formule"},
      {"foo(1)", "Invalid function foo(...)"},
      {"2*(3+4", "Invalid formula (..)"},
      {"2+3)", "Invalid formula (..)"},
      {"\"abc", "String value end error"},
      {"1.+2", "Wrong number in 1.+2"},
      {"2e+", "Wrong number in 2e+"},
      {"1 in [1,2", "Invalid set parameter [..]"},
      {"1 in 2", "Invalid parameter for operation in [..]"},
      {"unknown+1", "Unknown variable:unknown"},
      {"_x", "Unknown variable:_x, invalid character in name"},
      {"'abc", "Invalid varaible name 'abc"},
      {"\"a\"+1", "Error, convert to numeric value:a"},
      {"2^-1", "Invalid values"},
      {"2^(1+1)", "invalid formule"},
      {"2(3)", "Invalid expression"},
      {"2 3", "Invalid expression"},
      {"1 \"a\"", "invalid formule"},
      {"copy(\"abc\")", "Not enough params"},
      {"iff(1, 2)", "Not enough params"},
      {"sqrt(-1)", "invalid formule"},
      {"ln(0)", "invalid formule"},
      {"10^5000", "invalid formule"},
      {"char(-5)", "invalid formule"},
      {"stamptodatestr(9999999)", "invalid formule"},
      // a zero divisor is an error, also for div
      {"7/0", "Division by zero at position 2"},
      {"7/(1-1)", "Division by zero at position 2"},
      {"1+2*3 / (4-4)", "Division by zero at position 7"},
      {"7 div 0", "Division by zero at position 3"},
      {"7 div 0.5", "Division by zero at position 3"},
      {"maxval(1, 2/0)", "Division by zero at position 12"},     // where the caller wrote it
      {"length(\"ä\") / 0", "Division by zero at position 13"},  // counted in characters
      // a character without meaning is an error where it stands
      {"2+3 # 4", "Invalid character \"#\" at position 5"},
      {"x :=5; x*2", "Invalid character \":\" at position 3"},
      {"maxval(1,2) ? 3", "Invalid character \"?\" at position 13"},
      {"\"ä\" ~", "Invalid character \"~\" at position 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Formula);
    const Outcome o = Calc(c.Formula);
    EXPECT_TRUE(o.Error);
    EXPECT_EQ(o.Result, c.Expected);
  }
}

TEST(Calcul, FailureLeavesResultUnchangedAndKeepsFirstError) {
  TCalcul calc;
  // Holds two errors, a zero divisor and an unknown name; the message must stay that of the
  // division.
  calc.SetFormula("1/0 + foo");
  std::string result = "before";
  calc.Calculate(result);
  EXPECT_TRUE(calc.Error());
  EXPECT_EQ(result, "before");
  EXPECT_EQ(calc.ErrorText(), "Division by zero at position 2");

  // Reusing the same calculator shows that a new formula starts with the old error cleared.
  calc.SetFormula("1+1");
  calc.Calculate(result);
  EXPECT_FALSE(calc.Error());
  EXPECT_EQ(calc.ErrorText(), "");
  EXPECT_EQ(result, "2");
}

// One calculator serves the whole test, so the order of the steps matters: later formulas read
// variables that earlier ones set.
TEST(Calcul, AssignmentsPersistAndVariablesCarryTheirType) {
  TCalcul calc;
  // Semicolons separate statements, and the value of the last one is the outcome: x becomes 5,
  // then x*2 gives 10.
  Outcome o = Calc(calc, "x:=5; x*2");
  EXPECT_FALSE(o.Error) << o.Result;
  EXPECT_EQ(o.Result, "10");
  EXPECT_EQ(calc.Variable("x"), "5");
  EXPECT_FALSE(calc.HasVariable("@@x"));

  o = Calc(calc, "X+1");  // names compare without case, values survive
  EXPECT_EQ(o.Result, "6");

  // The stored text includes its quotes, and joining merges the two quoted parts into one pair:
  // "hell" and "!" become "hell!".
  o = Calc(calc, "s:=copy(\"hello\",1,4); s | \"!\"");
  EXPECT_FALSE(o.Error) << o.Result;
  EXPECT_EQ(o.Result, "\"hell!\"");
  EXPECT_EQ(calc.Variable("s"), "\"hell\"");
  o = Calc(calc, "s");
  EXPECT_EQ(o.Result, "\"hell\"");
  // Result type 2 marks a text; a number has type 1.
  EXPECT_EQ(o.ResultType, 2);

  // The right side is evaluated with the old x before the new value is stored, giving 1+1 = 2.
  o = Calc(calc, "x:=1; x:=x+1; x");
  EXPECT_EQ(o.Result, "2");

  // Single quotes allow a blank in a variable name. They are not part of the name, so the lookup
  // below goes without them.
  o = Calc(calc, "'my value':=7; 'my value'*2");
  EXPECT_FALSE(o.Error) << o.Result;
  EXPECT_EQ(o.Result, "14");
  EXPECT_EQ(calc.Variable("my value"), "7");

  // The order is essential: freevar returns 1 when it removes the variable and 0 when there is
  // none left to remove.
  EXPECT_EQ(Calc(calc, "existvar(\"x\")").Result, "1");
  EXPECT_EQ(Calc(calc, "freevar(\"x\")").Result, "1");
  EXPECT_EQ(Calc(calc, "freevar(\"x\")").Result, "0");
  EXPECT_EQ(Calc(calc, "existvar(\"x\")").Result, "0");
}

TEST(Calcul, SetVariablesReadsValuesAndTypes) {
  TCalcul calc;
  // One assignment per line, ended by a line feed with or without a carriage return. Blanks before
  // a number are dropped, quotes make a text, and nothing after the equals sign gives an empty
  // text, not an error.
  calc.SetVariables("width=  12.5\nname=\"Bild\"\r\nempty=");
  Outcome o = Calc(calc, "width*2");
  EXPECT_EQ(o.Result, "25");
  EXPECT_EQ(o.ResultType, 1);
  o = Calc(calc, "name");
  EXPECT_EQ(o.Result, "\"Bild\"");
  EXPECT_EQ(o.ResultType, 2);
  o = Calc(calc, "empty");
  EXPECT_FALSE(o.Error);
  EXPECT_EQ(o.ResultType, 2);
  EXPECT_EQ(o.Result, "\"\"");
}

TEST(Calcul, DateVariablesAreRefreshedEachTime) {
  TCalcul calc;
  Outcome o = Calc(calc, "date");
  EXPECT_EQ(o.ResultType, 2);
  // Stops the test here on a wrong length, because the next check indexes into the string.
  ASSERT_EQ(o.Result.size(), 12u) << o.Result;  // "YYYY/MM/DD" with quotes
  // The opening quote is at index 0 and the year at 1 to 4, which puts the first slash at 5.
  EXPECT_EQ(o.Result[5], '/');
  EXPECT_EQ(calc.Variable("date"), o.Result);
  o = Calc(calc, "time");
  ASSERT_EQ(o.Result.size(), 14u) << o.Result;  // "hh:mm:ss.mmm"
  o = Calc(calc, "year(now) >= 2024");
  EXPECT_EQ(o.Result, "1");
}

// Evaluating s runs the text "eval(s)", which evaluates s again without end. The calculator must
// stop this with an error before the stack runs out.
TEST(Calcul, SelfEvaluatingVariableFailsInsteadOfOverflowing) {
  TCalcul calc;
  const Outcome o = Calc(calc, "s:=\"eval(s)\"; eval(s)");
  EXPECT_TRUE(o.Error);
  EXPECT_EQ(o.Result, "invalid formule");

  // The same limit has to hold for nesting in the formula itself, here 5000 parentheses deep.
  std::string deep(5000, '(');
  deep += "1";
  deep += std::string(5000, ')');
  EXPECT_EQ(Calc(deep).Result, "invalid formule");
}

// Compile returns the number of tree nodes, or -1 on failure. For 1+2*3 these are three numbers
// and two operators. The product binds tighter and so hangs to the right of the plus, which is the
// root.
TEST(Calcul, CompileReportsNodeCount) {
  TCalcul calc;
  EXPECT_EQ(calc.Compile("1+2*3", false), 5);
  EXPECT_EQ(calc.Capacity(), 50);
  ASSERT_NE(calc.Root(), nullptr);
  EXPECT_EQ(calc.Root()->Op, ctPlus);
  EXPECT_EQ(calc.Root()->Right->Op, ctTimes);
  EXPECT_EQ(calc.Root()->Right->Pos, 4);
  EXPECT_EQ(calc.Node(calc.Root()->Index), calc.Root());
  // Index 0 stands for no node.
  EXPECT_EQ(calc.Node(0), nullptr);
  EXPECT_EQ(calc.Token(), ctEnd);
  EXPECT_EQ(calc.ParenDepth(), 0);
  // An unclosed parenthesis shows in the return value while the error flag stays clear, so a
  // caller of Compile has to test for -1 and not rely on Error().
  EXPECT_EQ(calc.Compile("(1", false), -1);
  EXPECT_FALSE(calc.Error());
  EXPECT_EQ(calc.Compile("1+", false), -1);
  EXPECT_TRUE(calc.Error());
  std::string many = "1";
  // Gives 61 numbers and 60 plus signs, 121 nodes in all, to force the node storage beyond its
  // first 50 places.
  for (int i = 0; i < 60; ++i) many += "+1";
  EXPECT_EQ(calc.Compile(many, false), 121);
  EXPECT_EQ(calc.Capacity(), 150);
}

// Texts have at most 12 decimals without trailing zeros, and a tiny negative value that rounds to
// zero loses its sign. The valid conversions come before "inf", because an error, once set,
// affects the conversions after it.
TEST(Calcul, NumberConversions) {
  TCalcul calc;
  EXPECT_EQ(TCalcul::NumberToStr(2.5L), "2.5");
  EXPECT_EQ(TCalcul::NumberToStr(3), "3");
  EXPECT_EQ(TCalcul::NumberToStr(-1.0L / 3), "-0.333333333333");
  EXPECT_EQ(TCalcul::NumberToStr(-0.0000000000001L), "0");
  EXPECT_EQ(TCalcul::NumberToStr(1e15L), "1000000000000000");
  EXPECT_EQ(calc.StrToNumber(" 1,5 "), 1.5L);
  EXPECT_EQ(calc.StrToNumber("-2.5e1"), -25.0L);
  EXPECT_FALSE(calc.Error());
  // Whole numbers are cut towards zero, except that a value within a small tolerance of the next
  // one is taken as that: 2.99999999 gives 3, but -2.5 gives -2.
  EXPECT_EQ(calc.StrToInt("2.99999999"), 3);
  EXPECT_EQ(calc.StrToInt("-2.99999999"), -3);
  EXPECT_EQ(calc.StrToInt("-2.5"), -2);
  EXPECT_EQ(calc.StrToNumber("inf"), 0.0L);
  EXPECT_TRUE(calc.Error());
  EXPECT_EQ(calc.ErrorText(), "Error, convert to numeric value:inf");
  EXPECT_EQ(calc.StrToInt("7"), 0);  // while an error is set
  EXPECT_TRUE(TCalcul::IsQuoted("\"a\""));
  // A single quote mark cannot be both the opening and the closing one.
  EXPECT_FALSE(TCalcul::IsQuoted("\""));
}

// Stamps count days from 30 December 1899, with the time of day as the fraction.
TEST(DateTexts, StampsAndTexts) {
  EXPECT_EQ(StampToDateStr(0), "1899/12/30");
  EXPECT_EQ(StampToDateStr(45332), "2024/02/10");
  EXPECT_EQ(StampToTimeStr(0.5 + 1.0 / 86400 + 0.25 / 86400), "12:00:01.250");
  // In a negative stamp the fraction still runs forward from midnight: -1.25 is day -1, 29
  // December, plus 0.25 day, hence 06:00.
  EXPECT_EQ(StampToStr(-1.25), "1899/12/29 06:00:00.000");
  EXPECT_EQ(StampToDateStr(MinStamp), "0001/01/01");

  // Months and days outside their range carry over instead of failing: day 40 of 2024 is 45292 +
  // 39, which is 9 February. An unreadable month counts as January, a text without a leading year
  // gives 0, and dates before the first valid day are held at MinStamp.
  const struct {
    const char* Text;
    double Stamp;
  } dates[] = {
      {"2024/02/10", 45332},
      {" \"2024 / 2 / 10\" ", 45332},
      {"2024/02/10 13:00", 45332},
      {"2024", 45292},          // 1 January
      {"2024/40", 45292 + 39},  // one "/": the day
      {"2024/13/01", 45658},    // month 13 is January of the next year
      {"2024/0/01", 45261},     // month 0 is December of the year before
      {"2024/-12/01", 44896},   // December two years before
      {"2024/x/01", 45292},
      {"x2024", 0},
      {"", 0},
      {"0/05/05", MinStamp},
      {"1/01/-5", MinStamp},
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(d.Text);
    EXPECT_EQ(DateStrToStamp(d.Text), d.Stamp);
  }

  // Hours outside the day carry into whole days: -1:00 is -1/24, and 25:00 is one day and one
  // hour.
  EXPECT_DOUBLE_EQ(TimeStrToStamp("-1:00"), -1 + 23.0 / 24);
  EXPECT_DOUBLE_EQ(TimeStrToStamp("12:30"), 0.5 + 30.0 / 1440);
  EXPECT_DOUBLE_EQ(TimeStrToStamp("25:00"), 1 + 1.0 / 24);
  // 1 second and 1500 milliseconds make 2.5 seconds.
  EXPECT_DOUBLE_EQ(TimeStrToStamp("0:0:1.1500"), 2.5 / 86400);  // milliseconds carry
  EXPECT_DOUBLE_EQ(TimeStrToStamp("\"10 : 00\""), 10.0 / 24);
  // A date in front of the time is ignored here; StrToStamp below uses both parts.
  EXPECT_DOUBLE_EQ(TimeStrToStamp("2024/01/01 06:00"), 0.25);
  EXPECT_DOUBLE_EQ(TimeStrToStamp("x"), 0);

  EXPECT_DOUBLE_EQ(StrToStamp("2024/02/10 06:00"), 45332.25);
  EXPECT_DOUBLE_EQ(StrToStamp("1899/12/29 06:00"), -1.25);
  EXPECT_DOUBLE_EQ(StrToStamp("06:00"), 0.25);
  // A bare year means its first of January, which for 1900 is two days after day 0.
  EXPECT_DOUBLE_EQ(StrToStamp("1900"), 2);
}

#include <random>
#include <sstream>

#include "platform/testing/TestSupport.h"

namespace {

// Builds a random formula by recursion. It ends in a number at depth 0, or earlier in three of ten
// cases, so depth 4 gives at most 16 numbers. No literal is zero or signed; a zero divisor can
// arise only from a subexpression such as 3-3.
std::string RandomExpression(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, 9);
  if (depth == 0 || pick(rng) < 3) {
    std::ostringstream number;
    number << (1 + pick(rng));
    // Appends two decimals ending in 5, such as 7.45.
    if (pick(rng) < 3) number << "." << pick(rng) << 5;
    return number.str();
  }
  static const char* const ops[] = {"+", "-", "*", "/"};
  // Separate statements fix the order of the random draws, which would be unspecified for two
  // calls within one expression.
  const std::string left = RandomExpression(rng, depth - 1);
  const std::string right = RandomExpression(rng, depth - 1);
  const std::string op = ops[pick(rng) % 4];
  // Half of the results stay without parentheses, so that precedence decides: 1+2 joined by * to 3
  // becomes 1+2*3, which is 7 and not 9.
  return pick(rng) < 5 ? "(" + left + op + right + ")" : left + op + right;
}

}  // namespace

// Python evaluates the same arithmetic independently; precedence and
// associativity of + - * / and parentheses must agree.
TEST(Calcul, ArithmeticAgreesWithPython) {
  VINDRAL_REQUIRE_TOOL("python3");
  std::mt19937 rng(4711);
  std::vector<std::string> formulas;
  for (int i = 0; i < 300; ++i) formulas.push_back(RandomExpression(rng, 4));
  // Prints one line per formula even for a zero divisor, so that the answers stay aligned with the
  // inputs.
  std::string script =
      "import sys\n"
      "for line in sys.stdin:\n"
      "    try:\n"
      "        print(repr(eval(line)))\n"
      "    except ZeroDivisionError:\n"
      "        print('zero')\n";
  std::string input;
  for (const auto& f : formulas) input += f + "\n";
  const auto result = vindral::testing::RunProcess({vindral::testing::ToolPath("python3"), "-c", script}, input);
  ASSERT_EQ(result.ExitCode, 0) << result.Errors;
  std::istringstream lines(result.Output);
  for (const auto& f : formulas) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    SCOPED_TRACE(f);
    const Outcome o = Calc(f);
    if (expected == "zero") {
      // Python gives no position, so the check covers just the start of the message.
      EXPECT_EQ(o.Result.rfind("Division by zero at position ", 0), 0u) << o.Result;
      continue;
    }
    ASSERT_FALSE(o.Error) << o.Result;
    const double want = std::stod(expected);
    const double got = std::stod(o.Result);
    // The tolerance is relative above 1 and absolute below it: a result of 250 may differ by
    // 0.00025.
    EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want)));
  }
}

// Python's calendar checks the stamp dates, weekdays and times over the
// whole valid range, before and after 30 December 1899.
TEST(DateTexts, AgreeWithPythonsCalendar) {
  VINDRAL_REQUIRE_TOOL("python3");
  std::mt19937 rng(1899);
  // The range runs from 1 January 0001 to 31 December 9999, which are also the limits of Python's
  // datetime.
  std::uniform_int_distribution<long long> days(-693593, 2958465);
  std::uniform_int_distribution<int> millis(0, 86399999);
  // Fixed cases come first: day 0, the day before it at 06:00, both ends of the range, and day 60,
  // which is 28 February 1900.
  std::vector<std::pair<long long, int>> stamps = {{0, 0}, {-1, 21600000}, {-693593, 0}, {2958465, 86399999}, {60, 0}};
  for (int i = 0; i < 400; ++i) stamps.emplace_back(days(rng), millis(rng));
  std::string input;
  // Day and milliseconds go over as integers, so Python's result does not depend on floating-point
  // rounding.
  for (const auto& [d, ms] : stamps) input += std::to_string(d) + " " + std::to_string(ms) + "\n";
  // The year is padded by hand because strftime may leave years below 1000 unpadded. Weekdays run
  // from Monday = 1 to Sunday = 7.
  const std::string script =
      "import sys, datetime\n"
      "base = datetime.datetime(1899, 12, 30)\n"
      "for line in sys.stdin:\n"
      "    d, ms = map(int, line.split())\n"
      "    t = base + datetime.timedelta(days=d, milliseconds=ms)\n"
      "    print('%04d/%02d/%02d' % (t.year, t.month, t.day), t.strftime('%H:%M:%S.') + '%03d' % (ms % 1000),\n"
      "          t.isoweekday())\n";
  const auto result = vindral::testing::RunProcess({vindral::testing::ToolPath("python3"), "-c", script}, input);
  ASSERT_EQ(result.ExitCode, 0) << result.Errors;
  std::istringstream lines(result.Output);
  for (const auto& [d, ms] : stamps) {
    std::string date, time;
    int weekday = 0;
    ASSERT_TRUE(lines >> date >> time >> weekday);
    // For days before 30 December 1899 the time counts backwards from the date.
    const double stamp = d >= 0 ? d + ms / 86400000.0 : d - ms / 86400000.0;
    SCOPED_TRACE(stamp);
    EXPECT_EQ(StampToStr(stamp), date + " " + time);
    TStampParts parts;
    // The parts are read only after a successful decode.
    ASSERT_TRUE(DecodeStamp(stamp, parts));
    EXPECT_EQ(parts.DayOfWeek, weekday);
    EXPECT_DOUBLE_EQ(DateStrToStamp(date), static_cast<double>(d));
    // Near the year 9999 neighbouring doubles lie about 4.7e-10 days apart, so 1e-9 allows roughly
    // two such steps, less than a tenth of a millisecond.
    EXPECT_NEAR(StrToStamp(date + " " + time), stamp, 1e-9);
  }
}
