#pragma once
// The script entries of the main window's services: the run routine, the
// editor, the encipherer and the debugger settings dialog. The main window
// keeps the editor port it is given for its lifetime; that port holds the
// editor window and the run routine's state.

#include <functional>
#include <memory>
#include <string>

#include "app/script_ui/ScriptEditPort.h"
#include "app/script_ui/ScriptRunHost.h"

class QWidget;

namespace vindral {

class TScriptEdit;
class TScriptRun;

// The editor port the CreateScriptEdit service hands out.
class TScriptSession : public TScriptEditPort {
 public:
  explicit TScriptSession(QWidget* Owner);
  ~TScriptSession() override;
  void SetFileType(const std::string& Ext, const std::string& Description) override;
  bool QuerySave() override;
  void SetClosing() override;
  void Show() override;

  TScriptEdit& Edit() { return *FEdit; }
  TScriptRun& Run() { return *FRun; }

 private:
  std::unique_ptr<TScriptRun> FRun;
  TScriptEdit* FEdit;
};

// The session behind a main window's editor port; null for another port.
TScriptSession* ScriptSessionOf(TScriptEditPort* Port);

struct TScriptServices {
  std::function<void(TScriptRunHost& Host, const std::string& Script, const std::string& Function)> RunScript;
  std::function<std::unique_ptr<TScriptEditPort>(QWidget* Owner)> CreateScriptEdit;
  std::function<void(const std::string& FileName)> EncryptScript;
  std::function<bool(QWidget* Owner, bool& Remote, std::string& Address)> RunDebugDialog;
};
TScriptServices MakeScriptServices();

// Fills the script entries of the program's service table.
template <class TServices>
void RegisterScriptServices(TServices& Services) {
  TScriptServices S = MakeScriptServices();
  Services.RunScript = std::move(S.RunScript);
  Services.CreateScriptEdit = std::move(S.CreateScriptEdit);
  Services.EncryptScript = std::move(S.EncryptScript);
  Services.RunDebugDialog = std::move(S.RunDebugDialog);
}

}  // namespace vindral
