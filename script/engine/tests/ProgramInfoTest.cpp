// Host access to script values through TProgramInfo and IInfo.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A program begun and ready for host calls.
struct Running {
  TvsScriptComponent Script;
  std::unique_ptr<TProgram> Prog;
  std::unique_ptr<TProgramInfo> Info;
  explicit Running(const std::string& text) {
    Prog = Script.Compile(text);
    EXPECT_EQ(Prog->Msgs->AsInfo(), "");
    Prog->BeginProgram();
    Info = std::make_unique<TProgramInfo>(Prog->RootTable, Prog.get());
  }
  ~Running() { Prog->EndProgram(); }
};

std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

}  // namespace

TEST(ProgramInfo, ReadsAndWritesVariablesByName) {
  Running r("type R = record A, B, C: Integer; end;\nvar i: Integer;\nvar s: String;\nvar rec: R;\nconst K = 7;\n"
            "i := 3; s := 'Größe';\n");
  r.Prog->RunProgram(0);
  EXPECT_EQ(r.Info->GetValueAsInteger("i"), 3);
  EXPECT_EQ(r.Info->GetValueAsString("s"), "Größe");  // UTF-8 for the host
  EXPECT_EQ(r.Info->GetValue("K").AsInteger(), 7);
  r.Info->SetValue("i", Variant("12"));  // written as the variable's type
  EXPECT_EQ(r.Info->GetValue("i").Kind(), TVarKind::Integer);
  EXPECT_EQ(Raised([&] { r.Info->GetValue("rec"); }), "To read a value of complex type \"record Integer, Integer, Integer end\" use .Data!");
  EXPECT_EQ(r.Info->GetData("rec").size(), 3u);
  EXPECT_EQ(Raised([&] { r.Info->SetData("rec", TData(2)); }), "Input data of invalid size: 2 instead of 3");
  r.Info->GetVars("rec")->Member("B")->SetValue(Variant(5));
  EXPECT_EQ(r.Info->GetData("rec")[1].AsInteger(), 5);
  EXPECT_EQ(Raised([&] { r.Info->GetVars("rec")->Member("X"); }), "No member \"X\" found in record \"record Integer, Integer, Integer end\"");
  EXPECT_EQ(Raised([&] { r.Info->GetVars("nothing"); }), "Variable \"nothing\" not found");
}

TEST(ProgramInfo, ArraysByElementAndMember) {
  Running r("var a: array [0..4] of Integer;\nvar d: array of Integer;\nd := [1, 2, 3];\n");
  r.Prog->RunProgram(0);
  IInfoPtr a = r.Info->GetVars("a");
  EXPECT_EQ(Raised([&] { a->Element({5}); }), "Upper bound exceeded! Index 0");
  EXPECT_EQ(Raised([&] { a->Element({-1}); }), "Lower bound exceeded! Index 0");
  a->Element({4})->SetValue(Variant(9));
  EXPECT_EQ(a->Element({4})->Value().AsInteger(), 9);
  IInfoPtr d = r.Info->GetVars("d");
  EXPECT_EQ(d->Member("LENGTH")->Value().AsInteger(), 3);
  EXPECT_EQ(d->Member("high")->Value().AsInteger(), 2);
  EXPECT_EQ(d->Element({1})->Value().AsInteger(), 2);
  EXPECT_EQ(r.Info->GetValueAsArray("d").size(), 3u);
  EXPECT_EQ(Raised([&] { d->Element({0, 0}); }), "\"Integer\" is not an array!");
}

TEST(ProgramInfo, CallsScriptFunctionsWithValuesAndVarParameters) {
  Running r("function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
            "procedure Twice(var x: Integer); begin x := x * 2; end;\n"
            "type T = class F: Integer; constructor Create(v: Integer); function Get: Integer;\n"
            "  function VGet: Integer; virtual; end;\n"
            "constructor T.Create(v: Integer); begin F := v; end;\nfunction T.Get: Integer; begin Result := F; end;\n"
            "function T.VGet: Integer; begin Result := F; end;\n");
  EXPECT_EQ(r.Info->GetFunc("Add")->Call({Variant(2), Variant(3)})->Value().AsInteger(), 5);
  EXPECT_EQ(Raised([&] { r.Info->GetFunc("Add")->Call({Variant(1)}); }),
            "Invalid number of parameters (1 instead of 2) to call function Add(Integer, Integer): Integer");
  IInfoPtr twice = r.Info->GetFunc("Twice");
  twice->Parameter("x")->SetValue(Variant(21));
  EXPECT_EQ(twice->Call(), nullptr);
  EXPECT_EQ(twice->Parameter("x")->Value().AsInteger(), 42);
  EXPECT_EQ(Raised([&] { twice->Parameter("y"); }), "No parameter \"y\" found in function \"Twice(Integer)\"");
  // Objects: construct through the class, then call methods on the object.
  IInfoPtr obj = r.Info->GetVars("T")->Method("Create")->Call({Variant(8)});
  ASSERT_NE(obj->Obj(), nullptr);
  EXPECT_EQ(obj->Method("Get")->Call()->Value().AsInteger(), 8);
  EXPECT_EQ(obj->Member("F")->Value().AsInteger(), 8);
  EXPECT_EQ(Raised([&] { obj->Method("Nothing"); }), "Method \"Nothing\" not found in class \"T\"");
  // A method of an object called through the class alone has no object.
  EXPECT_THROW(r.Info->GetVars("T")->Method("Get")->Call(), EScriptError);
  EXPECT_NE(r.Prog->Msgs->AsInfo().find("Runtime Error: Invalid object reference"), std::string::npos);
  // The same for a virtual method: no object to dispatch on (not a conversion error).
  r.Prog->Msgs->Clear();
  EXPECT_THROW(r.Info->GetVars("T")->Method("VGet")->Call(), EScriptError);
  EXPECT_EQ(r.Prog->Msgs->AsInfo(), "Runtime Error: Invalid object reference\n");
  EXPECT_EQ(obj->Method("VGet")->Call()->Value().AsInteger(), 8);
  EXPECT_EQ(Raised([&] { r.Info->GetFunc("Nothing"); }), "Function/Method \"Nothing\" not found");
  EXPECT_EQ(Raised([&] { r.Info->GetVars("Add"); }),
            ".Vars[] can't handle this symbol: \"Add(Integer, Integer): Integer\". Use .Func[] or .Method[] instead");
  EXPECT_EQ(r.Info->GetVars("T")->Value().AsInteger(), 0);  // a class as a nil object of its type
}

TEST(ProgramInfo, PropertiesOfRecordTypeGoThroughTheirAccessors) {
  Running r("type R = record A: Integer; B: String; end;\n"
            "type T = class F: R; function GetP: R; procedure SetP(v: R); property P: R read GetP write SetP; end;\n"
            "function T.GetP: R; begin Result := F; end;\nprocedure T.SetP(v: R); begin F := v; F.B := F.B + '!'; end;\n"
            "var o: T;\nprocedure Init; begin o := T.Create; end;\n");
  r.Info->GetFunc("Init")->Call();
  IInfoPtr p = r.Info->GetVars("o")->Member("P");
  p->Member("B")->SetValue(Variant("x"));  // the whole record goes through the write accessor
  EXPECT_EQ(r.Info->GetVars("o")->Member("F")->Member("B")->Value().ToString(), "x!");
  // Data of a member alone cannot go through the accessor: an engine error, listed with its text.
  EXPECT_THROW(p->Member("A")->SetData({Variant(1)}), EScriptError);
  EXPECT_EQ(r.Prog->Msgs->AsInfo(),
            "Runtime Error: Use the .Data property of the type \"property P: R read GetP write SetP\" instead of "
            "\"Integer\"\n");
}

TEST(ProgramInfo, HostFunctionsReadArgumentsAndWriteResults) {
  TvsScriptComponent script;
  TvsUnit unit("HostUnit");
  unit.AddFunction("Concat", {{"a", "String"}, {"b", "Integer"}}, "String",
                   [](TProgramInfo& info) { info.SetResult(info.GetValueAsString("a") + std::to_string(info.GetValueAsInteger("b"))); });
  unit.AddFunction("Bump", {TvsParam::Var("v", "Integer")}, "", [](TProgramInfo& info) {
    info.SetValue("v", info.GetValueAsInteger("v") + 1);
  });
  unit.AddFunction("Fail", {}, "", [](TProgramInfo&) { throw EHostError("EConvertError", "'x' ist kein gültiger Integerwert"); });
  unit.AddFunction("TypeError", {}, "", [](TProgramInfo& info) { info.GetVars("nothing"); });
  unit.SetScript(&script);
  const ScriptRun run = RunScript(
      "var i: Integer;\nPrintLn(Concat('ä', 41));\nBump(i); Bump(i);\nPrintLn(i);\n"
      "try\n  Fail;\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message);\nend;\n"
      "try\n  TypeError;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;",
      &script);
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "ä41\r\n2\r\nEConvertError: 'x' ist kein gültiger Integerwert\r\nVariable \"nothing\" not found\r\n");
}
