/*
 * Connects the listener's sessions to debug windows in an MDI frame. Session events arrive in a
 * peer thread, and InGuiThread carries their window work over to the GUI thread. An accepted start
 * creates a TDebugSyncThread, hangs it on the session's Data and opens a window; each stop shows
 * the position there and then blocks the peer thread until a menu command calls GoOn. The
 * session's end closes the window and frees Data. Closing the frame has to release waiting hosts
 * first and keep events running while the sessions finish.
 */
#include "debugger/BNX_Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include "debugger/BNX_Debug.h"
#include "debugger/BNX_Dialogs.h"
#include "debugger/BNX_Wait.h"
#include "debugger/UnConfigInfo.h"
#include "foundation/controls/TW_About.h"
#include "foundation/remote/LineWire.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// Data points to a shared_ptr on the heap, not to the sync object itself, and must not be null
// here. The plain pointer returned does not keep the object alive.
TDebugSyncThread* SyncOf(TDebugSession* S) {
  return static_cast<std::shared_ptr<TDebugSyncThread>*>(S->Data)->get();
}

}  // namespace

TBNX_Main::TBNX_Main() {
  setObjectName("TBNX_Main");
  setWindowTitle("Ostrel Debugger");
  MdiArea = new QMdiArea(this);
  setCentralWidget(MdiArea);
  resize(640, 480);
  // move sets the top left corner, so half the window's size is taken off the screen's centre. On
  // a free area of 1920x1080 at the origin that is (959, 539) minus (319, 239), which gives (640,
  // 300).
  if (QScreen* S = QGuiApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
  BuildMenu();
  FClient.SetPort(ListenPort());
  FClient.SetBindAddress(ListenAddress());
  FClient.SetStepExpEval(false);
  // The events are set before SetActive, so the first host to connect already finds its handlers.
  FClient.OnDebugStart = [this](TRemoteProgram* P, bool& D, TDebugSession* S) {
    vsRemoteDebugClientDebugStart(P, D, S);
  };
  FClient.OnDebug = [this](TRemoteProgram* P, TRemoteExpr* E, TDebugSession* S) { vsRemoteDebugClientDebug(P, E, S); };
  FClient.OnDebugStop = [this](TRemoteProgram* P, TDebugSession* S) { vsRemoteDebugClientDebugStop(P, S); };
  FClient.OnSessionEnd = [this](TDebugSession* S, const std::string& M) { EndSession(S, M); };
  if (!FClient.SetActive(true))
    QMessageBox::warning(
        this, "Ostrel Debugger",
        Q("Der Debugger kann nicht auf Port " + std::to_string(FClient.Port()) + " warten:\n" + FClient.LastError()));
}

TBNX_Main::~TBNX_Main() {
  // Set before the sessions are aborted, so that EndSession skips its call into this thread, which
  // is busy here and would not process it.
  FClosing = true;
  FClient.AbortSessions();
  FClient.SetActive(false);
}

void TBNX_Main::BuildMenu() {
  QMenuBar* M = menuBar();
  QMenu* AFile = M->addMenu("&Datei");
  AFile->addAction("Ö&ffnen", this, &TBNX_Main::OpenScriptFile);
  AFile->addAction("&Speichern", QKeySequence("Ctrl+S"), this, [this] {
    if (auto* Sub = MdiArea->currentSubWindow())
      if (auto* W = qobject_cast<TBNX_Wait*>(Sub->widget())) W->SaveScript();
  });
  AFile->addAction("Speichern &unter...");
  AFile->addAction("S&chließen");
  AFile->addSeparator();
  AFile->addAction("&Beenden", this, &QWidget::close);

  QMenu* ABreak = M->addMenu("&Haltepunkte");
  ABreak->addAction("&Setzen/Entfernen", QKeySequence(Qt::Key_F5), this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->ToggleBreakpointAtCaret(); }); });

  QMenu* AStart = M->addMenu("&Start");
  const auto GoOn = [this](int AMode) {
    // Each call returns a menu handler with its mode bound in. The entries use 0 to run on, 1 for
    // a single statement, 2 for a whole routine and 4 to run until the return.
    return [this, AMode] { WithDebugWindow([AMode](TBNX_Debug* D) { D->GoOn(AMode); }); };
  };
  AStart->addAction("&Start", QKeySequence(Qt::Key_F9), this, GoOn(0));
  AStart->addAction("Gesamte &Routine", QKeySequence(Qt::Key_F8), this, GoOn(2));
  AStart->addAction("Einzelne &Anweisung", QKeySequence(Qt::Key_F7), this, GoOn(1));
  AStart->addAction("Zu &Cursorposition gehen", QKeySequence(Qt::Key_F4), this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->RunToCaret(); }); });
  AStart->addAction("Ausführung &bis Rückgabe", QKeySequence("Shift+F8"), this, GoOn(4));
  AStart->addAction("Aufruf-S&tack anzeigen...", this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->ShowCallStack(); }); });

  QMenu* AWatch = M->addMenu("Ü&berwachung");
  AWatch->addAction("&Hinzufügen...", QKeySequence("Ctrl+F5"), this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->ShowAddWatch(); }); });
  AWatch->addAction("&Auswerten...", QKeySequence("Ctrl+F7"), this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->ShowEvaluate(); }); });
  AWatch->addAction("Ergebnisse &zeigen...", this,
                    [this] { WithDebugWindow([](TBNX_Debug* D) { D->ShowAdapterResult(); }); });

  M->addMenu("&Fenster");
  QMenu* AProfiler = M->addMenu("&Profiler");
  AProfiler->addAction("&Prüfpunkt setzen");
  AProfiler->addAction("Ergebnisse &zeigen...");

  QMenu* ATools = M->addMenu("&Tools");
  QAction* AOptions = ATools->addAction("&Optionen...", this, [this] {
    TBNX_Options ADialog(this);
    ADialog.exec();
  });
  AOptions->setVisible(false);
  FStepExpEvalAction = ATools->addAction("Einzelschrittauswertung");
  FStepExpEvalAction->setCheckable(true);
  FStepExpEvalAction->setVisible(false);
  connect(FStepExpEvalAction, &QAction::toggled, this, [this](bool On) { FClient.SetStepExpEval(On); });
  ATools->addAction("IP Adresse anzeigen...", this,
                    [this] { QMessageBox::information(this, "Ostrel Debugger", Q(LocalIPAddress())); });

  QMenu* AHelp = M->addMenu("&Hilfe");
  AHelp->addAction("&Info...", this, [] { ShowAbout(); });
}

void TBNX_Main::WithDebugWindow(const std::function<void(TBNX_Debug*)>& ACommand) {
  // The current child, not only the active one: without a window manager
  // (Xvfb) the frame may never become the active window.
  QMdiSubWindow* Sub = MdiArea->currentSubWindow();
  // A script window in front gives null here as well, so debug commands are refused there just as
  // with no window at all.
  auto* D = Sub ? qobject_cast<TBNX_Debug*>(Sub->widget()) : nullptr;
  if (!D) {
    QApplication::beep();
    QMessageBox::warning(this, "Ostrel Debugger", "Für diesen Befehl muß ein Debug Fenster aktiv sein!");
    return;
  }
  // A running host answers nothing: commands wait for its next stop.
  if (!D->Stopped()) return;
  // A command may fail with an exception, and Qt does not support exceptions passing through its
  // event loop, so it ends here as a message.
  try {
    ACommand(D);
  } catch (const std::exception& E) {
    QMessageBox::warning(this, "Ostrel Debugger", Q(E.what()));
  }
}

void TBNX_Main::InGuiThread(const std::function<void()>& AWork) {
  // A blocking queued call from the GUI thread to itself would deadlock, so there the work runs
  // directly.
  if (QThread::currentThread() == thread()) {
    AWork();
    return;
  }
  // The caller sleeps until AWork is done, which is why the callers' lambdas may capture locals by
  // reference. AWork should not throw: the exception would surface in the GUI thread's event loop
  // and not at the caller.
  QMetaObject::invokeMethod(this, AWork, Qt::BlockingQueuedConnection);
}

void TBNX_Main::OpenScriptFile() {
  QFileDialog ADialog(this, QString(), Q(ProgramFolder()), "Ostrels (*.osr)");
  ADialog.setDefaultSuffix("VSS");
  ADialog.setFileMode(QFileDialog::ExistingFile);
  if (ADialog.exec() != QDialog::Accepted || ADialog.selectedFiles().isEmpty()) return;
  auto* W = new TBNX_Wait;
  MdiArea->addSubWindow(W)->show();
  try {
    W->OpenScript(ADialog.selectedFiles().first().toStdString());
  } catch (const std::exception& E) {
    QMessageBox::warning(this, "Ostrel Debugger", Q(E.what()));
  }
}

void TBNX_Main::vsRemoteDebugClientDebugStart(TRemoteProgram* Prog, bool& DebugScript, TDebugSession* SessionObj) {
  // Read once, so a change in the options meanwhile cannot mix two settings in one decision. 0
  // debugs every script, 1 none, 2 only those open in a script window.
  const int AWhat = DebugWhat.load();
  DebugScript = AWhat != 1 && !FClosing;
  if (DebugScript && AWhat == 2) {
    // Only a script that a script window holds: same text, same checksum.
    const std::string AChecksum = ScriptChecksum(Prog->GetMainSourceCode());
    bool AFound = false;
    // The window list belongs to the GUI thread, so the search runs there while this thread waits
    // for AFound.
    InGuiThread([&] {
      for (QMdiSubWindow* Sub : MdiArea->subWindowList())
        if (auto* W = qobject_cast<TBNX_Wait*>(Sub->widget()); W && W->HasChecksum(AChecksum)) AFound = true;
    });
    DebugScript = AFound;
  }
  if (!DebugScript) return;
  // Data can carry only a plain pointer, so the shared_ptr itself goes on the heap, and EndSession
  // deletes it. The window gets its own copy, so the sync object lives until both sides have let
  // go.
  auto* ASync = new std::shared_ptr<TDebugSyncThread>(std::make_shared<TDebugSyncThread>());
  (*ASync)->Session = SessionObj;
  (*ASync)->Program = Prog;
  SessionObj->Data = ASync;
  InGuiThread([&] {
    auto* W = new TBNX_Debug(*ASync);
    // Closing destroys the window. ASync->Window is a QPointer and turns null then, which the
    // later events test for.
    W->setAttribute(Qt::WA_DeleteOnClose);
    (*ASync)->Window = W;
    QMdiSubWindow* Sub = MdiArea->addSubWindow(W);
    Sub->showMaximized();
    MdiArea->setActiveSubWindow(Sub);
  });
}

void TBNX_Main::vsRemoteDebugClientDebug(TRemoteProgram* Prog, TRemoteExpr* Expr, TDebugSession* SessionObj) {
  // Without Data the session has no debug window, so the script runs on with mode 0.
  if (!SessionObj->Data) {
    Prog->SetExecState(0);
    return;
  }
  TDebugSyncThread* ASync = SyncOf(SessionObj);
  ASync->CurrentExpr = Expr;
  // Carries a failure out of the GUI thread, to be thrown again in the peer thread.
  std::string AError;
  InGuiThread([&] {
    if (!ASync->Window) return;
    try {
      ASync->Window->ShowStopOf(Prog, Expr);
      if (QWidget* Sub = ASync->Window->parentWidget()) MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Sub));
    } catch (const std::exception& E) {
      AError = E.what();
    }
  });
  if (!AError.empty()) throw ELineWireError(AError);
  // The wait happens in the peer thread, outside InGuiThread, so the window stays usable while the
  // host is stopped. If the window is gone, nobody could send a command, and the host runs on.
  const int AMode = ASync->Window ? ASync->WaitForCommand() : 0;
  InGuiThread([&] {
    if (ASync->Window) ASync->Window->SetRunning();
  });
  ASync->CurrentExpr = nullptr;
  Prog->SetExecState(AMode);
}

void TBNX_Main::vsRemoteDebugClientDebugStop(TRemoteProgram* Prog, TDebugSession* SessionObj) {
  (void)Prog;
  if (!SessionObj->Data) return;
  InGuiThread([&] {
    if (QPointer<TBNX_Debug> W = SyncOf(SessionObj)->Window) {
      // The parent is the MDI frame around the debug window; deleting it takes the window along
      // and clears the QPointer.
      if (QWidget* Sub = W->parentWidget()) delete Sub;
    }
  });
}

void TBNX_Main::EndSession(TDebugSession* S, const std::string& AMessage) {
  auto* ASync = static_cast<std::shared_ptr<TDebugSyncThread>*>(S->Data);
  if (!ASync) return;
  // While the debugger closes, the windows are left to the frame and no message is shown.
  if (!FClosing)
    InGuiThread([&] {
      // After vsRemoteDebugClientDebugStop has removed the window this finds null, so the message
      // appears only when a session ends with its window still open.
      if (QPointer<TBNX_Debug> W = (*ASync)->Window) {
        if (QWidget* Sub = W->parentWidget()) delete Sub;
        if (!AMessage.empty()) QMessageBox::warning(this, "Ostrel Debugger", Q(AMessage));
      }
    });
  (*ASync)->Session = nullptr;
  // Null Data makes a repeated call return at once. Deleting the holder drops only the session's
  // share of the sync object.
  S->Data = nullptr;
  delete ASync;
}

void TBNX_Main::closeEvent(QCloseEvent* Event) {
  // Hosts waiting at a stop go on; their windows close with their sessions.
  FClosing = true;
  // GoOn(0) wakes the peer threads blocked in WaitForCommand; otherwise their sessions could not
  // finish.
  for (QMdiSubWindow* Sub : MdiArea->subWindowList())
    if (auto* D = qobject_cast<TBNX_Debug*>(Sub->widget())) D->GoOn(0);
  FClient.AbortSessions();
  // Waits about three seconds at most for the sessions. Events must be processed meanwhile,
  // because peer threads may be blocked in InGuiThread until this thread runs their work.
  QElapsedTimer T;
  T.start();
  while (FClient.SessionCount() > 0 && T.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  FClient.SetActive(false);
  Event->accept();
}

}  // namespace vindral
