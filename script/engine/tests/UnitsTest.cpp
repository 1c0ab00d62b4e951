// Declarative units: declarations become symbols in a fixed order, on
// demand when another names them first, and their handlers run when
// scripts call them.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsCompileProgram.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A unit attached to its own script component.
struct UnitFixture {
  // Declared before Unit, so the component still exists when the attached unit is destroyed.
  TvsScriptComponent Script;
  TvsUnit Unit{"Lib"};
  UnitFixture() { Unit.SetScript(&Script); }
  // Returns only the compiler's messages. The default empty script is enough to test declarations,
  // since the unit's symbols are generated even when the script uses none of them.
  std::string Compile(const std::string& AText = "") { return CompileMessages(AText, &Script); }
  // Passes the same component the unit is attached to, which is how the script gets to see the
  // unit's names.
  ScriptRun Run(const std::string& AText) { return RunScript(AText, &Script); }
};

// Host-side state that a constructor handler attaches to a script object, so tests can see whether
// later calls reach the same instance.
struct Counter {
  int Value = 0;
};

}  // namespace

TEST(Units, FunctionsConstantsAndRecordsGeneratedOnDemand) {
  UnitFixture F;
  // The function names TVec before the record is added below, so its symbol has to be generated
  // when the parameter asks for it.
  F.Unit.AddFunction("Norm", {{"p", "TVec"}}, "Integer", [](TProgramInfo& AInfo) {
    // The record arrives as a run of slots in member order: slot 0 is X and slot 1 is Y, so 3 and
    // 4 give 9 + 16 = 25.
    const TData D = AInfo.GetData("p");
    AInfo.SetResult(D[0].AsInteger() * D[0].AsInteger() + D[1].AsInteger() * D[1].AsInteger());
  });
  F.Unit.AddRecord("TVec").AddMember("X", "Integer").AddMember("Y", "Integer");
  // An integer value for a Float constant: the division by 2 gives 1.5, and the whole number
  // prints without decimals. The name also works with the unit's name in front.
  F.Unit.AddConstant("Limit", "Float", Variant(3));
  const ScriptRun ARun =
      F.Run("var v: TVec;\nv.X := 3; v.Y := 4;\nPrintLn(Norm(v));\nPrintLn(Limit / 2);\nPrintLn(Lib.Limit);");
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "25\r\n1.5\r\n3\r\n");
  std::unique_ptr<TProgram> AProg = CompileProgram(F.Script, "");
  auto* AUnit = dynamic_cast<TUnitSymbol*>(AProg->RootTable->FindSymbol("Lib"));
  ASSERT_NE(AUnit, nullptr);
  // Counts the record symbols in the unit's table, because a record made on demand must not be
  // made again when its own turn comes.
  int ARecords = 0;
  for (int I = 0; I < AUnit->Table->Count(); ++I)
    ARecords += dynamic_cast<TRecordSymbol*>(AUnit->Table->Symbols(I)) != nullptr;
  EXPECT_EQ(ARecords, 1);  // generated once
}

TEST(Units, DeclarationErrorsNestUnitItemAndCause) {
  {
    // Generating A asks for B, which asks for A again while A is still unfinished. The message
    // names B and its member, where the circle closes.
    UnitFixture F;
    F.Unit.AddRecord("A").AddMember("b", "B");
    F.Unit.AddRecord("B").AddMember("a", "A");
    EXPECT_EQ(
        F.Compile(),
        "Error: TvsUnit: \"Lib\" -- TvsRecord: \"B\" -- TvsMember: \"a\" -- Circular reference to symbol \"A\"\n");
  }
  {
    UnitFixture F;
    F.Unit.AddFunction("F", {{"x", "Nothing"}}, "", {});
    EXPECT_EQ(F.Compile(),
              "Error: TvsUnit: \"Lib\" -- TvsFunction: \"F\" -- Type \"Nothing\" not found for parameter \"x\" of "
              "function \"F\"\n");
  }
  {
    UnitFixture F;
    F.Unit.AddConstant("C", "Nothing", Variant(1));
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsConstant: \"C\" -- DataType \"Nothing\" not found\n");
  }
  {
    UnitFixture F;
    // Both items are wrong, but only the array is reported: the first error ends the generation.
    F.Unit.AddArray("Bad", "Integer", 5, 3);
    F.Unit.AddFunction("", {}, "", {});
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsArray: \"Bad\" -- LowBound is higher than HighBound\n");
  }
  {
    UnitFixture F;
    F.Unit.AddFunction("", {}, "", {});
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsFunction: \"\" -- Name property mustn't be empty!\n");
  }
  {
    UnitFixture F;
    // Parameter names are compared without regard to case, so "a" and "A" clash.
    F.Unit.AddFunction("F", {{"a", "Integer"}, {"A", "Integer"}}, "", {});
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsFunction: \"F\" -- Parameter name \"A\" already exists\n");
  }
  {
    UnitFixture F;
    F.Unit.AddClass("TObject");
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"TObject\" -- Class already defined\n");
  }
  {
    UnitFixture F;
    F.Unit.AddClass("T", "Nothing");
    EXPECT_EQ(F.Compile(), "Error: TvsUnit: \"Lib\" -- TvsClass: \"T\" -- Superclass \"Nothing\" not found\n");
  }
  {
    UnitFixture F;
    F.Unit.AddClass("A").AddField("F", "Integer");
    // F belongs to the ancestor A. The accessor of a property is looked for in its own class, so B
    // does not find it.
    F.Unit.AddClass("B", "A").AddProperty("P", "Integer", "F", "");
    EXPECT_EQ(F.Compile(),
              "Error: TvsUnit: \"Lib\" -- TvsClass: \"B\" -- TvsProperty: \"P\" -- ReadAccess \"F\" not found\n");
  }
  {
    UnitFixture F;
    // AddInstance asks for an object to be created automatically, which needs a class as its type.
    F.Unit.AddInstance("Obj", "Integer");
    EXPECT_EQ(F.Compile(),
              "Error: TvsUnit: \"Lib\" -- TvsGlobal: \"Obj\" -- AutoInstantiate is true but DataType \"Integer\" isn't "
              "a class\n");
  }
  {
    TvsScriptComponent AScript;
    // Built without the fixture, whose unit already has a name. The check comes before any item,
    // so the message has no nested parts.
    TvsUnit Nameless;
    Nameless.SetScript(&AScript);
    EXPECT_EQ(CompileMessages("", &AScript), "Error: Property vsUnit.UnitName is undefined!\n");
  }
  {
    UnitFixture F;
    TvsClass& C = F.Unit.AddClass("T");
    C.AddMethod("M", {}, "", {}, maVirtual | maOverride);
    EXPECT_EQ(F.Compile(),
              "Error: TvsUnit: \"Lib\" -- TvsClass: \"T\" -- TvsMethod: \"M\" -- Invalid argument combination\n");
  }
}

// Create(5) sets the step, two ticks make 10, and one more with step 1 makes 11. Twin returns
// Self, so its Value reads the same object and is 11 too. Free then runs the clean-up once.
TEST(Units, ClassesWithFieldsMethodsPropertiesAndHostObjects) {
  UnitFixture F;
  int Cleaned = 0, CleanedId = 0, TickedId = 0;
  F.Unit.AddForward("TCounter");
  TvsClass& C = F.Unit.AddClass("TCounter");
  C.OnCleanUp = [&](int AId, TExternalObject&) {
    ++Cleaned;
    CleanedId = AId;
  };
  C.AddField("FStep", "Integer");
  C.AddConstructor("Create", {{"step", "Integer"}}, [](TProgramInfo& AInfo, TExternalObject& Ext) {
    // Hands the new Counter over to the script object; later handlers of that object receive it as
    // Ext, and the test does not delete it.
    Ext = TExternalObject::Owned(new Counter());
    AInfo.SetValue("FStep", AInfo.GetValue("step"));
  });
  C.AddMethod("Tick", {}, "", [&](TProgramInfo& AInfo, TExternalObject& Ext) {
    Ext.As<Counter>()->Value += AInfo.GetValueAsInteger("FStep");
    // Read as an integer, Self is the object's number, which the clean-up handler must report
    // again as AId.
    TickedId = AInfo.GetValueAsInteger("Self");
  });
  C.AddMethod("GetValue", {}, "Integer",
              [](TProgramInfo& AInfo, TExternalObject& Ext) { AInfo.SetResult(Ext.As<Counter>()->Value); });
  C.AddMethod("Twin", {}, "TCounter",
              [](TProgramInfo& AInfo, TExternalObject&) { AInfo.SetResult(AInfo.GetValue("Self")); });
  // Called on the class itself, there is no host object, so Ext tests false and Self holds the
  // class name.
  C.AddClassMethod("Kind", {}, "String", [](TProgramInfo& AInfo, TExternalObject& Ext) {
    AInfo.SetResult(std::string(Ext ? "object" : "class ") + AInfo.GetValueAsString("Self"));
  });
  C.AddProperty("Value", "Integer", "GetValue", "");
  C.AddProperty("Step", "Integer", "FStep", "FStep");
  // The last argument asks for a default property, but without parameters the request has no
  // effect.
  EXPECT_FALSE(C.AddProperty("Plain", "Integer", "FStep", "", {}, true).IsDefault());
  const ScriptRun ARun = F.Run(
      "var t: TCounter;\nt := TCounter.Create(5);\nt.Tick; t.Tick;\nPrintLn(t.Value);\nt.Step := 1;\nt.Tick;\n"
      "PrintLn(t.Twin.Value);\nPrintLn(TCounter.Kind);\nt.Free;");
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "10\r\n11\r\nclass TCounter\r\n");
  EXPECT_EQ(Cleaned, 1);
  // The clean-up names the object that went.
  EXPECT_GT(TickedId, 0);
  EXPECT_EQ(CleanedId, TickedId);
  // No ancestor was given to AddClass, so TObject was filled in.
  EXPECT_EQ(C.Ancestor, "TObject");
  EXPECT_EQ(C.DisplayName(), "TCounter (TObject)");
  // Methods keep the order in which they were added; index 0 is the constructor.
  EXPECT_EQ(C.Methods[1].DisplayName(), "procedure Tick;");
}

// The handler runs even when the script's reference is nil. Ref raises a script exception if there
// is no host object, so a handler that uses it needs no check of its own.
TEST(Units, HandlersThatNeedTheirHostObjectRefuseNil) {
  UnitFixture F;
  TvsClass& C = F.Unit.AddClass("TCounter");
  C.AddConstructor("Create", {},
                   [](TProgramInfo&, TExternalObject& Ext) { Ext = TExternalObject::Owned(new Counter()); });
  C.AddMethod("Tick", {}, "", [](TProgramInfo&, TExternalObject& Ext) { ++Ext.Ref<Counter>().Value; });
  C.AddMethod("Value", {}, "Integer",
              [](TProgramInfo& AInfo, TExternalObject& Ext) { AInfo.SetResult(Ext.Ref<Counter>().Value); });
  const ScriptRun ARun = F.Run(
      "var t: TCounter;\ntry\n  t.Tick;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
      "t := TCounter.Create;\nt.Tick;\nPrintLn(t.Value);\nt := nil;\nPrintLn(t.Value);");
  EXPECT_EQ(ARun.Output, "Invalid object reference\r\n1\r\n");
  EXPECT_EQ(ARun.Messages, "Runtime Error: Invalid object reference [line: 11, column: 1]\n");
}

TEST(Units, GlobalVariablesInTheirThreeForms) {
  UnitFixture F;
  int HostValue = 4;
  std::vector<std::string> Written;
  F.Unit.AddVariable("Kept", "String");
  // The script's reads and writes go through these two handlers to HostValue, so the host sees a
  // change at once.
  F.Unit.AddVariable(
      "Host", "Integer", [&](Variant& V) { V = Variant(HostValue); },
      [&](const Variant& V) { HostValue = V.AsInteger(); });
  // An empty write handler makes the variable read-only, which the compiler enforces: the
  // assignment below is refused at column 10, where ":=" stands.
  F.Unit.AddVariable("ReadOnly", "Integer", [](Variant& V) { V = Variant(1); }, {});
  int Instances = 0;
  F.Unit.AddClass("TThing");
  // The handler counts the objects created for the variable, which happens when a script uses it.
  F.Unit.AddInstance("Thing", "TThing", [&](TExternalObject&) { ++Instances; });
  // The third form keeps its value across runs of one program.
  std::unique_ptr<TProgram> AProg =
      CompileProgram(F.Script, "Kept := Kept + 'x';\nPrintLn(Kept);\nHost := Host * 10;\n");
  ASSERT_EQ(AProg->Msgs->AsInfo(), "");
  AProg->Execute();
  AProg->Execute();
  // Kept is "x" after the first run and "xx" after the second. Only "xx" is in the text, so each
  // run starts with empty output. Host goes from 4 to 40 to 400.
  EXPECT_EQ(AProg->GetResult()->GetText(), "xx\r\n");
  EXPECT_EQ(HostValue, 400);
  EXPECT_EQ(F.Compile("ReadOnly := 2;"),
            "Syntax Error: Can't assign a value to the left-side argument! [line: 1, column: 10]\n");
  // Comparing Thing with itself creates one object for both reads. After Free the next read
  // creates another, so Thing is not nil and the count ends at 2.
  const ScriptRun ARun = F.Run("PrintLn(ReadOnly);\nPrintLn(Thing = Thing);\nThing.Free;\nPrintLn(Thing <> nil);");
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "1\r\nTrue\r\nTrue\r\n");
  EXPECT_EQ(Instances, 2);
}

TEST(Units, ItemsShowInTheDesignersWords) {
  TvsUnit AUnit("U");
  EXPECT_EQ(AUnit.AddConstant("C", "Integer", Variant(3)).DisplayName(), "const C: Integer = 3");
  EXPECT_EQ(AUnit.AddFunction("F", {{"a", "Integer"}, TvsParam::Var("b", "String")}, "Boolean", {}).DisplayName(),
            "function F(a : Integer; var b : String) : Boolean;");
  EXPECT_EQ(AUnit.AddFunction("P", {TvsParam::Const("c", "Float")}, "", {}).DisplayName(),
            "procedure P(const c : Float);");
  // With bounds the array is static; without them, as on the next line, it is dynamic.
  EXPECT_EQ(AUnit.AddArray("A", "Integer", 1, 3).DisplayName(), "A = array [1 .. 3] of Integer");
  EXPECT_EQ(AUnit.AddArray("D", "Integer").DisplayName(), "D = array of Integer");
  EXPECT_EQ(AUnit.AddRecord("R").DisplayName(), "Record R");
  EXPECT_EQ(AUnit.AddForward("T").DisplayName(), "type T = class;");
  TvsClass& C = AUnit.AddClass("T", "TBase");
  EXPECT_EQ(C.DisplayName(), "T (TBase)");
  EXPECT_EQ(C.AddProperty("P", "Integer", "GetP", "SetP", {{"i", "Integer"}}, true).DisplayName(),
            "property P[i : Integer]: Integer read GetP write SetP; default;");
  // Default only with parameters at the time it is set: a parameter added
  // later does not make a second default property.
  TvsProperty& Q = C.AddProperty("Q", "Integer", "GetQ", "", {}, true);
  Q.Parameters.Add().Name = "i";
  EXPECT_FALSE(Q.IsDefault());
  EXPECT_TRUE(C.Properties[0].IsDefault());
  // The kind follows from the result type: "Integer" makes a function, and clearing it later
  // through SetResultType turns the method into a procedure.
  TvsMethod& M = C.AddMethod("M", {}, "Integer", {});
  EXPECT_EQ(M.Kind, mkFunction);
  M.SetResultType("");
  EXPECT_EQ(M.Kind, mkProcedure);
  EXPECT_EQ(C.AddClassMethod("K", {}, "String", {}).DisplayName(), "class function K : String;");
}
