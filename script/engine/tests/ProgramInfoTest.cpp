// Host access to script values through TProgramInfo and IInfo.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsProgramInfoAccess.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A program begun and ready for host calls.
struct Running {
  // Declared first so that it is destroyed last. Prog is compiled against Script and Info is built
  // over Prog, and members go in reverse order of declaration, after the destructor body has ended
  // the program.
  TvsScriptComponent Script;
  std::unique_ptr<TProgram> Prog;
  std::unique_ptr<TProgramInfo> Info;
  // A compiler message is recorded as a test failure but does not stop the constructor, so the
  // later steps still run. RunProgram is left to the tests, since calling script functions needs
  // the begun state but not a run of the main block.
  explicit Running(const std::string& AText) {
    Prog = CompileProgram(Script, AText);
    EXPECT_EQ(Prog->Msgs->AsInfo(), "");
    Prog->BeginProgram();
    Info = TProgramInfoAccess::New(Prog->RootTable, Prog.get());
  }
  // Balances BeginProgram even when a failed ASSERT returns early from a test. Prog and Info still
  // exist while this body runs.
  ~Running() { Prog->EndProgram(); }
};

// Gives the text of the exception that F throws, so that a test can compare the wording and not
// just the fact. The marker returned at the end makes a call that throws nothing fail the
// comparison. Exceptions not derived from std::exception pass through.
std::string Raised(const std::function<void()>& F) {
  try {
    F();
  } catch (const std::exception& E) {
    return E.what();
  }
  return "(nothing raised)";
}

}  // namespace

TEST(ProgramInfo, ReadsAndWritesVariablesByName) {
  Running R(
      "type R = record A, B, C: Integer; end;\nvar i: Integer;\nvar s: String;\nvar rec: R;\nconst K = 7;\n"
      "i := 3; s := 'Größe';\n");
  R.Prog->RunProgram(0);
  EXPECT_EQ(R.Info->GetValueAsInteger("i"), 3);
  EXPECT_EQ(R.Info->GetValueAsString("s"), "Größe");  // UTF-8 for the host
  EXPECT_EQ(R.Info->GetValue("K").AsInteger(), 7);
  R.Info->SetValue("i", Variant("12"));  // written as the variable's type
  EXPECT_EQ(R.Info->GetValue("i").Kind(), TVarKind::Integer);
  // A record spans several values, here three, so the single-value GetValue refuses it and names
  // the way to read it. GetData returns one entry per field.
  EXPECT_EQ(Raised([&] { R.Info->GetValue("rec"); }),
            "To read a value of complex type \"record Integer, Integer, Integer end\" use .Data!");
  EXPECT_EQ(R.Info->GetData("rec").size(), 3u);
  // TData(2) holds two empty entries while the record needs three. The size is checked before
  // anything is written.
  EXPECT_EQ(Raised([&] { R.Info->SetData("rec", TData(2)); }), "Input data of invalid size: 2 instead of 3");
  // B is the second field, so the value written through the member shows up at index 1 of the
  // record's data.
  R.Info->GetVars("rec")->Member("B")->SetValue(Variant(5));
  EXPECT_EQ(R.Info->GetData("rec")[1].AsInteger(), 5);
  EXPECT_EQ(Raised([&] { R.Info->GetVars("rec")->Member("X"); }),
            "No member \"X\" found in record \"record Integer, Integer, Integer end\"");
  EXPECT_EQ(Raised([&] { R.Info->GetVars("nothing"); }), "Variable \"nothing\" not found");
}

TEST(ProgramInfo, ArraysByElementAndMember) {
  Running R("var a: array [0..4] of Integer;\nvar d: array of Integer;\nd := [1, 2, 3];\n");
  R.Prog->RunProgram(0);
  IInfoPtr A = R.Info->GetVars("a");
  // The 0 in the message is the place of the offending index in the list, not its value: 5 and -1
  // both report Index 0. The bounds are 0 to 4, so 4 is the last index that works.
  EXPECT_EQ(Raised([&] { A->Element({5}); }), "Upper bound exceeded! Index 0");
  EXPECT_EQ(Raised([&] { A->Element({-1}); }), "Lower bound exceeded! Index 0");
  A->Element({4})->SetValue(Variant(9));
  EXPECT_EQ(A->Element({4})->Value().AsInteger(), 9);
  IInfoPtr D = R.Info->GetVars("d");
  // Member names are matched without regard to case, and a dynamic array offers its length and
  // highest index as members. For [1, 2, 3] these are 3 and 2.
  EXPECT_EQ(D->Member("LENGTH")->Value().AsInteger(), 3);
  EXPECT_EQ(D->Member("high")->Value().AsInteger(), 2);
  EXPECT_EQ(D->Element({1})->Value().AsInteger(), 2);
  EXPECT_EQ(R.Info->GetValueAsArray("d").size(), 3u);
  // The first index already reaches an Integer, so the second one is applied to something that is
  // not an array.
  EXPECT_EQ(Raised([&] { D->Element({0, 0}); }), "\"Integer\" is not an array!");
}

TEST(ProgramInfo, CallsScriptFunctionsWithValuesAndVarParameters) {
  Running R(
      "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
      "procedure Twice(var x: Integer); begin x := x * 2; end;\n"
      "type T = class F: Integer; constructor Create(v: Integer); function Get: Integer;\n"
      "  function VGet: Integer; virtual; end;\n"
      "constructor T.Create(v: Integer); begin F := v; end;\nfunction T.Get: Integer; begin Result := F; end;\n"
      "function T.VGet: Integer; begin Result := F; end;\n");
  EXPECT_EQ(R.Info->GetFunc("Add")->Call({Variant(2), Variant(3)})->Value().AsInteger(), 5);
  EXPECT_EQ(Raised([&] { R.Info->GetFunc("Add")->Call({Variant(1)}); }),
            "Invalid number of parameters (1 instead of 2) to call function Add(Integer, Integer): Integer");
  // The same function object has to be kept for the whole exchange, because it holds the parameter
  // values between the steps: x is set to 21, Call takes no arguments and uses it, and the var
  // parameter is read back as 42.
  IInfoPtr Twice = R.Info->GetFunc("Twice");
  Twice->Parameter("x")->SetValue(Variant(21));
  // A procedure has no result, so Call gives a null pointer here. The result of Call may be
  // dereferenced for functions, as with Add above.
  EXPECT_EQ(Twice->Call(), nullptr);
  EXPECT_EQ(Twice->Parameter("x")->Value().AsInteger(), 42);
  EXPECT_EQ(Raised([&] { Twice->Parameter("y"); }), "No parameter \"y\" found in function \"Twice(Integer)\"");
  // Objects: construct through the class, then call methods on the object.
  IInfoPtr AObj = R.Info->GetVars("T")->Method("Create")->Call({Variant(8)});
  // An ASSERT, because the lines below go on to use the object.
  ASSERT_NE(TProgramInfoAccess::Obj(*AObj), nullptr);
  EXPECT_EQ(AObj->Method("Get")->Call()->Value().AsInteger(), 8);
  EXPECT_EQ(AObj->Member("F")->Value().AsInteger(), 8);
  EXPECT_EQ(Raised([&] { AObj->Method("Nothing"); }), "Method \"Nothing\" not found in class \"T\"");
  // A method of an object called through the class alone has no object.
  EXPECT_THROW(R.Info->GetVars("T")->Method("Get")->Call(), EScriptError);
  EXPECT_NE(R.Prog->Msgs->AsInfo().find("Runtime Error: Invalid object reference"), std::string::npos);
  // The same for a virtual method: no object to dispatch on (not a conversion error).
  R.Prog->Msgs->Clear();
  // The message list was emptied just before, since messages of earlier host calls stay in it.
  // That allows a comparison of the whole text here instead of a search.
  EXPECT_THROW(R.Info->GetVars("T")->Method("VGet")->Call(), EScriptError);
  EXPECT_EQ(R.Prog->Msgs->AsInfo(), "Runtime Error: Invalid object reference\n");
  EXPECT_EQ(AObj->Method("VGet")->Call()->Value().AsInteger(), 8);
  EXPECT_EQ(Raised([&] { R.Info->GetFunc("Nothing"); }), "Function/Method \"Nothing\" not found");
  // The name is found, but a function is not a variable, so the message differs from the "not
  // found" one and points to the right call.
  EXPECT_EQ(Raised([&] { R.Info->GetVars("Add"); }),
            ".Vars[] can't handle this symbol: \"Add(Integer, Integer): Integer\". Use .Func[] or .Method[] instead");
  EXPECT_EQ(R.Info->GetVars("T")->Value().AsInteger(), 0);  // a class as a nil object of its type
}

TEST(ProgramInfo, PropertiesOfRecordTypeGoThroughTheirAccessors) {
  Running R(
      "type R = record A: Integer; B: String; end;\n"
      "type T = class F: R; function GetP: R; procedure SetP(v: R); property P: R read GetP write SetP; end;\n"
      "function T.GetP: R; begin Result := F; end;\nprocedure T.SetP(v: R); begin F := v; F.B := F.B + '!'; end;\n"
      "var o: T;\nprocedure Init; begin o := T.Create; end;\n");
  // The main block is empty and is not run, so o gets its object from this call. Without it the
  // property below would have no object to work on.
  R.Info->GetFunc("Init")->Call();
  IInfoPtr P = R.Info->GetVars("o")->Member("P");
  // Traced through the script: GetP returns the record, B becomes 'x', and SetP stores the record
  // and appends '!'. The "x!" read from F shows that the write passed through SetP and did not go
  // straight to the field.
  P->Member("B")->SetValue(Variant("x"));  // the whole record goes through the write accessor
  EXPECT_EQ(R.Info->GetVars("o")->Member("F")->Member("B")->Value().ToString(), "x!");
  // Data of a member alone cannot go through the accessor: an engine error, listed with its text.
  EXPECT_THROW(P->Member("A")->SetData({Variant(1)}), EScriptError);
  EXPECT_EQ(R.Prog->Msgs->AsInfo(),
            "Runtime Error: Use the .Data property of the type \"property P: R read GetP write SetP\" instead of "
            "\"Integer\"\n");
}

TEST(ProgramInfo, HostFunctionsReadArgumentsAndWriteResults) {
  TvsScriptComponent AScript;
  TvsUnit AUnit("HostUnit");
  // Parameters are pairs of name and type, and the callback reads them by those names. An empty
  // result type, as in the functions below, declares a procedure.
  AUnit.AddFunction("Concat", {{"a", "String"}, {"b", "Integer"}}, "String", [](TProgramInfo& AInfo) {
    AInfo.SetResult(AInfo.GetValueAsString("a") + std::to_string(AInfo.GetValueAsInteger("b")));
  });
  // Declared as a var parameter, so SetValue reaches the caller's variable: i starts at 0 and two
  // calls leave 2.
  AUnit.AddFunction("Bump", {TvsParam::Var("v", "Integer")}, "",
                    [](TProgramInfo& AInfo) { AInfo.SetValue("v", AInfo.GetValueAsInteger("v") + 1); });
  // The first argument is the class name that the script later reads as E.ExceptionClass, the
  // second the message. Both have to arrive unchanged, including the non-ASCII letter.
  AUnit.AddFunction("Fail", {}, "",
                    [](TProgramInfo&) { throw EHostError("EConvertError", "'x' ist kein gültiger Integerwert"); });
  // The failed lookup throws inside the callback. The script can catch it like an exception of its
  // own, with the same text that a host caller sees.
  AUnit.AddFunction("TypeError", {}, "", [](TProgramInfo& AInfo) { AInfo.GetVars("nothing"); });
  // The unit is attached before RunScript compiles the text, because the compiler must find the
  // functions that the script calls.
  AUnit.SetScript(&AScript);
  const ScriptRun ARun = RunScript(
      "var i: Integer;\nPrintLn(Concat('ä', 41));\nBump(i); Bump(i);\nPrintLn(i);\n"
      "try\n  Fail;\nexcept\n  on E: EHostException do PrintLn(E.ExceptionClass + ': ' + E.Message);\nend;\n"
      "try\n  TypeError;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;",
      &AScript);
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output,
            "ä41\r\n2\r\nEConvertError: 'x' ist kein gültiger Integerwert\r\nVariable \"nothing\" not found\r\n");
}

TEST(ProgramInfo, HostFunctionsReadParametersByTheirPlaceAsByTheirName) {
  TvsScriptComponent AScript;
  TvsUnit AUnit("HostUnit");
  AUnit.AddFunction("Joined", {{"a", "String"}, {"b", "Float"}, TvsParam::Var("c", "Integer")}, "String",
                    [](TProgramInfo& AInfo) {
                      std::string S;
                      // Reads the three arguments by name and then again by place, counted from 0,
                      // so the expected line holds the same three values twice.
                      for (const char* AName : {"a", "b", "c"}) S += AInfo.GetValue(AName).ToString() + "|";
                      for (int K = 0; K < 3; ++K) S += AInfo.ParamValue(K).ToString() + "|";
                      AInfo.SetResult(S);
                    });
  // An Integer set as the result of a Float function is a Float, as when
  // set by name.
  AUnit.AddFunction("Half", {{"x", "Integer"}}, "Float",
                    [](TProgramInfo& AInfo) { AInfo.SetResult(Variant(AInfo.ParamValue(0).AsInteger())); });
  // The function has a single parameter at place 0, so place 1 is the first one that does not
  // exist.
  AUnit.AddFunction("Beyond", {{"x", "Integer"}}, "Integer", [](TProgramInfo& AInfo) { AInfo.ParamValue(1); });
  AUnit.SetScript(&AScript);
  const ScriptRun ARun = RunScript(
      "var i: Integer;\ni := 7;\nPrintLn(Joined('ä', 1.5, i));\nPrintLn(Half(3) / 2);\n"
      "try\n  Beyond(1);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;",
      &AScript);
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "ä|1.5|7|ä|1.5|7|\r\n1.5\r\nParameter 1 not found\r\n");
}
