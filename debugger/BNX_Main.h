#pragma once
// The debugger's main window: the MDI frame with its menu, the listener of
// host connections, and the three listener events that hand each
// connection's start, stops and end to a debug window.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/remote/DebuggerLock.h"

class QMdiArea;
class QAction;

namespace vindral {

class TBNX_Debug;

class TBNX_Main : public QMainWindow {
  Q_OBJECT
 public:
  TBNX_Main();
  ~TBNX_Main() override;

  // Listener events, in the connection's peer thread.
  void vsRemoteDebugClientDebugStart(TRemoteProgram* Prog, bool& DebugScript, TDebugSession* SessionObj);
  void vsRemoteDebugClientDebug(TRemoteProgram* Prog, TRemoteExpr* Expr, TDebugSession* SessionObj);
  void vsRemoteDebugClientDebugStop(TRemoteProgram* Prog, TDebugSession* SessionObj);

  TvsRemoteDebugClient& Listener() { return FClient; }
  QMdiArea* MdiArea;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenu();
  // Runs a command of the active debug window, or says that there is none.
  void WithDebugWindow(const std::function<void(TBNX_Debug*)>& ACommand);
  // Runs AWork in the GUI thread and waits for it.
  void InGuiThread(const std::function<void()>& AWork);
  void OpenScriptFile();
  void EndSession(TDebugSession* S, const std::string& AMessage);

  TvsRemoteDebugClient FClient;
  TDebuggerLock FLock;
  QAction* FStepExpEvalAction = nullptr;
  bool FClosing = false;
};

}  // namespace vindral
