#pragma once
// What the exception handler and its log need of the program's windows:
// the application title, message boxes, the exception dialog and the log
// viewer. The foundation's windows (foundation/controls) install their
// implementation; without one (console programs, tests) messages go to the
// standard error stream and the dialog shows as text there.

#include <exception>
#include <string>
#include <vector>

#include "foundation/crash/KRX_Global.h"

namespace vindral {

enum class TKRXMessageIcon { None, Error };

class IKRXUserInterface {
 public:
  virtual ~IKRXUserInterface() = default;
  // The application title: the program file's name without extension
  // unless the program names itself.
  virtual std::string ApplicationTitle() = 0;
  // Whether the application object exists and is being destroyed.
  virtual bool ApplicationTerminating() = 0;
  virtual void BringToFront() = 0;
  // A modal message box with an OK button.
  virtual void MessageBox(const std::string& Text, const std::string& Caption, TKRXMessageIcon Icon) = 0;
  // The modal exception dialog for an exception.
  virtual void ShowExceptionDialog(ObjectRef Sender, const std::exception_ptr& E) = 0;
  // The log viewer (not modal) with a copy of the lines.
  virtual void ShowLog(const std::vector<std::string>& Lines) = 0;
  // Asks the application to end its main loop.
  virtual void Terminate() = 0;
};

// The interface in use; the console one until a program installs another.
IKRXUserInterface& KRXUserInterface();
// Installs Interface (not owned); nullptr goes back to the console one.
void SetKRXUserInterface(IKRXUserInterface* Interface);

}  // namespace vindral
