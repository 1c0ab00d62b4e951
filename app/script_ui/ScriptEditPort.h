#pragma once
// The script editor window as the main window sees it: made hidden at
// creation, asked before the program closes, freed with the main window.

#include <string>

namespace vindral {

class TScriptEditPort {
 public:
  virtual ~TScriptEditPort() = default;
  // The default extension and filter entry of its file dialogs.
  virtual void SetFileType(const std::string& Ext, const std::string& Description) = 0;
  // False keeps the main window open.
  virtual bool QuerySave() = 0;
  // Set before it is freed, so that it closes without asking again.
  virtual void SetClosing() = 0;
  // Shows the editor without modality ("Script &bearbeiten").
  virtual void Show() {}
};

}  // namespace vindral
