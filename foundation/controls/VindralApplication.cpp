/*
 * Joins the exception handler to Qt: one static interface object shows the handler's messages and
 * dialogs in windows while a QApplication exists and passes them on to the console interface
 * otherwise. The application's constructor installs it before its other set-up, notify hands
 * escaped exceptions to the handler, and the destructor frees the log viewer before the
 * QApplication base goes.
 */
#include "foundation/controls/VindralApplication.h"

#include <QMessageBox>
#include <QSessionManager>
#include <QWidget>

#include <memory>

#include "foundation/controls/DesktopLook.h"
#include "foundation/controls/KRX_ExceptionForm.h"
#include "foundation/controls/KRX_LogForm.h"
#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"

namespace vindral {

namespace {

// Before the application object exists and after it is gone, the handler's
// messages go where a console program's go.
class QtUserInterface : public IKRXUserInterface {
 public:
  std::string ApplicationTitle() override {
    if (!qApp) return FConsole->ApplicationTitle();
    return QGuiApplication::applicationDisplayName().toStdString();
  }
  bool ApplicationTerminating() override { return QCoreApplication::closingDown(); }
  void BringToFront() override {
    if (QWidget* window = QApplication::activeWindow()) {
      window->raise();
      window->activateWindow();
    }
  }
  void MessageBox(const std::string& Text, const std::string& Caption, TKRXMessageIcon Icon) override {
    if (!qApp) return FConsole->MessageBox(Text, Caption, Icon);
    QApplication::beep();
    QMessageBox box(Icon == TKRXMessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(Caption), QString::fromStdString(Text).remove('\r'), QMessageBox::Ok);
    box.exec();
  }
  void ShowExceptionDialog(ObjectRef Sender, const std::exception_ptr& E) override {
    if (!qApp) return FConsole->ShowExceptionDialog(Sender, E);
    vindral::ShowExceptionDialog(Sender, E);
  }
  void ShowLog(const std::vector<std::string>& Lines) override {
    if (!qApp) return FConsole->ShowLog(Lines);
    // Made on first use and kept, so later logs reuse the same window.
    if (!FViewer) FViewer = std::make_unique<TfrmKRXLog>();
    // Opened from the modal exception dialog, the viewer must take input
    // itself, or it could neither scroll nor close until the dialog goes.
    if (!FViewer->isVisible())
      FViewer->setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    FViewer->ShowLines(Lines);
  }
  void Terminate() override {
    if (qApp) QCoreApplication::quit();
  }

  // Must run before the other calls, which use FConsole when no application exists. Setting
  // nullptr first makes KRXUserInterface return the interface used without this one, and that
  // becomes FConsole. A second call changes nothing.
  void Install() {
    if (&KRXUserInterface() == this) return;
    SetKRXUserInterface(nullptr);
    FConsole = &KRXUserInterface();
    SetKRXUserInterface(this);
  }
  // The static interface outlives the application object, but a widget must not, so the viewer
  // goes here.
  void Forget() { FViewer.reset(); }

 private:
  IKRXUserInterface* FConsole = nullptr;
  std::unique_ptr<TfrmKRXLog> FViewer;
};

QtUserInterface& TheInterface() {
  static QtUserInterface ui;
  return ui;
}

}  // namespace

void InstallKRXWindows() {
  TheInterface().Install();
}

VindralApplication::VindralApplication(int& argc, char** argv, TApplicationIcon Icon) : QApplication(argc, argv) {
  InstallKRXWindows();
  UseStandardIcons();
  InstallToolkitTranslations(*this);
  if (Icon == TApplicationIcon::AtOnce) InstallApplicationIcon();
  IKRXDebug* debug = GetKRXDebugInterface();
  debug->SetActive(true);
  // Log-off and shutdown: the snapshot's session hook decides whether to go.
  connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager& manager) {
    // A missing KRXWindows object lets the session end; only a false answer from QueryEndSession
    // cancels it.
    if (TKRXWindows* system = KRXWindows(); system && !system->QueryEndSession(true)) manager.cancel();
  });
}

void VindralApplication::InstallApplicationIcon() {
  QApplication::setWindowIcon(ApplicationIcon());
}

VindralApplication::~VindralApplication() {
  TheInterface().Forget();
  if (TKRXApplication* application = KRXApplication()) application->Log->SaveQuiet();
}

bool VindralApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Exceptions must not pass through Qt's event loop, so they stop here. The event counts as not
    // handled, and the loop goes on if the handler returns.
    ApplicationHandleException(receiver, std::current_exception());
    return false;
  }
}

}  // namespace vindral
