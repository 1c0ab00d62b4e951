// The debugger's listener with the script engine's remote-debug connection:
// a real run stops, is watched and stepped, all over loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>

#include <mutex>
#include <thread>

#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/remote/LineWire.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"

using namespace vindral;

TEST(Listener, DebugsARealRunOverLoopback) {
  TvsRemoteDebugClient AClient;
  AClient.SetPort(0);
  // The handlers run on a peer thread, so they add to Seen under this mutex.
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
  // Port 0 let the system choose, so the script has to be given the port really bound.
  AProg.AttachRemoteDebugger("127.0.0.1", AClient.ListeningPort());
  AProg.Execute();
  EXPECT_FALSE(AProg.HasErrors()) << AProg.MsgsText();
  // Waits for the peer thread, so Seen can be read below without the mutex.
  AClient.SetActive(false);
  const std::vector<std::string> Want = {
      "main:var s : String;\r\nvar n : Integer;\r\ns := 'Größe';\r\nn := 3;\r\nn := n * 2;\r\n",
      "3 TAssignExpr s='' n=0", "4 TAssignExpr s='Größe' n=0", "5 TAssignExpr s='Größe' n=3", "end"};
  // The first stop is line 3; the breakpoint set there at line 4 is what stops the RUN.
  EXPECT_EQ(Seen, Want);
}

TEST(Listener, RefusesRequestsWhileTheHostRuns) {
  TvsRemoteDebugClient AClient;
  // A session that is never served has FStopped false. The wire is empty, so the expected
  // exception also shows that the check comes before any read.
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
  // The input ends after a stop and without STOPDEBUG, so the close counts as a fault and is
  // reported.
  EXPECT_EQ(AEnd, kWireClosed);
}

namespace {

// Opens a bare loopback connection that sends nothing. The caller closes the descriptor; -1 means
// the connection failed.
int ConnectTo(int APort) {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(uint16_t(APort));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

// Polls Done for about 5 seconds (200 times 25 ms) and asks once more at the end, so a slow
// machine delays a test rather than failing it.
template <typename F>
bool WaitFor(F Done) {
  for (int I = 0; I < 200; ++I) {
    if (Done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return Done();
}

}  // namespace

// Hosts that connect and hang up at once leave nothing to show: no message
// for any of them, and no session stays.
TEST(Listener, HostsGoneBeforeTheirFirstMessageShowNothing) {
  TvsRemoteDebugClient AClient;
  AClient.SetPort(0);
  // Atomic because many peer threads count at the same time.
  std::atomic<int> AMessages{0}, AEnded{0};
  AClient.OnDebugStart = [](TRemoteProgram*, bool& D, TDebugSession*) { D = true; };
  AClient.OnSessionEnd = [&](TDebugSession*, const std::string& M) {
    ++AEnded;
    if (!M.empty()) ++AMessages;
  };
  ASSERT_TRUE(AClient.SetActive(true)) << AClient.LastError();
  // Depending on timing, a hang-up is met by the early look at the socket, by the first write or
  // by the first read, or the connection is refused at the session limit. None of these may give a
  // message.
  for (int I = 0; I < 300; ++I) {
    const int Fd = ConnectTo(AClient.ListeningPort());
    ASSERT_GE(Fd, 0);
    ::close(Fd);
  }
  EXPECT_TRUE(WaitFor([&] { return AClient.SessionCount() == 0; }));
  // The count can be 0 while connections still wait to be accepted, so it is tested again after a
  // pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(WaitFor([&] { return AClient.SessionCount() == 0; }));
  AClient.SetActive(false);
  // The number of ended sessions is only printed, as a host found gone at once causes no end
  // event.
  EXPECT_EQ(AMessages.load(), 0) << AEnded.load() << " sessions ended";
}

// At most 16 sessions at once; a further host is told not to debug and runs on.
TEST(Listener, RefusesMoreThanSixteenSessionsWithADoNotDebugAnswer) {
  TvsRemoteDebugClient AClient;
  AClient.SetPort(0);
  std::mutex M;
  std::condition_variable CV;
  bool ARelease = false;
  std::atomic<int> AStarted{0};
  // Holds each session inside its start event, so that all 16 places stay taken while the further
  // hosts connect.
  AClient.OnDebugStart = [&](TRemoteProgram*, bool& D, TDebugSession*) {
    ++AStarted;
    std::unique_lock<std::mutex> G(M);
    CV.wait(G, [&] { return ARelease; });
    D = false;
  };
  ASSERT_TRUE(AClient.SetActive(true)) << AClient.LastError();
  std::vector<int> AFds;
  for (int I = 0; I < 16; ++I) AFds.push_back(ConnectTo(AClient.ListeningPort()));
  // The further hosts may connect only when all 16 handlers are waiting; otherwise one of them
  // could take a free place.
  EXPECT_TRUE(WaitFor([&] { return AStarted.load() == 16; }));
  std::vector<int> AExtra;
  for (int I = 0; I < 4; ++I) AExtra.push_back(ConnectTo(AClient.ListeningPort()));
  for (int Fd : AExtra) {
    ASSERT_GE(Fd, 0);
    std::string AGot;
    char ABuf[256];
    pollfd P{Fd, POLLIN, 0};
    // TCP may deliver the refusal in pieces, so it is gathered until the listener closes the
    // connection. The 5 second limit keeps a missing answer from hanging the test.
    while (::poll(&P, 1, 5000) == 1) {
      const ssize_t N = ::recv(Fd, ABuf, sizeof ABuf, 0);
      if (N <= 0) break;
      AGot.append(ABuf, size_t(N));
    }
    EXPECT_EQ(AGot, "CONTINUEDEBUG\r\nF\r\nSETSTEPEXPEVAL\r\nF\r\nQUIT\r\n");
    ::close(Fd);
  }
  // A refused host never reaches the start handler.
  EXPECT_EQ(AStarted.load(), 16);
  EXPECT_LE(AClient.SessionCount(), 16);
  {
    // Has to come before SetActive(false), which waits for the peer threads: breaking their
    // connections does not wake a handler that waits on CV. Setting the flag under M keeps a
    // handler from missing the notification.
    std::lock_guard<std::mutex> G(M);
    ARelease = true;
  }
  CV.notify_all();
  for (int Fd : AFds) ::close(Fd);
  AClient.SetActive(false);
}
