// The script component, its configuration and units, switches, include files
// and filters.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsCompUnits.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

std::vector<std::string> UnitNames(TvsScriptComponent& script) {
  std::vector<std::string> names;
  for (const auto& u : script.Config().Units) names.push_back(u.Name);
  return names;
}

std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Turns "~" into ";" and may name units it needs.
class TTildeFilter : public TvsFilter {
 public:
  std::string Process(const std::string& text, TMsgs* msgs) override {
    std::string out = TvsFilter::Process(text, msgs);
    for (char& c : out)
      if (c == '~') c = ';';
    return out;
  }
  std::string ClassName() const override { return "TTildeFilter"; }
};

// A unit declared in code.
class TNamedUnit : public TvsUnitComponent {
 public:
  TNamedUnit(const std::string& name, std::vector<std::string> deps, bool fail = false) : fail_(fail) {
    UnitName = name;
    Dependencies = std::move(deps);
  }
  void AddUnitSymbols(TSymbolTable* table) override {
    if (fail_) throw EHostError("unit failed");
    table->AddSymbol(new TConstSymbol(UnitName + "Value", table->FindSymbol("Integer"), Variant(int32_t(UnitName.size()))));
  }

 private:
  bool fail_;
};

}  // namespace

TEST(ScriptComponent, StartsWithTheInternalAndDefaultUnits) {
  TvsScriptComponent script;
  EXPECT_EQ(UnitNames(script), (std::vector<std::string>{"Internal", "Default"}));
  EXPECT_EQ(script.Version(), "1.1");
  script.SetVersion("2.0");
  EXPECT_EQ(script.Version(), "1.1");
  EXPECT_EQ(RunScript("PrintLn(42); Print('x');", &script).Output, "42\r\nx");
  // Unit names qualify; Param answers outside the run parameters with unassigned.
  EXPECT_EQ(RunScript("PrintLn(Param(5));", &script).Output, "\r\n");
  EXPECT_EQ(CompileMessages("Internal.PrintLn(1);"), "Syntax Error: Unknown name \"PrintLn\" [line: 1, column: 10]\n");
}

TEST(ScriptComponent, UnitsAttachThroughTheirScriptProperty) {
  TvsScriptComponent script;
  TvsUnit a("A"), b("B");
  a.SetScript(&script);
  b.SetScript(&script);
  EXPECT_EQ(UnitNames(script), (std::vector<std::string>{"Internal", "Default", "A", "B"}));
  a.SetScript(&script);  // moves to the end
  EXPECT_EQ(UnitNames(script), (std::vector<std::string>{"Internal", "Default", "B", "A"}));
  a.SetScript(nullptr);
  EXPECT_EQ(UnitNames(script), (std::vector<std::string>{"Internal", "Default", "B"}));
  EXPECT_FALSE(script.RemoveUnit(&a));
  EXPECT_EQ(Raised([&] { b.SetUnitName("C"); }), "Can't change UnitName while property \"Script\" is assigned!");
  {
    TvsUnit temporary("T");
    temporary.SetScript(&script);
  }
  EXPECT_EQ(UnitNames(script).size(), 3u);
  // A unit outliving its component simply loses it.
  auto owner = std::make_unique<TvsScriptComponent>();
  TvsUnit survivor("S");
  survivor.SetScript(owner.get());
  owner.reset();
  EXPECT_EQ(survivor.Script(), nullptr);
}

TEST(ScriptComponent, UnitsAreOrderedByTheirDependencies) {
  TvsScriptComponent script;
  TNamedUnit top("Top", {"Base"}), base("Base", {});
  top.SetScript(&script);
  base.SetScript(&script);
  EXPECT_EQ(RunScript("PrintLn(TopValue + BaseValue);", &script).Output, "7\r\n");
  TNamedUnit missing("Lonely", {"Nowhere"});
  missing.SetScript(&script);
  EXPECT_EQ(CompileMessages("", &script), "Syntax Error: Unit \"Nowhere\" referenced in unit \"Lonely\" not found\n");
  missing.SetScript(nullptr);
  TNamedUnit x("X", {"Y"}), y("Y", {"X"});
  x.SetScript(&script);
  y.SetScript(&script);
  EXPECT_EQ(CompileMessages("", &script), "Syntax Error: Circular referencing units detected!\n");
  x.SetScript(nullptr);
  y.SetScript(nullptr);
  TNamedUnit broken("Broken", {}, true);
  broken.SetScript(&script);
  EXPECT_EQ(CompileMessages("", &script), "Error: unit failed\n");
}

TEST(ScriptComponent, IncludeFilesComeFromTheHandlerOrTheScriptPaths) {
  const auto dir = TestFolder() / "includes";
  std::filesystem::create_directories(dir);
  WriteFileBytes(dir / "lib.inc", "const FromFile = 'file';\nprocedure Hello; begin PrintLn('hello'); end;");
  TvsScriptComponent script;
  script.Config().SetScriptPaths({dir.string()});
  EXPECT_EQ(script.Config().ScriptPaths()[0].back(), '/');
  EXPECT_EQ(RunScript("{$I 'lib.inc'}\nHello;\nPrintLn(FromFile);", &script).Output, "hello\r\nfile\r\n");
  // Declarations of an include inside a block stay in that block.
  EXPECT_EQ(CompileMessages("begin {$INCLUDE 'lib.inc'} end;\nHello;", &script),
            "Syntax Error: Unknown name \"Hello\" [line: 2, column: 1]\n");
  EXPECT_EQ(CompileMessages("{$I 'missing.inc'}", &script),
            "Syntax Error: Couldn't find file \"missing.inc\" on input paths [line: 1, column: 5]\n");
  EXPECT_EQ(CompileMessages("{$I 42}", &script), "Syntax Error: Name of include file expected [line: 1, column: 5]\n");
  // A handler that supplies the text wins; no file is looked for.
  std::vector<std::string> asked;
  script.SetOnInclude([&](const std::string& name, std::string& source) {
    asked.push_back(name);
    if (name == "virtual.inc") source = "const V = 'virtual';";
  });
  EXPECT_EQ(RunScript("{$INCLUDE 'virtual.inc'}\nPrintLn(V);", &script).Output, "virtual\r\n");
  EXPECT_EQ(asked, (std::vector<std::string>{"virtual.inc"}));
  // An error in an included file names the file.
  WriteFileBytes(dir / "bad.inc", "\nPrintLn(Nope);");
  const std::string messages = CompileMessages("{$I 'bad.inc'}", &script);
  EXPECT_EQ(messages.substr(0, messages.find(", file:")), "Syntax Error: Unknown name \"Nope\" [line: 2, column: 9");
  EXPECT_NE(messages.find("/includes/bad.inc]"), std::string::npos);
}

TEST(ScriptComponent, SwitchesAndFilters) {
  TvsScriptComponent script;
  // An unknown switch is listed, skipped, and the compile goes on.
  EXPECT_EQ(CompileMessages("{$OPTIMIZE ON}\nPrintLn(Nope);", &script),
            "Syntax Error: Compilerswitch \"OPTIMIZE\" unknown [line: 1, column: 3]\n"
            "Syntax Error: Unknown name \"Nope\" [line: 2, column: 9]\n");
  EXPECT_EQ(CompileMessages("PrintLn(1);\n{$Q x", &script),
            "Syntax Error: Compilerswitch \"Q\" unknown [line: 2, column: 3]\n"
            "Syntax Error: Compilerswitch \"Q\" not closed [line: 2, column: 3]\n");
  // An accepted switch whose brace never closes stops at the end of the text.
  script.SetOnInclude([](const std::string&, std::string& source) { source = "PrintLn('inner');"; });
  EXPECT_EQ(CompileMessages("PrintLn(1);\n{$I 'x.inc'\n", &script),
            "Syntax Error: Compilerswitch \"I\" not closed [line: 2, column: 5]\n");
  script.SetOnInclude([](const std::string&, std::string& source) { source = "PrintLn('inner')~"; });
  EXPECT_EQ(CompileMessages("{$F 'x.inc'}", &script),
            "Syntax Error: There is no filter assigned to TvsScriptComponent.Config.Filter [line: 1, column: 5]\n");
  TTildeFilter filter;
  filter.Dependencies = {"Nowhere"};
  script.Config().SetFilter(&filter);
  const ScriptRun run = RunScript("PrintLn('outer')~\n{$FILTER 'x'}~", &script);
  EXPECT_EQ(run.Messages, "Error: The filter \"TTildeFilter\" depends on unit \"Nowhere\" that is not available.\n");
  filter.Dependencies.clear();
  EXPECT_EQ(RunScript("PrintLn('outer')~\n{$F 'x'}~", &script).Output, "outer\r\ninner\r\n");
  {
    TTildeFilter gone;
    script.Config().SetFilter(&gone);
  }
  EXPECT_EQ(script.Config().Filter(), nullptr);
}

TEST(ScriptComponent, ConfigurationAssignsItsSettings) {
  TConfiguration a, b;
  a.CompilerOptions = coOptimize;
  a.MaxDataSize = 1600;
  a.MemoryleakWarning = true;
  a.Timeout = 3;
  a.StackChunkSize = 7;
  a.SetScriptPaths({"one", ""});
  b.Assign(a);
  EXPECT_EQ(b.CompilerOptions, coOptimize);
  EXPECT_EQ(b.MaxDataSize, 1600);
  EXPECT_TRUE(b.MemoryleakWarning);
  EXPECT_EQ(b.Timeout, 3);
  EXPECT_EQ(b.StackChunkSize, 4096);  // not assigned
  EXPECT_EQ(b.ScriptPaths(), (std::vector<std::string>{"one/", "/"}));
  // The result type falls back to the default one.
  TvsDefaultResultType other;
  b.SetResultType(&other);
  EXPECT_EQ(b.ResultType(), &other);
  b.SetResultType(nullptr);
  EXPECT_NE(b.ResultType(), &other);
}

TEST(InternalUnit, RegisteredFunctionsAreDeclaredForEveryCompile) {
  RegisterInternalFunction("TestTwice", {"x", "Integer"}, "Integer",
                           [](TProgramInfo& info) { info.SetResult(2 * info.GetValueAsInteger("x")); });
  RegisterInternalFunction("TestSwap", {"@a", "Integer", "&b", "Integer"}, "", [](TProgramInfo& info) {
    info.SetValue("a", info.GetValueAsInteger("b"));
  });
  EXPECT_EQ(RunScript("var i: Integer;\nTestSwap(i, TestTwice(21));\nPrintLn(i);").Output, "42\r\n");
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile("");
  auto* swap = dynamic_cast<TFuncSymbol*>(prog->RootTable->FindSymbol("TestSwap"));
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->Kind, fkProcedure);
  EXPECT_EQ(swap->GetDescription(), "procedure TestSwap(var a: Integer; const b: Integer)");
}

TEST(InternalUnitFailure, ABadRegistrationFailsEveryCompile) {
  RegisterInternalFunction("TestBroken", {"x", "NoSuchType"}, "", [](TProgramInfo&) {});
  EXPECT_EQ(CompileMessages("PrintLn(1);"),
            "Error: AddInternalFunctions failed on TestBroken\r\n"
            "Type \"NoSuchType\" not found for parameter \"x\" of function \"TestBroken\"\n");
  EXPECT_EQ(TInternalUnit::Instance().Remove("testbroken"), 1u);
  EXPECT_EQ(CompileMessages("PrintLn(1);"), "");
}
