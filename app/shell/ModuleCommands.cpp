// The commands of "&Module" and "S&cript": the designer libraries beside
// the program, one modal run each, and the script run, encipherer and
// debugger settings.

#include <dlfcn.h>

#include <QFileDialog>

#include "app/shell/CommandRules.h"
#include "app/shell/Main.h"
#include "app/shell/ShellDialogs.h"
#include "foundation/files/Paths.h"

namespace vindral {

namespace {

// What a designer library exports: it returns when its window has closed.
using TStartDLL = void (*)(QWidget* Owner);

QString RunScriptOpenDialog(QWidget* Owner) {
  QFileDialog Dialog(Owner, QStringLiteral("Script laden"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters({QStringLiteral("Vindral Image Script (*.vis)")});
  Dialog.setDefaultSuffix(QStringLiteral("vis"));
  SizeFileDialog(Dialog);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().front();
}

}  // namespace

void TVindral_Main::RunDesigner(const std::string& Library) {
  // Only the program's own folder: a library found along the search path
  // would run someone else's code.
  const std::string Path = ConcatPath(FProgramFolder, Library);
  void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) return;
  if (auto Start = reinterpret_cast<TStartDLL>(dlsym(Handle, "StartDLL"))) {
    try {
      Start(this);
    } catch (...) {
      dlclose(Handle);
      throw;
    }
  }
  dlclose(Handle);
}

void TVindral_Main::ScriptRun() {
  const QString File = RunScriptOpenDialog(this);
  if (!File.isEmpty()) RunScriptFile(File.toStdString());
}

void TVindral_Main::RunScriptFile(const std::string& FileName) {
  FScriptArgs.assign(1, FProgramPath);
  FScriptArgs.push_back(FileName);
  RunScript(FScriptArgs[1], "Main");
}

void TVindral_Main::ScriptEncrypt() {
  if (!ShellServices().EncryptScript) return;
  const QString File = RunScriptOpenDialog(this);
  if (!File.isEmpty()) ShellServices().EncryptScript(File.toStdString());
}

void TVindral_Main::ScriptDebugMode() {
  if (!ShellServices().RunDebugDialog) return;
  bool Remote = FDebugger.Remote;
  std::string Address = FDebugger.IPAddress;
  if (!ShellServices().RunDebugDialog(this, Remote, Address)) return;
  FDebugger.Remote = Remote;
  FDebugger.IPAddress = DebuggerAddressText(Address);
}

}  // namespace vindral
