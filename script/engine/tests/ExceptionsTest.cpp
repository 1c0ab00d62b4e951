// Script exceptions, host exceptions in scripts, and what passes through.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"

using namespace vindral;
using namespace vindral::testing;

// The run is driven step by step instead of through RunScript, because the object table has to be
// looked at while the run is still open.
TEST(Exceptions, HandledObjectsAreFreedAfterTheirHandler) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(
      AScript, "try\n  raise Exception.Create('x');\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;");
  AProg->BeginProgram();
  AProg->RunProgram(0);
  EXPECT_EQ(AProg->GetResult()->GetText(), "x\r\n");
  // Checked before EndProgram, so an empty slot is the work of the handler's end and not of the
  // cleanup after the run.
  EXPECT_EQ(AProg->GetScriptObj(1), nullptr);
  AProg->EndProgram();
}

TEST(Exceptions, UnhandledExceptionsEndTheRunAtTheirRaise) {
  // The report uses a fixed text and leaves out 'boom'; the place is the start of the raise
  // statement.
  EXPECT_EQ(RunScript("PrintLn(1);\nraise Exception.Create('boom');\nPrintLn(2);").Messages,
            "Runtime Error: User defined exception! [line: 2, column: 1]\n");
  // A host exception outside any handler ends the run with its text and place.
  EXPECT_EQ(RunScript("var z: Integer;\nPrintLn(1 div z);").Messages,
            "Runtime Error: Division durch Null [line: 2, column: 1]\n");
}

TEST(Exceptions, AnExceptionNoHandlerMatchesGoesOn) {
  // E1 descends from Exception, so a handler for E1 does not take a plain Exception. The inner
  // block is left at once, which skips 'not here', and the outer handler prints "outer a".
  EXPECT_EQ(RunScript("type E1 = class(Exception) end;\n"
                      "try\n  try\n    raise Exception.Create('a');\n  except\n    on E: E1 do PrintLn('E1');\n  end;\n"
                      "  PrintLn('not here');\nexcept\n  on E: Exception do PrintLn('outer ' + E.Message);\nend;")
                .Output,
            "outer a\r\n");
  // Unmatched host exceptions go on as themselves.
  EXPECT_EQ(RunScript("type E1 = class(Exception) end;\nvar z: Integer;\n"
                      "try\n  try\n    z := 1 div z;\n  except\n    on E: E1 do PrintLn('E1');\n  end;\n"
                      "except\n  on E: EHostException do PrintLn(E.ExceptionClass);\nend;")
                .Output,
            "EDivByZero\r\n");
}

TEST(Exceptions, FinallyRunsForExceptionsAndForExitBreakAndContinue) {
  EXPECT_EQ(RunScript("procedure P;\nbegin\n  try\n    exit;\n  finally\n    PrintLn('f');\n  end;\nend;\nP;").Output,
            "f\r\n");
  // The finally part runs in each round although continue leaves the try block early: it prints 1,
  // then 2, and the closing PrintLn ends the line.
  EXPECT_EQ(
      RunScript(
          "var i: Integer;\nfor i := 1 to 2 do\n  try\n    continue;\n  finally\n    Print(i);\n  end;\nPrintLn('');")
          .Output,
      "12\r\n");
  // The order matters here: the inner finally runs while the exception is on its way out, before
  // the outer except part.
  EXPECT_EQ(RunScript("try\n  try\n    raise Exception.Create('x');\n  finally\n    PrintLn('cleanup');\n  end;\n"
                      "except\n  PrintLn('handled');\nend;")
                .Output,
            "cleanup\r\nhandled\r\n");
}

TEST(Exceptions, EngineErrorsPassThroughScriptHandlers) {
  // An index error is no script exception: neither except nor finally sees it.
  const ScriptRun ARun = RunScript(
      "var a: array [0..1] of Integer;\ntry\n  a[5] := 1;\nexcept\n  PrintLn('caught');\nend;\n"
      "try\n  a[5] := 1;\nfinally\n  PrintLn('finally');\nend;");
  EXPECT_EQ(ARun.Output, "");
  // Column 5 is the index inside the brackets, after two blanks and "a[".
  EXPECT_EQ(ARun.Messages, "Runtime Error: Upper bound exceeded! Index 0 [line: 3, column: 5]\n");
}

TEST(Exceptions, HandlersSeeTheExceptionVariableOnlyInside) {
  // Empty try and handler bodies are legal, so the one message left is about E, whose scope closed
  // with the handler.
  EXPECT_EQ(CompileMessages("try\nexcept\n  on E: Exception do ;\nend;\nPrintLn(E.Message);"),
            "Syntax Error: Unknown name \"E\" [line: 5, column: 9]\n");
  // Raising inside a handler replaces the exception.
  EXPECT_EQ(RunScript("try\n  try\n    raise Exception.Create('first');\n  except\n    on E: Exception do raise "
                      "Exception.Create('second');\n"
                      "  end;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;")
                .Output,
            "second\r\n");
  // The handler's variable hides one of the same name in the same scope,
  // also after that one was used.
  const ScriptRun Hidden = RunScript(
      "var E: Integer;\nE := 5;\ntry\n  raise Exception.Create('m');\nexcept\n  on E: Exception do "
      "PrintLn(E.Message);\n"
      "end;\nPrintLn(E);");
  // No message at all means the second E is not treated as a redeclaration.
  EXPECT_EQ(Hidden.Messages, "");
  // The handler prints its own E as "m"; afterwards the name means the Integer again, with its 5
  // intact.
  EXPECT_EQ(Hidden.Output, "m\r\n5\r\n");
  // Handlers may nest with the same variable name: each E.Message reads the innermost one, so
  // 'outer' is printed before the inner raise and 'inner' after it.
  EXPECT_EQ(RunScript("try\n  raise Exception.Create('outer');\nexcept\n  on E: Exception do\n    try\n"
                      "      PrintLn(E.Message);\n      raise Exception.Create('inner');\n    except\n"
                      "      on E: Exception do PrintLn(E.Message);\n    end;\nend;")
                .Output,
            "outer\r\ninner\r\n");
}
