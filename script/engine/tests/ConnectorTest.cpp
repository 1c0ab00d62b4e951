// Connector members: late-bound calls, reads and writes handed to a
// connector type that the compiler asks for every name.

#include <gtest/gtest.h>

#include <stdexcept>

#include "script/engine/tests/ScriptTestSupport.h"
#include "script/engine/vsAnsiText.h"

namespace vindral {
namespace {

using testing::CompileMessages;
using testing::RunScript;

// A connector that knows Add(a, b), Bump(var x), Fail(), Echo(r) and the
// members Value (Integer) and Base (the base value as a string).
struct TFakeState {
  Variant Value = Variant(int32_t(0));
  std::string LastBase;
  // Counts method calls, including those that end in a throw; member reads and writes leave it
  // alone.
  int Calls = 0;
};

// One object stands for one resolved method name, and the branch is picked by that name when the
// script runs. The state is borrowed, so it must outlive the connector's calls.
class TFakeCall : public IConnectorCall {
 public:
  TFakeCall(std::string AName, TFakeState* AState) : FName(std::move(AName)), FState(AState) {}
  void Call(const Variant& ABase, TConnectorArgs& AArgs, TData& AResult) override {
    // Count and base are recorded before the branches, so they also hold for Fail, Stop and Leave,
    // which throw.
    ++FState->Calls;
    FState->LastBase = ABase.ToString();
    if (SameText(FName, "Add")) {
      // The first index picks the argument, the second its cell; a plain Integer sits in cell 0.
      // Add(2, 3) gives a result of one cell, 5.
      AResult.assign(1, Variant(int32_t(AArgs[0][0].AsInteger() + AArgs[1][0].AsInteger())));
    } else if (SameText(FName, "Bump")) {
      // The new value goes into the argument cell and no result is set. The script sees the change
      // when its argument was a variable.
      AArgs[0][0] = Variant(int32_t(AArgs[0][0].AsInteger() + 1));
    } else if (SameText(FName, "Fail")) {
      throw std::runtime_error("the far side refused");
    } else if (SameText(FName, "Stop")) {
      // A break signal with no loop around it in the script; the run is expected to report it as a
      // runtime error.
      throw EBreak();
    } else if (SameText(FName, "Leave")) {
      // Unlike Stop, this ends just the connector call: the script is expected to go on with its
      // next statement.
      throw EExit();
    } else if (SameText(FName, "Sum")) {
      // A record argument arrives with all its cells.
      int32_t Sum = 0;
      for (const Variant& ACell : AArgs[0]) Sum += ACell.AsInteger();
      AResult.assign(1, Variant(Sum));
    }
  }

 private:
  std::string FName;
  TFakeState* FState;
};

class TFakeMember : public IConnectorMember {
 public:
  TFakeMember(std::string AName, TFakeState* AState) : FName(std::move(AName)), FState(AState) {}
  void Read(const Variant& ABase, TData& AResult) override {
    // Names other than Base fall through to Value, which is enough because FindMember hands out no
    // member for an unknown name.
    if (SameText(FName, "Base"))
      AResult.assign(1, Variant(ScriptString::FromUtf8(ABase.ToString())));
    else
      AResult.assign(1, FState->Value);
  }
  void Write(const Variant& ABase, const TData& AData) override {
    FState->LastBase = ABase.ToString();
    FState->Value = AData[0];
  }

 private:
  std::string FName;
  TFakeState* FState;
};

// The compiler asks here for each name after the dot. A null return becomes a "not found" syntax
// error, while a found name also reports its type through ATypSym.
class TFakeConnector : public IConnectorType {
 public:
  TFakeConnector(TFakeState* AState, TSymbolTable* ASystem) : FState(AState), FSystem(ASystem) {}
  std::string GetCaption() override { return "Fake"; }
  std::shared_ptr<IConnectorCall> FindMethod(const std::string& AMethodName, const TConnectorParams& AParams,
                                             TSymbol*& ATypSym) override {
    // Stored before the name is looked up, so each lookup overwrites the one before and a test
    // sees the parameters of the last call compiled.
    LastParams = AParams;
    // A new method needs its name here and a branch in TFakeCall::Call; with the name alone it
    // would compile and do nothing.
    for (const char* Known : {"Add", "Bump", "Fail", "Stop", "Leave", "Sum"}) {
      if (!SameText(AMethodName, Known)) continue;
      // The condition covers both comparisons, since || binds tighter than ?:. A null type marks a
      // method without a result.
      ATypSym = SameText(AMethodName, "Add") || SameText(AMethodName, "Sum") ? FSystem->FindSymbol("Integer") : nullptr;
      return std::make_shared<TFakeCall>(AMethodName, FState);
    }
    return nullptr;
  }
  std::shared_ptr<IConnectorMember> FindMember(const std::string& MemberName, TSymbol*& ATypSym) override {
    if (SameText(MemberName, "Value")) {
      // This type is what lets the compiler refuse c.Value := 'text'.
      ATypSym = FSystem->FindSymbol("Integer");
    } else if (SameText(MemberName, "Base")) {
      ATypSym = FSystem->FindSymbol("String");
    } else {
      return nullptr;
    }
    return std::make_shared<TFakeMember>(MemberName, FState);
  }
  TConnectorParams LastParams;

 private:
  TFakeState* FState;
  TSymbolTable* FSystem;
};

// Declares the connector type "TFake".
class TFakeUnit : public TvsUnitComponent {
 public:
  TFakeUnit() { UnitName = "FakeUnit"; }
  void AddUnitSymbols(TSymbolTable* ATable) override {
    // Ownership is shared with the symbol, so a test can still read LastParams through the unit.
    // The connector keeps plain pointers to State and the table.
    Connector = std::make_shared<TFakeConnector>(&State, ATable);
    ATable->AddSymbol(new TConnectorSymbol("TFake", Connector));
  }
  TFakeState State;
  std::shared_ptr<TFakeConnector> Connector;
};

struct ConnectorFixture {
  // The unit must be tied to the script before anything is compiled, or TFake would be an unknown
  // type.
  ConnectorFixture() { Unit.SetScript(&Script); }
  // Declared before Unit so that it is destroyed after it; the unit was given this object's
  // address.
  TvsScriptComponent Script;
  TFakeUnit Unit;
};

}  // namespace

TEST(Connectors, CallsReadAndWriteThroughTheConnector) {
  ConnectorFixture F;
  testing::ScriptRun ARun = RunScript(
      "var c: TFake;\n"
      "c := 'far';\n"
      "PrintLn(c.Add(2, 3));\n"
      "c.Value := 41;\n"
      "PrintLn(c.Value + 1);\n"
      "PrintLn(c.Base);",
      &F.Script);
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "5\r\n42\r\nfar\r\n");
  EXPECT_EQ(F.Unit.State.LastBase, "far");
  // Add is the one method call; the accesses to Value and Base go through TFakeMember.
  EXPECT_EQ(F.Unit.State.Calls, 1);
}

TEST(Connectors, VariablesPassedToAMethodAreUpdated) {
  ConnectorFixture F;
  testing::ScriptRun ARun = RunScript(
      "var c: TFake; var i: Integer;\n"
      "i := 9;\n"
      "c.Bump(i);\n"
      "c.Bump(i);\n"
      "c.Bump(i + 100);\n"
      "PrintLn(i);",
      &F.Script);
  EXPECT_EQ(ARun.Messages, "");
  // Two calls take i from 9 to 11. The third works on the value 111 - 100 + 100 = 111, bumps that
  // temporary to 112 and leaves i as it was.
  EXPECT_EQ(ARun.Output, "11\r\n");
  // The last call's argument was no data expression: not by reference.
  ASSERT_EQ(F.Unit.Connector->LastParams.size(), 1u);
  EXPECT_FALSE(F.Unit.Connector->LastParams[0].IsVarParam);
  ASSERT_NE(F.Unit.Connector->LastParams[0].TypSym, nullptr);
  // An expression loses its by-reference flag but still arrives with its type.
  EXPECT_EQ(F.Unit.Connector->LastParams[0].TypSym->Name, "Integer");
}

TEST(Connectors, RecordArgumentsTravelWithAllTheirCells) {
  ConnectorFixture F;
  EXPECT_EQ(RunScript("type TPair = record a, b: Integer; end;\n"
                      "var c: TFake; var p: TPair;\n"
                      "p.a := 3; p.b := 4;\n"
                      "PrintLn(c.Sum(p));",
                      &F.Script)
                .Output,
            "7\r\n");
}

TEST(Connectors, HostErrorsBecomeHandledScriptExceptions) {
  ConnectorFixture F;
  testing::ScriptRun ARun = RunScript(
      "var c: TFake;\n"
      "try\n"
      "  c.Fail;\n"
      "except\n"
      "  on e: EHostException do PrintLn(e.Message);\n"
      "end;\n"
      "c.Leave;\n"
      "PrintLn('after');",
      &F.Script);
  EXPECT_EQ(ARun.Messages, "");
  // The first line shows the thrown text reaching e.Message; the second shows that EExit from
  // Leave did not end the main block.
  EXPECT_EQ(ARun.Output, "the far side refused\r\nafter\r\n");
}

TEST(Connectors, UnhandledConnectorFailuresAreRuntimeErrors) {
  {
    ConnectorFixture F;
    // Column 3 is the method name after "c.", not the start of the statement.
    EXPECT_EQ(RunScript("var c: TFake;\nc.Fail;", &F.Script).Messages,
              "Runtime Error: the far side refused [line: 2, column: 3]\n");
  }
  {
    ConnectorFixture F;
    EXPECT_EQ(RunScript("var c: TFake;\n  c.Stop;", &F.Script).Messages,
              "Runtime Error: break without for/while/repeat or case [line: 2, column: 5]\n");
  }
}

TEST(Connectors, CompileErrors) {
  struct Case {
    const char* Text;
    const char* Messages;
  };
  const Case Cases[] = {
      {"var c: TFake;\nc.Nope(1);",
       "Syntax Error: Method \"Nope\" not found in connector \"Fake\" [line: 2, column: 3]\n"},
      {"var c: TFake;\nPrintLn(c.Nope);",
       "Syntax Error: Member \"Nope\" not found in connector \"Fake\" [line: 2, column: 11]\n"},
      {"var c: TFake;\nc.Nope := 1;",
       "Syntax Error: Member \"Nope\" not found in connector \"Fake\" [line: 2, column: 3]\n"},
      {"var c: TFake;\nc.Value := 'text';", "Syntax Error: Type missmatch in connector [line: 2, column: 3]\n"},
  };
  for (const Case& C : Cases) {
    // A fresh script and unit for each case keep messages and symbols of one from reaching the
    // next.
    ConnectorFixture F;
    EXPECT_EQ(CompileMessages(C.Text, &F.Script), C.Messages) << C.Text;
  }
}

}  // namespace vindral
