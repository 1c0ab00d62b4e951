// Control flow: if, case, for, while, repeat, break, continue and exit.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"

using namespace vindral;
using namespace vindral::testing;

namespace {
// Runs a script that is expected to leave no message, and shows its text on failure. The output is
// returned even then, so the caller's comparison still takes place.
std::string Out(const std::string& AScript) {
  const ScriptRun ARun = RunScript(AScript);
  EXPECT_EQ(ARun.Messages, "") << AScript;
  return ARun.Output;
}
}  // namespace

TEST(Statements, ForLoopsRunOverTheBoundsTakenAtTheStart) {
  // After a loop that runs to its end the counter is one step past the bound, hence the 4 after 1
  // to 3. A loop that does not run leaves the counter alone, and break leaves it where it was.
  // Changing n or i in the body does not alter the number of passes. At the largest Integer the
  // last step wraps to -2147483648, but the loop still ends after two passes.
  const struct {
    const char* Script;
    const char* Output;
  } Cases[] = {
      {"var i: Integer;\nfor i := 1 to 3 do Print(i);\nPrintLn(i);", "1234\r\n"},
      {"var i: Integer;\nfor i := 3 downto 1 do Print(i);\nPrintLn(i);", "3210\r\n"},
      {"var i: Integer;\ni := 9;\nfor i := 5 to 1 do Print(i);\nPrintLn(i);", "9\r\n"},
      {"var i, n: Integer;\nn := 3;\nfor i := 1 to n do begin n := 10; Print(i); end;\nPrintLn('');", "123\r\n"},
      {"var i: Integer;\nfor i := 1 to 5 do begin Print(i); i := 10; end;\nPrintLn('');", "12345\r\n"},
      {"var i: Integer;\nfor i := 1 to 5 do begin if i = 3 then break; Print(i); end;\nPrintLn(i);", "123\r\n"},
      {"var i: Integer;\nfor i := 1 to 5 do begin if i mod 2 = 0 then continue; Print(i); end;\nPrintLn('');",
       "135\r\n"},
      {"var i, n: Integer;\nfor i := 2147483646 to 2147483647 do n := n + 1;\nPrintLn(n); PrintLn(i);",
       "2\r\n-2147483648\r\n"},
      {"var i, n: Integer;\nfor i := -2147483647 - 1 downto -2147483647 - 1 do n := n + 1;\nPrintLn(n);", "1\r\n"},
      {"var f: Float;\nfor f := 1 to 2 do Print(f / 2);\nPrintLn('');", "0.51\r\n"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Out(C.Script), C.Output) << C.Script;
}

TEST(Statements, WhileAndRepeat) {
  EXPECT_EQ(Out("var k: Integer;\nwhile k < 3 do k := k + 1;\nPrintLn(k);"), "3\r\n");
  EXPECT_EQ(Out("var k: Integer;\nrepeat k := k + 1; Print(k) until True;\nPrintLn('');"), "1\r\n");
  // continue in a repeat loop goes on to the until condition and not to the top of the body, so
  // this loop ends after one pass.
  EXPECT_EQ(Out("var k: Integer;\nrepeat k := k + 1; continue; PrintLn('never'); until True;\nPrintLn(k);"), "1\r\n");
  EXPECT_EQ(Out("var k: Integer;\nwhile True do begin k := k + 1; if k > 4 then break; end;\nPrintLn(k);"), "5\r\n");
  // Passes 1 and 3 print and pass 2 is skipped, which gives "13".
  EXPECT_EQ(Out("var k: Integer;\nrepeat\n  k := k + 1;\n  if k = 2 then continue;\n  Print(k);\nuntil k >= "
                "3;\nPrintLn('');"),
            "13\r\n");
}

TEST(Statements, CaseRunsTheFirstMatchingLabel) {
  const std::string Body =
      "case x of\n  1..5: PrintLn('range');\n  3: PrintLn('three');\n  6, 8: PrintLn('six or eight');\n"
      "else\n  PrintLn('else one'); PrintLn('else two');\nend;";
  // 3 fits both the range 1..5 and the label 3 after it; the earlier one wins and the later one is
  // not run.
  EXPECT_EQ(Out("var x: Integer;\nx := 3;\n" + Body), "range\r\n");
  EXPECT_EQ(Out("var x: Integer;\nx := 8;\n" + Body), "six or eight\r\n");
  EXPECT_EQ(Out("var x: Integer;\nx := 7;\n" + Body), "else one\r\nelse two\r\n");
  // Labels are evaluated when the case runs; an upper bound only when the lower holds.
  EXPECT_EQ(Out("function Hi: Integer; begin PrintLn('hi'); Result := 9; end;\nvar x: Integer;\nx := 0;\n"
                "case x of\n  1..Hi: PrintLn('no');\n  0: PrintLn('zero');\nend;"),
            "zero\r\n");
  EXPECT_EQ(Out("var s: String;\ns := 'b';\ncase s of\n  'a': PrintLn(1);\n  'b'..'c': PrintLn(2);\nend;"), "2\r\n");
  // Integer labels are compared with a Float value by number, so 2 matches 2.0.
  EXPECT_EQ(Out("var f: Float;\nf := 2;\ncase f of\n  1: PrintLn(1);\n  2: PrintLn(2);\nend;"), "2\r\n");
  // A case does not catch break: it leaves the enclosing loop.
  EXPECT_EQ(Out("var i: Integer;\nfor i := 1 to 3 do\n  case i of\n    2: break;\n  else\n    Print(i);\n  "
                "end;\nPrintLn('');"),
            "1\r\n");
}

TEST(Statements, LabelsOfOneBranchRunTheSameOptimizedStatement) {
  // The optimizer turns the branch into an increment; every label of the
  // branch must run that, so the statement hook sees the same for each.
  struct Steps : IDebugger {
    std::vector<int> Lines;
    void StartDebug(TProgram*) override {}
    void DoDebug(TProgram*, TExpr* E) override { Lines.push_back(E->Pos.Line); }
    void StopDebug(TProgram*) override {}
    void EnterFunc(TProgram*, TExpr*) override {}
    void LeaveFunc(TProgram*, TExpr*) override {}
  };
  TvsScriptComponent AScript;
  AScript.Config().CompilerOptions = coOptimize;
  std::vector<std::vector<int>> Seen;
  // The same script runs once through the first label and once through the second.
  for (const char* X : {"1", "2"}) {
    // A fresh recorder for each run, declared before the program so that it outlives it.
    Steps ASteps;
    std::unique_ptr<TProgram> AProg = CompileProgram(
        AScript, std::string("var i, x: Integer;\nx := ") + X + ";\ncase x of\n  1, 2: i := i + 1;\nend;");
    ASSERT_EQ(AProg->Msgs->AsInfo(), "");
    AProg->SetDebugger(&ASteps);
    AProg->Execute();
    Seen.push_back(ASteps.Lines);
  }
  // The two runs are compared with each other, not with a fixed list: what counts is that both
  // labels lead to the same steps.
  EXPECT_EQ(Seen[0], Seen[1]);
}

TEST(Statements, IfElseAndBlocks) {
  EXPECT_EQ(Out("var b: Boolean;\nb := True;\nif b then PrintLn(1) else PrintLn(2);\nif not b then PrintLn(3);"),
            "1\r\n");
  // A variable of a begin block is local to it.
  EXPECT_EQ(CompileMessages("begin\n  var inner: Integer;\nend;\ninner := 1;"),
            "Syntax Error: Unknown name \"inner\" [line: 4, column: 1]\n");
  // Extra semicolons are empty statements and give no message.
  EXPECT_EQ(Out("begin ; ; end;;\nPrintLn('ok');"), "ok\r\n");
  // Variables declared among statements, with and without initial values.
  EXPECT_EQ(
      Out("var a: Integer = 5;\nvar s: String;\nvar b: Boolean;\nPrintLn(a); PrintLn('[' + s + ']'); PrintLn(b);"),
      "5\r\n[]\r\nFalse\r\n");
}

TEST(Statements, ExitLeavesTheRoutineWithItsResult) {
  // F(1) leaves with the 1 assigned before exit, and F(0) goes on and returns 2. A function left
  // without an assignment returns the default of its type, 0 for Integer.
  EXPECT_EQ(Out("function F(x: Integer): Integer;\nbegin\n  Result := 1;\n  if x > 0 then exit;\n  Result := 2;\nend;\n"
                "PrintLn(F(1)); PrintLn(F(0));"),
            "1\r\n2\r\n");
  EXPECT_EQ(Out("function F: Integer;\nbegin\n  exit;\nend;\nPrintLn(F);"), "0\r\n");
  // break and continue that leave a routine are runtime errors at the call.
  const ScriptRun ARun = RunScript("procedure P;\nbegin\n  break;\nend;\nP;");
  EXPECT_EQ(ARun.Messages, "Runtime Error: break without for/while/repeat or case [line: 5, column: 1]\n");
  const ScriptRun Run2 = RunScript("procedure P;\nbegin\n  continue;\nend;\nP;");
  EXPECT_EQ(Run2.Messages, "Runtime Error: continue without for/while/repeat or case [line: 5, column: 1]\n");
}

TEST(Statements, ForLoopsOverALocalCounter) {
  // The counter is a local variable here, and the results must match those of a global one. With
  // break at 2 the downward loop prints 543 and leaves i at 2. In the last case the body changes
  // i, but the loop goes on from its own count: 10, 20, 30, then 4 after the end.
  const struct {
    const char* Body;
    const char* Output;
  } ACases[] = {
      {"for i := 1 to 3 do Print(i); PrintLn(i);", "1234\r\n"},
      {"for i := 3 downto 1 do Print(i); PrintLn(i);", "3210\r\n"},
      {"i := 9; for i := 5 to 1 do Print(i); PrintLn(i);", "9\r\n"},
      {"for i := 1 to 5 do begin if i = 3 then break; Print(i); end; PrintLn(i);", "123\r\n"},
      {"for i := 5 downto 1 do begin if i = 2 then break; Print(i); end; PrintLn(i);", "5432\r\n"},
      {"for i := 1 to 4 do begin if i mod 2 = 1 then continue; Print(i); end; PrintLn(i);", "245\r\n"},
      // exit leaves the procedure: its last line does not run.
      {"for i := 1 to 5 do begin if i = 2 then exit; Print(i); end; PrintLn(i);", "1"},
      {"for i := 1 to 3 do begin i := i * 10; Print(i); end; PrintLn(i);", "1020304\r\n"},
  };
  for (const auto& C : ACases) {
    SCOPED_TRACE(C.Body);
    // The closing PrintLn('') stands outside the procedure, so it adds a line end in the exit case
    // too, where the procedure's own last line does not run.
    EXPECT_EQ(Out(std::string("procedure P;\nvar i: Integer;\nbegin\n") + C.Body + "\nend;\nP;\nPrintLn('');"),
              std::string(C.Output) + "\r\n");
  }
}
