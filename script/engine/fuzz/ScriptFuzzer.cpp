// Feeds arbitrary text to the tokenizer and to the compiler; compiled
// programs whose main block is short run with small limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/engine/vsComp.h"
#include "script/engine/vsTokenizer.h"

using namespace vindral;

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
  std::unique_ptr<TProgram> prog = script->Compile(text);
  // Run only small programs: the time-out stops endless loops, but the
  // fuzzer should spend its time compiling.
  if (prog->Msgs->GetMsgCount() == 0 && size < 400) prog->Execute(1);
  return 0;
}
