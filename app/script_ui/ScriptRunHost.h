#pragma once
// What the run routine needs of the main window that starts it: the owner
// of its boxes, the editor it made, the argument list, the debugger
// settings and the close that a script asked for with Vin_Quit.

#include <string>
#include <vector>

class QWidget;

namespace vindral {

class TScriptEditPort;

struct TScriptDebugSettings {
  bool Active = false;
  bool Remote = false;
  std::string Address = "127.0.0.1";
};

class TScriptRunHost {
 public:
  virtual ~TScriptRunHost() = default;
  virtual QWidget* Window() = 0;
  // The editor made through the CreateScriptEdit service (may be null).
  virtual TScriptEditPort* Editor() = 0;
  // ParamStr(0..n) of the run: the program, the script as named, the rest.
  virtual const std::vector<std::string>& ScriptParams() = 0;
  virtual TScriptDebugSettings DebugSettings() = 0;
  // The program's folder, where the local debugger is looked for.
  virtual std::string ProgramFolder() = 0;
  // True once the script has asked for the program to end after its run.
  virtual bool QuitRequested() = 0;
  // A normal close of the main window (its close query runs); clears the
  // request so that it is made once.
  virtual void CloseMainWindow() = 0;
};

}  // namespace vindral
