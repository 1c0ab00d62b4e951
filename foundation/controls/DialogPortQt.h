#pragma once
// The dialog port of the foundation realised with Qt's message box and input
// dialog, kept above all other windows.

#include <functional>

#include "foundation/DialogPort.h"

class QWidget;

namespace vindral {

class TQtDialogPort : public TDialogPort {
 public:
  bool Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) override;
  bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) override;
  // Called with each dialog just before it runs (tests answer it from here).
  std::function<void(QWidget* ADialog)> OnDialog;
};

// Installs one process-wide Qt port (needs a QApplication).
void InstallQtDialogPort();

}  // namespace vindral
