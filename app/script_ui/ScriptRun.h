#pragma once
// TScriptRun: the routine that runs one function of a script file inside
// the main program, with what it keeps between runs: the script component
// with every script library attached, the remote-debug connection, the
// encipherer and the program of the last compile, whose messages the
// editor lists.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vindral {

class TScriptEdit;
class TVindralUnit;
class TScriptRunHost;
class TvsProgram;
class TvsScriptComponent;
struct TvsRemoteDebugOptions;

class TScriptRun {
 public:
  TScriptRun();
  ~TScriptRun();
  TScriptRun(const TScriptRun&) = delete;
  TScriptRun& operator=(const TScriptRun&) = delete;

  // Runs the function FuncName of the script FileName; every failure is
  // reported to the user here.
  void RunScript(TScriptRunHost& Host, TScriptEdit& Edit, const std::string& FileName, const std::string& FuncName);
  // Writes the enciphered copy of FileName's source beside it.
  bool EncryptScript(const std::string& FileName);

  // The component further units attach to (the image unit, tests).
  TvsScriptComponent& Script();
  // The program's own unit "Vindral", attached to Script().
  TVindralUnit& ImageUnit();
  // Where the debugged runs connect; the address follows the settings at
  // each run.
  TvsRemoteDebugOptions& RemoteDebug();
  // The program of the last compile (null before the first).
  TvsProgram* LastProgram() const;
  // Frees the last program (before the editor's messages go).
  void FreeLastProgram();
  // True while a script runs.
  bool Running() const { return FRunning; }
  // The main window of the run in progress (null between runs): what the
  // image unit's handlers reach it through.
  TScriptRunHost* Host() const { return FHost; }

  // Called to start the local debugger program (tests watch it).
  std::function<bool(const std::string& Program)> OnStartDebugger;

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> F;
  bool FRunning = false;
  TScriptRunHost* FHost = nullptr;
};

// While it lives, every top-level window that is shown and enabled is
// disabled; windows made meanwhile (a script's forms and boxes) stay usable.
class TDisabledWindows {
 public:
  TDisabledWindows();
  ~TDisabledWindows();
  TDisabledWindows(const TDisabledWindows&) = delete;
  TDisabledWindows& operator=(const TDisabledWindows&) = delete;
  // Enables them again now (the destructor then does nothing).
  void Restore();

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> F;
};

}  // namespace vindral
