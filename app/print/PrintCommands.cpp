/*
 * Opens the registered print dialog and tells it whether image windows or the browser can supply
 * pictures.
 */
#include "app/print/PrintCommands.h"

namespace vindral {

void PrintCommand(QWidget* Owner, const TPrintCommandHost& Host) {
  if (!Host.RunPrintDialog) return;
  const bool Browser = Host.BrowserOpen && Host.BrowserOpen();
  Host.RunPrintDialog(Owner, {.ImagesLoaded = Host.CountImageWindows() > 0, .BrowserOpen = Browser});
}

}  // namespace vindral
