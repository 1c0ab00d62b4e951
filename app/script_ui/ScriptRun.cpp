#include "app/script_ui/ScriptRun.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "app/script_ui/ScriptBox.h"
#include "app/script_ui/ScriptEdit.h"
#include "app/script_ui/ScriptRunHost.h"
#include "app/script_ui/ScriptRunRules.h"
#include "foundation/controls/Splash.h"
#include "foundation/remote/DebuggerLock.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComConnector.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsHostProgram.h"
#include "script/engine/vsQHLoader.h"
#include "script/engine/vsStringResult.h"
#include "script/image_api/VindralUnit.h"
#include "script/image_api/vsQHVCLLibModule.h"
#include "script/libraries/agent/vsQHAgentLib.h"
#include "script/libraries/dll/vsQHExtLibModule.h"
#include "script/libraries/mail/vsQHWebLib.h"
#include "script/libraries/qhlib/vsQHLib.h"
#include "script/libraries/zip/vsQHZipLibModule.h"

namespace vindral {

// ---- the windows of the application during a run ------------------------------------------

struct TDisabledWindows::TPrivate {
  std::vector<QPointer<QWidget>> Windows;
  bool Restored = false;
};

TDisabledWindows::TDisabledWindows() : F(std::make_unique<TPrivate>()) {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->isVisible() && W->isEnabled() && W->isWindow()) {
      F->Windows.emplace_back(W);
      W->setEnabled(false);
    }
}

TDisabledWindows::~TDisabledWindows() {
  Restore();
}

void TDisabledWindows::Restore() {
  if (F->Restored) return;
  F->Restored = true;
  for (const QPointer<QWidget>& W : F->Windows)
    if (W) W->setEnabled(true);
}

// ---- the run routine -------------------------------------------------------------------------

struct TScriptRun::TPrivate {
  // The program goes before the units whose symbols it uses.
  TvsScriptComponent Script;
  TvsStringsUnit Strings;
  TvsClassesLib Classes;
  TvsComConnector Com;
  TvsQHLib QHLib;
  TvsQHZipLib ZipLib;
  TvsQHWebLib WebLib;
  TvsQHExtLib ExtLib;
  TvsQHAgentLib AgentLib;
  TVindralUnit Vindral;
  // The forms library attaches "QHVCL" and "ClassWrapper", whose constants
  // are also the enumerations registered at start (rfLanczos3, pf24bit …).
  vcl::TvsQHVCLLib VCLLib;
  TvsRemoteDebugOptions Debugger;
  TvsQHLoader Loader;
  std::unique_ptr<TvsProgram> LastProgram;

  TPrivate() {
    Strings.SetScript(&Script);
    Classes.SetScript(&Script);
    Com.SetScript(&Script);
    QHLib.SetScript(&Script);
    ZipLib.SetScript(&Script);
    WebLib.SetScript(&Script);
    ExtLib.SetScript(&Script);
    AgentLib.SetScript(&Script);
    Vindral.SetScript(&Script);
    VCLLib.SetScript(&Script);
    ConfigureMainProgramLoader(Loader, "Vindral\\Main");
    Loader.SetScript(&Script);
  }
  ~TPrivate() { LastProgram.reset(); }
};

TScriptRun::TScriptRun() : F(std::make_unique<TPrivate>()) {}

TScriptRun::~TScriptRun() = default;

TvsScriptComponent& TScriptRun::Script() {
  return F->Script;
}

TVindralUnit& TScriptRun::ImageUnit() {
  return F->Vindral;
}

TvsRemoteDebugOptions& TScriptRun::RemoteDebug() {
  return F->Debugger;
}

TvsProgram* TScriptRun::LastProgram() const {
  return F->LastProgram.get();
}

void TScriptRun::FreeLastProgram() {
  F->LastProgram.reset();
}

bool TScriptRun::EncryptScript(const std::string& FileName) {
  return F->Loader.EncryptFile(FileName);
}

namespace {

// The text of the newest error a program listed (a run that could not
// begin, or a failure the engine recorded without raising).
std::string LastErrorText(const TvsProgram& Prog) {
  for (int I = Prog.Msgs().GetMsgCount() - 1; I >= 0; --I) {
    const TvsMsg* M = Prog.Msgs().GetMsg(I);
    if (dynamic_cast<const TInfoMsg*>(M) || dynamic_cast<const TWarningMsg*>(M)) continue;
    return M->AsInfo();
  }
  return {};
}

}  // namespace

void TScriptRun::RunScript(TScriptRunHost& Host, TScriptEdit& Edit, const std::string& FileName,
                           const std::string& FuncName) {
  QWidget* Owner = Host.Window();
  if (TVindral_SplashDlg* Splash = CurrentSplash()) {
    Splash->CloseCounter = 0;
    Splash->Deactivate();
    QApplication::processEvents();
  }
  if (!Edit.QuerySave()) return;
  const std::string Name = ScriptSourceName(FileName);
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Name, Error)) {
    ScriptErrorBox(Owner, MissingScriptText(Name));
    return;
  }

  // What went wrong, shown once the windows are back and a close the
  // script asked for has been requested.
  bool Failed = false;
  std::string FailText;
  {
    TDisabledWindows Disabled;
    FRunning = true;
    FHost = &Host;
    try {
      if (!SameScriptName(Edit.FileName(), Name)) {
        Edit.SetText({});
        Edit.SetFileName(Name);
        if (!Edit.LoadFromFile(Name)) {
          // Not left under the name, or the next run would take the empty
          // text for the file.
          Edit.SetFileName({});
          throw EHostError("Datei " + Name + " kann nicht geöffnet werden.");
        }
        Edit.SetModified(false);
      }
      Edit.ForgetHighlightedMessage();
      Edit.ClearMessages();
      F->LastProgram.reset();

      // {$I} names are looked for beside the script.
      F->Script.Config().SetScriptPaths({std::filesystem::absolute(Name, Error).parent_path().string()});
      F->LastProgram = std::make_unique<TvsProgram>(TvsProgram::Compile(F->Script, Edit.Text().toStdString()));
      TvsProgram& Prog = *F->LastProgram;
      if (Prog.Msgs().GetMsgCount() > 0) {
        for (int I = 0; I < Prog.Msgs().GetMsgCount(); ++I) {
          const TvsMsg* M = Prog.Msgs().GetMsg(I);
          Edit.AddMessage(QString::fromStdString(M->AsInfo()), M);
        }
        Edit.ShowMessages();
      } else {
        const TScriptDebugSettings Debug = Host.DebugSettings();
        if (Debug.Active) {
          if (Debug.Remote) {
            F->Debugger.Address = Debug.Address;
          } else {
            F->Debugger.Address = "127.0.0.1";
            if (!DebuggerWindowOpen()) {
              const std::string Program = LocalDebuggerProgram(Host.ProgramFolder());
              // A missing debugger program is no failure here: the
              // connection reports that nobody listens.
              if (!Program.empty()) (OnStartDebugger ? OnStartDebugger : StartDebuggerProgram)(Program);
            }
          }
          Prog.AttachRemoteDebugger(F->Debugger);
          // The run blocks this thread while the debugger has it: what the
          // window system still holds for us (the release of the menu's
          // keyboard and pointer grab) must reach it first, or the debugger
          // program gets no keys and clicks.
          QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        Prog.BeginProgram();
        if (!Prog.IsInitialized()) {
          std::string Text = LastErrorText(Prog);
          Prog.EndProgram();
          throw EHostError(Text.empty() ? "Fehler in Skript " + Name : Text);
        }
        try {
          Prog.Call(FuncName);
        } catch (...) {
          Prog.EndProgram();
          throw;
        }
        Prog.EndProgram();
        if (Prog.Msgs().HasErrors()) throw EHostError(LastErrorText(Prog));
      }
    } catch (const EScriptException& E) {
      Failed = true;
      FailText = E.Message;
    } catch (const EScriptError& E) {
      Failed = true;
      FailText = E.what();
      if (FailText.empty() && F->LastProgram) FailText = LastErrorText(*F->LastProgram);
    } catch (const std::exception& E) {
      Failed = true;
      FailText = E.what();
    } catch (...) {
      Failed = true;
      FailText = "Fehler in Skript " + Name;
    }
    FRunning = false;
    FHost = nullptr;
    Disabled.Restore();
    if (Host.QuitRequested()) Host.CloseMainWindow();
  }
  if (Failed) ScriptErrorBox(Owner, FailText);
}

}  // namespace vindral
