// Calls of host routines and host methods outside the debugger, the release
// of objects by Free and the reuse of freed objects' memory: each must
// behave as the general call path does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsExprsProgram.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

struct Counter {
  int Value = 0;
};

// A unit with a host class whose methods read their object and arguments.
struct CounterUnit {
  TvsScriptComponent Script;
  TvsUnit Unit{"Lib"};
  CounterUnit() {
    Unit.SetScript(&Script);
    TvsClass& C = Unit.AddClass("TCounter");
    C.AddConstructor("Create", {},
                     [](TProgramInfo&, TExternalObject& Ext) { Ext = TExternalObject::Owned(new Counter()); });
    C.AddMethod("Add", {{"d", "Integer"}}, "",
                [](TProgramInfo& I, TExternalObject& Ext) { Ext.Ref<Counter>().Value += I.ParamValue(0).AsInteger(); });
    C.AddMethod("Value", {}, "Integer",
                [](TProgramInfo& I, TExternalObject& Ext) { I.SetResult(Ext.Ref<Counter>().Value); });
    C.AddMethod("Half", {}, "Float",
                [](TProgramInfo& I, TExternalObject& Ext) { I.SetResult(Ext.Ref<Counter>().Value / 2.0); });
    C.AddMethod("Fail", {}, "", [](TProgramInfo&, TExternalObject&) { throw EHostError("host says no"); });
    C.AddMethod("Swap", {TvsParam::Var("a", "Integer"), TvsParam::Var("b", "Integer")}, "",
                [](TProgramInfo& I, TExternalObject&) {
                  const Variant A = I.GetValue("a");
                  I.SetValue("a", I.GetValue("b"));
                  I.SetValue("b", A);
                });
  }
  ScriptRun Run(const std::string& AText) { return RunScript(AText, &Script); }
};

}  // namespace

TEST(HostCalls, MethodsSeeTheirOwnObjectArgumentsAndResults) {
  CounterUnit U;
  const struct {
    const char* Script;
    const char* Output;
    const char* Messages;
  } kCases[] = {
      // One call node meets two objects in turn.
      {"var a, b, t: TCounter;\nvar i: Integer;\na := TCounter.Create;\nb := TCounter.Create;\n"
       "for i := 1 to 5 do begin\n  if i mod 2 = 1 then t := a else t := b;\n  t.Add(i);\nend;\n"
       "PrintLn(IntToStr(a.Value) + ' ' + IntToStr(b.Value) + ' ' + FloatToStr(a.Half));",
       "9 6 4.5\r\n", ""},
      // var parameters write back into the caller's variables.
      {"var c: TCounter;\nvar x, y: Integer;\nc := TCounter.Create;\nx := 1;\ny := 2;\nc.Swap(x, y);\n"
       "PrintLn(IntToStr(x) + IntToStr(y));",
       "21\r\n", ""},
      // A host exception reaches the script at the call, catchable.
      {"var c: TCounter;\nc := TCounter.Create;\ntry\n  c.Fail;\nexcept\n  on E: Exception do PrintLn(E.Message);\n"
       "end;\nc.Fail;",
       "host says no\r\n", "Runtime Error: host says no [line: 8, column: 3]\n"},
      // A freed object's id finds no object, even when a new object took
      // over the freed one's memory.
      {"var a, b, t: TCounter;\nvar i: Integer;\na := TCounter.Create;\nfor i := 1 to 2 do begin\n"
       "  if i = 2 then begin\n    t := a;\n    a.Free;\n    b := TCounter.Create;\n  end else t := a;\n"
       "  try\n    t.Add(1);\n  except\n    on E: Exception do PrintLn(E.Message);\n  end;\nend;\n"
       "PrintLn(b.Value);",
       "Invalid object reference\r\n0\r\n", ""},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Script);
    const ScriptRun ARun = U.Run(C.Script);
    EXPECT_EQ(ARun.Output, C.Output);
    EXPECT_EQ(ARun.Messages, C.Messages);
  }
}

TEST(HostCalls, FreedObjectsLeaveNothingToTheNextOnes) {
  const ScriptRun ARun = RunScript(
      "type TRec = class\n  S: String;\n  N: Integer;\n  F: Float;\nend;\nvar r: TRec;\nvar i: Integer;\n"
      "for i := 1 to 3 do begin\n  r := TRec.Create;\n"
      "  PrintLn('[' + r.S + '] ' + IntToStr(r.N) + ' ' + FloatToStr(r.F));\n"
      "  r.S := 'text' + IntToStr(i);\n  r.N := i;\n  r.F := i / 2;\n  r.Free;\nend;\nr.N := 5;");
  EXPECT_EQ(ARun.Output, "[] 0 0\r\n[] 0 0\r\n[] 0 0\r\n");
  EXPECT_EQ(ARun.Messages, "Runtime Error: Invalid object reference [line: 16, column: 3]\n");
}

TEST(HostCalls, FreeRunsAnOverriddenDestructorAndFailsAtTheDepthLimitAsACallDoes) {
  const ScriptRun AOverridden = RunScript(
      "type T = class destructor Destroy; override; end;\n"
      "destructor T.Destroy; begin PrintLn('destroyed'); end;\n"
      "var o: T;\no := T.Create;\no.Free;\nPrintLn('after');");
  EXPECT_EQ(AOverridden.Output, "destroyed\r\nafter\r\n");
  // Free is one call and TObject's destructor another: at the limit of
  // 10000 nested calls the destructor's call is refused at Free.
  const struct {
    int Depth;
    const char* Output;
    const char* Messages;
  } kCases[] = {
      {9997, "done\r\n", ""},
      {9998, "", "Runtime Error: Maximal call depth exceeded (10000 calls) [line: 5, column: 19]\n"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Depth);
    const ScriptRun ARun = RunScript(
        "type T = class end;\nvar o: T;\nprocedure R(n: Integer);\nbegin\n  if n = 0 then o.Free else R(n - 1);\n"
        "end;\no := T.Create;\nR(" +
        std::to_string(C.Depth) + ");\nPrintLn('done');");
    EXPECT_EQ(ARun.Output, C.Output);
    EXPECT_EQ(ARun.Messages, C.Messages);
  }
}

TEST(HostCalls, TheDebuggerStillSeesHostMethodsAndTheDestructorOfFree) {
  struct Recorder : IDebugger {
    std::vector<std::string> Events;
    void StartDebug(TProgram*) override {}
    void DoDebug(TProgram*, TExpr* E) override { Events.push_back("step " + std::to_string(E->Pos.Line)); }
    void StopDebug(TProgram*) override {}
    void EnterFunc(TProgram*, TExpr*) override { Events.push_back("enter"); }
    void LeaveFunc(TProgram*, TExpr*) override { Events.push_back("leave"); }
  } ARecorder;
  CounterUnit U;
  std::unique_ptr<TProgram> AProg =
      CompileProgram(U.Script, "var c: TCounter;\nc := TCounter.Create;\nc.Add(2);\nc.Free;");
  AProg->SetDebugger(&ARecorder);
  AProg->Execute();
  const std::vector<std::string> Expected = {"step 2", "enter", "leave",  "step 3", "enter", "leave",
                                             "step 4", "enter", "step 4", "enter",  "leave", "leave"};
  EXPECT_EQ(ARecorder.Events, Expected);
}
