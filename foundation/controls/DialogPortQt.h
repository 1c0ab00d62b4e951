#pragma once
// The dialog port of the foundation realised with Qt's message box and input
// dialog, kept above all other windows.

#include <functional>

#include "foundation/ports/DialogPort.h"

class QWidget;

namespace vindral {

class TQtDialogPort : public TDialogPort {
 public:
  bool Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) override;
  bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) override;
  int MessageBox(const std::string& AText, const std::string& ACaption, int AType) override;
  bool FileDialog(const TFileDialogOptions& AOptions, std::vector<std::string>& Files) override;
  bool SelectDirectory(const std::string& ACaption, const std::string& ARoot, std::string& Directory) override;
  bool ValueDialog(const TValueDialogOptions& AOptions, TDialogValue& Value) override;
  bool SelectionDialog(const std::string& ATitle, const std::vector<std::string>& Lines,
                       const TSelectionOptions& AOptions, std::vector<int>& Selected) override;
  bool ClipboardText(std::string& Text) override;
  void SetClipboardText(const std::string& Text) override;
  // Called with each dialog just before it runs (tests answer it from here).
  std::function<void(QWidget* ADialog)> OnDialog;
};

// Installs one process-wide Qt port (needs a QApplication).
void InstallQtDialogPort();

}  // namespace vindral
