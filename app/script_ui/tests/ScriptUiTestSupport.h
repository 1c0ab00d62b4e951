#pragma once
// What the script window tests share: answering the boxes and dialogs that
// come up, a host that stands in for the main window, and a unit that lets
// a script report what it did.

#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/tests/DialogAnswers.h"
#include "app/script_ui/ScriptRunHost.h"
#include "script/engine/vsCompUnits.h"
#include "script/image_api/VindralFunctionTable.h"

class QDialog;
class QWidget;

namespace vindral::testing {

// Lets queued calls and timers run for a moment.
void Settle(int Milliseconds = 30);

// The main window as far as the run routine needs it; Events records the
// closes and boxes in their order.
struct TFakeHost : TScriptRunHost {
  QWidget* MainWindow = nullptr;
  TScriptEditPort* Port = nullptr;
  std::vector<std::string> Params;
  TScriptDebugSettings Debug;
  std::string Folder;
  bool Quit = false;
  std::vector<std::string>* Events = nullptr;

  QWidget* Window() override { return MainWindow; }
  TScriptEditPort* Editor() override { return Port; }
  const std::vector<std::string>& ScriptParams() override { return Params; }
  TScriptDebugSettings DebugSettings() override { return Debug; }
  std::string ProgramFolder() override { return Folder; }
  bool QuitRequested() override { return Quit; }
  void CloseMainWindow() override {
    Quit = false;
    if (Events) Events->push_back("close");
  }
};

// "Test": Note(S) appends S to Notes. ParamCount, ParamStr(Num) and
// Vin_Quit, which act on Host, belong to the unit "Vindral": Functions holds
// them for its table.
class TTestUnit : public TvsUnit {
 public:
  explicit TTestUnit(TFakeHost* Host, std::vector<std::string>* Notes);
  TVindralFunctionTable Functions;
};

}  // namespace vindral::testing
