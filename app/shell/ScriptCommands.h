#pragma once
// The commands of "S&cript": the script run, the encipherer and the debugger
// settings; the runs themselves are the main window's (RunScriptFile).

#include <functional>
#include <string>

#include "app/shell/ShellRules.h"

class QWidget;

namespace vindral {

// What the script commands need of the main window.
struct TScriptCommandHost {
  // Owns the dialogs.
  QWidget* Main = nullptr;
  // Runs the function "Main" of a script file.
  std::function<void(const std::string& FileName)> RunScriptFile;
};

class TScriptCommands {
 public:
  explicit TScriptCommands(TScriptCommandHost Host) : FHost(std::move(Host)) {}

  // "&Script ausführen...": a script file chosen in the open dialog.
  void Run();
  // "Script &verschlüsseln...".
  void Encrypt();
  // "&Debug Modus...": how the debugger is reached.
  void DebugMode();
  TDebuggerSettings& Debugger() { return FDebugger; }

 private:
  TScriptCommandHost FHost;
  TDebuggerSettings FDebugger;
};

}  // namespace vindral
