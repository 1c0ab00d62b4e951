#pragma once
// The debug window of one host connection: the state, the position and the
// current expression's class, one read-only source tab per source shown,
// the adapter-result tab, and the watch list. A stopped host waits for the
// window's go-on command.

#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace vindral {

class TRemoteExpr;
class TRemoteProgram;
class TDebugSession;
class TBNX_Debug;

// What the connection's peer thread and its window share: the session,
// the window, and the wait for the user's command.
class TDebugSyncThread {
 public:
  TDebugSession* Session = nullptr;
  TRemoteProgram* Program = nullptr;
  TRemoteExpr* CurrentExpr = nullptr;
  QPointer<TBNX_Debug> Window;

  // Blocks the peer thread until a go-on command or Release; the mode.
  int WaitForCommand();
  // A go-on command: the mode the host goes on with.
  void GoOn(int AMode);
  // Ends every wait (the program closes): the host goes on with RUN.
  void Release();
  bool Waiting() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FWaiting = false;
  bool FReleased = false;
  int FMode = 1;
};

class TBNX_Debug : public QWidget {
  Q_OBJECT
 public:
  explicit TBNX_Debug(std::shared_ptr<TDebugSyncThread> ASync, QWidget* Parent = nullptr);
  ~TBNX_Debug() override;

  // The stop: labels, source, caret, watches (GUI thread, host stopped).
  void ShowStopOf(TRemoteProgram* AProgram, TRemoteExpr* AExpr);
  void SetRunning();
  // True while the host waits for requests.
  bool Stopped() const;
  void GoOn(int AMode) { FSync->GoOn(AMode); }

  void RefreshWatches();
  void ShowEvaluate();
  void ShowAddWatch();
  void ToggleBreakpointAtCaret();
  void RepaintEditors();
  void RunToCaret();
  void ShowStop();
  void PaintLineColors(QPlainTextEdit* AEditor, const std::string& ASource);
  // The active tab's source and the caret's line there.
  bool CaretPosition(std::string& ASource, int& ALine) const;
  void ShowAdapterResult();
  void ShowCallStack();
  void AddWatch(const std::string& AName);

  QLabel* StateLabel;
  QLabel* PosLabel;
  QLabel* ClassLabel;
  QTabWidget* Pc;
  QListWidget* Lb;

 public slots:
  void Clearall1Click();
  void Remove1Click();
  void PcChange(int AIndex);

 private:
  QPlainTextEdit* EditorOf(int ATab) const;
  std::shared_ptr<TDebugSyncThread> FSync;
  TRemoteProgram* FProgram = nullptr;
  TRemoteExpr* FExpr = nullptr;
  int FStopLine = 0, FStopCol = 0;
  std::string FStopSource;
  QPlainTextEdit* FAdapterMemo = nullptr;
};

}  // namespace vindral
