#pragma once
// "&Drucken..." of "&Datei": the print dialog over the open document windows
// and the browser.

#include <functional>

#include "app/print/PrintSources.h"

class QWidget;

namespace vindral {

// What the print command needs of the main window.
struct TPrintCommandHost {
  // The dialog as the program registered it; empty: the command does nothing.
  std::function<void(QWidget* Owner, const TPrintSources& Sources)> RunPrintDialog;
  std::function<int()> CountImageWindows;
  // Empty: no browser can be open.
  std::function<bool()> BrowserOpen;
};

void PrintCommand(QWidget* Owner, const TPrintCommandHost& Host);

}  // namespace vindral
