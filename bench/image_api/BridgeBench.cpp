// The class bridge against its peers in the same run: 1,000,000 writes and
// reads of an Integer property of a native façade against the same loop on
// a field of a script class (goal: within 3×), and a native event bound to
// a script procedure fired 100,000 times against 100,000 host calls of the
// same procedure by name (goal: within 2×).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "script/engine/vsHost.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VCLControl.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

class TCounter : public TControl {
  Q_OBJECT
  Q_PROPERTY(int Value READ Value WRITE SetValue)

 public:
  Q_INVOKABLE explicit TCounter(QObject* AOwner = nullptr) : TControl(AOwner) {}
  int Value() const { return FValue; }
  void SetValue(int V) { FValue = V; }

 private:
  int FValue = 0;
};

}  // namespace vindral::vcl

using namespace vindral;
using namespace vindral::vcl;

namespace {

constexpr int kLoop = 1000000;
constexpr int kFires = 100000;

void RunLoop(benchmark::State& AState, const std::string& AText) {
  RegisterVCLClass(&TCounter::staticMetaObject, true);
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  TvsProgram P = TvsProgram::Compile(AScript, AText);
  if (P.HasErrors()) throw std::runtime_error(P.MsgsText());
  for (auto _ : AState) {
    P.Execute();
    if (P.ResultText().find(std::to_string(kLoop)) == std::string::npos)
      throw std::runtime_error(P.ResultText() + P.MsgsText());
  }
  AState.SetItemsProcessed(AState.iterations() * kLoop);
  AWrapper.SetScript(nullptr);
}

void BM_NativePropertyLoop(benchmark::State& AState) {
  RunLoop(AState,
          "var k: TCounter;\nvar i, s: Integer;\nk := TCounter.Create(nil);\n"
          "for i := 1 to " +
              std::to_string(kLoop) + " do begin\n  k.Value := i;\n  s := k.Value;\nend;\nPrintLn(s);\nk.Free;\n");
}

void BM_ScriptFieldLoop(benchmark::State& AState) {
  RunLoop(AState,
          "type TField = class\n  Value: Integer;\nend;\nvar k: TField;\nvar i, s: Integer;\n"
          "k := TField.Create;\nfor i := 1 to " +
              std::to_string(kLoop) + " do begin\n  k.Value := i;\n  s := k.Value;\nend;\nPrintLn(s);\n");
}

const char* const kHandler =
    "var n: Integer;\nvar b: TCounter;\nprocedure Clicked(Sender: TObject);\nbegin\n  n := n + 1;\nend;\n"
    "function Count: Integer;\nbegin\n  Result := n;\nend;\n"
    "procedure Bind;\nbegin\n  b := SharedButton;\n  b.OnClick := 'Clicked';\nend;\n";

// The program is begun and stays so while C++ fires the event or calls the
// procedure; every round must reach the script.
void RunFires(benchmark::State& AState, bool ABound) {
  RegisterVCLClass(&TCounter::staticMetaObject, true);
  TCounter AButton;
  TvsUnit AHost("BenchHost");
  AHost.SetDependencies({"ClassWrapper"});
  AddFunctions(AHost, {{"SharedButton", {}, "TCounter", [&](TProgramInfo& I) {
                          Result(I, Variant(int32_t(ScriptObjectFor(I, &AButton))));
                        }}});
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  AHost.SetScript(&AScript);
  TvsProgram P = TvsProgram::Compile(AScript, kHandler);
  if (P.HasErrors()) throw std::runtime_error(P.MsgsText());
  P.BeginProgram();
  P.Call("Bind");
  const std::vector<Variant> AArgs = {Variant(int32_t(0))};
  for (auto _ : AState) {
    for (int K = 0; K < kFires; ++K) {
      if (ABound) {
        AButton.Click();
      } else {
        P.Call("Clicked", AArgs);
      }
    }
  }
  const int64_t ACount = P.Call("Count").AsInteger();
  P.EndProgram();
  if (ACount != AState.iterations() * kFires) throw std::runtime_error("the script missed calls");
  if (P.HasErrors()) throw std::runtime_error(P.MsgsText());
  AState.SetItemsProcessed(AState.iterations() * kFires);
  AHost.SetScript(nullptr);
  AWrapper.SetScript(nullptr);
}

void BM_BoundEventFired(benchmark::State& AState) {
  RunFires(AState, true);
}

void BM_ScriptProcedureCalled(benchmark::State& AState) {
  RunFires(AState, false);
}

}  // namespace

BENCHMARK(BM_NativePropertyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFieldLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundEventFired)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptProcedureCalled)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#include "BridgeBench.moc"
