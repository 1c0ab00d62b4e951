/*
 * Scans one picture into a fresh document window and discards the window if nothing usable came.
 * Acquire makes and shows the window, ScanIntoDocument fills its document and turns exceptions
 * into a failed outcome, and Acquire then keeps or deletes the window. A failed scan brings up a
 * message, a cancelled one does not.
 */
#include "app/shell/ScanCommands.h"

#include <string>

#include "app/document/Document.h"
#include "app/shell/Child.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellServices.h"

namespace vindral {

TScanOutcome ScanIntoDocument(TDocument& Doc, int Number) {
  // SANE's own "cancelled".
  constexpr int kScanCancelled = 2;
  TScanOutcome R;
  try {
    if (ShellServices().AcquireImage) {
      TPxBitmap Picture;
      R.Scanned = ShellServices().AcquireImage(Picture);
      if (R.Scanned) Doc.Bitmap()->Assign(Picture);
    } else {
      R.Scanned = Doc.IO().Acquire(0);
      // A scanner that reports an error is a failure, not a cancelled scan.
      const int Status = Doc.IO().AcquireParams().Status;
      R.Failed = !R.Scanned && Status != 0 && Status != kScanCancelled;
    }
    if (R.Scanned) {
      Doc.View().AttachView().ImageChange();
      Doc.SetFileName("Scan " + std::to_string(Number));
    }
  } catch (...) {
    // Also drops Scanned when the fault came after the picture had arrived, so that Acquire
    // deletes the window.
    R = {.Scanned = false, .Failed = true};
  }
  return R;
}

void TScanCommands::Acquire() {
  TVindral_Child* C = FHost.NewDocument();
  if (!C) {
    FHost.SetProgress(0);
    return;
  }
  C->show();
  TScanOutcome R = ScanIntoDocument(C->Document(), FScanCounter);
  if (R.Scanned) {
    try {
      C->FitWindowToImage(true);
      // Counted after the fit, so a discarded scan does not use up its number.
      ++FScanCounter;
    } catch (...) {
      R = {.Scanned = false, .Failed = true};
    }
  }
  if (!R.Scanned) {
    C->SetModified(false);
    delete C;
  }
  FHost.SetProgress(0);
  FHost.DocumentsChanged();
  if (R.Failed) MessageDlg(FHost.Main, "Fehler beim Scannen!", TMsgKind::Error);
}

}  // namespace vindral
