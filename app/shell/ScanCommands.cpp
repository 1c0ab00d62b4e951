#include "app/shell/ScanCommands.h"

#include "app/shell/Child.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellServices.h"

namespace vindral {

void TScanCommands::Acquire() {
  TVindral_Child* C = FHost.NewDocument();
  if (!C) {
    FHost.SetProgress(0);
    return;
  }
  // SANE's own "cancelled".
  constexpr int kScanCancelled = 2;
  bool Scanned = false, Failed = false;
  try {
    C->show();
    if (ShellServices().AcquireImage) {
      TPxBitmap Picture;
      Scanned = ShellServices().AcquireImage(Picture);
      if (Scanned) C->View()->IEBitmap()->Assign(Picture);
    } else {
      Scanned = C->RasterIO().Acquire(0);
      // A scanner that reports an error is a failure, not a cancelled scan.
      const int Status = C->RasterIO().AcquireParams().Status;
      Failed = !Scanned && Status != 0 && Status != kScanCancelled;
    }
    if (Scanned) {
      C->View()->ImageChange();
      C->SetCaption("Scan " + std::to_string(FScanCounter));
      C->FitWindowToImage(true);
      ++FScanCounter;
    }
  } catch (...) {
    Failed = true;
    Scanned = false;
  }
  if (!Scanned) {
    C->SetModified(false);
    delete C;
  }
  FHost.SetProgress(0);
  FHost.DocumentsChanged();
  if (Failed) MessageDlg(FHost.Main, "Fehler beim Scannen!", TMsgKind::Error);
}

}  // namespace vindral
