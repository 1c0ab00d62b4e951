// The script component, its configuration and units, switches, include files
// and filters.

#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsProgramInfoAccess.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Lists the units in the order the configuration holds them, so a comparison checks attachment and
// position at once.
std::vector<std::string> UnitNames(TvsScriptComponent& AScript) {
  std::vector<std::string> Names;
  for (const auto& U : AScript.Config().Units) Names.push_back(U.Name);
  return Names;
}

// Returns the text of the exception that F throws, or an empty string when it returns normally. An
// exception not derived from std::exception passes through and fails the test.
std::string Raised(const std::function<void()>& F) {
  try {
    F();
  } catch (const std::exception& E) {
    return E.what();
  }
  return "";
}

// Turns "~" into ";" and may name units it needs.
class TTildeFilter : public TvsFilter {
 public:
  // The inherited processing runs first and the replacement works on its result. The text keeps
  // its length, so positions in messages still fit the source.
  std::string Process(const std::string& AText, TMsgs* AMsgs) override {
    std::string AOut = TvsFilter::Process(AText, AMsgs);
    for (char& C : AOut)
      if (C == '~') C = ';';
    return AOut;
  }
  // This name appears in the message about a unit the filter needs but can't get.
  std::string ClassName() const override { return "TTildeFilter"; }
};

// A unit declared in code.
class TNamedUnit : public TvsUnitComponent {
 public:
  // The name is set here, before the unit can be attached, because a unit with a script refuses a
  // new name.
  TNamedUnit(const std::string& AName, std::vector<std::string> Deps, bool Fail = false) : FFail(Fail) {
    UnitName = AName;
    Dependencies = std::move(Deps);
  }
  // Declares one constant whose value is the length of the unit's name, so a script can prove
  // which units were added: "Top" gives TopValue = 3. The type is looked up through the table
  // passed in.
  void AddUnitSymbols(TSymbolTable* ATable) override {
    // Throws before anything is added, to show how a compile reports a unit that fails.
    if (FFail) throw EHostError("unit failed");
    ATable->AddSymbol(
        new TConstSymbol(UnitName + "Value", ATable->FindSymbol("Integer"), Variant(int32_t(UnitName.size()))));
  }

 private:
  bool FFail;
};

}  // namespace

TEST(ScriptComponent, StartsWithTheInternalAndDefaultUnits) {
  TvsScriptComponent AScript;
  EXPECT_EQ(UnitNames(AScript), (std::vector<std::string>{"Internal", "Default"}));
  EXPECT_EQ(AScript.Version(), "1.1");
  // Setting a version has no effect; the component keeps reporting its own.
  AScript.SetVersion("2.0");
  EXPECT_EQ(AScript.Version(), "1.1");
  // PrintLn ends its output with a carriage return and line feed, Print adds nothing.
  EXPECT_EQ(RunScript("PrintLn(42); Print('x');", &AScript).Output, "42\r\nx");
  // Unit names qualify; Param answers outside the run parameters with unassigned.
  EXPECT_EQ(RunScript("PrintLn(Param(5));", &AScript).Output, "\r\n");
  // Qualifying with Internal searches that unit alone, and PrintLn isn't declared there. The error
  // points at the name behind the dot, column 10.
  EXPECT_EQ(CompileMessages("Internal.PrintLn(1);"), "Syntax Error: Unknown name \"PrintLn\" [line: 1, column: 10]\n");
}

TEST(ScriptComponent, UnitsAttachThroughTheirScriptProperty) {
  TvsScriptComponent AScript;
  TvsUnit A("A"), B("B");
  // Attaching appends to the list, behind the two units the component starts with.
  A.SetScript(&AScript);
  B.SetScript(&AScript);
  EXPECT_EQ(UnitNames(AScript), (std::vector<std::string>{"Internal", "Default", "A", "B"}));
  A.SetScript(&AScript);  // moves to the end
  EXPECT_EQ(UnitNames(AScript), (std::vector<std::string>{"Internal", "Default", "B", "A"}));
  A.SetScript(nullptr);
  EXPECT_EQ(UnitNames(AScript), (std::vector<std::string>{"Internal", "Default", "B"}));
  // A is already detached, so there is nothing to remove and the call reports false.
  EXPECT_FALSE(AScript.RemoveUnit(&A));
  EXPECT_EQ(Raised([&] { B.SetUnitName("C"); }), "Can't change UnitName while property \"Script\" is assigned!");
  {
    // The destructor must take the unit out of the list, or the component would keep a dangling
    // pointer. The count returns to 3: Internal, Default and B.
    TvsUnit Temporary("T");
    Temporary.SetScript(&AScript);
  }
  EXPECT_EQ(UnitNames(AScript).size(), 3u);
  // A unit outliving its component simply loses it.
  auto AOwner = std::make_unique<TvsScriptComponent>();
  TvsUnit Survivor("S");
  Survivor.SetScript(AOwner.get());
  // Destroying the component has to clear the unit's back pointer; otherwise Survivor would reach
  // for a dead component in its own destructor.
  AOwner.reset();
  EXPECT_EQ(Survivor.Script(), nullptr);
}

TEST(ScriptComponent, UnitsAreOrderedByTheirDependencies) {
  TvsScriptComponent AScript;
  // Top needs Base but is attached first, so the order of attachment alone would be wrong. The sum
  // is 3 + 4 = 7, the lengths of the two names.
  TNamedUnit Top("Top", {"Base"}), ABase("Base", {});
  Top.SetScript(&AScript);
  ABase.SetScript(&AScript);
  EXPECT_EQ(RunScript("PrintLn(TopValue + BaseValue);", &AScript).Output, "7\r\n");
  TNamedUnit Missing("Lonely", {"Nowhere"});
  Missing.SetScript(&AScript);
  EXPECT_EQ(CompileMessages("", &AScript), "Syntax Error: Unit \"Nowhere\" referenced in unit \"Lonely\" not found\n");
  // Each faulty unit is detached before the next case, since its error would otherwise show up in
  // the following compile as well.
  Missing.SetScript(nullptr);
  // X and Y need each other, so no order can satisfy both.
  TNamedUnit X("X", {"Y"}), Y("Y", {"X"});
  X.SetScript(&AScript);
  Y.SetScript(&AScript);
  EXPECT_EQ(CompileMessages("", &AScript), "Syntax Error: Circular referencing units detected!\n");
  X.SetScript(nullptr);
  Y.SetScript(nullptr);
  TNamedUnit Broken("Broken", {}, true);
  Broken.SetScript(&AScript);
  // The exception thrown by the unit becomes a message of kind "Error" without a position, and
  // doesn't leave the compile.
  EXPECT_EQ(CompileMessages("", &AScript), "Error: unit failed\n");
}

TEST(ScriptComponent, IncludeFilesComeFromTheHandlerOrTheScriptPaths) {
  const auto Dir = TestFolder() / "includes";
  std::filesystem::create_directories(Dir);
  WriteFileBytes(Dir / "lib.inc", "const FromFile = 'file';\nprocedure Hello; begin PrintLn('hello'); end;");
  TvsScriptComponent AScript;
  AScript.Config().SetScriptPaths({Dir.string()});
  // Paths are stored with a closing slash, so a file name can be appended directly.
  EXPECT_EQ(AScript.Config().ScriptPaths()[0].back(), '/');
  EXPECT_EQ(RunScript("{$I 'lib.inc'}\nHello;\nPrintLn(FromFile);", &AScript).Output, "hello\r\nfile\r\n");
  // Declarations of an include inside a block stay in that block.
  EXPECT_EQ(CompileMessages("begin {$INCLUDE 'lib.inc'} end;\nHello;", &AScript),
            "Syntax Error: Unknown name \"Hello\" [line: 2, column: 1]\n");
  EXPECT_EQ(CompileMessages("{$I 'missing.inc'}", &AScript),
            "Syntax Error: Couldn't find file \"missing.inc\" on input paths [line: 1, column: 5]\n");
  // The switch takes a quoted name; a number is rejected at its own position.
  EXPECT_EQ(CompileMessages("{$I 42}", &AScript), "Syntax Error: Name of include file expected [line: 1, column: 5]\n");
  // A handler that supplies the text wins; no file is looked for.
  std::vector<std::string> Asked;
  // The handler supplies text for one name only. For others it leaves Source alone, and the search
  // through the script paths still happens, which the bad.inc case below relies on.
  AScript.SetOnInclude([&](const std::string& AName, std::string& Source) {
    Asked.push_back(AName);
    if (AName == "virtual.inc") Source = "const V = 'virtual';";
  });
  EXPECT_EQ(RunScript("{$INCLUDE 'virtual.inc'}\nPrintLn(V);", &AScript).Output, "virtual\r\n");
  EXPECT_EQ(Asked, (std::vector<std::string>{"virtual.inc"}));
  // An error in an included file names the file.
  WriteFileBytes(Dir / "bad.inc", "\nPrintLn(Nope);");
  const std::string AMessages = CompileMessages("{$I 'bad.inc'}", &AScript);
  EXPECT_EQ(AMessages.substr(0, AMessages.find(", file:")), "Syntax Error: Unknown name \"Nope\" [line: 2, column: 9");
  EXPECT_NE(AMessages.find("/includes/bad.inc]"), std::string::npos);
}

TEST(ScriptComponent, SwitchesAndFilters) {
  TvsScriptComponent AScript;
  // An unknown switch is listed, skipped, and the compile goes on.
  EXPECT_EQ(CompileMessages("{$OPTIMIZE ON}\nPrintLn(Nope);", &AScript),
            "Syntax Error: Compilerswitch \"OPTIMIZE\" unknown [line: 1, column: 3]\n"
            "Syntax Error: Unknown name \"Nope\" [line: 2, column: 9]\n");
  // An unknown switch that is also left open gives two messages, both at the switch's name.
  EXPECT_EQ(CompileMessages("PrintLn(1);\n{$Q x", &AScript),
            "Syntax Error: Compilerswitch \"Q\" unknown [line: 2, column: 3]\n"
            "Syntax Error: Compilerswitch \"Q\" not closed [line: 2, column: 3]\n");
  // An accepted switch whose brace never closes stops at the end of the text.
  AScript.SetOnInclude([](const std::string&, std::string& Source) { Source = "PrintLn('inner');"; });
  EXPECT_EQ(CompileMessages("PrintLn(1);\n{$I 'x.inc'\n", &AScript),
            "Syntax Error: Compilerswitch \"I\" not closed [line: 2, column: 5]\n");
  // This text compiles only after filtering, because the tilde has to become a semicolon.
  AScript.SetOnInclude([](const std::string&, std::string& Source) { Source = "PrintLn('inner')~"; });
  EXPECT_EQ(CompileMessages("{$F 'x.inc'}", &AScript),
            "Syntax Error: There is no filter assigned to TvsScriptComponent.Config.Filter [line: 1, column: 5]\n");
  TTildeFilter AFilter;
  // The filter asks for a unit the component doesn't have, so the compile fails even though the
  // filter itself could do its work.
  AFilter.Dependencies = {"Nowhere"};
  AScript.Config().SetFilter(&AFilter);
  const ScriptRun ARun = RunScript("PrintLn('outer')~\n{$FILTER 'x'}~", &AScript);
  EXPECT_EQ(ARun.Messages, "Error: The filter \"TTildeFilter\" depends on unit \"Nowhere\" that is not available.\n");
  AFilter.Dependencies.clear();
  // Both texts pass through the filter: the tildes in the main script and the one in the text that
  // the switch pulls in.
  EXPECT_EQ(RunScript("PrintLn('outer')~\n{$F 'x'}~", &AScript).Output, "outer\r\ninner\r\n");
  {
    // A filter that dies while it is configured must vanish from the configuration, which would
    // otherwise use a destroyed object in the next compile.
    TTildeFilter Gone;
    AScript.Config().SetFilter(&Gone);
  }
  EXPECT_EQ(AScript.Config().Filter(), nullptr);
}

TEST(ScriptComponent, ConfigurationAssignsItsSettings) {
  TConfiguration A, B;
  A.CompilerOptions = coOptimize;
  A.MaxDataSize = 1600;
  A.MemoryleakWarning = true;
  A.Timeout = 3;
  A.StackChunkSize = 7;
  A.SetScriptPaths({"one", ""});
  // Copies the settings checked below but leaves out the chunk size: A holds 7 while B stays at
  // 4096.
  B.Assign(A);
  EXPECT_EQ(B.CompilerOptions, coOptimize);
  EXPECT_EQ(B.MaxDataSize, 1600);
  EXPECT_TRUE(B.MemoryleakWarning);
  EXPECT_EQ(B.Timeout, 3);
  EXPECT_EQ(B.StackChunkSize, 4096);  // not assigned
  // The closing slash is added to an empty path too, so it turns into "/".
  EXPECT_EQ(B.ScriptPaths(), (std::vector<std::string>{"one/", "/"}));
  // The result type falls back to the default one.
  TvsDefaultResultType Other;
  B.SetResultType(&Other);
  EXPECT_EQ(B.ResultType(), &Other);
  // A null pointer selects the default type again, so ResultType never hands back the one set
  // before.
  B.SetResultType(nullptr);
  EXPECT_NE(B.ResultType(), &Other);
}

TEST(InternalUnit, RegisteredFunctionsAreDeclaredForEveryCompile) {
  // Parameters are given as pairs of name and type, followed by the result type. Registrations
  // belong to the whole process and stay until removed, so later tests see them as well.
  RegisterInternalFunction("TestTwice", {"x", "Integer"}, "Integer",
                           [](TProgramInfo& AInfo) { AInfo.SetResult(2 * AInfo.GetValueAsInteger("x")); });
  // An "@" before the name makes a var parameter and "&" a const one, as the description checked
  // below shows. The empty result type makes it a procedure.
  RegisterInternalFunction("TestSwap", {"@a", "Integer", "&b", "Integer"}, "",
                           [](TProgramInfo& AInfo) { AInfo.SetValue("a", AInfo.GetValueAsInteger("b")); });
  // The inner call yields 2 * 21 = 42, which arrives in b and is written through a into the
  // variable i.
  EXPECT_EQ(RunScript("var i: Integer;\nTestSwap(i, TestTwice(21));\nPrintLn(i);").Output, "42\r\n");
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "");
  auto* Swap = dynamic_cast<TFuncSymbol*>(AProg->RootTable->FindSymbol("TestSwap"));
  ASSERT_NE(Swap, nullptr);
  EXPECT_EQ(Swap->Kind, fkProcedure);
  EXPECT_EQ(Swap->GetDescription(), "procedure TestSwap(var a: Integer; const b: Integer)");
}

// The Internal unit's functions are declared as a compile looks them up; a
// walk of its table still lists every one, in the order of registration,
// whatever the script used before.
TEST(InternalUnit, ATableWalkedAfterLookUpsListsEveryFunctionInOrder) {
  RegisterInternalFunction("TestLateFirst", {"x", "Integer"}, "Integer", [](TProgramInfo&) {});
  RegisterInternalFunction("TestLateSecond", {}, "String", [](TProgramInfo&) {});
  // Compiles a source and walks the table of the Internal unit. The names are copied into strings
  // because the program, with its tables, is gone when the lambda returns.
  const auto Names = [](const std::string& ASource) {
    TvsScriptComponent AScript;
    std::unique_ptr<TProgram> AProg = CompileProgram(AScript, ASource);
    // A source that failed to compile would make the comparison meaningless, so it must give no
    // messages.
    EXPECT_EQ(AProg->Msgs->GetMsgCount(), 0) << ASource;
    auto* AUnit = dynamic_cast<TUnitSymbol*>(AProg->RootTable->FindSymbol("Internal"));
    std::vector<std::string> AResult;
    if (!AUnit || !AUnit->Table) return AResult;
    for (int I = 0; I < AUnit->Table->Count(); ++I) AResult.push_back(AUnit->Table->Symbols(I)->Name);
    return AResult;
  };
  const std::vector<std::string> AUntouched = Names("");
  // Uses the later registration before the earlier one, and one function through the unit's name,
  // so an order that followed the look-ups would differ from the untouched walk.
  const std::vector<std::string> AUsed =
      Names("var s: String;\ns := TestLateSecond + IntToStr(TestLateFirst(1)) + Internal.UpperCase(s);");
  EXPECT_EQ(AUsed, AUntouched);
  // Completeness is measured against the registry, so functions left by other tests don't disturb
  // the count.
  EXPECT_EQ(AUntouched.size(), TInternalUnit::Instance().Count());
  const auto AFirst = std::find(AUntouched.begin(), AUntouched.end(), "TestLateFirst");
  const auto ASecond = std::find(AUntouched.begin(), AUntouched.end(), "TestLateSecond");
  ASSERT_NE(ASecond, AUntouched.end());
  EXPECT_EQ(AFirst + 1, ASecond);
  // Each removal reports how many entries it took out, here 1 + 1.
  EXPECT_EQ(TInternalUnit::Instance().Remove("TestLateFirst") + TInternalUnit::Instance().Remove("TestLateSecond"), 2u);
  EXPECT_EQ(CompileMessages("TestLateSecond;"), "Syntax Error: Unknown name \"TestLateSecond\" [line: 1, column: 1]\n");
}

TEST(InternalUnitFailure, ABadRegistrationFailsEveryCompile) {
  // Registering an unknown type is accepted at first; the failure appears in the compile, which
  // names both the function and the parameter.
  RegisterInternalFunction("TestBroken", {"x", "NoSuchType"}, "", [](TProgramInfo&) {});
  EXPECT_EQ(CompileMessages("PrintLn(1);"),
            "Error: AddInternalFunctions failed on TestBroken\r\n"
            "Type \"NoSuchType\" not found for parameter \"x\" of function \"TestBroken\"\n");
  // The name is matched without regard to case. The removal is essential: while the entry exists,
  // every later compile in this process fails.
  EXPECT_EQ(TInternalUnit::Instance().Remove("testbroken"), 1u);
  EXPECT_EQ(CompileMessages("PrintLn(1);"), "");
}

// Built-ins declared on demand behave as if all were declared up front: a
// script's own routine of the same name hides the built-in, the unit's name
// still reaches it, host code finds one the script never named, and a
// registration made between two compiles is seen by the second only.
TEST(InternalUnit, BuiltInsDeclaredOnDemandKeepTheirScopeRules) {
  EXPECT_EQ(RunScript("function UpperCase(s: String): String; begin Result := 'own ' + s; end;\n"
                      "PrintLn(UpperCase('a')); PrintLn(Internal.UpperCase('a')); PrintLn(LowerCase('B'));")
                .Output,
            "own a\r\nA\r\nb\r\n");
  // Declared by the script before the built-in's first look-up, and after it.
  EXPECT_EQ(RunScript("PrintLn(IntToStr(1));\nfunction IntToStr(i: Integer): String; begin Result := 'mine'; end;\n"
                      "PrintLn(IntToStr(2)); PrintLn(Internal.IntToStr(3));")
                .Output,
            "1\r\nmine\r\n3\r\n");

  TvsScriptComponent AScript;
  // The script declares one variable and uses no built-in, so the call below can't profit from a
  // look-up made while compiling.
  std::unique_ptr<TProgram> ABefore = CompileProgram(AScript, "var g: Integer;\n");
  ASSERT_EQ(ABefore->Msgs->AsInfo(), "");
  // The host's call runs between BeginProgram and EndProgram.
  ABefore->BeginProgram();
  TProgramInfo AInfo = TProgramInfoAccess::Make(ABefore->RootTable, ABefore.get());
  EXPECT_EQ(AInfo.GetFunc("UpperCase")->Call({Variant(ScriptString("abc"))})->Value().ToString(), "ABC");
  ABefore->EndProgram();

  RegisterInternalFunction("TestBetweenCompiles", {"x", "Integer"}, "Integer",
                           [](TProgramInfo& I) { I.SetResult(I.GetValueAsInteger("x") + 1); });
  // The earlier program keeps the set of functions it was compiled with, even for a name it is
  // asked about only now.
  EXPECT_EQ(ABefore->RootTable->FindSymbol("TestBetweenCompiles"), nullptr);
  EXPECT_EQ(RunScript("PrintLn(TestBetweenCompiles(41));").Output, "42\r\n");
  EXPECT_EQ(TInternalUnit::Instance().Remove("TestBetweenCompiles"), 1u);
  EXPECT_NE(CompileMessages("PrintLn(TestBetweenCompiles(1));").find("Unknown name \"TestBetweenCompiles\""),
            std::string::npos);
}

// A unit's own symbol of a built-in's name: each unit's name reaches its own,
// in a compile with the unit and in one without it.
TEST(InternalUnit, AUnitsSymbolOfABuiltInsNameLeavesTheBuiltInToItsUnit) {
  class TShadowUnit : public TvsUnitComponent {
   public:
    TShadowUnit() { UnitName = "Shadow"; }
    void AddUnitSymbols(TSymbolTable* ATable) override {
      // The constant 5 can't be mistaken for a result of the function, so the output tells which
      // symbol was found.
      ATable->AddSymbol(new TConstSymbol("UpperCase", ATable->FindSymbol("Integer"), Variant(int32_t(5))));
    }
  };
  TvsScriptComponent AWith;
  TShadowUnit AUnit;
  AUnit.SetScript(&AWith);
  EXPECT_EQ(RunScript("PrintLn(Shadow.UpperCase); PrintLn(Internal.UpperCase('a'));", &AWith).Output, "5\r\nA\r\n");
  EXPECT_EQ(RunScript("PrintLn(UpperCase('b'));").Output, "B\r\n");
  // Repeats the first script after a compile without the unit, to show that neither compile leaves
  // its choice behind for the next.
  EXPECT_EQ(RunScript("PrintLn(Shadow.UpperCase); PrintLn(Internal.UpperCase('c'));", &AWith).Output, "5\r\nC\r\n");
}

// A built-in that host code takes out of a compile's table stays out when the
// table is walked later, and the table no longer frees it.
TEST(InternalUnit, ABuiltInTakenOutOfTheTableStaysOut) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "");
  auto* AUnit = dynamic_cast<TUnitSymbol*>(AProg->RootTable->FindSymbol("Internal"));
  ASSERT_TRUE(AUnit && AUnit->Table);
  TSymbolTable* ATable = AUnit->Table;
  // The look-up declares the function in this table, so there is a symbol to take out.
  TSymbol* AUpper = ATable->FindLocal("UpperCase");
  ASSERT_NE(AUpper, nullptr);
  ASSERT_GE(ATable->Remove(AUpper), 0);
  // After the removal the caller owns the symbol and has to free it.
  const std::unique_ptr<TSymbol> AOwned(AUpper);
  EXPECT_EQ(ATable->FindLocal("UpperCase"), nullptr);
  bool AListed = false;
  // Walking the table declares what is still undeclared. This is the step that could bring the
  // removed function back.
  for (int I = 0; I < ATable->Count(); ++I) AListed = AListed || ATable->Symbols(I) == AUpper;
  EXPECT_FALSE(AListed);
  // One entry fewer than the registry: the others are all there and no replacement was made.
  EXPECT_EQ(size_t(ATable->Count()) + 1, TInternalUnit::Instance().Count());
  EXPECT_NE(ATable->FindLocal("LowerCase"), nullptr);
}
