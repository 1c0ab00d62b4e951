// Declarative units: declarations become symbols in a fixed order, on
// demand when another names them first, and their handlers run when
// scripts call them.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A unit attached to its own script component.
struct UnitFixture {
  TvsScriptComponent Script;
  TvsUnit Unit{"Lib"};
  UnitFixture() { Unit.SetScript(&Script); }
  std::string Compile(const std::string& text = "") { return CompileMessages(text, &Script); }
  ScriptRun Run(const std::string& text) { return RunScript(text, &Script); }
};

struct Counter {
  int Value = 0;
};

}  // namespace

TEST(Units, FunctionsConstantsAndRecordsGeneratedOnDemand) {
  UnitFixture f;
  f.Unit.AddFunction("Norm", {{"p", "TVec"}}, "Integer", [](TProgramInfo& info) {
    const TData d = info.GetData("p");
    info.SetResult(d[0].AsInteger() * d[0].AsInteger() + d[1].AsInteger() * d[1].AsInteger());
  });
  f.Unit.AddRecord("TVec").AddMember("X", "Integer").AddMember("Y", "Integer");
  f.Unit.AddConstant("Limit", "Float", Variant(3));
  const ScriptRun run = f.Run("var v: TVec;\nv.X := 3; v.Y := 4;\nPrintLn(Norm(v));\nPrintLn(Limit / 2);\nPrintLn(Lib.Limit);");
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "25\r\n1.5\r\n3\r\n");
  std::unique_ptr<TProgram> prog = f.Script.Compile("");
  auto* unit = dynamic_cast<TUnitSymbol*>(prog->RootTable->FindSymbol("Lib"));
  ASSERT_NE(unit, nullptr);
  int records = 0;
  for (int i = 0; i < unit->Table->Count(); ++i) records += dynamic_cast<TRecordSymbol*>(unit->Table->Symbols(i)) != nullptr;
  EXPECT_EQ(records, 1);  // generated once
}

TEST(Units, DeclarationErrorsNestUnitItemAndCause) {
  {
    UnitFixture f;
    f.Unit.AddRecord("A").AddMember("b", "B");
    f.Unit.AddRecord("B").AddMember("a", "A");
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsRecord: \"B\" -- TvsMember: \"a\" -- Circular reference to symbol \"A\"\n");
  }
  {
    UnitFixture f;
    f.Unit.AddFunction("F", {{"x", "Nothing"}}, "", {});
    EXPECT_EQ(f.Compile(),
              "Error: TvsUnit: \"Lib\" -- TvsFunction: \"F\" -- Type \"Nothing\" not found for parameter \"x\" of function \"F\"\n");
  }
  {
    UnitFixture f;
    f.Unit.AddConstant("C", "Nothing", Variant(1));
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsConstant: \"C\" -- DataType \"Nothing\" not found\n");
  }
  {
    UnitFixture f;
    f.Unit.AddArray("Bad", "Integer", 5, 3);
    f.Unit.AddFunction("", {}, "", {});
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsArray: \"Bad\" -- LowBound is higher than HighBound\n");
  }
  {
    UnitFixture f;
    f.Unit.AddFunction("", {}, "", {});
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsFunction: \"\" -- Name property mustn't be empty!\n");
  }
  {
    UnitFixture f;
    f.Unit.AddFunction("F", {{"a", "Integer"}, {"A", "Integer"}}, "", {});
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsFunction: \"F\" -- Parameter name \"A\" already exists\n");
  }
  {
    UnitFixture f;
    f.Unit.AddClass("TObject");
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"TObject\" -- Class already defined\n");
  }
  {
    UnitFixture f;
    f.Unit.AddClass("T", "Nothing");
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"T\" -- Superclass \"Nothing\" not found\n");
  }
  {
    UnitFixture f;
    f.Unit.AddClass("A").AddField("F", "Integer");
    f.Unit.AddClass("B", "A").AddProperty("P", "Integer", "F", "");
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"B\" -- TvsProperty: \"P\" -- ReadAccess \"F\" not found\n");
  }
  {
    UnitFixture f;
    f.Unit.AddInstance("Obj", "Integer");
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsGlobal: \"Obj\" -- AutoInstantiate is true but DataType \"Integer\" isn't a class\n");
  }
  {
    TvsScriptComponent script;
    TvsUnit nameless;
    nameless.SetScript(&script);
    EXPECT_EQ(CompileMessages("", &script), "Error: Property vsUnit.UnitName is undefined!\n");
  }
  {
    UnitFixture f;
    TvsClass& c = f.Unit.AddClass("T");
    c.AddMethod("M", {}, "", {}, maVirtual | maOverride);
    EXPECT_EQ(f.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"T\" -- TvsMethod: \"M\" -- Invalid argument combination\n");
  }
}

TEST(Units, ClassesWithFieldsMethodsPropertiesAndHostObjects) {
  UnitFixture f;
  int cleaned = 0;
  f.Unit.AddForward("TCounter");
  TvsClass& c = f.Unit.AddClass("TCounter");
  c.OnCleanUp = [&](TScriptObj*, TExternalObject&) { ++cleaned; };
  c.AddField("FStep", "Integer");
  c.AddConstructor("Create", {{"step", "Integer"}}, [](TProgramInfo& info, TExternalObject& ext) {
    ext = TExternalObject::Owned(new Counter());
    info.SetValue("FStep", info.GetValue("step"));
  });
  c.AddMethod("Tick", {}, "", [](TProgramInfo& info, TExternalObject& ext) {
    ext.As<Counter>()->Value += info.GetValueAsInteger("FStep");
  });
  c.AddMethod("GetValue", {}, "Integer",
              [](TProgramInfo& info, TExternalObject& ext) { info.SetResult(ext.As<Counter>()->Value); });
  c.AddMethod("Twin", {}, "TCounter", [](TProgramInfo& info, TExternalObject&) { info.SetResult(info.GetValue("Self")); });
  c.AddClassMethod("Kind", {}, "String", [](TProgramInfo& info, TExternalObject& ext) {
    info.SetResult(std::string(ext ? "object" : "class ") + info.GetValueAsString("Self"));
  });
  c.AddProperty("Value", "Integer", "GetValue", "");
  c.AddProperty("Step", "Integer", "FStep", "FStep");
  EXPECT_FALSE(c.AddProperty("Plain", "Integer", "FStep", "", {}, true).IsDefault());
  const ScriptRun run = f.Run(
      "var t: TCounter;\nt := TCounter.Create(5);\nt.Tick; t.Tick;\nPrintLn(t.Value);\nt.Step := 1;\nt.Tick;\n"
      "PrintLn(t.Twin.Value);\nPrintLn(TCounter.Kind);\nt.Free;");
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "10\r\n11\r\nclass TCounter\r\n");
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(c.Ancestor, "TObject");
  EXPECT_EQ(c.DisplayName(), "TCounter (TObject)");
  EXPECT_EQ(c.Methods[1].DisplayName(), "procedure Tick;");
}

TEST(Units, HandlersThatNeedTheirHostObjectRefuseNil) {
  UnitFixture f;
  TvsClass& c = f.Unit.AddClass("TCounter");
  c.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& ext) { ext = TExternalObject::Owned(new Counter()); });
  c.AddMethod("Tick", {}, "", [](TProgramInfo&, TExternalObject& ext) { ++ext.Ref<Counter>().Value; });
  c.AddMethod("Value", {}, "Integer",
              [](TProgramInfo& info, TExternalObject& ext) { info.SetResult(ext.Ref<Counter>().Value); });
  const ScriptRun run = f.Run(
      "var t: TCounter;\ntry\n  t.Tick;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
      "t := TCounter.Create;\nt.Tick;\nPrintLn(t.Value);\nt := nil;\nPrintLn(t.Value);");
  EXPECT_EQ(run.Output, "Invalid object reference\r\n1\r\n");
  EXPECT_EQ(run.Messages, "Runtime Error: Invalid object reference [line: 11, column: 1]\n");
}

TEST(Units, GlobalVariablesInTheirThreeForms) {
  UnitFixture f;
  int hostValue = 4;
  std::vector<std::string> written;
  f.Unit.AddVariable("Kept", "String");
  f.Unit.AddVariable("Host", "Integer", [&](Variant& v) { v = Variant(hostValue); }, [&](const Variant& v) {
    hostValue = v.AsInteger();
  });
  f.Unit.AddVariable("ReadOnly", "Integer", [](Variant& v) { v = Variant(1); }, {});
  int instances = 0;
  f.Unit.AddClass("TThing");
  f.Unit.AddInstance("Thing", "TThing", [&](TExternalObject&) { ++instances; });
  // The third form keeps its value across runs of one program.
  std::unique_ptr<TProgram> prog = f.Script.Compile("Kept := Kept + 'x';\nPrintLn(Kept);\nHost := Host * 10;\n");
  ASSERT_EQ(prog->Msgs->AsInfo(), "");
  prog->Execute();
  prog->Execute();
  EXPECT_EQ(prog->GetResult()->GetText(), "xx\r\n");
  EXPECT_EQ(hostValue, 400);
  EXPECT_EQ(f.Compile("ReadOnly := 2;"), "Syntax Error: Can't assign a value to the left-side argument! [line: 1, column: 10]\n");
  const ScriptRun run = f.Run("PrintLn(ReadOnly);\nPrintLn(Thing = Thing);\nThing.Free;\nPrintLn(Thing <> nil);");
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "1\r\nTrue\r\nTrue\r\n");
  EXPECT_EQ(instances, 2);
}

TEST(Units, ItemsShowInTheDesignersWords) {
  TvsUnit unit("U");
  EXPECT_EQ(unit.AddConstant("C", "Integer", Variant(3)).DisplayName(), "const C: Integer = 3");
  EXPECT_EQ(unit.AddFunction("F", {{"a", "Integer"}, TvsParam::Var("b", "String")}, "Boolean", {}).DisplayName(),
            "function F(a : Integer; var b : String) : Boolean;");
  EXPECT_EQ(unit.AddFunction("P", {TvsParam::Const("c", "Float")}, "", {}).DisplayName(), "procedure P(const c : Float);");
  EXPECT_EQ(unit.AddArray("A", "Integer", 1, 3).DisplayName(), "A = array [1 .. 3] of Integer");
  EXPECT_EQ(unit.AddArray("D", "Integer").DisplayName(), "D = array of Integer");
  EXPECT_EQ(unit.AddRecord("R").DisplayName(), "Record R");
  EXPECT_EQ(unit.AddForward("T").DisplayName(), "type T = class;");
  TvsClass& c = unit.AddClass("T", "TBase");
  EXPECT_EQ(c.DisplayName(), "T (TBase)");
  EXPECT_EQ(c.AddProperty("P", "Integer", "GetP", "SetP", {{"i", "Integer"}}, true).DisplayName(),
            "property P[i : Integer]: Integer read GetP write SetP; default;");
  // Default only with parameters at the time it is set: a parameter added
  // later does not make a second default property.
  TvsProperty& q = c.AddProperty("Q", "Integer", "GetQ", "", {}, true);
  q.Parameters.Add().Name = "i";
  EXPECT_FALSE(q.IsDefault());
  EXPECT_TRUE(c.Properties[0].IsDefault());
  TvsMethod& m = c.AddMethod("M", {}, "Integer", {});
  EXPECT_EQ(m.Kind, mkFunction);
  m.SetResultType("");
  EXPECT_EQ(m.Kind, mkProcedure);
  EXPECT_EQ(c.AddClassMethod("K", {}, "String", {}).DisplayName(), "class function K : String;");
}
