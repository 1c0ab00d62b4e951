/*
 * Accepts debugged hosts over TCP and runs each conversation on its own thread. The acceptor
 * thread starts a peer thread per connection, whose ServeConnection reads the host's messages and
 * calls the event handlers. Inside the start and stop events FStopped is true, and the proxies
 * write requests and read answers on the same wire; QUIT then hands the conversation back to the
 * host. Peers, Sessions and NextId are shared between the threads under one lock, which is not
 * held while handlers run.
 */
#include "debugger/remote/vsRemoteDebugClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <thread>

#include "foundation/remote/LineWire.h"
#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

// Indexed by the Mode of SetExecState, so the order of the words is part of the interface.
const char* const kModeWords[] = {"RUN", "STEPINTO", "STEPOVER", "RUNCURSOR", "RUNRETURN"};

// Bounds on what a host may announce: far beyond any script, far below
// what would exhaust memory.
constexpr int32_t kMaxBlockLines = 1 << 20;
// Measured on the Windows-1252 text with its line ends, before the conversion to UTF-8; ReadLines
// tests it after each line, so the text can pass it by one line at most.
constexpr size_t kMaxBlockBytes = size_t(64) << 20;

std::string ToWire(const std::string& AUtf8) {
  return Utf8ToWindows1252(AUtf8);
}

std::string FromWire(const std::string& AAnsi) {
  return Windows1252ToUtf8(AAnsi);
}

// Count lines, each followed by CR LF in the result.
std::string ReadLines(TLineWire& AWire, long long ACount) {
  if (ACount < 0 || ACount > kMaxBlockLines)
    throw ELineWireError("Ungültige Zeilenanzahl vom Host: " + std::to_string(ACount));
  std::string AText;
  for (long long I = 0; I < ACount; ++I) {
    AText += AWire.ReadLn();
    AText += "\r\n";
    if (AText.size() > kMaxBlockBytes) throw ELineWireError("Der Text vom Host ist zu groß.");
  }
  return FromWire(AText);
}

}  // namespace

// ---- proxies ----

TLineWire& TRemoteClass::Wire() const {
  return FSession->Wire();
}

void TRemoteClass::CheckStopped() const {
  if (!FSession->Stopped()) throw ERemoteNotStopped();
}

// Runs a request; a failed one breaks the connection, as its state is unknown.
template <class F>
auto Guarded(TDebugSession* ASession, F&& AFunc) -> decltype(AFunc()) {
  // A failed exchange may leave half an answer on the wire, which the next request would take for
  // its own. ERemoteNotStopped is thrown before this point and leaves the connection intact.
  try {
    return AFunc();
  } catch (const ELineWireError&) {
    ASession->Abort();
    throw;
  }
}

bool TRemoteProgram::SetBreakpoint(const std::string& SourceName, int Line) {
  CheckStopped();
  const bool AOk = Guarded(FSession, [&] {
    Wire().WriteLn("SETBREAKPOINT");
    Wire().WriteLn(ToWire(SourceName));
    Wire().WriteInteger(Line);
    return Wire().ReadLn() == "V";
  });
  // The list follows the host's: a refused toggle changes nothing here.
  if (!AOk) return false;
  const auto Same = [&](const TSourcePosition& P) { return P.SourceName == SourceName && P.Line == Line; };
  if (auto It = std::find_if(FBreakpoints.begin(), FBreakpoints.end(), Same); It != FBreakpoints.end()) {
    *It = FBreakpoints.back();
    FBreakpoints.pop_back();
  } else {
    FBreakpoints.push_back({SourceName, Line});
  }
  return true;
}

bool TRemoteProgram::HasBreakpoint(const std::string& SourceName, int Line) const {
  return std::any_of(FBreakpoints.begin(), FBreakpoints.end(),
                     [&](const TSourcePosition& P) { return P.SourceName == SourceName && P.Line == Line; });
}

std::string TRemoteProgram::GetVariable(const std::string& Name) {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETVARIABLE");
    Wire().WriteLn(ToWire(Name));
    return FromWire(Wire().ReadLn());
  });
}

void TRemoteProgram::RunToLine(const std::string& SourceName, int Line) {
  CheckStopped();
  // No answer is read for this request, and FExecState stays as it was.
  Guarded(FSession, [&] {
    Wire().WriteLn("RUNTOLINE");
    Wire().WriteLn(ToWire(SourceName));
    Wire().WriteInteger(Line);
  });
}

std::string TRemoteProgram::GetAdapterResult() {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETADAPTERRESULT");
    const std::string ACountLine = Wire().ReadLn();
    // This count comes as a line of decimal digits, where the source requests read an integer. At
    // most 9 digits keep stoll from overflowing; an empty line, a sign or a longer number leaves
    // -1 and is rejected.
    long long ACount = -1;
    if (!ACountLine.empty() && ACountLine.size() <= 9 &&
        std::all_of(ACountLine.begin(), ACountLine.end(), [](char C) { return C >= '0' && C <= '9'; }))
      ACount = std::stoll(ACountLine);
    if (ACount < 0) throw ELineWireError("Ungültige Zeilenanzahl vom Host: " + FromWire(ACountLine.substr(0, 32)));
    return ReadLines(Wire(), ACount);
  });
}

std::string TRemoteProgram::GetCallStack() {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETCALLSTACK");
    return FromWire(Wire().ReadLn());
  });
}

std::string TRemoteProgram::GetMainSourceCode() {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETMAINSOURCECODE");
    return ReadLines(Wire(), Wire().ReadInteger());
  });
}

void TRemoteProgram::SetExecState(int Mode) {
  CheckStopped();
  // A mode outside the table means RUN, so 5 is stored and sent as 0.
  if (Mode < 0 || Mode > 4) Mode = 0;
  FExecState = Mode;
  Guarded(FSession, [&] {
    Wire().WriteLn("EXECSTATE");
    Wire().WriteLn(kModeWords[Mode]);
  });
}

std::string TRemoteExpr::GetSourceCode() {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETSOURCECODE");
    Wire().WriteLn(ToWire(SourceName));
    return ReadLines(Wire(), Wire().ReadInteger());
  });
}

std::string TRemoteExpr::GetExprClass() {
  CheckStopped();
  return Guarded(FSession, [&] {
    Wire().WriteLn("GETREMOTEXPRCLASS");
    return FromWire(Wire().ReadLn());
  });
}

// ---- sessions ----

TDebugSession::TDebugSession(TvsRemoteDebugClient* AOwner, std::unique_ptr<TLineWire> AWire)
    : FOwner(AOwner), FWire(std::move(AWire)), FProgram(std::make_unique<TRemoteProgram>(this)) {}

// Defined here because the header only forward-declares TLineWire, and deleting the wire needs the
// complete type.
TDebugSession::~TDebugSession() = default;

void TDebugSession::Abort() {
  // Acts on socket wires only; for a wire in memory this does nothing.
  if (auto* S = dynamic_cast<TSocketLineWire*>(FWire.get())) S->Shutdown();
}

// ---- the listener ----

struct TvsRemoteDebugClient::TPrivate {
  int ListenFd = -1;
  int WakePipe[2] = {-1, -1};
  std::thread Acceptor;
  mutable std::mutex Lock;
  // A peer thread keeps a reference to its own entry. The list keeps entries at their addresses
  // through additions, splice and swap, which a vector would not.
  struct TPeer {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  std::list<TPeer> Peers;
  std::vector<TDebugSession*> Sessions;
  int NextId = 1;

  void JoinFinished() {
    std::list<TPeer> AFinished;
    {
      std::lock_guard<std::mutex> G(Lock);
      for (auto It = Peers.begin(); It != Peers.end();) {
        // Taken before the splice, after which It belongs to the other list.
        auto Next = std::next(It);
        if (It->Done) AFinished.splice(AFinished.end(), Peers, It);
        It = Next;
      }
    }
    // Joined outside the lock. Done is the last thing a peer thread sets, so these joins hardly
    // wait.
    for (TPeer& Peer : AFinished) Peer.Thread.join();
  }
};

TvsRemoteDebugClient::TvsRemoteDebugClient() : P(std::make_unique<TPrivate>()) {}

TvsRemoteDebugClient::~TvsRemoteDebugClient() {
  SetActive(false);
}

bool TvsRemoteDebugClient::Active() const {
  return P->ListenFd >= 0;
}

int TvsRemoteDebugClient::SessionCount() const {
  std::lock_guard<std::mutex> G(P->Lock);
  return int(P->Sessions.size());
}

void TvsRemoteDebugClient::AbortSessions() {
  std::lock_guard<std::mutex> G(P->Lock);
  // A session leaves this list under the same lock before it is destroyed, so the pointers stay
  // valid throughout the loop.
  for (TDebugSession* S : P->Sessions) S->Abort();
}

// Stopping waits for the threads that run the handlers, so it must not be called from a handler.
bool TvsRemoteDebugClient::SetActive(bool Value) {
  if (Value == Active()) return true;
  if (Value) {
    const int Fd = ListenTcp(FBindAddress, FPort, FLastError);
    if (Fd < 0) return false;
    if (::pipe2(P->WakePipe, O_CLOEXEC) != 0) {
      ::close(Fd);
      FLastError = "pipe";
      return false;
    }
    // Set only once both the socket and the pipe exist, so Active stays false after a failed
    // start.
    P->ListenFd = Fd;
    FListeningPort = BoundPort(Fd);
    P->Acceptor = std::thread([this] {
      for (;;) {
        // The pipe's read end is polled along with the listener, so that SetActive(false) can wake
        // this thread from its endless wait.
        pollfd AFds[2] = {{P->ListenFd, POLLIN, 0}, {P->WakePipe[0], POLLIN, 0}};
        if (::poll(AFds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (AFds[1].revents) return;
        if (!(AFds[0].revents & POLLIN)) continue;
        const int ConnFd = ::accept4(P->ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (ConnFd < 0) continue;
        // Frees the places of ended sessions before they are counted below. It takes Lock itself,
        // so it has to run before the guard.
        P->JoinFinished();
        std::lock_guard<std::mutex> G(P->Lock);
        // At most this many sessions at once: a further host is told not to
        // debug and runs on, so a flood of connections cannot open a flood
        // of windows and threads.
        constexpr size_t kMaxSessions = 16;
        if (P->Peers.size() >= kMaxSessions) {
          // Has the form of the answers ServeConnection gives when debugging is declined. The send
          // does not block, as the acceptor holds Lock here and a slow host would stall the other
          // sessions.
          static const char kRefusal[] = "CONTINUEDEBUG\r\nF\r\nSETSTEPEXPEVAL\r\nF\r\nQUIT\r\n";
          (void)!::send(ConnFd, kRefusal, sizeof kRefusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          ::close(ConnFd);
          continue;
        }
        P->Peers.emplace_back();
        TPrivate::TPeer& Peer = P->Peers.back();
        Peer.Thread = std::thread([this, ConnFd, &Peer] {
          ServeConnection(std::make_unique<TSocketLineWire>(ConnFd), ConnFd);
          Peer.Done = true;
        });
      }
    });
    return true;
  }
  // Stop accepting, break every connection, wait for every peer thread.
  (void)!::write(P->WakePipe[1], "x", 1);
  // Once the acceptor has ended, nothing polls the descriptors closed below and no peer is added.
  if (P->Acceptor.joinable()) P->Acceptor.join();
  ::close(P->ListenFd);
  ::close(P->WakePipe[0]);
  ::close(P->WakePipe[1]);
  P->ListenFd = -1;
  AbortSessions();
  std::list<TPrivate::TPeer> APeers;
  {
    std::lock_guard<std::mutex> G(P->Lock);
    APeers.swap(P->Peers);
  }
  // Joined without Lock, because each peer needs it to remove its session; holding it here would
  // deadlock.
  for (auto& Peer : APeers) Peer.Thread.join();
  return true;
}

void TvsRemoteDebugClient::ServeConnection(std::unique_ptr<TLineWire> AWire, int AFd) {
  TDebugSession S(this, std::move(AWire));
  S.FFd = AFd;
  {
    std::lock_guard<std::mutex> G(P->Lock);
    S.Id = P->NextId++;
    P->Sessions.push_back(&S);
  }
  // After the end message or a refusal the host hangs up: no fault then.
  bool AByeExpected = false;
  // A host gone before its first message leaves nothing to show.
  bool AHeard = false;
  std::string AMessage;
  TLineWire& W = S.Wire();
  // Looks without waiting whether the host has already hung up. Bytes still unread make recv
  // return more than 0, and the session is then served as usual. Otherwise it ends here without
  // any event. Callers without a descriptor, such as tests, skip this.
  if (AFd >= 0) {
    pollfd APoll{AFd, POLLIN | POLLRDHUP, 0};
    char AByte;
    if (::poll(&APoll, 1, 0) == 1 && (APoll.revents & (POLLRDHUP | POLLHUP | POLLERR)) &&
        ::recv(AFd, &AByte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
      std::lock_guard<std::mutex> G(P->Lock);
      P->Sessions.erase(std::remove(P->Sessions.begin(), P->Sessions.end(), &S), P->Sessions.end());
      return;
    }
  }
  try {
    if (OnDebugStart) {
      bool ADebugScript = true;
      // Lets the start handler send requests, such as GetMainSourceCode, before the host gets its
      // CONTINUEDEBUG answer.
      S.FStopped = true;
      OnDebugStart(S.Program(), ADebugScript, &S);
      S.FStopped = false;
      W.WriteLn("CONTINUEDEBUG");
      W.WriteLn(ADebugScript ? "V" : "F");
      W.WriteLn("SETSTEPEXPEVAL");
      W.WriteLn(FStepExpEval ? "V" : "F");
      AByeExpected = !ADebugScript;
    }
    W.WriteLn("QUIT");
    for (;;) {
      std::string ALine;
      try {
        ALine = W.ReadLn();
      } catch (const ELineWireError& E) {
        // A close here ends the session with an empty message. In the middle of a debugged run it
        // is rethrown and becomes the message of OnSessionEnd.
        if ((AByeExpected || !AHeard) && std::string(E.what()) == kWireClosed) break;
        throw;
      }
      AHeard = true;
      if (ALine == "DODEBUG") {
        TRemoteExpr AExpr(&S);
        // The reads follow the wire's order: three integers, then the source name as a line.
        AExpr.Line = W.ReadInteger();
        AExpr.Col = W.ReadInteger();
        AExpr.Pos = W.ReadInteger();
        AExpr.SourceName = FromWire(W.ReadLn());
        S.FStopped = true;
        if (OnDebug) OnDebug(S.Program(), &AExpr, &S);
        S.FStopped = false;
      } else if (ALine == "STOPDEBUG") {
        AByeExpected = true;
        if (OnDebugStop) OnDebugStop(S.Program(), &S);
      }
      // Answers every message, also an unknown one, since QUIT is what ends the host's turn to
      // wait.
      W.WriteLn("QUIT");
    }
  } catch (const std::exception& E) {
    // Our first lines may meet a host that has already hung up (the write
    // fails instead of the read): it is gone all the same.
    if (AHeard || std::string(E.what()) != kWireClosed) AMessage = E.what();
  }
  // A handler that threw has left this true.
  S.FStopped = false;
  if (OnSessionEnd) {
    // An exception from this handler must not get past the removal below, or Sessions would keep a
    // pointer to a destroyed session.
    try {
      OnSessionEnd(&S, AMessage);
    } catch (...) {
    }
  }
  // Removed only after OnSessionEnd, so a session still counts in SessionCount while its end is
  // handled.
  std::lock_guard<std::mutex> G(P->Lock);
  P->Sessions.erase(std::remove(P->Sessions.begin(), P->Sessions.end(), &S), P->Sessions.end());
}

}  // namespace vindral
