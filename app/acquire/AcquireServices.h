#pragma once
// Fills the main window's waiting entries: scanning, the source list, the
// scan dialog, the capture settings and the AVI export. The services record
// belongs to the shell, which this folder may not include, so the wiring is
// a template the program instantiates with its own record.

#include "app/acquire/CaptureSettings.h"

class QWidget;

namespace vindral {

class TPxBitmap;

bool AcquireHasScanSource();
void AcquireOpenScanWindow();
bool AcquireImageFromSource(TPxBitmap& Bitmap);
void AcquireSelectSource(QWidget* Owner);
int AcquireCaptureDialog(QWidget* Owner, TCaptureSettings& Settings);
void AcquireExportAVIDialog(QWidget* Owner);

template <class TServices>
void RegisterAcquireServices(TServices& S) {
  S.HasScanSource = AcquireHasScanSource;
  S.OpenScanWindow = AcquireOpenScanWindow;
  S.AcquireImage = AcquireImageFromSource;
  S.SelectScanSource = AcquireSelectSource;
  S.RunCaptureDialog = AcquireCaptureDialog;
  S.RunExportAVIDialog = AcquireExportAVIDialog;
}

}  // namespace vindral
