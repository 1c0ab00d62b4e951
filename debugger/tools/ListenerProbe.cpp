// Runs the debugger's listener without windows for the protocol tests and
// prints every event on standard output, one line each:
//   listener_probe nohandler|refuse|debug
// The port comes from BRANNIX_PORT (0: any free port) and is printed first
// as "PORT n". In "debug" mode every stop asks the host for the expression
// class, x, the source, the call stack and the adapter result, toggles a
// breakpoint at the stop and goes on with STEPOVER. Ends when standard
// input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "debugger/remote/vsRemoteDebugClient.h"

using namespace vindral;

namespace {

std::mutex GOut;

void Say(const std::string& AText) {
  std::lock_guard<std::mutex> G(GOut);
  std::printf("%s\n", AText.c_str());
  std::fflush(stdout);
}

// Each CR LF becomes "|".
std::string OneLine(const std::string& AText) {
  std::string A;
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText.compare(I, 2, "\r\n") == 0) {
      A += '|';
      ++I;
    } else {
      A += AText[I];
    }
  }
  return A;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string AMode = argc > 1 ? argv[1] : "debug";
  TvsRemoteDebugClient AClient;
  const char* APort = std::getenv("BRANNIX_PORT");
  AClient.SetPort(APort ? std::atoi(APort) : 9101);
  if (AMode != "nohandler")
    AClient.OnDebugStart = [&](TRemoteProgram*, bool& ADebug, TDebugSession* S) {
      ADebug = AMode != "refuse";
      Say("START " + std::to_string(S->Id));
    };
  AClient.OnDebug = [](TRemoteProgram* P, TRemoteExpr* E, TDebugSession* S) {
    std::string A = "STOP " + std::to_string(S->Id) + " " + std::to_string(E->Line) + " " + std::to_string(E->Col) +
                    " " + std::to_string(E->Pos) + " " + E->SourceName;
    A += " class=" + E->GetExprClass();
    A += " x=" + P->GetVariable("x");
    A += " source=" + OneLine(E->GetSourceCode());
    A += " stack=" + P->GetCallStack();
    A += " adapter=" + OneLine(P->GetAdapterResult());
    A += std::string(" bp=") + (P->SetBreakpoint(E->SourceName, E->Line) ? "V" : "F");
    A += " count=" + std::to_string(P->BreakpointCount());
    P->SetExecState(2);
    Say(A);
  };
  AClient.OnDebugStop = [](TRemoteProgram*, TDebugSession* S) { Say("END " + std::to_string(S->Id)); };
  AClient.OnSessionEnd = [](TDebugSession* S, const std::string& M) {
    Say("CLOSED " + std::to_string(S->Id) + " " + M);
  };
  if (!AClient.SetActive(true)) {
    std::fprintf(stderr, "listener_probe: %s\n", AClient.LastError().c_str());
    return 1;
  }
  Say("PORT " + std::to_string(AClient.ListeningPort()));
  std::string ALine;
  while (std::getline(std::cin, ALine)) {
  }
  AClient.SetActive(false);
  return 0;
}
