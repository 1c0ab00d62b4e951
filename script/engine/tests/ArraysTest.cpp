// Arrays: checked indexes, constructors, lengths, and the layout of static
// arrays in cells.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {
std::string Error(const std::string& AScript) {
  const ScriptRun ARun = RunScript(AScript);
  const std::string M = ARun.Messages.substr(0, ARun.Messages.find('\n'));
  return M.substr(0, M.find(" [line"));
}
std::string Out(const std::string& AScript) {
  const ScriptRun ARun = RunScript(AScript);
  EXPECT_EQ(ARun.Messages, "") << AScript;
  return ARun.Output;
}
}  // namespace

TEST(Arrays, IndexesAreCheckedAgainstTheBounds) {
  const std::string ADecl = "var a: array [1..10] of Integer;\n";
  EXPECT_EQ(Out(ADecl + "a[10] := 3;\nPrintLn(a[10]);"), "3\r\n");
  EXPECT_EQ(Error(ADecl + "a[11] := 3;"), "Runtime Error: Upper bound exceeded! Index 0");
  EXPECT_EQ(Error(ADecl + "a[0] := 3;"), "Runtime Error: Lower bound exceeded! Index 0");
  // The number names the position of the index in the list, not its value.
  EXPECT_EQ(Error("var g: array [1..3, 1..4] of Integer;\ng[1, 5] := 1;"),
            "Runtime Error: Upper bound exceeded! Index 1");
  EXPECT_EQ(Error("var d: array of Integer;\nd[0] := 1;"), "Runtime Error: Upper bound exceeded! Index 0");
  EXPECT_EQ(Error("var d: array of Integer;\nd := [1];\nPrintLn(d[-1]);"),
            "Runtime Error: Lower bound exceeded! Index 0");
  EXPECT_EQ(Out("type A = array [5..5] of Integer;\nvar one: A;\none[5] := 9;\nPrintLn(one.length);"), "1\r\n");
}

TEST(Arrays, ConstructorsMakeDynamicArraysAndFillStaticOnes) {
  EXPECT_EQ(Out("var d: array of Integer;\nd := [1, 2, 3];\nPrint(d.length); PrintLn(d.high);"), "32\r\n");
  // A constructor in a loop makes a fresh array every time.
  EXPECT_EQ(Out("var rows: array [0..1] of array of Integer;\nvar i: Integer;\n"
                "for i := 0 to 1 do rows[i] := [i, i + 10];\nPrint(rows[0][1]); PrintLn(rows[1][1]);"),
            "1011\r\n");
  EXPECT_EQ(Out("var s: array [0..2] of Integer;\ns := [7, 8, 9];\nPrintLn(s[1] + s[2]);"), "17\r\n");
  // A constructor's bounds are its elements'.
  EXPECT_EQ(Out("Print([7, 8, 9].length); Print([7, 8, 9].low); PrintLn([7, 8, 9].high);"), "302\r\n");
  EXPECT_EQ(Out("var f: array of Float;\nf := [1, 2.5];\nPrintLn(f[0] / 2);"), "0.5\r\n");
  // A dynamic array returned by a function outlives the function's frame.
  EXPECT_EQ(Out("type TA = array of String;\nfunction Make: TA; begin Result := ['x', 'y']; end;\n"
                "var a: TA;\na := Make;\nPrintLn(a[0] + a[1]);"),
            "xy\r\n");
  // Arrays are references: a copy shares the elements.
  EXPECT_EQ(Out("var a, b: array of Integer;\na := [1, 2];\nb := a;\nb[0] := 5;\nPrintLn(a[0]);"), "5\r\n");
}

TEST(Arrays, StaticArraysCopyByValueAndKeepTheirLayout) {
  EXPECT_EQ(Out("type R = array [2..4] of Integer;\nvar a, b: R;\na[2] := 1;\nb := a;\nb[2] := 5;\nPrint(a[2]); "
                "PrintLn(b[2]);"),
            "15\r\n");
  // A static array [2..4] of Integer takes six cells: link, count, element size, elements.
  TArraySymbol Arr("R", 2, 4, nullptr);
  TBaseSymbol AInteger("Integer", btInteger, Variant(0));
  Arr.Reshape(&AInteger, 2, 4);
  EXPECT_EQ(Arr.Size, 6);
  TData ACells(8);
  Arr.InitData(ACells, 2);
  EXPECT_EQ(ACells[2].AsInteger(), 3);
  EXPECT_EQ(ACells[3].AsInteger(), 3);
  EXPECT_EQ(ACells[4].AsInteger(), 1);
  TData Copy(6);
  Arr.CopyData(ACells, 2, Copy, 0);
  EXPECT_EQ(Copy[0].AsInteger(), 1);  // rewritten for the copy's own place
  EXPECT_EQ(Arr.GetCaption(), "array [2..4] of Integer");
}

TEST(Arrays, StaticArraysPassToOpenArrayParameters) {
  EXPECT_EQ(Out("function Count(a: array of Integer): Integer; begin Result := a.length; end;\n"
                "var s: array [1..4] of Integer;\nPrintLn(Count(s));\nPrintLn(Count([]));"),
            "4\r\n0\r\n");
}

TEST(Arrays, StaticArraysPassToVarAndConstOpenArrays) {
  const std::string ARoutines =
      "procedure Fill(var a: array of Integer); var i: Integer;\n"
      "begin for i := 0 to a.high do a[i] := (i + 1) * 10; end;\n"
      "function Sum(const a: array of Integer): Integer; var i: Integer;\n"
      "begin Result := a.length * 1000; for i := 0 to a.high do Result := Result + a[i]; end;\n"
      "procedure Half(var a: array of Integer); begin a[0] := 1; raise Exception.Create('x'); end;\n";
  const struct {
    const char* Script;
    const char* Output;
  } ACases[] = {
      // The elements arrive, and a var parameter writes them back.
      {"var s: array [1..3] of Integer;\ns[1] := 4; s[3] := 5;\nPrintLn(Sum(s));\nFill(s);\n"
       "Print(s[1]); Print(' '); Print(s[2]); Print(' '); PrintLn(s[3]);",
       "3009\r\n10 20 30\r\n"},
      // A row of a two-dimensional array and a record member are arguments too.
      {"var g: array [0..1] of array [1..2] of Integer;\nvar r: record n: Integer; a: array [5..6] of Integer; end;\n"
       "Fill(g[1]); Fill(r.a);\nPrint(g[0][1]); Print(' '); Print(g[1][2]); Print(' '); PrintLn(r.a[6]);",
       "0 20 20\r\n"},
      // What the callee wrote before it raised stays written.
      {"var s: array [1..2] of Integer;\ntry Half(s); except end;\nPrintLn(s[1]);", "1\r\n"},
      // Only what the callee changed through the parameter goes back: writes
      // straight into the static array during the call stay.
      {"var s: array [1..2] of Integer;\nprocedure Direct(var a: array of Integer); begin a[0] := 1; s[2] := 6; end;\n"
       "Direct(s);\nPrint(s[1]); PrintLn(s[2]);",
       "16\r\n"},
      {"var s: array [1..2] of Integer;\nprocedure Inner(var a: array of Integer); begin a[1] := 8; end;\n"
       "procedure Outer(var a: array of Integer); begin a[0] := 1; Inner(s); end;\nOuter(s);\n"
       "Print(s[1]); PrintLn(s[2]);",
       "18\r\n"},
      {"type TR = record n: Integer; t: String; end;\nvar r: array [1..1] of TR;\n"
       "procedure Rec(var a: array of TR); begin a[0].n := 3; r[1].t := 'k'; end;\nRec(r);\n"
       "Print(r[1].n); PrintLn(r[1].t);",
       "3k\r\n"},
      // A new array assigned to the parameter gives the static array what fits.
      {"procedure Swap(var a: array of Integer); begin a := [7, 8, 9]; end;\n"
       "var s: array [1..2] of Integer;\nSwap(s);\nPrint(s[1]); PrintLn(s[2]);",
       "78\r\n"},
  };
  for (const auto& C : ACases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(Out(ARoutines + C.Script), C.Output);
  }
}

TEST(Arrays, ElementsOfLocalAndGlobalArraysAreReadAndCheckedAlike) {
  // Each body runs once on global arrays and once on the same arrays as
  // locals of a procedure.
  const struct {
    const char* Decl;
    const char* Body;
    const char* Output;
  } ACases[] = {
      {"a: array [1..3] of Integer;", "a[1] := 5; a[3] := a[1] * 2; PrintLn(a[3] + a[2]);", "10"},
      {"a: array [-2..0] of Float;", "a[-2] := 1.5; a[0] := a[-2] * 2; PrintLn(a[0]);", "3"},
      {"a: array [0..1] of String;", "a[1] := 'x'; a[1] := a[1] + 'y'; PrintLn(a[1] + a[0] + '.');", "xy."},
      {"a: array [0..1] of Boolean;", "a[1] := True; PrintLn(a[1] and not a[0]);", "True"},
      {"a: array [0..2] of record x, y: Integer; end;", "a[2].y := 7; a[1].x := a[2].y + 1; PrintLn(a[1].x * a[2].y);",
       "56"},
      {"a: array of Integer;", "a := [4, 5, 6]; a[1 + 1] := a[2 - 1] + a[0]; PrintLn(a[2]);", "9"},
      {"a: array of String;", "a := ['p', 'q']; a[0] := a[1] + a[0]; PrintLn(a[0]);", "qp"},
      {"a: array [1..10] of Integer;", "a[11] := 1;", "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array [1..10] of Integer;", "PrintLn(a[1 - 1]);", "Runtime Error: Lower bound exceeded! Index 0"},
      {"a: array of Integer;", "a := [1, 2]; PrintLn(a[2]);", "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array of Integer;", "PrintLn(a[0]);", "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array of Integer;", "a := [1]; a[-1] := 0;", "Runtime Error: Lower bound exceeded! Index 0"},
      // Negative lower bounds: Low and High hold, one past either fails,
      // and indexes far off (MinInt, MaxInt) fail on the right side.
      {"a: array [-3..2] of Integer;", "var i: Integer; i := -3; a[i] := 4; i := 2; a[i] := 5; PrintLn(a[-3] * a[2]);",
       "20"},
      {"a: array [-3..2] of Integer;", "var i: Integer; i := -4; PrintLn(a[i]);",
       "Runtime Error: Lower bound exceeded! Index 0"},
      {"a: array [-3..2] of Integer;", "var i: Integer; i := 3; PrintLn(a[i]);",
       "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array [-2..-1] of Integer;", "var i: Integer; i := 0; a[i] := 1;",
       "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array [-2..-1] of Integer;", "var i: Integer; i := -2147483647 - 1; a[i] := 1;",
       "Runtime Error: Lower bound exceeded! Index 0"},
      {"a: array [-2..-1] of Integer;", "var i: Integer; i := 2147483647; a[i] := 1;",
       "Runtime Error: Upper bound exceeded! Index 0"},
      {"a: array [0..1] of record x, y: Integer; end;", "var i: Integer; i := 1; a[i].y := 3; i := 2; a[i].y := 1;",
       "Runtime Error: Upper bound exceeded! Index 0"},
  };
  for (const auto& C : ACases) {
    for (const bool Local : {false, true}) {
      const std::string AScript = Local
                                      ? std::string("procedure P;\nvar ") + C.Decl + "\nbegin\n" + C.Body + "\nend;\nP;"
                                      : std::string("var ") + C.Decl + "\n" + C.Body;
      SCOPED_TRACE(AScript);
      const ScriptRun ARun = RunScript(AScript);
      const std::string AMessage = ARun.Messages.substr(0, ARun.Messages.find(" [line"));
      EXPECT_EQ(AMessage.empty() ? ARun.Output : AMessage,
                AMessage.empty() ? std::string(C.Output) + "\r\n" : C.Output);
    }
  }
}
