// The debugger's listener with the script engine's remote-debug connection:
// a real run stops, is watched and stepped, all over loopback.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/LineWire.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"

using namespace vindral;

TEST(Listener, DebugsARealRunOverLoopback) {
  TvsRemoteDebugClient AClient;
  AClient.SetPort(0);
  std::mutex M;
  std::vector<std::string> Seen;
  AClient.OnDebugStart = [&](TRemoteProgram* P, bool& D, TDebugSession*) {
    D = true;
    std::lock_guard<std::mutex> G(M);
    Seen.push_back("main:" + P->GetMainSourceCode());
  };
  AClient.OnDebug = [&](TRemoteProgram* P, TRemoteExpr* E, TDebugSession*) {
    std::lock_guard<std::mutex> G(M);
    Seen.push_back(std::to_string(E->Line) + " " + E->GetExprClass() + " s=" + P->GetVariable("s") +
                   " n=" + P->GetVariable("n"));
    if (E->Line == 3) {
      EXPECT_TRUE(P->SetBreakpoint(E->SourceName, 4));
      P->SetExecState(0);
    } else {
      P->SetExecState(1);
    }
  };
  AClient.OnDebugStop = [&](TRemoteProgram*, TDebugSession*) {
    std::lock_guard<std::mutex> G(M);
    Seen.push_back("end");
  };
  ASSERT_TRUE(AClient.SetActive(true)) << AClient.LastError();
  ASSERT_GT(AClient.ListeningPort(), 0);

  TvsScriptComponent AScript;
  TvsProgram AProg =
      TvsProgram::Compile(AScript, "var s : String;\nvar n : Integer;\ns := 'Größe';\nn := 3;\nn := n * 2;\n");
  ASSERT_EQ(AProg.Msgs().GetMsgCount(), 0) << AProg.MsgsText();
  AProg.AttachRemoteDebugger("127.0.0.1", AClient.ListeningPort());
  AProg.Execute();
  EXPECT_FALSE(AProg.HasErrors()) << AProg.MsgsText();
  AClient.SetActive(false);
  const std::vector<std::string> Want = {
      "main:var s : String;\r\nvar n : Integer;\r\ns := 'Größe';\r\nn := 3;\r\nn := n * 2;\r\n",
      "3 TAssignExpr s='' n=0", "4 TAssignExpr s='Größe' n=0", "5 TAssignExpr s='Größe' n=3", "end"};
  // The first stop is line 3; the breakpoint set there at line 4 is what stops the RUN.
  EXPECT_EQ(Seen, Want);
}

TEST(Listener, RefusesRequestsWhileTheHostRuns) {
  TvsRemoteDebugClient AClient;
  TDebugSession S(&AClient, std::make_unique<TMemoryLineWire>(""));
  EXPECT_THROW(S.Program()->GetVariable("x"), ERemoteNotStopped);
  EXPECT_THROW(S.Program()->SetExecState(0), ERemoteNotStopped);
}

TEST(Listener, TogglesItsListOnlyWhenTheHostAgrees) {
  TvsRemoteDebugClient AClient;
  // One stop at which the handler toggles (V), toggles again (V), sets
  // three, removes the first (the third moves up), and one refused (F).
  std::string AIn = "DODEBUG\r\n" + std::string("\0\0\0\1\0\0\0\1\0\0\0\1", 12) + "a\r\n";
  AIn += "V\r\nV\r\nV\r\nV\r\nV\r\nV\r\nF\r\n";
  std::vector<int> Lines;
  AClient.OnDebug = [&](TRemoteProgram* P, TRemoteExpr*, TDebugSession*) {
    P->SetBreakpoint("a", 1);
    P->SetBreakpoint("a", 1);
    for (int L : {1, 2, 3}) P->SetBreakpoint("a", L);
    P->SetBreakpoint("a", 1);
    EXPECT_FALSE(P->SetBreakpoint("a", 9));
    for (int I = 0; I < P->BreakpointCount(); ++I) Lines.push_back(P->Breakpoints(I).Line);
  };
  std::string AEnd;
  AClient.OnSessionEnd = [&](TDebugSession*, const std::string& M) { AEnd = M; };
  AClient.ServeConnection(std::make_unique<TMemoryLineWire>(AIn));
  EXPECT_EQ(Lines, (std::vector<int>{3, 2}));
  EXPECT_EQ(AEnd, kWireClosed);
}
