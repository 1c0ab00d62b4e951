// The program's life: states, stop requests and the time-out, the object
// table and the leftovers of a run.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsIntegerHashtable.h"

using namespace vindral;
using namespace vindral::testing;

// Walks through the states in order: ready to run, initialized by BeginProgram, terminated by
// RunProgram, and ready again after EndProgram. Calls made in the wrong state throw an EHostError
// and leave the program usable.
TEST(Program, RunsOnlyInTheRightStates) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "PrintLn(1);");
  EXPECT_EQ(AProg->GetProgramState(), psReadyToRun);
  try {
    AProg->RunProgram(0);
    // Reached if RunProgram did not throw; FAIL ends the test there. The try block is used instead
    // of EXPECT_THROW because the text is compared as well.
    FAIL();
  } catch (const EHostError& E) {
    EXPECT_STREQ(E.what(), "ProgramState \"psInitialized\" expected.");
  }
  AProg->BeginProgram();
  EXPECT_EQ(AProg->GetProgramState(), psInitialized);
  // Prepare is refused while the program is begun, and the state stays initialized, so the run
  // below still works.
  EXPECT_THROW(AProg->Prepare(), EHostError);
  AProg->RunProgram(0);
  EXPECT_EQ(AProg->GetProgramState(), psTerminated);
  AProg->EndProgram();
  EXPECT_EQ(AProg->GetProgramState(), psReadyToRun);
  // It can run again.
  AProg->Execute();
  // Two runs have printed 1, but the text holds it once: the output belongs to the latest run, and
  // it can still be read after the run has ended.
  EXPECT_EQ(AProg->GetResult()->GetText(), "1\r\n");
  EXPECT_EQ(AProg->Msgs->GetMsgCount(), 0);
}

TEST(Program, AnyCompilerMessageKeepsTheProgramFromRunning) {
  TvsScriptComponent AScript;
  // A warning alone fails the compile.
  std::unique_ptr<TProgram> AProg =
      CompileProgram(AScript,
                     "type A = class procedure M; virtual; end;\ntype B = class(A) procedure M; end;\n"
                     "procedure A.M; begin end;\nprocedure B.M; begin end;");
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 1);
  // The failed compile leaves the state undefined rather than ready to run.
  EXPECT_EQ(AProg->GetProgramState(), psUndefined);
  // Beginning such a program does not throw. It adds a message, which lands at index 1 because the
  // compiler's warning already has index 0.
  AProg->BeginProgram();
  EXPECT_EQ(AProg->Msgs->GetMsg(1)->AsInfo(), "Error: Script compiled with errors. Can't execute!");
}

TEST(Program, TimeOutStopsAnEndlessLoop) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "var i: Integer;\nwhile True do\n  i := i + 1;");
  AProg->Execute(1);
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 1);
  const std::string AText = AProg->Msgs->GetMsg(0)->AsInfo();
  // The text ends with a position in brackets that depends on where the loop was when the time ran
  // out, so everything from " [" on is cut off before comparing.
  EXPECT_EQ(AText.substr(0, AText.find(" [")), "Runtime Error: Script was stopped.");
  // The stop passes through try blocks.
  AProg = CompileProgram(AScript, "while True do\n  try\n  except\n  end;");
  // The empty except block would swallow an ordinary exception and the loop would go on. Execute
  // can return here because the stop is not caught by it.
  AProg->Execute(1);
  EXPECT_NE(AProg->Msgs->AsInfo().find("Script was stopped."), std::string::npos);
}

TEST(Program, FlowLeavingTheMainBlock) {
  EXPECT_EQ(RunScript("PrintLn(1); exit; PrintLn(2);").Output, "1\r\n");
  EXPECT_EQ(RunScript("exit;").Messages, "");
  // In the main block a stray break or continue ends in an Info message. Inside a routine the same
  // statement is a runtime error at the call.
  EXPECT_EQ(RunScript("break;").Messages, "Info: break without for/while/repeat or case\n");
  EXPECT_EQ(RunScript("continue;").Messages, "Info: continue without for/while/repeat or case\n");
}

TEST(Program, ObjectIdsStartAtOneInEveryRun) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(
      AScript, "var a, b: TObject;\na := TObject.Create;\nb := TObject.Create;\nPrint(Integer(a)); Print(Integer(b));");
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 1);  // Integer(...) is no conversion of the language
  AProg = CompileProgram(AScript, "var a, b: TObject;\na := TObject.Create;\nb := TObject.Create;\nPrint(a = b);");
  // Begin, run and end are called one by one, because the objects have to be looked up after the
  // run but before EndProgram clears them.
  AProg->BeginProgram();
  AProg->RunProgram(0);
  EXPECT_NE(AProg->GetScriptObj(1), nullptr);
  EXPECT_NE(AProg->GetScriptObj(2), nullptr);
  // Two objects were created, so 0 and 3 lie just outside the ids in use. Looking them up gives
  // null and does not throw.
  EXPECT_EQ(AProg->GetScriptObj(0), nullptr);
  EXPECT_EQ(AProg->GetScriptObj(3), nullptr);
  AProg->EndProgram();
  EXPECT_EQ(AProg->GetScriptObj(1), nullptr);
  AProg->BeginProgram();
  AProg->RunProgram(0);
  // The numbering restarts with the run: the first object is 1 again, not 3.
  EXPECT_EQ(AProg->GetScriptObj(1)->Id, 1);
  AProg->EndProgram();
}

TEST(Program, LeftoverObjectsAreDestroyedWithTheirDestructorsAndReported) {
  TvsScriptComponent AScript;
  // Set before the run, since the warning depends on this setting of the component.
  AScript.Config().MemoryleakWarning = true;
  ScriptRun ARun = RunScript(
      "type T = class destructor Destroy; override; end;\n"
      "destructor T.Destroy; begin PrintLn('destroyed'); end;\n"
      "var t1: T;\nt1 := T.Create;",
      &AScript);
  // The script does not free t1, so its destructor runs in EndProgram. The line is visible because
  // RunScript reads the output once more after that call.
  EXPECT_EQ(ARun.Output, "destroyed\r\n");
  EXPECT_EQ(ARun.Messages, "Warning: Memoryleak detected (instance of class T)\n");
}

TEST(Program, StopRequestsAndTheDebuggerHook) {
  // Declared before the program, so it outlives the pointer that SetDebugger hands over.
  struct Recorder : IDebugger {
    std::vector<std::string> Events;
    void StartDebug(TProgram*) override { Events.push_back("start"); }
    void DoDebug(TProgram*, TExpr* E) override { Events.push_back("step " + std::to_string(E->Pos.Line)); }
    void StopDebug(TProgram*) override { Events.push_back("stop"); }
    void EnterFunc(TProgram*, TExpr*) override { Events.push_back("enter"); }
    void LeaveFunc(TProgram*, TExpr*) override { Events.push_back("leave"); }
  } ARecorder;
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "procedure P;\nbegin\n  PrintLn(1);\nend;\nP;");
  AProg->SetDebugger(&ARecorder);
  AProg->Execute();
  const std::vector<std::string> Expected = {"start", "step 5", "enter", "step 3", "enter", "leave", "leave", "stop"};
  EXPECT_EQ(ARecorder.Events, Expected);
}

TEST(ObjectTable, ValidatesItsParametersAndEnumeratesWhileRemoving) {
  // A capacity of 0 and a fill limit above 100 percent are both refused by the constructor.
  EXPECT_THROW(TIntegerHashTable(0, 75), EHostError);
  EXPECT_THROW(TIntegerHashTable(16, 101), EHostError);
  try {
    TIntegerHashTable(0, 75);
  } catch (const EHostError& E) {
    EXPECT_STREQ(E.what(), "Invalid InitCapacity: 0");
  }
  // A start of 4 slots makes the 20 entries below force the table to grow several times.
  TIntegerHashTable ATable(4, 75);
  TClassSymbol Cls("T");
  // Holds a reference to each object for the whole test, so the plain pointers given to the table
  // stay valid.
  std::vector<TRef<TScriptObj>> Objects;
  for (int I = 1; I <= 20; ++I) {
    Objects.emplace_back(new TScriptObj(&Cls));
    ATable.Put(I, Objects.back().Get());
  }
  EXPECT_EQ(ATable.Count(), 20);
  // At a fill limit of 75 percent, 20 entries need at least 27 slots, as 20 / 0.75 is 26.7.
  EXPECT_GE(ATable.Capacity(), 27);  // doubled past the threshold
  // Keys start at 1 and the vector at 0, so key 7 belongs to index 6.
  EXPECT_EQ(ATable.Get(7), Objects[6].Get());
  int Seen = 0;
  auto E = ATable.GetEnumeration();
  while (E->Next()) {
    ++Seen;
    ATable.Remove(E->Key());  // removing the current entry keeps the walk going
  }
  EXPECT_EQ(Seen, 20);
  EXPECT_EQ(ATable.Count(), 0);
  EXPECT_EQ(ATable.Get(7), nullptr);
}
