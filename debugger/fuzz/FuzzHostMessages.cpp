// Feeds arbitrary bytes as the host's side of a remote-debug conversation
// to the debugger's session reader, whose handlers ask at every stop what
// the debug window asks (expression class, a watch, the source, the call
// stack, the adapter result, a breakpoint) and then go on. Its starting inputs are
// conversations recorded from the protocol tests' fake host and from a
// real host.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/remote/LineWire.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TvsRemoteDebugClient AClient;
  AClient.OnDebugStart = [](TRemoteProgram*, bool& ADebug, TDebugSession*) { ADebug = true; };
  AClient.OnDebug = [](TRemoteProgram* P, TRemoteExpr* E, TDebugSession*) {
    (void)E->GetExprClass();
    (void)P->GetVariable("x");
    (void)E->GetSourceCode();
    (void)P->GetCallStack();
    (void)P->GetAdapterResult();
    P->SetBreakpoint(E->SourceName, E->Line);
    P->SetExecState(E->Line & 7);
  };
  AClient.ServeConnection(std::make_unique<TMemoryLineWire>(std::string(reinterpret_cast<const char*>(Data), Size)));
  return 0;
}
