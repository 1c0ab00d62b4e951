// Calls of routines, methods, constructors and destructors: arguments,
// results, references, virtual dispatch and the limits of recursion.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsProgramInfoAccess.h"

using namespace vindral;
using namespace vindral::testing;

namespace {
std::string Out(const std::string& AScript) {
  const ScriptRun ARun = RunScript(AScript);
  EXPECT_EQ(ARun.Messages, "") << AScript;
  return ARun.Output;
}
std::string Error(const std::string& AScript) {
  const ScriptRun ARun = RunScript(AScript);
  return ARun.Messages.substr(0, ARun.Messages.find('\n'));
}
}  // namespace

TEST(Calls, ValueVarAndConstParameters) {
  EXPECT_EQ(Out("procedure P(a: Integer; var b: Integer; const c: Integer);\nbegin\n  a := a + 1; b := b + c;\nend;\n"
                "var x, y: Integer;\nx := 1; y := 10;\nP(x, y, 5);\nPrintLn(x); PrintLn(y);"),
            "1\r\n15\r\n");
  // A const parameter may take any value; it is read in place.
  EXPECT_EQ(Out("function F(const s: String): String; begin Result := s + s; end;\nPrintLn(F('ab' + 'c'));"),
            "abcabc\r\n");
  // Integer arguments for Float parameters are converted.
  EXPECT_EQ(Out("function H(f: Float): Float; begin Result := f / 2; end;\nPrintLn(H(3));"), "1.5\r\n");
}

TEST(Calls, VarArgumentsOffTheStackReferToTheirOwnCells) {
  // An object field, a record member, a static and a dynamic array element.
  EXPECT_EQ(
      Out("type T = class F: Integer; end;\n"
          "procedure Inc2(var v: Integer); begin v := v + 2; end;\n"
          "var t1: T;\nvar r: record a, b: Integer; end;\nvar sa: array [1..3] of Integer;\nvar da: array of Integer;\n"
          "t1 := T.Create;\nInc2(t1.F);\nInc2(r.b);\nInc2(sa[2]);\nda := [5, 6];\nInc2(da[1]);\n"
          "PrintLn(t1.F); PrintLn(r.a); PrintLn(r.b); PrintLn(sa[2]); PrintLn(da[1]);"),
      "2\r\n0\r\n2\r\n2\r\n8\r\n");
  // A var parameter passed on as var parameter still reaches the first cell.
  EXPECT_EQ(Out("procedure A(var v: Integer); begin v := 7; end;\nprocedure B(var v: Integer); begin A(v); end;\n"
                "var x: Integer;\nB(x);\nPrintLn(x);"),
            "7\r\n");
}

TEST(Calls, RecordResultsAndNestedRoutines) {
  EXPECT_EQ(Out("type P = record X, Y: Integer; end;\nfunction Make(a, b: Integer): P;\nbegin\n  Result.X := a; "
                "Result.Y := b;\nend;\n"
                "var q: P;\nq := Make(3, 4);\nPrintLn(q.X * 10 + q.Y);\nPrintLn(Make(5, 6).Y);"),
            "34\r\n6\r\n");
  EXPECT_EQ(Out("function Outer(n: Integer): Integer;\nvar acc: Integer;\nbegin\n"
                "  procedure Add(k: Integer);\n  begin\n    acc := acc + k;\n    if k > 1 then Add(k - 1);\n  end;\n"
                "  acc := 0;\n  Add(n);\n  Result := acc;\nend;\nPrintLn(Outer(4));"),
            "10\r\n");
  // Globals are reached from any depth.
  EXPECT_EQ(Out("var g: Integer;\nprocedure A;\nbegin\n  procedure B; begin g := g + 1; end;\n  B; "
                "B;\nend;\nA;\nPrintLn(g);"),
            "2\r\n");
}

TEST(Calls, VirtualMethodsDispatchOnTheObjectsClass) {
  const std::string AClasses =
      "type A = class function Name: String; virtual; function Plain: String; end;\n"
      "type B = class(A) function Name: String; override; end;\n"
      "type C = class(B) function Name: String; reintroduce; end;\n"
      "function A.Name: String; begin Result := 'A'; end;\nfunction A.Plain: String; begin Result := 'plain ' + Name; "
      "end;\n"
      "function B.Name: String; begin Result := 'B'; end;\nfunction C.Name: String; begin Result := 'C'; end;\n"
      "var x: A;\n";
  EXPECT_EQ(Out(AClasses + "x := B.Create; PrintLn(x.Name); PrintLn(x.Plain);\n"
                           "x := C.Create; PrintLn(x.Name); PrintLn(C(x).Name);"),
            "B\r\nplain B\r\nB\r\nC\r\n");
}

TEST(Calls, ConstructorsDestructorsAndClassReferences) {
  EXPECT_EQ(
      Out("type T = class N: Integer; constructor Create(k: Integer); virtual; destructor Destroy; override; end;\n"
          "type U = class(T) constructor Create(k: Integer); override; end;\n"
          "type TC = class of T;\n"
          "constructor T.Create(k: Integer); begin N := k; end;\n"
          "destructor T.Destroy; begin PrintLn('bye'); end;\n"
          "constructor U.Create(k: Integer); begin inherited Create(k * 10); end;\n"
          "var c: TC;\nvar obj: T;\nc := U;\nobj := c.Create(4);\nPrintLn(obj.N);\nPrintLn(obj is U);\nobj.Free;\n"
          "obj := nil;\nobj.Free;\nPrintLn(c = U);"),
      "40\r\nTrue\r\nbye\r\nTrue\r\n");
  // Every created object gets the next id.
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg =
      CompileProgram(AScript, "var a, b: TObject;\na := TObject.Create;\nb := TObject.Create;");
  AProg->BeginProgram();
  AProg->RunProgram(0);
  EXPECT_EQ(AProg->GetScriptObj(2)->Id, 2);
  EXPECT_EQ(AProg->ObjectCount, 2);
  AProg->EndProgram();
}

TEST(Calls, CallsThatCannotRunAreRuntimeErrors) {
  EXPECT_EQ(Error("type T = class procedure M; virtual; end;\nprocedure T.M; begin end;\nvar obj: T;\nobj.M;"),
            "Runtime Error: Invalid object reference [line: 4, column: 5]");
  // A static script method needs an object as much as a virtual one; the
  // host's Free does nothing for nil.
  EXPECT_EQ(Error("type T = class procedure M; end;\nprocedure T.M; begin PrintLn('ran'); end;\nvar obj: T;\nobj.M;"),
            "Runtime Error: Invalid object reference [line: 4, column: 5]");
  EXPECT_EQ(Error("type T = class function M(a: Integer): Integer; end;\n"
                  "function T.M(a: Integer): Integer; begin Result := a; end;\nvar obj: T;\nPrintLn(obj.M(1));"),
            "Runtime Error: Invalid object reference [line: 4, column: 13]");
  EXPECT_EQ(Out("var obj: TObject;\nobj.Free;\nPrintLn('freed');"), "freed\r\n");
  EXPECT_EQ(Error("type T = class F: Integer; end;\nvar obj: T;\nPrintLn(obj.F);"),
            "Runtime Error: Invalid object reference [line: 3, column: 13]");
  EXPECT_EQ(Error("type T = class constructor Create; virtual; end;\ntype TC = class of T;\n"
                  "constructor T.Create; begin end;\nvar c: TC;\nc.Create;"),
            "Runtime Error: Class \"\" not found [line: 5, column: 3]");
  // A variable of an abstract class may call through to an implementation;
  // an abstract method without one is an error when it runs.
  EXPECT_EQ(Out("type S = class function Area: Integer; virtual; abstract; end;\n"
                "type Q = class(S) function Area: Integer; override; end;\n"
                "function Q.Area: Integer; begin Result := 4; end;\nvar s1: S;\ns1 := Q.Create;\nPrintLn(s1.Area);"),
            "4\r\n");
  EXPECT_EQ(Error("type S = class function Area: Integer; virtual; abstract; end;\n"
                  "type Q = class(S) end;\ntype SC = class of S;\nvar c: SC;\nvar s1: S;\nc := Q;\ns1 := c.Create;"),
            "Runtime Error: Can't call a method of an abstract class! [line: 7, column: 9]");
  // An abstract method has no body to run, even when called statically.
  EXPECT_EQ(Error("type TA = class procedure P; virtual; abstract; end;\n"
                  "type TB = class(TA) procedure P; override; end;\n"
                  "procedure TB.P; begin inherited P; end;\nvar b: TA;\nb := TB.Create;\nb.P;"),
            "Runtime Error: Abstract method \"TA.P\" called [line: 3, column: 23]");
}

TEST(Calls, RunawayRecursionStopsWithAScriptError) {
  const std::string AScript = "function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1);\nend;\nPrintLn(F(0));";
  // The default limit is 10000 calls; a build with larger native frames
  // (sanitizers) may reach the native stack guard first.
  const std::string Deep = Error(AScript);
  EXPECT_TRUE(Deep.starts_with("Runtime Error: Maximal call depth exceeded (")) << Deep;
  EXPECT_TRUE(Deep.ends_with(" calls) [line: 3, column: 13]")) << Deep;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(Deep, "Runtime Error: Maximal call depth exceeded (10000 calls) [line: 3, column: 13]");
#endif
  TvsScriptComponent Shallow;
  Shallow.Config().MaxRecursionDepth = 50;
  const ScriptRun ARun = RunScript(AScript, &Shallow);
  EXPECT_EQ(ARun.Messages.substr(0, ARun.Messages.find('\n')),
            "Runtime Error: Maximal call depth exceeded (50 calls) [line: 3, column: 13]");
  // Deep but bounded recursion works.
  EXPECT_EQ(
      Out("function D(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := 1 + D(n - 1);\nend;\n"
          "PrintLn(D(5000));"),
      "5000\r\n");
}

// One case per kind of call expression, each with what the call must print.
TEST(Calls, EveryKindOfCall) {
  const std::string AClasses =
      "type A = class\n"
      "  N: Integer;\n"
      "  constructor Make(k: Integer);\n"            // static constructor
      "  constructor Build(k: Integer); virtual;\n"  // virtual constructor
      "  destructor Done;\n"                         // static destructor
      "  destructor Destroy; override;\n"            // virtual destructor
      "  procedure Show;\n"                          // static method
      "  function Name: String; virtual;\n"          // virtual method
      "  class function Tag: String;\n"              // static class method
      "  class function Kind: String; virtual;\n"    // virtual class method
      "end;\n"
      "type B = class(A)\n"
      "  constructor Build(k: Integer); override;\n"
      "  function Name: String; override;\n"
      "  class function Kind: String; override;\n"
      "end;\n"
      "type AC = class of A;\n"
      "var Gone: String;\n"
      "constructor A.Make(k: Integer); begin N := k; end;\n"
      "constructor A.Build(k: Integer); begin N := k + 1; end;\n"
      "destructor A.Done; begin PrintLn('done ' + Name); end;\n"
      "destructor A.Destroy; begin Gone := 'destroy ' + Name; end;\n"
      "procedure A.Show; begin PrintLn(N); end;\n"
      "function A.Name: String; begin Result := 'A'; end;\n"
      "class function A.Tag: String; begin Result := 'tag'; end;\n"
      "class function A.Kind: String; begin Result := 'kind A'; end;\n"
      "constructor B.Build(k: Integer); begin N := k + 2; end;\n"
      "function B.Name: String; begin Result := 'B'; end;\n"
      "class function B.Kind: String; begin Result := 'kind B'; end;\n"
      "function Twice(k: Integer): Integer; begin Result := 2 * k; end;\n"
      "var x: A;\nvar c: AC;\nc := B;\n";
  const struct {
    const char* Calls;
    const char* Printed;
  } Cases[] = {
      {"PrintLn(Twice(4));", "8"},                                      // routine
      {"x := A.Make(3); x.Show;", "3"},                                 // static constructor, static method
      {"x := c.Build(3); x.Show;", "5"},                                // virtual constructor on a class reference
      {"x := A.Make(1); x.Build(7); x.Show;", "8"},                     // constructor on an object
      {"x := B.Make(1); PrintLn(x.Name);", "B"},                        // virtual method
      {"PrintLn(A.Tag); PrintLn(c.Tag);", "tag\r\ntag"},                // static class method
      {"PrintLn(c.Kind); PrintLn(A.Kind);", "kind B\r\nkind A"},        // virtual class method on a class reference
      {"x := B.Make(1); PrintLn(x.Kind);", "kind B"},                   // virtual class method on an object
      {"x := B.Make(1); x.Done; PrintLn(x is A);", "done B\r\nFalse"},  // static destructor frees the object
      {"x := B.Make(1); x.Destroy; PrintLn(Gone);", "destroy B"},       // virtual destructor
      {"x := B.Make(1); x.Free; PrintLn(Gone);", "destroy B"},          // host method Free calls Destroy
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Calls);
    EXPECT_EQ(Out(AClasses + C.Calls), std::string(C.Printed) + "\r\n");
  }
}

TEST(Calls, IntegerFunctionsOfFewArgumentsAndTheirFailures) {
  EXPECT_EQ(
      Out("function Z: Integer; begin Result := 7; end;\n"
          "function One(a: Integer): Integer; begin Result := a * 2; end;\n"
          "function Two(a, b: Integer): Integer; begin Result := a - b; end;\n"
          "function Three(a, b, c: Integer): Integer; begin Result := a * 100 + b * 10 + c; end;\n"
          "function NoResult(a: Integer): Integer; begin if a > 0 then Result := a; end;\n"
          "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + "
          "Fib(n - 2); end;\n"
          "var x: Integer;\nx := 4;\n"
          "PrintLn(Z + One(x) + Two(x, One(3)) + Three(1, Two(5, 3), x) + NoResult(-1) + NoResult(3) + Fib(20));"),
      "6905\r\n");
  // break outside a loop leaves an Integer function called as an operand
  // as an error at the call.
  EXPECT_EQ(Error("function F(a: Integer): Integer; begin Result := a; break; end;\nvar x: Integer;\nx := 1 + F(2);"),
            "Runtime Error: break without for/while/repeat or case [line: 3, column: 10]");
}

TEST(Calls, AFailureDeepInIntegerCallsLeavesTheStackAsItWas) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(
      AScript,
      "function Down(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 1 div n else Result := Down(n - 1) + 1;\n"
      "end;\nvar g: Integer;\n");
  ASSERT_EQ(AProg->Msgs->AsInfo(), "");
  AProg->BeginProgram();
  const int ATop = AProg->Stack->StackPointer;
  TProgramInfo AInfo = TProgramInfoAccess::Make(AProg->RootTable, AProg.get());
  EXPECT_ANY_THROW(AInfo.GetFunc("Down")->Call({Variant(50)}));
  EXPECT_EQ(AProg->Stack->StackPointer, ATop);
  EXPECT_EQ(AProg->Stack->BasePointer, 0);
  EXPECT_EQ(AProg->CallDepth, 0);
  // A failure caught inside the script unwinds as well.
  EXPECT_EQ(Out("function Down(n, z: Integer): Integer;\nbegin\n"
                "  if n = 0 then Result := 10 div z else Result := Down(n - 1, z) + 1;\nend;\n"
                "var i, s: Integer;\nfor i := 0 to 2 do\n  try\n    s := s + Down(5, i);\n  except\n"
                "    s := s + 100;\n  end;\nPrintLn(s + Down(3, 5));"),
            "130\r\n");
  AProg->EndProgram();
}

// Calls whose callee reads the locals of an enclosing routine, through
// recursion of either, mutual recursion, exit and failures caught on the way:
// each routine must always see the frame of the call that encloses it.
TEST(Calls, NestedRoutinesSeeTheirEnclosingCallThroughAnyRecursion) {
  const struct {
    const char* Script;
    const char* Printed;
  } Cases[] = {
      // The inner routine calls the outer one again, which calls the inner.
      {"function Outer(n: Integer): Integer;\nvar base: Integer;\nbegin\n"
       "  function Inner(k: Integer): Integer;\n  begin\n"
       "    if k <= 0 then Result := base\n    else if k = 5 then Result := Outer(k - 4) * 1000 + base\n"
       "    else Result := Inner(k - 1) + base;\n  end;\n"
       "  base := n * 10;\n  if n <= 0 then Result := 0 else Result := Inner(n) + Outer(n - 1);\nend;\n"
       "PrintLn(Outer(6));",
       "40570"},
      // Three levels; the deepest calls back into the middle one.
      {"function Deep(n: Integer): Integer;\nvar a: Integer;\nbegin\n"
       "  function Mid(m: Integer): Integer;\n  var b: Integer;\n  begin\n"
       "    function Leaf(x: Integer): Integer;\n    begin\n"
       "      if x > 0 then Result := Leaf(x - 1) + a + b\n"
       "      else if m > 0 then Result := Mid(m - 1) + a * 100 + b else Result := a + b;\n    end;\n"
       "    b := m;\n    Result := Leaf(2);\n  end;\n  a := n;\n  Result := Mid(2);\nend;\nPrintLn(Deep(3));",
       "630"},
      // Mutual recursion of two routines nested in a third.
      {"function Count(n: Integer): Integer;\nvar calls: Integer;\nbegin\n"
       "  function Od(k: Integer): Boolean; forward;\n"
       "  function Ev(k: Integer): Boolean; begin calls := calls + 1; if k = 0 then Result := True else Result := "
       "Od(k - 1); end;\n"
       "  function Od(k: Integer): Boolean; begin calls := calls + 1; if k = 0 then Result := False else Result := "
       "Ev(k - 1); end;\n"
       "  calls := 0;\n  if Ev(n) then Result := calls else Result := -calls;\nend;\n"
       "PrintLn(Count(10)); PrintLn(Count(7));",
       "11\r\n-8"},
      // exit in the middle of a nested call returns the Result set so far.
      {"function Outer(n: Integer): Integer;\nvar seen: Integer;\nbegin\n"
       "  function Step(k: Integer): Integer;\n  begin\n    Result := k;\n    seen := seen + k;\n"
       "    if k > 2 then exit;\n    Result := Step(k + 1) * 10;\n  end;\n"
       "  Result := Step(n) + seen;\nend;\nPrintLn(Outer(1));",
       "306"},
      // A failure deep in nested calls, caught in the outer routine, leaves
      // the inner routines reading the right frame afterwards.
      {"function Outer(n: Integer): Integer;\nvar base: Integer;\nbegin\n"
       "  function Boom(k: Integer): Integer;\n  begin\n"
       "    if k = 0 then Result := 10 div k else Result := Boom(k - 1) + base;\n  end;\n"
       "  function Get(k: Integer): Integer; begin Result := base + k; end;\n"
       "  base := n;\n  try\n    Result := Boom(3);\n  except\n    Result := Get(1000);\n  end;\n"
       "  if n > 0 then Result := Result + Outer(n - 1) * 0 + Get(0);\nend;\nPrintLn(Outer(2));",
       "1004"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(Out(C.Script), std::string(C.Printed) + "\r\n");
  }
}

// An argument of a local plus or minus a constant wraps around as Integer
// addition does, for value, var and const parameters and globals alike.
TEST(Calls, ALocalPlusOrMinusAConstantArgumentWrapsAsIntegerAddition) {
  const std::string AId = "function Id(n: Integer): Integer; begin Result := n; end;\n";
  const struct {
    const char* Script;
    const char* Printed;
  } Cases[] = {
      {"var m: Integer;\nm := 2147483647; PrintLn(Id(m + 1));", "-2147483648"},
      {"procedure P(m: Integer); begin PrintLn(Id(m + 1)); PrintLn(Id(m - 1)); end;\nP(2147483647);",
       "-2147483648\r\n2147483646"},
      {"procedure P(m: Integer); begin PrintLn(Id(m - 1)); PrintLn(Id(m + -1)); end;\nP(-2147483647 - 1);",
       "2147483647\r\n2147483647"},
      {"procedure P(m: Integer); begin PrintLn(Id(m - -2147483647)); end;\nP(5);", "-2147483644"},
      {"procedure P(var m: Integer); begin PrintLn(Id(m + 3)); end;\nvar g: Integer;\ng := 4; P(g);", "7"},
      {"procedure P(const m: Integer); begin PrintLn(Id(m - 3)); end;\nP(4);", "1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(Out(AId + C.Script), std::string(C.Printed) + "\r\n");
  }
}

// A failure raised in routines nested two deep, some reached through Integer
// calls, leaves the stack, the frame table and the call depth as they were.
TEST(Calls, AFailureInNestedRoutinesRestoresTheFrameTable) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg =
      CompileProgram(AScript,
                     "function Outer(n: Integer): Integer;\nvar base: Integer;\nbegin\n"
                     "  function Mid(k: Integer): Integer;\n  begin\n"
                     "    function Leaf(j: Integer): Integer;\n    begin\n"
                     "      if j = 0 then Result := base div j else Result := Leaf(j - 1) + Mid(0) * 0;\n    end;\n"
                     "    if k = 0 then Result := base else Result := Leaf(k) + base;\n  end;\n"
                     "  base := n;\n  Result := Mid(n) + Outer(n - 1);\nend;\n");
  ASSERT_EQ(AProg->Msgs->AsInfo(), "");
  AProg->BeginProgram();
  TStack* const AStack = AProg->Stack;
  const int ATop = AStack->StackPointer;
  std::vector<int> ABases;
  for (int L = 0; L <= AStack->MaxLevel; ++L) ABases.push_back(AStack->GetBasePointer(L));
  TProgramInfo AInfo = TProgramInfoAccess::Make(AProg->RootTable, AProg.get());
  EXPECT_ANY_THROW(AInfo.GetFunc("Outer")->Call({Variant(3)}));
  EXPECT_EQ(AStack->StackPointer, ATop);
  EXPECT_EQ(AStack->BasePointer, 0);
  EXPECT_EQ(AProg->CallDepth, 0);
  for (int L = 0; L <= AStack->MaxLevel; ++L) EXPECT_EQ(AStack->GetBasePointer(L), ABases[size_t(L)]) << L;
  AProg->EndProgram();
}
