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
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsTokenizer.h"

using namespace vindral;

namespace {

class TStepBudget : public IDebugger {
 public:
  void StartDebug(TProgram*) override { steps_ = 0; }
  void DoDebug(TProgram* prog, TExpr*) override {
    if (++steps_ == 20000) prog->Stop();
  }
  void StopDebug(TProgram*) override {}
  void EnterFunc(TProgram*, TExpr*) override {}
  void LeaveFunc(TProgram*, TExpr*) override {}

 private:
  int steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    TMsgs msgs;
    TTokenizer tokenizer(text, kMainModule, &msgs);
    try {
      while (tokenizer.HasMore()) tokenizer.Discard();
    } catch (const EScriptError&) {
    }
  }
  static TvsScriptComponent* script = [] {
    auto* s = new TvsScriptComponent();
    s->Config().MaxDataSize = 1 << 20;
    s->Config().MaxRecursionDepth = 200;
    s->Config().Timeout = 1;
    return s;
  }();
  static TStepBudget budget;
  std::unique_ptr<TProgram> prog = script->Compile(text);
  if (prog->Msgs->GetMsgCount() == 0 && size < 400) {
    if (size % 2 == 0) {
      prog->SetDebugger(&budget);
      prog->Execute(1);
    } else {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) prog->Stop();
      });
      prog->Execute(1);
      {
        std::lock_guard<std::mutex> lock(m);
        done = true;
      }
      cv.notify_one();
      watchdog.join();
    }
  }
  return 0;
}
