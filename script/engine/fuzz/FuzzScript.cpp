// Feeds arbitrary text to the tokenizer and to the compiler; compiled
// programs whose text is short also run. Half of them run under a step
// budget kept through the debugger hook, so endless loops end after a few
// thousand statements; the other half run without a debugger, so the fast
// call and loop paths are exercised too, and a watchdog stops them after
// 50 ms, as the program's own time-out would after seconds.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "script/engine/vsComp.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsTokenizer.h"

using namespace vindral;

namespace {

class TStepBudget : public IDebugger {
 public:
  void StartDebug(TProgram*) override { FSteps = 0; }
  void DoDebug(TProgram* AProg, TExpr*) override {
    if (++FSteps == 20000) AProg->Stop();
  }
  void StopDebug(TProgram*) override {}
  void EnterFunc(TProgram*, TExpr*) override {}
  void LeaveFunc(TProgram*, TExpr*) override {}

 private:
  int FSteps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string AText(reinterpret_cast<const char*>(AData), ASize);
  {
    TMsgs AMsgs;
    TTokenizer ATokenizer(AText, kMainModule, &AMsgs);
    try {
      while (ATokenizer.HasMore()) ATokenizer.Discard();
    } catch (const EScriptError&) {
    }
  }
  static TvsScriptComponent* AScript = [] {
    auto* S = new TvsScriptComponent();
    S->Config().MaxDataSize = 1 << 20;
    S->Config().MaxRecursionDepth = 200;
    S->Config().Timeout = 1;
    return S;
  }();
  static TStepBudget Budget;
  std::unique_ptr<TProgram> AProg = CompileProgram(*AScript, AText);
  if (AProg->Msgs->GetMsgCount() == 0 && ASize < 400) {
    if (ASize % 2 == 0) {
      AProg->SetDebugger(&Budget);
      AProg->Execute(1);
    } else {
      std::mutex m;
      std::condition_variable cv;
      bool Done = false;
      std::thread Watchdog([&] {
        std::unique_lock<std::mutex> Lock(m);
        if (!cv.wait_for(Lock, std::chrono::milliseconds(50), [&] { return Done; })) AProg->Stop();
      });
      AProg->Execute(1);
      {
        std::lock_guard<std::mutex> Lock(m);
        Done = true;
      }
      cv.notify_one();
      Watchdog.join();
    }
  }
  return 0;
}
