// What a host does with the host headers alone: a unit whose functions call
// back into the script by name, keep data for one run and name their bad
// arguments, and a program compiled, run and called through TvsProgram.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/engine/vsHost.h"
#include "script/engine/vsHostProgram.h"

using namespace vindral;

namespace {

int GCountersAlive = 0;

struct TRunCounter {
  TRunCounter() { ++GCountersAlive; }
  ~TRunCounter() { --GCountersAlive; }
  TRunCounter(const TRunCounter&) = delete;
  TRunCounter& operator=(const TRunCounter&) = delete;
  int Value = 0;
};

struct TOtherHostObject {};

const char kCounterKey = 0;

void DeclareHostUnit(TvsUnit& U) {
  AddFunctions(U, {
                      {"Apply",
                       {{"Func", "String"}, {"X", "Integer"}},
                       "Integer",
                       [](TProgramInfo& I) { Result(I, I.CallFunction(Str(I, "Func"), {Variant(Int(I, "X"))})); }},
                      {"Tick",
                       {},
                       "Integer",
                       [](TProgramInfo& I) { Result(I, Variant(++I.HostData<TRunCounter>(&kCounterKey).Value)); }},
                      {"Check",
                       {{"N", "Integer"}},
                       "",
                       [](TProgramInfo& I) {
                         if (Int(I, "N") <= 0) I.ArgError("N", "must be positive");
                       }},
                      {"IsOther",
                       {{"Obj", "TObject"}},
                       "Boolean",
                       [](TProgramInfo& I) { Result(I, Variant(I.ExternalArg<TOtherHostObject>("Obj") != nullptr)); }},
                  });
}

struct THost {
  TvsScriptComponent Script;
  TvsUnit Unit{"Host"};
  THost() {
    DeclareHostUnit(Unit);
    Unit.SetScript(&Script);
  }
  ~THost() { Unit.SetScript(nullptr); }
  // Output and messages of one run, CR LF as LF.
  std::string Run(const std::string& AText) {
    TvsProgram P = TvsProgram::Compile(Script, AText);
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    for (size_t At = AOut.find('\r'); At != std::string::npos; At = AOut.find('\r')) AOut.erase(At, 1);
    return AOut;
  }
};

const char* const kTwice = "function Twice(n: Integer): Integer;\nbegin\n  Result := 2 * n;\nend;\n";

}  // namespace

TEST(HostApi, HostFunctionsCallScriptRoutinesByName) {
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const TCase kCases[] = {
      // From the main block and from inside a routine: both find the global.
      {"PrintLn(Apply('Twice', 21));", "42\n"},
      {"procedure Outer;\nbegin\n  PrintLn(Apply('Twice', 5));\nend;\nOuter;", "10\n"},
      // Routines nest: the called routine may call the host again.
      {"function Again(n: Integer): Integer;\nbegin\n  if n > 0 then Result := Apply('Twice', n - 1) else "
       "Result := 1;\nend;\nPrintLn(Apply('Again', 3));",
       "4\n"},
      // An unknown name is a host exception the script may catch.
      {"try\n  Apply('Nope', 1);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;",
       "Function/Method \"Nope\" not found\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    THost H;
    EXPECT_EQ(H.Run(std::string(kTwice) + C.Script), C.Expected);
  }
}

TEST(HostApi, HostDataLastsOneRunAndIsFreedWithIt) {
  THost H;
  TvsProgram P = TvsProgram::Compile(H.Script, "PrintLn(Tick);\nPrintLn(Tick);\nPrintLn(Tick);");
  ASSERT_FALSE(P.HasErrors()) << P.MsgsText();
  P.Execute();
  EXPECT_EQ(P.ResultText(), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(GCountersAlive, 0) << "the run's data outlived the run";
  // A second run of the same program starts afresh.
  P.Execute();
  EXPECT_EQ(P.ResultText(), "1\r\n2\r\n3\r\n");
  // Data of a run still going is there until the program goes.
  {
    TvsProgram Q = TvsProgram::Compile(H.Script, "function Next: Integer;\nbegin\n  Result := Tick;\nend;\n");
    Q.BeginProgram();
    ASSERT_TRUE(Q.IsInitialized());
    EXPECT_EQ(Q.Call("Next").AsInteger(), 1);
    EXPECT_EQ(Q.Call("Next").AsInteger(), 2);
    EXPECT_EQ(GCountersAlive, 1);
  }
  EXPECT_EQ(GCountersAlive, 0) << "a program that never ended kept its run's data";
}

TEST(HostApi, ArgumentErrorsNameTheParameterAndTheFunction) {
  THost H;
  EXPECT_EQ(H.Run("Check(1);\ntry\n  Check(0);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;"),
            "Invalid argument \"N\" to Check: must be positive\n");
  // Uncaught, it stops the run as a run-time error.
  EXPECT_NE(H.Run("Check(-1);").find("Invalid argument \"N\" to Check: must be positive"), std::string::npos);
}

TEST(HostApi, ObjectArgumentsGiveOnlyTheirOwnHostType) {
  THost H;
  // A plain script object binds no host object; nil binds nothing either.
  EXPECT_EQ(H.Run("var o: TObject;\no := TObject.Create;\nPrintLn(IsOther(o));\nPrintLn(IsOther(nil));"),
            "False\nFalse\n");
}

TEST(HostApi, ProgramsReportCompileErrorsAndRunTimeErrors) {
  THost H;
  TvsProgram Bad = TvsProgram::Compile(H.Script, "PrintLn(;");
  EXPECT_TRUE(Bad.HasErrors());
  EXPECT_NE(Bad.MsgsText().find("Syntax Error"), std::string::npos) << Bad.MsgsText();
  Bad.Execute();  // refused, never a crash
  EXPECT_TRUE(Bad.HasErrors());

  TvsProgram Failing = TvsProgram::Compile(H.Script, "var a: array of Integer;\nPrintLn(a[3]);");
  ASSERT_FALSE(Failing.HasErrors()) << Failing.MsgsText();
  Failing.Execute();
  EXPECT_TRUE(Failing.HasErrors());
  EXPECT_NE(Failing.MsgsText().find("Runtime Error"), std::string::npos) << Failing.MsgsText();

  // Calls need a begun run; a script exception a call leaves is listed.
  TvsProgram Calls = TvsProgram::Compile(
      H.Script, std::string(kTwice) + "procedure Boom;\nbegin\n  raise Exception.Create('boom');\nend;\n");
  EXPECT_THROW(Calls.Call("Twice", {Variant(int32_t(2))}), EHostError);
  Calls.BeginProgram();
  EXPECT_EQ(Calls.Call("Twice", {Variant(int32_t(4))}).AsInteger(), 8);
  EXPECT_ANY_THROW(Calls.Call("Boom"));
  EXPECT_TRUE(Calls.HasErrors());
  Calls.EndProgram();
}

TEST(HostApi, ProgramsListTheirUnitsAndDeclarations) {
  THost H;
  const TvsProgram P = TvsProgram::Compile(H.Script, "");
  const std::vector<TvsDeclaration> ADecls = P.Declarations();
  const TvsDeclaration* AHost = nullptr;
  for (const TvsDeclaration& D : ADecls)
    if (D.Kind == TvsDeclKind::Unit && D.Name == "Host") AHost = &D;
  ASSERT_NE(AHost, nullptr);
  std::vector<std::string> ARoutines;
  for (const TvsDeclaration& D : AHost->Members)
    if (D.Kind == TvsDeclKind::Routine) ARoutines.push_back(D.Description);
  EXPECT_EQ(ARoutines,
            (std::vector<std::string>{"function Apply(Func: String; X: Integer): Integer", "function Tick: Integer",
                                      "procedure Check(N: Integer)", "function IsOther(Obj: TObject): Boolean"}));
}
