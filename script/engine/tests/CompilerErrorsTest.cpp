// Every compile error of the language with its text and position. "^" in a
// source marks where the message must point (the token the compiler was
// looking at); a case without marker expects a message without position.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// One row of a test table. The marked source is the whole input of a case: CheckCases compiles it
// without the marker and derives the expected position from where the marker stood. The rows hold
// plain pointers, so they must be given string literals or other text that outlives the check.
struct ErrorCase {
  // Script text with at most one "^" in it. The marker is taken out before compiling, so it shifts
  // no column and the script never sees it.
  const char* Source;
  const char* Message;  // the expected first message, without kind and position
  // The word printed before the colon. Rows that leave it out expect a syntax error; a row names
  // "Error" or "Warning" as its third value when the compiler reports the problem under another
  // kind.
  const char* Kind = "Syntax Error";
};

// Builds the complete line the compiler should print, from the row and the marker's position. For
// the source "var x: Variant; x := ^@;" the marker stands before the 22nd character, so the result
// is: Syntax Error: Invalid character ("@") [line: 1, column: 22].
std::string Expected(const ErrorCase& C) {
  const MarkedText M = Unmark(C.Source);
  std::string AText = std::string(C.Kind) + ": " + C.Message;
  if (M.Line > 0) AText += " [line: " + std::to_string(M.Line) + ", column: " + std::to_string(M.Col) + "]";
  return AText;
}

// Compiles the source without its marker and keeps the first message. One mistake can lead to
// further messages after it, and these tables make no claim about those.
std::string FirstMessage(const std::string& Source) {
  const std::string All = CompileMessages(Unmark(Source).Text);
  // Messages are separated by a line feed. Without one, find returns npos and the whole text is
  // kept, so a clean compile yields an empty string that matches no row. A carriage return inside
  // a message survives the cut, which the rows that quote "\r" as the offending character depend
  // on.
  return All.substr(0, All.find('\n'));
}

// Runs the rows of one table independently of each other: each source is compiled on its own, and
// a mismatch doesn't stop the loop, so one run shows every row that differs.
void CheckCases(const std::vector<ErrorCase>& Cases) {
  for (const ErrorCase& C : Cases) {
    // All rows fail at the same EXPECT_EQ below, so the trace adds the row's source, marker
    // included, to tell which one it was.
    SCOPED_TRACE(C.Source);
    // Compares kind, text and position in a single string. A right message at the wrong column
    // fails just like a wrong message.
    EXPECT_EQ(FirstMessage(C.Source), Expected(C));
  }
}

}  // namespace

// Covers the errors raised while characters are grouped into tokens. When a character can't
// continue the token, the marker stands on that character: in 12a it is the "a", not the start of
// the number. When the token is well formed but its value is out of range, the marker stands
// behind the whole literal, because the value is checked once all digits are read.
TEST(CompilerErrors, LexicalErrorsPointAtTheOffendingCharacter) {
  // The range rows use values just past a limit or far beyond it: 2147483648 is one more than the
  // largest signed 32-bit integer, $123456789 has nine hex digits where 32 bits hold eight, and
  // #256 and #$100 are the same character code, 256, in two notations. A missing character at the
  // end of the text is quoted as a carriage return. A brace is accepted only as the start of a
  // switch, so {note} is an invalid character and not a comment.
  CheckCases({
      {"var x: Variant; x := ^@;", "Invalid character (\"@\")"},
      {"var x: Variant; x := ^\"a\";", "Invalid character (\"\"\")"},
      {"begin^{note} end", "Invalid character (\"{\")"},
      {"{$^1}", "Name of compiler switch expected (\"1\")"},
      {"var x: Variant; x := #^a;", "Number expected (\"a\")"},
      {"var x: Variant; x := #$^g;", "Hexadecimal digit expected (\"g\")"},
      {"var x: Variant; x := 12^a;", "Number, point or exponent expected (\"a\")"},
      {"var x: Variant; x := 1.^ ;", "Number expected (\" \")"},
      {"var x: Variant; x := 1.5^x;", "Number or exponent expected (\"x\")"},
      {"var x: Variant; x := 1e^x;", "Number or minus expected (\"x\")"},
      {"var x: Variant; x := 1e+^x;", "Number expected (\"x\")"},
      {"var x: Variant; x := 1.^e5;", "Number expected (\"e\")"},
      {"var x: Variant; x := $^ ;", "Hexadecimal digit expected (\" \")"},
      {"var x: Variant; x := $1^G;", "Hexadecimal digit expected (\"G\")"},
      {"var x: Variant; x := 'abc^", "End of string constant not found (end of line) (\"\r\")"},
      {"var x: Variant; x := 'a'^b;", "Invalid character (\"b\")"},
      {"var x: Variant; x :^{c};", "\"=\" expected. (\"{\")"},
      {"var x: Variant; x >^@ 1;", "\"=\" expected. (\"@\")"},
      {"var x: Variant; x <^@ 1;", "\">\" or \"=\" expected (\"@\")"},
      {"begin end.^", "\".\" expected (\"\r\")"},
      {"var x: Variant; x := $123456789^;", "Invalid hexadezimal constant \"$123456789\""},
      {"var x: Variant; x := 2147483648^;", "Invalid integer constant \"2147483648\""},
      {"var x: Variant; x := 1e999^;", "Invalid floating point constant \"1e999\""},
      {"var x: Variant; x := #256^;", "Invalid char constant \"256\""},
      {"var x: Variant; x := #$100^;", "Invalid char constant \"$100\""},
  });
}

TEST(CompilerErrors, DeclarationErrors) {
  // A body that follows a forward declaration must repeat its heading: same kind of routine,
  // parameter count, names, types, var or value passing, and result type. Parameter numbers in
  // these messages start at 0, so "Parameter 0" is the first one. Parameter mismatches are marked
  // behind the list, since the comparison needs all of it. In "type T = Integer; B = Float;" the
  // semicolon ends the type declaration, so B is read as a statement and is an unknown name.
  CheckCases({
      {"class ^begin end;", "PROCEDURE or FUNCTION expected"},
      {"var a: Integer;\nvar a: ^Float;", "Name \"a\" already exists"},
      {"procedure P(x: Integer);\nbegin\n  var x: ^Integer;\nend;", "Name \"x\" already exists"},
      {"var ^;", "Name expected"},
      {"var a, ^: Integer;", "Name expected"},
      {"var a ^Integer;", "Colon \":\" expected"},
      {"var a, b: Integer ^= 5;", "\";\" expected."},
      {"const ^= 1;", "Name expected"},
      {"const C ^1;", "\"=\" expected"},
      {"var v: Integer;\nconst C = v^;", "Constant value expected"},
      {"const C: Integer = 'a'^;", "Incompatible types: Cannot assign \"String\" to \"Integer\""},
      {"type ^= Integer;", "Name expected"},
      {"type T ^Integer;", "\"=\" expected"},
      {"type T = Integer; ^B = Float;", "Unknown name \"B\""},
      {"var a: ^;", "Type expected"},
      {"var a: ^Nothing;", "Type \"Nothing\" not found"},
      {"var v: Integer;\nvar a: ^v;", "v is not a Type!"},
      {"var a: Internal^;", "Dot \".\" expected"},
      {"type R = record a: Integer ^b: Float end;", "END expected"},
      {"type A = array [1..2^;", "\"]\" expected"},
      {"var n: Integer;\ntype A = array [1..^n] of Integer;", "Bound isn't a constant expression"},
      {"type A = array [^1.0..2] of Integer;", "Bound isn't of type integer"},
      {"type A = array [1 ^2] of Integer;", "\"..\" expected"},
      {"type A = array [^3..1] of Integer;", "Lower bound is bigger than upper bound!"},
      {"type A = array [1..2] ^Integer;", "OF expected"},
      {"constructor ^Make; begin end;", "Class name expected"},
      {"procedure P(a: Integer ^begin", "\")\" expected."},
      {"procedure P(a ^Integer);", "Colon \":\" expected"},
      {"function F^; begin end;", "Function type expected"},
      {"procedure P ^begin end;", "\";\" expected."},
      {"procedure P; ^x := 1; end;", "BEGIN expected"},
      {"procedure P; forward;\nprocedure P; ^forward;", "BEGIN expected"},
      {"procedure P; begin end;\nprocedure ^P; begin end;", "Name \"P\" already exists"},
      {"procedure P; forward;\nfunction P: ^Integer; begin end;", "Declaration should be PROCEDURE!"},
      {"function F: Integer; forward;\nprocedure F^; begin end;", "Declaration should be FUNCTION!"},
      {"type T = class constructor Make; end;\nprocedure T.Make^; begin end;", "Declaration should be CONSTRUCTOR!"},
      {"type T = class destructor Kill; end;\nprocedure T.Kill(a: Integer)^; begin end;",
       "Declaration should be DESTRUCTOR!"},
      {"function F: Integer; forward;\nfunction F: ^String; begin end;", "Result type should be \"Integer\""},
      {"procedure P(a: Integer); forward;\nprocedure P^; begin end;", "Expected 1 parameters (instead of 0)"},
      {"procedure P(a: Integer); forward;\nprocedure P(b: Integer^); begin end;", "Parameter 0 - Name \"a\" expected"},
      {"procedure P(a: Integer); forward;\nprocedure P(a: String^); begin end;",
       "Parameter 0 - Type \"Integer\" expected (instead of \"String\")"},
      {"procedure P(var a: Integer); forward;\nprocedure P(a: Integer^); begin end;",
       "Parameter 0 - Var-parameter expected"},
      {"procedure P(a: Integer); forward;\nprocedure P(var a: Integer^); begin end;",
       "Parameter 0 - Value-parameter expected"},
      {"procedure ^P; forward;", "Unsatisfied forward declaration of \"P\""},
      // A body inside another routine is a new nested routine, not the body
      // of the outer forward declaration.
      {"procedure ^Inner; forward;\nprocedure Outer;\nvar x: Integer;\nbegin\n"
       "  procedure Inner; begin x := 1; end;\nend;",
       "Unsatisfied forward declaration of \"Inner\""},
  });
}

// Covers class declarations, method bodies, properties and inherited calls. Three rows carry no
// marker: two classes that stay incomplete and a method without a body. Those can be known only
// when the text has ended, so the message has kind "Error" and names the class instead of a place.
TEST(CompilerErrors, ClassErrors) {
  // An override must match the inherited method in its parameters and also in being a class method
  // or not; both mismatches give the same text. Hiding a virtual method without a directive is
  // just a warning, while reintroduce on a method that hides no virtual one is an error. A body
  // can be written only for a method the class declares itself: B.M fails when M comes from the
  // ancestor A. Property accessors are checked where they are named: an indexed property can't
  // read a plain field, and a setter needs a parameter for the value.
  CheckCases({
      {"type C = class of ^;", "Name expected"},
      {"type C = class of ^Nothing;", "Class \"Nothing\" not found"},
      {"type C = class of ^Integer;", "\"Integer\" is not a class"},
      {"var V: Integer;\ntype V = class ^end;", "Name \"V: Integer\" already exists"},
      {"type T = class;\ntype T = class^;", "There is already a forward declaration of this class!"},
      {"var x: class^;", "Forward declaration of a class is only allowed in a type declaration"},
      {"type R = record a: class^; end;", "Forward declaration of a class is only allowed in a type declaration"},
      {"function F: class^; begin end;", "Forward declaration of a class is only allowed in a type declaration"},
      {"procedure Outer;\nvar x: class^;\nbegin end;",
       "Forward declaration of a class is only allowed in a type declaration"},
      {"type F = class;\ntype T = class(^F) end;", "Class \"F\" not fully implemented."},
      {"type T = class(^Integer) end;", "\"Integer\" is not a class"},
      {"type T = class(TObject ^end;", "\")\" expected."},
      {"type T = class procedure P; ^x: Integer; end;", "Method or property declaration Expected"},
      {"type T = class ^begin end;", "Method or property declaration Expected"},
      {"type T = class a: Integer; ^begin", "Method or property declaration Expected"},
      {"type T = class a: Integer;\n  function G(i: Integer): Integer;\n  property P[i: Integer]: Integer read G; "
       "default;\n"
       "  property Q[i: Integer]: Integer read G; default^;\nend;",
       "Class \"T\" already has a default property"},
      {"type T = class a: Integer; procedure ^a; end;", "There is already a field with name \"a\""},
      {"type T = class a: Integer; property P: Integer read a; procedure ^P; end;",
       "There is already a property with name \"P\""},
      {"type T = class procedure M; procedure ^M; end;", "There is already a method with name \"M\""},
      {"type T = class procedure ^M; override; end;", "No method \"M\" found in class: \"override\" not applicable"},
      {"type A = class procedure M; end;\ntype B = class(A) procedure ^M; override; end;",
       "Inherited method \"M\" isn't virtual. \"override\" not applicable"},
      {"type A = class procedure M(x: Integer); virtual; end;\ntype B = class(A) procedure M; ^override; end;",
       "Parameter list doesn't match the inherited method"},
      {"type A = class class function M: Integer; virtual; end;\n"
       "type B = class(A) function M: Integer; ^override; end;",
       "Parameter list doesn't match the inherited method"},
      {"type A = class function M: Integer; virtual; end;\n"
       "type B = class(A) class function M: Integer; ^override; end;",
       "Parameter list doesn't match the inherited method"},
      {"type A = class procedure M; end;\ntype B = class(A) procedure ^M; reintroduce; end;",
       "Method \"M\" isn't overlapping a virtual method"},
      {"type A = class procedure M; virtual; end;\ntype B = class(A) procedure ^M; end;",
       "Method \"M\" overlaps a virtual method", "Warning"},
      {"type T = class a: Integer; end;\nprocedure T.^a; begin end;", "Member is not a method"},
      {"type A = class procedure M; end;\ntype B = class(A) end;\nprocedure B.^M; begin end;",
       "\"M\" is not a method of class \"B\""},
      {"type T = class procedure M; virtual; abstract; end;\nprocedure T.^M; begin end;",
       "\"T.M\" is declared abstract. No implementation allowed!"},
      {"type T = class procedure M; end;\nclass procedure T.^M; begin end;",
       "Declaration shouldn't start with \"class\"!"},
      {"type T = class procedure M; end;\nprocedure T.M; begin end;\nprocedure T.^M; begin end;",
       "Method \"T.M\" is already implemented"},
      {"procedure TObject.^Free; begin end;", "Method \"TObject.Free\" is already implemented"},
      {"type T = class class procedure M; end;\nprocedure T.^M; begin end;", "Declaration should start with CLASS!"},
      {"type T = class property P: Integer read ^Nothing; end;", "Field/method \"Nothing\" not found!"},
      {"type T = class a: Float; property P: Integer read ^a; end;", "Field/method \"a\" has an incompatible type"},
      {"type T = class a: Integer; property P[i: Integer]: Integer read ^a; end;", "Function expected"},
      {"type T = class function G: Integer; property P: Integer write ^G; end;", "Procedure expected"},
      {"type T = class procedure S; property P: Integer write ^S; end;",
       "Method \"S\" has a wrong number of arguments"},
      {"type T = class property P: Integer^; end;", "Neither READ nor WRITE directive found"},
      {"type T = class property P: ^Nothing read x; end;", "Type \"Nothing\" not found"},
      {"type T = class end;\ntype U = class(T) procedure M; end;\nprocedure U.M; begin inherited^; end;",
       "Name expected after INHERITED!"},
      {"^inherited Create;", "Inherited only in methods allowed"},
      {"type T = class procedure M; end;\nprocedure T.M; begin inherited ^Nothing; end;",
       "Method \"Nothing\" not found in ancestor class"},
      {"type T = class a: Integer; property P: Integer read a; procedure M; end;\nprocedure T.M; begin P ^:= 1; end;",
       "Can't set a value for a read-only property!"},
      {"type T = class procedure S(v: Integer); property P: Integer write S; procedure M; end;\n"
       "procedure T.M; var i: Integer; begin i := P^; end;",
       "Can't read a write only property!"},
      {"type T = class procedure S(v: Integer); property P: Integer write S; end;\nT.P ^:= 1;",
       "Write access of property should be a static method"},
      {"type T = class a: Integer; property P: Integer read a write a; end;\nT.P ^:= 1;",
       "Object reference needed to read/write an object field"},
      {"type T = class end;\nprocedure T.^M; begin end;", "Member is not a method"},
      {"type T = class;\nvar x: T;", "Class \"T\" isn't defined completely", "Error"},
      // A class of the same name inside a routine is that routine's own.
      {"type T = class;\nprocedure Outer;\nvar x: Integer;\nbegin\n  type T = class procedure M; end;\n"
       "  procedure T.M; begin x := 1; end;\nend;",
       "Class \"T\" isn't defined completely", "Error"},
      {"type T = class procedure M; end;", "Method \"procedure M\" of class \"T\" not implemented", "Error"},
      {"type T = class function M: Integer; virtual; abstract; end;\nvar x: T;\nx := T.^Create;",
       "Can't call a method of an abstract class!"},
  });
}

TEST(CompilerErrors, StatementErrors) {
  // Separators are strict between the branches of a case and between the handlers of a try: the
  // second branch is where the missing semicolon is noticed. A semicolon before else ends the if
  // statement, so the else that follows is reported too. For a bad assignment the marker stands on
  // the operator, whichever side is at fault: a constant on the left or a procedure without result
  // on the right. An unclosed block is reported at the last token of the text.
  CheckCases({
      {"begin\n  PrintLn(1^)", "End of block expected"},
      {"var a: Boolean;\nif a ^b := 1;", "Then expected"},
      {"var a: Boolean;\nwhile a ^begin end;", "DO expected"},
      {"var i: Integer;\nfor i := 1 to 2 ^begin end;", "DO expected"},
      {"var a: Integer;\nraise a^;", "Constructor expected"},
      {"var a: Integer;\na^;", "Invalid Instruction - function or assignment expected"},
      {"const C = 1;\nC ^:= 2;", "Can't assign a value to the left-side argument!"},
      {"procedure P; begin end;\nvar a: Integer;\na ^:= P;", "Assignment's right-side-argument has no returntype!"},
      {"var a: Integer;\ncase a of\n  1: ;\n  ^: ;\nend;", "Expression expected"},
      {"var a: Integer;\ncase a ^1: ;\nend;", "OF expected"},
      {"var a: Integer;\ncase a of\n  1 ^PrintLn(1);\nend;", "Colon \":\" expected"},
      {"var a: Integer;\ncase a of\n  1: PrintLn(1)\n  ^2: PrintLn(2);\nend;", "\";\" expected."},
      {"for ^1 := 1 to 2 do;", "Variable expected"},
      {"var i: Integer;\nfor i ^= 1 to 2 do;", "\":=\" expected"},
      {"var i: Integer;\nfor i := 1 ^upto 2 do;", "TO or DOWNTO expected"},
      {"try\n  PrintLn(1);\nexcept\n  on ^: Exception do ;\nend;", "Name expected"},
      {"try\n  PrintLn(1);\nexcept\n  on E ^Exception do ;\nend;", "Colon \":\" expected"},
      {"try\n  PrintLn(1);\nexcept\n  on E: ^Nothing do ;\nend;", "Class \"Nothing\" not found"},
      {"try\n  PrintLn(1);\nexcept\n  on E: Exception ^begin end;\nend;", "DO expected"},
      {"try\n  PrintLn(1);\nexcept\n  on E: Exception do PrintLn(1)\n  ^on E: Exception do ;\nend;", "\";\" expected."},
      {"var a: Boolean;\nif a then a := True; ^else a := False;", "\";\" expected."},
  });
}

// Covers names, member access, indexing and calls inside expressions. Scripts declare their
// variables first, so the error under test is the first message and not an unknown name.
TEST(CompilerErrors, ExpressionErrors) {
  // The text for a missing member depends on what stands before the dot: arrays answer
  // "Field/method not found", records and objects "There's no member", and a plain integer is
  // neither a record nor an object. Behind a class name the member may exist and still be refused,
  // because an ordinary method or field needs an object. Float works as a conversion and so asks
  // for its parenthesis, whereas Integer(3.5) is refused as an unknown type.
  CheckCases({
      {"PrintLn(^Nothing);", "Unknown name \"Nothing\""},
      {"PrintLn(^Integer(3.5));", "Unknown type \"Integer\""},
      {"PrintLn(Float ^3);", "\"(\" expected."},
      {"PrintLn(Float(3)^;", "\")\" expected."},
      {"var a: array [1..2] of Integer;\nPrintLn(a.^Size);", "Field/method \"Size\" not found!"},
      {"var a: array of Integer;\nPrintLn(a.^Size);", "Field/method \"Size\" not found!"},
      {"type R = record x: Integer; end;\nvar rr: R;\nPrintLn(rr.^y);", "There's no member with name \"y\"!"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1.^y);", "There's no member with name \"y\"!"},
      {"type T = class procedure M; end;\nT.^M;", "Classmethod or constructor expected"},
      {"type T = class a: Integer; end;\nPrintLn(T.^a);", "Classmethod or constructor expected"},
      {"var i: Integer;\nPrintLn(i.^x);", "Neither a record nor an object!"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1^[1]);", "Class \"T\" has no default property"},
      {"var i: Integer;\nPrintLn(i^(1));", "Not a method!"},
      {"var a: array of Integer;\nPrintLn(a[1^);", "\")\" expected."},
      {"var s: String;\nPrintLn(s[1^, 2]);", "\"]\" expected"},
      {"PrintLn(1, ^);", "Expression expected"},
      {"PrintLn((1 + 2)^;", "\")\" expected."},
      {"PrintLn(Internal^);", "Dot \".\" expected"},
      {"var i: Integer;\nPrintLn(i^[1]);", "String expected"},
  });
}

// Covers sources that are well formed but combine types that don't fit. Assignments and operators
// are marked at the operator, conditions and loop bounds at the start of their expression, a wrong
// argument at that argument, and a wrong number of arguments at the routine's name.
TEST(CompilerErrors, TypeCheckErrors) {
  // Argument numbers start at 0, so in P(1, 2) with a String as second parameter the message names
  // argument 1. The two range labels of case fail for different reasons: 1..'z' has ends that
  // disagree with each other, while 'a'..'z' agrees within itself but not with the integer
  // selector. In an array literal the first element sets the type, so [1, 'x'] is reported at 'x'.
  // A slash yields Float for integer operands too, so 7 / 2 can't go into an Integer.
  CheckCases({
      {"var i: Integer;\ni ^:= 'a';", "Incompatible types: Cannot assign \"String\" to \"Integer\""},
      {"var i: Integer;\ni ^:= 7 / 2;", "Incompatible types: Cannot assign \"Float\" to \"Integer\""},
      {"if ^1 then PrintLn(1);", "Boolean expected"},
      {"while ^1 do;", "Boolean expected"},
      {"repeat until ^'a';", "Boolean expected"},
      {"var i: Integer;\nfor i := ^'a' to 2 do;", "Integer expression expected"},
      {"var i: Integer;\nfor i := 1 to ^2.5 do;", "Integer expression expected"},
      {"var i: Integer;\ncase i of\n  ^'a': ;\nend;", "Incompatible types: \"Integer\" and \"String\""},
      {"var i: Integer;\ncase i of\n  ^1..'z': ;\nend;",
       "Range start and range stop are of incompatible types: Integer and String"},
      {"var i: Integer;\ncase i of\n  ^'a'..'z': ;\nend;", "Incompatible types: \"Integer\" and \"String\""},
      {"procedure P(a: Integer); begin end;\n^P(1, 2);", "Too many arguments!"},
      {"procedure P(a, b: Integer); begin end;\n^P(1);", "More arguments expected!"},
      {"procedure Q; begin end;\nprocedure P(a: Integer); begin end;\nP(^Q);", "Argument 0 expects type \"Integer\""},
      {"procedure P(var a: Integer); begin end;\nP(^1);", "Argument 0 cannot be passed as Var-parameter"},
      {"procedure P(a: Integer; b: String); begin end;\nP(1, ^2);",
       "Argument 1 expects type \"String\" instead of \"Integer\""},
      {"PrintLn(1 ^= 'a');", "Invalid Operands"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1 ^- 1);", "Invalid Operands"},
      {"type R = record x: Integer; end;\nvar r1: R;\nPrintLn(2 ^* r1);", "Invalid Operands"},
      {"var a: array of Integer;\nPrintLn(a ^div 2);", "Invalid Operands"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1 ^+ 1);", "Incompatible operands"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1 ^and True);", "Invalid Operands"},
      {"type T = class end;\nvar t1: T;\nPrintLn(^-t1);", "Numerical operand expected"},
      {"type T = class end;\nvar t1: T;\nPrintLn(^not t1);", "Boolean or integer operand expected"},
      {"type T = class end;\nPrintLn(^1 is T);", "Object expected"},
      {"type T = class end;\nvar t1: T;\nPrintLn(t1 is ^1);", "Class reference expected"},
      {"var i: Integer;\nPrintLn(i^[1]);", "String expected"},
      {"var a: array of Integer;\na := [1, ^'x'];", "Incompatible types: \"Integer\" and \"String\""},
      {"var a: array [0..1] of array [0..1] of Integer;\nPrintLn(a[0, 0, ^0]);", "Not an array!"},
      // Rows of a static array lie inline; an array of dynamic arrays holds references.
      {"procedure P(const a: array of array of Integer); begin end;\nvar g: array [0..1] of array [1..2] of Integer;\n"
       "P(^g);",
       "Argument 0 expects type \"array of array of Integer\" instead of \"array [0..1] of array [1..2] of Integer\""},
      {"var d: array of array of Integer;\nvar s: array of array [1..2] of Integer;\nd ^:= s;",
       "Incompatible types: Cannot assign \"array of array [1..2] of Integer\" to \"array of array of Integer\""},
  });
}
