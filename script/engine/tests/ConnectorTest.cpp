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
  int Calls = 0;
};

class TFakeCall : public IConnectorCall {
 public:
  TFakeCall(std::string name, TFakeState* state) : name_(std::move(name)), state_(state) {}
  void Call(const Variant& base, TConnectorArgs& args, TData& result) override {
    ++state_->Calls;
    state_->LastBase = base.ToString();
    if (SameText(name_, "Add")) {
      result.assign(1, Variant(int32_t(args[0][0].AsInteger() + args[1][0].AsInteger())));
    } else if (SameText(name_, "Bump")) {
      args[0][0] = Variant(int32_t(args[0][0].AsInteger() + 1));
    } else if (SameText(name_, "Fail")) {
      throw std::runtime_error("the far side refused");
    } else if (SameText(name_, "Stop")) {
      throw EBreak();
    } else if (SameText(name_, "Leave")) {
      throw EExit();
    } else if (SameText(name_, "Sum")) {
      // A record argument arrives with all its cells.
      int32_t sum = 0;
      for (const Variant& cell : args[0]) sum += cell.AsInteger();
      result.assign(1, Variant(sum));
    }
  }

 private:
  std::string name_;
  TFakeState* state_;
};

class TFakeMember : public IConnectorMember {
 public:
  TFakeMember(std::string name, TFakeState* state) : name_(std::move(name)), state_(state) {}
  void Read(const Variant& base, TData& result) override {
    if (SameText(name_, "Base"))
      result.assign(1, Variant(ScriptString::FromUtf8(base.ToString())));
    else
      result.assign(1, state_->Value);
  }
  void Write(const Variant& base, const TData& data) override {
    state_->LastBase = base.ToString();
    state_->Value = data[0];
  }

 private:
  std::string name_;
  TFakeState* state_;
};

class TFakeConnector : public IConnectorType {
 public:
  TFakeConnector(TFakeState* state, TSymbolTable* system) : state_(state), system_(system) {}
  std::string GetCaption() override { return "Fake"; }
  std::shared_ptr<IConnectorCall> FindMethod(const std::string& methodName, const TConnectorParams& params,
                                             TSymbol*& typSym) override {
    LastParams = params;
    for (const char* known : {"Add", "Bump", "Fail", "Stop", "Leave", "Sum"}) {
      if (!SameText(methodName, known)) continue;
      typSym = SameText(methodName, "Add") || SameText(methodName, "Sum") ? system_->FindSymbol("Integer") : nullptr;
      return std::make_shared<TFakeCall>(methodName, state_);
    }
    return nullptr;
  }
  std::shared_ptr<IConnectorMember> FindMember(const std::string& memberName, TSymbol*& typSym) override {
    if (SameText(memberName, "Value")) {
      typSym = system_->FindSymbol("Integer");
    } else if (SameText(memberName, "Base")) {
      typSym = system_->FindSymbol("String");
    } else {
      return nullptr;
    }
    return std::make_shared<TFakeMember>(memberName, state_);
  }
  TConnectorParams LastParams;

 private:
  TFakeState* state_;
  TSymbolTable* system_;
};

// Declares the connector type "TFake".
class TFakeUnit : public TvsUnitComponent {
 public:
  TFakeUnit() { UnitName = "FakeUnit"; }
  void AddUnitSymbols(TSymbolTable* table) override {
    Connector = std::make_shared<TFakeConnector>(&State, table);
    table->AddSymbol(new TConnectorSymbol("TFake", Connector));
  }
  TFakeState State;
  std::shared_ptr<TFakeConnector> Connector;
};

struct ConnectorFixture {
  ConnectorFixture() { Unit.SetScript(&Script); }
  TvsScriptComponent Script;
  TFakeUnit Unit;
};

}  // namespace

TEST(Connectors, CallsReadAndWriteThroughTheConnector) {
  ConnectorFixture f;
  testing::ScriptRun run = RunScript(
      "var c: TFake;\n"
      "c := 'far';\n"
      "PrintLn(c.Add(2, 3));\n"
      "c.Value := 41;\n"
      "PrintLn(c.Value + 1);\n"
      "PrintLn(c.Base);",
      &f.Script);
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "5\r\n42\r\nfar\r\n");
  EXPECT_EQ(f.Unit.State.LastBase, "far");
  EXPECT_EQ(f.Unit.State.Calls, 1);
}

TEST(Connectors, VariablesPassedToAMethodAreUpdated) {
  ConnectorFixture f;
  testing::ScriptRun run = RunScript(
      "var c: TFake; var i: Integer;\n"
      "i := 9;\n"
      "c.Bump(i);\n"
      "c.Bump(i);\n"
      "c.Bump(i + 100);\n"
      "PrintLn(i);",
      &f.Script);
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "11\r\n");
  // The last call's argument was no data expression: not by reference.
  ASSERT_EQ(f.Unit.Connector->LastParams.size(), 1u);
  EXPECT_FALSE(f.Unit.Connector->LastParams[0].IsVarParam);
  ASSERT_NE(f.Unit.Connector->LastParams[0].TypSym, nullptr);
  EXPECT_EQ(f.Unit.Connector->LastParams[0].TypSym->Name, "Integer");
}

TEST(Connectors, RecordArgumentsTravelWithAllTheirCells) {
  ConnectorFixture f;
  EXPECT_EQ(RunScript(
                "type TPair = record a, b: Integer; end;\n"
                "var c: TFake; var p: TPair;\n"
                "p.a := 3; p.b := 4;\n"
                "PrintLn(c.Sum(p));",
                &f.Script)
                .Output,
            "7\r\n");
}

TEST(Connectors, HostErrorsBecomeHandledScriptExceptions) {
  ConnectorFixture f;
  testing::ScriptRun run = RunScript(
      "var c: TFake;\n"
      "try\n"
      "  c.Fail;\n"
      "except\n"
      "  on e: EHostException do PrintLn(e.Message);\n"
      "end;\n"
      "c.Leave;\n"
      "PrintLn('after');",
      &f.Script);
  EXPECT_EQ(run.Messages, "");
  EXPECT_EQ(run.Output, "the far side refused\r\nafter\r\n");
}

TEST(Connectors, UnhandledConnectorFailuresAreRuntimeErrors) {
  {
    ConnectorFixture f;
    EXPECT_EQ(RunScript("var c: TFake;\nc.Fail;", &f.Script).Messages,
              "Runtime Error: the far side refused [line: 2, column: 3]\n");
  }
  {
    ConnectorFixture f;
    EXPECT_EQ(RunScript("var c: TFake;\n  c.Stop;", &f.Script).Messages,
              "Runtime Error: break without for/while/repeat or case [line: 2, column: 5]\n");
  }
}

TEST(Connectors, CompileErrors) {
  struct Case {
    const char* Text;
    const char* Messages;
  };
  const Case cases[] = {
      {"var c: TFake;\nc.Nope(1);", "Syntax Error: Method \"Nope\" not found in connector \"Fake\" [line: 2, column: 3]\n"},
      {"var c: TFake;\nPrintLn(c.Nope);", "Syntax Error: Member \"Nope\" not found in connector \"Fake\" [line: 2, column: 11]\n"},
      {"var c: TFake;\nc.Nope := 1;", "Syntax Error: Member \"Nope\" not found in connector \"Fake\" [line: 2, column: 3]\n"},
      {"var c: TFake;\nc.Value := 'text';", "Syntax Error: Type missmatch in connector [line: 2, column: 3]\n"},
  };
  for (const Case& c : cases) {
    ConnectorFixture f;
    EXPECT_EQ(CompileMessages(c.Text, &f.Script), c.Messages) << c.Text;
  }
}

}  // namespace vindral
