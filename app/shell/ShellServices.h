#pragma once
// What the main window asks of subsystems that come later: running a
// script, the function list, scanning, the picture browser and the codec
// plug-ins. Each entry does nothing (or reports "not there") until the
// subsystem fills it in at start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vindral {

// The script editor window as the main window sees it: made hidden at
// creation, asked before the program closes, freed with the main window.
class TScriptEditPort {
 public:
  virtual ~TScriptEditPort() = default;
  // The default extension and filter entry of its file dialogs.
  virtual void SetFileType(const std::string& Ext, const std::string& Description) = 0;
  // False keeps the main window open.
  virtual bool QuerySave() = 0;
  // Set before it is freed, so that it closes without asking again.
  virtual void SetClosing() = 0;
};

struct TShellServices {
  // Runs Function of the script file; Arguments are ParamStr(0..n).
  std::function<void(const std::string& Script, const std::string& Function, const std::vector<std::string>& Arguments)>
      RunScript;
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
  // Where the script functions that step through the open windows stand;
  // -1: no window visited yet.
  int WindowEnumPosition = -1;
};

// The one set of services of the program.
TShellServices& ShellServices();

}  // namespace vindral
