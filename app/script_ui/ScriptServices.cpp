/*
 * Wires the script run routine, the editor window, the encipherer and the debugger dialog into
 * callable service entries. CreateScriptEdit hands out a session under its port interface;
 * RunScript gets that port back from the host, casts it to the session and runs with the session's
 * own editor and run state. Successive runs of one main window therefore share one editor, and the
 * port must exist before a run can start.
 */
#include "app/script_ui/ScriptServices.h"

#include "app/script_ui/DebugDlg.h"
#include "app/script_ui/ScriptBox.h"
#include "app/script_ui/ScriptEdit.h"
#include "app/script_ui/ScriptRun.h"
#include "script/engine/vsQHLoader.h"

namespace vindral {

TScriptSession::TScriptSession(QWidget* Owner) : FRun(std::make_unique<TScriptRun>()), FEdit(new TScriptEdit(Owner)) {
  FEdit->hide();
}

TScriptSession::~TScriptSession() {
  // The editor's messages point into the last program: the window goes first.
  FEdit->SetClosing(true);
  delete FEdit;
  FRun.reset();
}

void TScriptSession::SetFileType(const std::string& Ext, const std::string& Description) {
  FEdit->SetFileType(Ext, Description);
}

bool TScriptSession::QuerySave() {
  return FEdit->QuerySave();
}

void TScriptSession::SetClosing() {
  FEdit->SetClosing(true);
}

void TScriptSession::Show() {
  // Centres only a hidden window, so one that is already open keeps the place the user gave it and
  // just comes to the front.
  if (!FEdit->isVisible()) CenterOnOwner(FEdit, FEdit->parentWidget());
  FEdit->show();
  FEdit->raise();
  FEdit->activateWindow();
}

TScriptSession* ScriptSessionOf(TScriptEditPort* Port) {
  return dynamic_cast<TScriptSession*>(Port);
}

TScriptServices MakeScriptServices() {
  TScriptServices S;
  S.CreateScriptEdit = [](QWidget* Owner) -> std::unique_ptr<TScriptEditPort> {
    return std::make_unique<TScriptSession>(Owner);
  };
  S.RunScript = [](TScriptRunHost& Host, const std::string& Script, const std::string& Function) {
    TScriptSession* Session = ScriptSessionOf(Host.Editor());
    // The cast gives null for a missing port as well as for one of another type; the run then ends
    // silently.
    if (!Session) return;
    // A script cannot start another run: its windows are disabled, but a
    // script's own form could still reach a starter.
    if (Session->Run().Running()) return;
    Session->Run().RunScript(Host, Session->Edit(), Script, Function);
  };
  S.EncryptScript = [](const std::string& FileName) {
    TvsQHLoader Loader;
    ConfigureMainProgramLoader(Loader, "Vindral\\Main");
    if (!Loader.EncryptFile(FileName))
      ScriptErrorBox(nullptr, "Script " + FileName + " konnte nicht verschlüsselt werden!");
  };
  S.RunDebugDialog = [](QWidget* Owner, bool& Remote, std::string& Address) {
    return RunDebugDialog(Owner, Remote, Address);
  };
  return S;
}

}  // namespace vindral
