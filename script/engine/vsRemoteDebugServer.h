#pragma once
// The debugger that hands every stop of a script run to the separate
// debugger program over TCP. Despite its name it is the client: it connects
// at the start of each run, answers the debugger program's requests at each
// stop and at the end, and closes the connection when the run ends.
//
// A connected debugger program reads the script's sources and variables and
// steers the run, so the connection goes only where the settings say.

#include <functional>
#include <memory>
#include <string>

#include "foundation/remote/LineWire.h"
#include "script/engine/vsDebuggerCustom.h"

namespace vindral {

class TvsRemoteDebugServer : public TvsDebuggerCustom {
 public:
  TvsRemoteDebugServer();
  ~TvsRemoteDebugServer() override;

  const std::string& Address() const { return FAddress; }
  void SetAddress(const std::string& Value) { FAddress = Value; }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  // How long a refused connect is tried again (ms): the debugger program may
  // have been started just before the run.
  int ConnectRetry() const { return FConnectRetry; }
  void SetConnectRetry(int Value) { FConnectRetry = Value; }
  bool Connected() const { return FClient != nullptr; }

  std::function<void(TvsRemoteDebugServer* Sender)> OnDebugRefused;
  // Makes the connection instead of a TCP connect (tests and fuzzers).
  std::function<std::unique_ptr<TLineWire>()> OnConnect;

 protected:
  void StartDebug(TvsDebugSession* Session) override;
  void DoDebug(TvsDebugSession* Session) override;
  void StopDebug(TvsDebugSession* Session) override;

 private:
  bool ReadFlag();
  void WriteTextBlock(const std::string& AText);
  void WriteSource(TvsDebugSession* Session, const std::string& AWireName);
  void WriteMainSource(TvsDebugSession* Session);
  [[noreturn]] void ProtocolError(const std::string& ALine);
  std::string FAddress = "127.0.0.1";
  int FPort = 9101;
  int FConnectRetry = 5000;
  std::unique_ptr<TLineWire> FClient;
};

}  // namespace vindral
