// Calls of host routines and host methods outside the debugger, the release
// of objects by Free and the reuse of freed objects' memory: each must
// behave as the general call path does.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsHostObjects.h"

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

namespace {

// A host class whose properties all read and write one value, so that a
// property of one type reads what another wrote; its accessors have a
// direct form besides the host call, doing the same.
struct Box {
  Variant Value;
  int Reads = 0;
};

Box& BoxOf(TExternalObject* AExternal) {
  if (!AExternal) RaiseNoExternalObject();
  return AExternal->Ref<Box>();
}

void CheckedWrite(Box& B, const Variant& AValue) {
  if (AValue.Kind() == TVarKind::String && AValue.ToString() == "no") throw EHostError("host says no");
  B.Value = AValue;
}

struct BoxUnit {
  TvsScriptComponent Script;
  TvsUnit Unit{"Lib"};
  BoxUnit() {
    Unit.SetScript(&Script);
    TvsClass& C = Unit.AddClass("TBox");
    C.AddConstructor("Create", {},
                     [](TProgramInfo&, TExternalObject& Ext) { Ext = TExternalObject::Owned(new Box()); });
    auto ADirect = std::make_shared<TDirectAccess>();
    ADirect->Read = [](const TDirectAccess&, TProgramInfo&, TExternalObject* AExternal, Variant& AResult) {
      Box& B = BoxOf(AExternal);
      ++B.Reads;
      AResult = B.Value;
    };
    ADirect->Write = [](const TDirectAccess&, TProgramInfo&, TExternalObject* AExternal, const Variant& AValue) {
      CheckedWrite(BoxOf(AExternal), AValue);
    };
    // The integer forms decline a box that holds no Integer and the value
    // 13, which the cell forms then take.
    ADirect->ReadInteger = [](const TDirectAccess&, TProgramInfo&, TExternalObject* AExternal, int32_t& AResult) {
      Box& B = BoxOf(AExternal);
      if (B.Value.Kind() != TVarKind::Integer) return false;
      ++B.Reads;
      AResult = B.Value.IntegerValue();
      return true;
    };
    ADirect->WriteInteger = [](const TDirectAccess&, TProgramInfo&, TExternalObject* AExternal, int32_t AValue) {
      if (AValue == 13) return false;
      CheckedWrite(BoxOf(AExternal), Variant(AValue));
      return true;
    };
    for (const char* AType : {"Integer", "Float", "String", "Boolean", "Variant"}) {
      const std::string AName = std::string(AType).substr(0, 1);
      C.AddMethod("GET_" + AName, {}, AType, [](TProgramInfo& I, TExternalObject& Ext) {
         Box& B = Ext.Ref<Box>();
         ++B.Reads;
         I.SetResult(B.Value);
       }).Direct = ADirect;
      C.AddMethod("SET_" + AName, {{"Value", AType}}, "", [](TProgramInfo& I, TExternalObject& Ext) {
         CheckedWrite(Ext.Ref<Box>(), I.ParamValue(0));
       }).Direct = ADirect;
      C.AddProperty(AName, AType, "GET_" + AName, "SET_" + AName);
    }
    C.AddMethod("Reads", {}, "Integer",
                [](TProgramInfo& I, TExternalObject& Ext) { I.SetResult(Ext.Ref<Box>().Reads); });
  }
};

struct EventCount : IDebugger {
  int Calls = 0;
  void StartDebug(TProgram*) override {}
  void DoDebug(TProgram*, TExpr*) override {}
  void StopDebug(TProgram*) override {}
  void EnterFunc(TProgram*, TExpr*) override { ++Calls; }
  void LeaveFunc(TProgram*, TExpr*) override {}
};

// Output and messages of a run, with a debugger attached or not.
std::string RunBox(BoxUnit& U, const std::string& AText, EventCount* ADebugger) {
  std::unique_ptr<TProgram> AProg = CompileProgram(U.Script, AText);
  std::string AOut;
  if (AProg->Msgs->GetMsgCount() == 0) {
    if (ADebugger) AProg->SetDebugger(ADebugger);
    AProg->Execute();
    AOut = AProg->GetResult()->GetText();
  }
  for (int K = 0; K < AProg->Msgs->GetMsgCount(); ++K) AOut += AProg->Msgs->GetMsg(K)->AsInfo() + "\n";
  return AOut;
}

}  // namespace

// The direct form of a property accessor runs outside the debugger; what a
// script sees must be what the host call (which the debugger still gets)
// gives: the argument as the parameter takes it, the result as the result
// cell takes it, nil and freed objects, host errors at their statement,
// and Self and the value evaluated once each, in the call's order.
TEST(HostCalls, DirectPropertyAccessorsGiveWhatTheHostCallGives) {
  BoxUnit U;
  const struct {
    const char* Script;
    const char* Expected;
  } kCases[] = {
      {"b.I := 7;\nPrintLn(b.I + 1);\nPrintLn(b.F / 2);\nPrintLn(b.S + '!');\nPrintLn(b.B);", "8\n3.5\n7!\nTrue\n"},
      {"b.F := 2.5;\nPrintLn(b.I);\nPrintLn(b.F * 2);\nPrintLn(b.S);", "2\n5\n2.5\n"},
      {"b.S := '12';\nPrintLn(b.I * 2);\nPrintLn(b.S + b.S);\nb.S := 'x';\nPrintLn(b.V + 'y');", "24\n1212\nxy\n"},
      {"b.B := True;\nPrintLn(b.I);\nPrintLn(b.B);\nv := b.V;\nPrintLn(v);", "-1\nTrue\nTrue\n"},
      {"v := 1.5;\nb.I := v;\nPrintLn(b.V);\nv := 'a';\nb.V := v;\nPrintLn(b.S);", "2\na\n"},
      // One node meets two objects in turn, and a freed one among them.
      {"c := TBox.Create;\nfor i := 1 to 4 do begin\n  if i mod 2 = 0 then t := b else t := c;\n  t.I := i;\nend;\n"
       "PrintLn(b.I * 10 + c.I);\nc.Free;\ntry\n  c.I := 1;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;",
       "43\nInvalid object reference\n"},
      {"t := nil;\ntry\n  PrintLn(t.I);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\nb.S := 'no';",
       "Invalid object reference\nRuntime Error: host says no [line: 11, column: 3]\n"},
      {"b.I := 13;\ni := b.I + 1;\nb.I := i;\nPrintLn(b.V);\nb.S := '5';\ni := b.I * 2;\nPrintLn(i);", "14\n10\n"},
      // Each access reads once.
      {"PrintLn(b.Reads);\nb.I := b.I + b.I;\nPrintLn(b.Reads);", "0\n2\n"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Script);
    const std::string AText =
        std::string("var b, c, t: TBox;\nvar v: Variant;\nvar i: Integer;\nb := TBox.Create;\n") + C.Script;
    EventCount ADebugger;
    std::string AGeneral = RunBox(U, AText, &ADebugger);
    EXPECT_GT(ADebugger.Calls, 0);
    std::string ADirect = RunBox(U, AText, nullptr);
    for (std::string* S : {&AGeneral, &ADirect}) S->erase(std::remove(S->begin(), S->end(), '\r'), S->end());
    EXPECT_EQ(ADirect, AGeneral);
    EXPECT_EQ(AGeneral, C.Expected);
  }
}
