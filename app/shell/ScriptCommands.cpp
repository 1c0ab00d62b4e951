/*
 * Lets the user pick a script file to run or encipher and edits the debugger settings, handing the
 * real work to the host's RunScriptFile or to hooks in ShellServices, without which Encrypt and
 * DebugMode do nothing.
 */
#include "app/shell/ScriptCommands.h"

#include <QFileDialog>

#include "app/shell/CommandRules.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellServices.h"

namespace vindral {

namespace {

QString RunScriptOpenDialog(QWidget* Owner) {
  QFileDialog Dialog(Owner, QStringLiteral("Script laden"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setNameFilters({QStringLiteral("Vindral Image Script (*.vis)")});
  Dialog.setDefaultSuffix(QStringLiteral("vis"));
  SizeFileDialog(Dialog);
  // Cancelling gives an empty string, which Run and Encrypt take as nothing to do.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().front();
}

}  // namespace

void TScriptCommands::Run() {
  const QString File = RunScriptOpenDialog(FHost.Main);
  if (!File.isEmpty()) FHost.RunScriptFile(File.toStdString());
}

void TScriptCommands::Encrypt() {
  if (!ShellServices().EncryptScript) return;
  const QString File = RunScriptOpenDialog(FHost.Main);
  if (!File.isEmpty()) ShellServices().EncryptScript(File.toStdString());
}

void TScriptCommands::DebugMode() {
  if (!ShellServices().RunDebugDialog) return;
  // The dialog edits copies, so a cancelled dialog leaves FDebugger as it was.
  bool Remote = FDebugger.Remote;
  std::string Address = FDebugger.IPAddress;
  if (!ShellServices().RunDebugDialog(FHost.Main, Remote, Address)) return;
  FDebugger.Remote = Remote;
  FDebugger.IPAddress = DebuggerAddressText(Address);
}

}  // namespace vindral
