// The program's life: states, stop requests and the time-out, the object
// table and the leftovers of a run.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsIntegerHashtable.h"

using namespace vindral;
using namespace vindral::testing;

TEST(Program, RunsOnlyInTheRightStates) {
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile("PrintLn(1);");
  EXPECT_EQ(prog->GetProgramState(), psReadyToRun);
  try {
    prog->RunProgram(0);
    FAIL();
  } catch (const EHostError& e) {
    EXPECT_STREQ(e.what(), "ProgramState \"psInitialized\" expected.");
  }
  prog->BeginProgram();
  EXPECT_EQ(prog->GetProgramState(), psInitialized);
  EXPECT_THROW(prog->Prepare(), EHostError);
  prog->RunProgram(0);
  EXPECT_EQ(prog->GetProgramState(), psTerminated);
  prog->EndProgram();
  EXPECT_EQ(prog->GetProgramState(), psReadyToRun);
  // It can run again.
  prog->Execute();
  EXPECT_EQ(prog->GetResult()->GetText(), "1\r\n");
  EXPECT_EQ(prog->Msgs->GetMsgCount(), 0);
}

TEST(Program, AnyCompilerMessageKeepsTheProgramFromRunning) {
  TvsScriptComponent script;
  // A warning alone fails the compile.
  std::unique_ptr<TProgram> prog = script.Compile(
      "type A = class procedure M; virtual; end;\ntype B = class(A) procedure M; end;\n"
      "procedure A.M; begin end;\nprocedure B.M; begin end;");
  ASSERT_EQ(prog->Msgs->GetMsgCount(), 1);
  EXPECT_EQ(prog->GetProgramState(), psUndefined);
  prog->BeginProgram();
  EXPECT_EQ(prog->Msgs->GetMsg(1)->AsInfo(), "Error: Script compiled with errors. Can't execute!");
}

TEST(Program, TimeOutStopsAnEndlessLoop) {
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile("var i: Integer;\nwhile True do\n  i := i + 1;");
  prog->Execute(1);
  ASSERT_EQ(prog->Msgs->GetMsgCount(), 1);
  const std::string text = prog->Msgs->GetMsg(0)->AsInfo();
  EXPECT_EQ(text.substr(0, text.find(" [")), "Runtime Error: Script was stopped.");
  // The stop passes through try blocks.
  prog = script.Compile("while True do\n  try\n  except\n  end;");
  prog->Execute(1);
  EXPECT_NE(prog->Msgs->AsInfo().find("Script was stopped."), std::string::npos);
}

TEST(Program, FlowLeavingTheMainBlock) {
  EXPECT_EQ(RunScript("PrintLn(1); exit; PrintLn(2);").Output, "1\r\n");
  EXPECT_EQ(RunScript("exit;").Messages, "");
  EXPECT_EQ(RunScript("break;").Messages, "Info: break without for/while/repeat or case\n");
  EXPECT_EQ(RunScript("continue;").Messages, "Info: continue without for/while/repeat or case\n");
}

TEST(Program, ObjectIdsStartAtOneInEveryRun) {
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile(
      "var a, b: TObject;\na := TObject.Create;\nb := TObject.Create;\nPrint(Integer(a)); Print(Integer(b));");
  ASSERT_EQ(prog->Msgs->GetMsgCount(), 1);  // Integer(...) is no conversion of the language
  prog = script.Compile("var a, b: TObject;\na := TObject.Create;\nb := TObject.Create;\nPrint(a = b);");
  prog->BeginProgram();
  prog->RunProgram(0);
  EXPECT_NE(prog->GetScriptObj(1), nullptr);
  EXPECT_NE(prog->GetScriptObj(2), nullptr);
  EXPECT_EQ(prog->GetScriptObj(0), nullptr);
  EXPECT_EQ(prog->GetScriptObj(3), nullptr);
  prog->EndProgram();
  EXPECT_EQ(prog->GetScriptObj(1), nullptr);
  prog->BeginProgram();
  prog->RunProgram(0);
  EXPECT_EQ(prog->GetScriptObj(1)->Id, 1);
  prog->EndProgram();
}

TEST(Program, LeftoverObjectsAreDestroyedWithTheirDestructorsAndReported) {
  TvsScriptComponent script;
  script.Config().MemoryleakWarning = true;
  ScriptRun run = RunScript(
      "type T = class destructor Destroy; override; end;\n"
      "destructor T.Destroy; begin PrintLn('destroyed'); end;\n"
      "var t1: T;\nt1 := T.Create;", &script);
  EXPECT_EQ(run.Output, "destroyed\r\n");
  EXPECT_EQ(run.Messages, "Warning: Memoryleak detected (instance of class T)\n");
}

TEST(Program, StopRequestsAndTheDebuggerHook) {
  struct Recorder : IDebugger {
    std::vector<std::string> Events;
    void StartDebug(TProgram*) override { Events.push_back("start"); }
    void DoDebug(TProgram*, TExpr* e) override { Events.push_back("step " + std::to_string(e->Pos.Line)); }
    void StopDebug(TProgram*) override { Events.push_back("stop"); }
    void EnterFunc(TProgram*, TExpr*) override { Events.push_back("enter"); }
    void LeaveFunc(TProgram*, TExpr*) override { Events.push_back("leave"); }
  } recorder;
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile("procedure P;\nbegin\n  PrintLn(1);\nend;\nP;");
  prog->SetDebugger(&recorder);
  prog->Execute();
  const std::vector<std::string> expected = {"start", "step 5", "enter", "step 3", "enter", "leave", "leave", "stop"};
  EXPECT_EQ(recorder.Events, expected);
}

TEST(ObjectTable, ValidatesItsParametersAndEnumeratesWhileRemoving) {
  EXPECT_THROW(TIntegerHashTable(0, 75), EHostError);
  EXPECT_THROW(TIntegerHashTable(16, 101), EHostError);
  try {
    TIntegerHashTable(0, 75);
  } catch (const EHostError& e) {
    EXPECT_STREQ(e.what(), "Invalid InitCapacity: 0");
  }
  TIntegerHashTable table(4, 75);
  TClassSymbol cls("T");
  std::vector<TRef<TScriptObj>> objects;
  for (int i = 1; i <= 20; ++i) {
    objects.emplace_back(new TScriptObj(&cls));
    table.Put(i, objects.back().Get());
  }
  EXPECT_EQ(table.Count(), 20);
  EXPECT_GE(table.Capacity(), 27);  // doubled past the threshold
  EXPECT_EQ(table.Get(7), objects[6].Get());
  int seen = 0;
  auto e = table.GetEnumeration();
  while (e->Next()) {
    ++seen;
    table.Remove(e->Key());  // removing the current entry keeps the walk going
  }
  EXPECT_EQ(seen, 20);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Get(7), nullptr);
}
