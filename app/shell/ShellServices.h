#pragma once
// What the main window asks of subsystems that come later: running a
// script, the function list, scanning, the picture browser and the codec
// plug-ins. Each entry does nothing (or reports "not there") until the
// subsystem fills it in at start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/print/PrintSources.h"
#include "app/script_ui/ScriptEditPort.h"
#include "app/script_ui/ScriptRunHost.h"
#include "app/shell/ShellRules.h"

class QWidget;

namespace vindral {

class TPxBitmap;

struct TShellServices {
  // Runs Function of the script file; Host.ScriptParams() are ParamStr(0..n).
  std::function<void(TScriptRunHost& Host, const std::string& Script, const std::string& Function)> RunScript;
  // Fills the script function list; False when it cannot.
  std::function<bool(std::vector<std::string>& Lines)> ListScriptReference;
  // Makes an enumeration type known to scripts.
  std::function<void(const std::string& TypeName)> RegisterEnumType;
  // True when a scanner source exists.
  std::function<bool()> HasScanSource;
  // Opens the scan window.
  std::function<void()> OpenScanWindow;
  // Opens the picture browser (or brings it to the front) on Folder.
  std::function<void(const std::string& Folder)> OpenBrowser;
  // Loads a codec plug-in from the program's folder; False when missing.
  // Reports through RawFormat whether it took over camera RAW files.
  std::function<bool(const std::string& Library, bool& RawFormat)> AddIOPlugin;
  // Makes the hidden script editor owned by Owner.
  std::function<std::unique_ptr<TScriptEditPort>(QWidget* Owner)> CreateScriptEdit;
  // The windows of the browsing, printing and acquisition units and of the
  // script interface; the commands that open them stay disabled until the
  // unit fills its entry.
  // The print dialog; the two flags enable (and tick) its check boxes
  // "Geladene Bilder" and "Browser".
  std::function<void(QWidget* Owner, const TPrintSources& Sources)> RunPrintDialog;
  // True when a browser window is open.
  std::function<bool()> BrowserOpen;
  // One picture from the selected scanner source into Bitmap (instead of the
  // document's I/O component scanning through SANE); False when cancelled;
  // raises on a failure.
  std::function<bool(TPxBitmap& Bitmap)> AcquireImage;
  // The source list dialog.
  std::function<void(QWidget* Owner)> SelectScanSource;
  // The capture settings dialog on Settings: 0 cancelled, 1 OK, 2 "&Ausführen".
  std::function<int(QWidget* Owner, TCaptureSettings& Settings)> RunCaptureDialog;
  // The AVI export dialog, modal.
  std::function<void(QWidget* Owner)> RunExportAVIDialog;
  // Writes the enciphered copy of the script beside it.
  std::function<void(const std::string& FileName)> EncryptScript;
  // The debugger connection dialog; True for OK. Address comes back as typed.
  std::function<bool(QWidget* Owner, bool& Remote, std::string& Address)> RunDebugDialog;
  // Where the script functions that step through the open windows stand;
  // -1: no window visited yet.
  int WindowEnumPosition = -1;
};

// The one set of services of the program.
TShellServices& ShellServices();

}  // namespace vindral
