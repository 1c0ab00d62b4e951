#pragma once
// The debugger program's side of the remote-debug protocol: a TCP listener
// that serves every host connection on a thread of its own, turns the
// host's messages into three events (start, stop at a position, end), and
// offers proxies through which the handlers ask the stopped host for
// variables, sources, the call stack and the adapter result, set
// breakpoints and choose how the host goes on. No Qt here.
//
// Whoever connects may be asked for its sources and variables, so the
// listener binds to the loopback address unless told another one.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vindral {

class TLineWire;
class TDebugSession;
class TvsRemoteDebugClient;

// Texts at this interface are UTF-8; the wire carries Windows-1252.
struct TSourcePosition {
  std::string SourceName;
  int Line = 0;
};

// Asked while the host runs: the host would not answer before its next stop.
class ERemoteNotStopped : public std::runtime_error {
 public:
  ERemoteNotStopped() : std::runtime_error("Das Skript läuft; Anfragen gehen nur an ein angehaltenes Skript.") {}
};

class TRemoteClass {
 public:
  explicit TRemoteClass(TDebugSession* ASession) : FSession(ASession) {}
  virtual ~TRemoteClass() = default;

 protected:
  TLineWire& Wire() const;
  // Throws ERemoteNotStopped unless the host waits for requests.
  void CheckStopped() const;
  TDebugSession* FSession;
};

class TRemoteProgram : public TRemoteClass {
 public:
  using TRemoteClass::TRemoteClass;
  bool SetBreakpoint(const std::string& SourceName, int Line);
  std::string GetVariable(const std::string& Name);
  void RunToLine(const std::string& SourceName, int Line);
  int BreakpointCount() const { return int(FBreakpoints.size()); }
  const TSourcePosition& Breakpoints(int Index) const { return FBreakpoints.at(size_t(Index)); }
  bool HasBreakpoint(const std::string& SourceName, int Line) const;
  std::string GetAdapterResult();
  std::string GetCallStack();
  // The text of the source holding the host's main block, each line
  // followed by CR LF (also during the start handler).
  std::string GetMainSourceCode();
  void SetExecState(int Mode);
  int ExecState() const { return FExecState; }

 private:
  std::vector<TSourcePosition> FBreakpoints;
  int FExecState = 1;
};

class TRemoteExpr : public TRemoteClass {
 public:
  using TRemoteClass::TRemoteClass;
  std::string GetSourceCode();
  std::string GetExprClass();
  int Line = 0, Col = 0, Pos = 0;
  std::string SourceName;
};

// One host connection: its wire, its program proxy and whatever the
// handlers keep with it.
class TDebugSession {
 public:
  TDebugSession(TvsRemoteDebugClient* AOwner, std::unique_ptr<TLineWire> AWire);
  ~TDebugSession();
  TRemoteProgram* Program() const { return FProgram.get(); }
  TLineWire& Wire() const { return *FWire; }
  // True while the host waits for requests (inside the start and stop events).
  bool Stopped() const { return FStopped; }
  // Breaks the connection; the session then ends with a message.
  void Abort();
  void* Data = nullptr;  // the handlers' own object
  int Id = 0;

 private:
  friend class TvsRemoteDebugClient;
  TvsRemoteDebugClient* FOwner;
  std::unique_ptr<TLineWire> FWire;
  std::unique_ptr<TRemoteProgram> FProgram;
  std::atomic<bool> FStopped{false};
  int FFd = -1;
};

class TvsRemoteDebugClient {
 public:
  TvsRemoteDebugClient();
  ~TvsRemoteDebugClient();
  TvsRemoteDebugClient(const TvsRemoteDebugClient&) = delete;
  TvsRemoteDebugClient& operator=(const TvsRemoteDebugClient&) = delete;

  bool Active() const;
  // True starts listening (false with LastError when the port cannot be
  // bound); false ends every connection and waits for its thread.
  bool SetActive(bool Value);
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  // The address to listen on; empty is 127.0.0.1.
  const std::string& BindAddress() const { return FBindAddress; }
  void SetBindAddress(const std::string& Value) { FBindAddress = Value; }
  bool StepExpEval() const { return FStepExpEval; }
  void SetStepExpEval(bool Value) { FStepExpEval = Value; }
  // The port really listened on (Port 0 picks a free one).
  int ListeningPort() const { return FListeningPort; }
  const std::string& LastError() const { return FLastError; }
  int SessionCount() const;
  // Breaks every connection without waiting (their events may still run).
  void AbortSessions();

  std::function<void(TRemoteProgram* Prog, bool& DebugScript, TDebugSession* SessionObj)> OnDebugStart;
  std::function<void(TRemoteProgram* Prog, TRemoteExpr* Expr, TDebugSession* SessionObj)> OnDebug;
  std::function<void(TRemoteProgram* Prog, TDebugSession* SessionObj)> OnDebugStop;
  // A session ended: Message is empty after the host's end message, else
  // says why (the host hung up, a line too long, a bad count, ...).
  std::function<void(TDebugSession* SessionObj, const std::string& Message)> OnSessionEnd;

  // Serves one connection in the calling thread (the peer threads; tests).
  void ServeConnection(std::unique_ptr<TLineWire> AWire, int AFd = -1);

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> P;
  int FPort = 9101;
  int FListeningPort = 0;
  std::string FBindAddress;
  std::string FLastError;
  bool FStepExpEval = false;
};

}  // namespace vindral
