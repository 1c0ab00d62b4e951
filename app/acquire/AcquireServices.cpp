/*
 * Connects the acquisition dialogs and the scanner to the main window through replaceable hooks.
 * ScanIntoNewDocument lends its parameters through gLent and calls the hook that starts the main
 * window's scan; the picture request that follows reaches AcquireImageFromSource, which passes the
 * lent parameters to AcquireWithParams. The request has to come before the hook returns, or the
 * main window's own parameters are used.
 */
#include "app/acquire/AcquireServices.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>

#include "app/acquire/AcquireHooks.h"
#include "app/acquire/CaptureDlg.h"
#include "app/acquire/ExportAVIDlg.h"
#include "app/acquire/PxTWainParams.h"
#include "app/acquire/TwainDlg.h"
#include "app/acquire/Vindral_Twain.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

namespace {

TPxTWainParams* gLent = nullptr;

QWidget* FindMainWindow() {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->objectName() == QLatin1String("Vindral_Main")) return W;
  return QApplication::activeWindow();
}

// The main window's "&Einlesen..." makes the "Scan n" window and counts.
void TriggerMainScan() {
  QWidget* Main = FindMainWindow();
  if (!Main) return;
  // The action is found by its exact caption, so renaming or translating it there makes the
  // default scan hook do nothing.
  for (QAction* A : Main->findChildren<QAction*>())
    if (A->text() == QLatin1String("&Einlesen...")) {
      A->trigger();
      return;
    }
}

}  // namespace

TAcquireHooks& AcquireHooks() {
  // Made on first use; callers may replace either hook or leave it empty.
  static TAcquireHooks H{TriggerMainScan, FindMainWindow};
  return H;
}

TPxTWainParams& MainTwainParams() {
  static TPxTWainParams P;
  return P;
}

bool AcquireWithParams(TPxTWainParams* Params, TPxBitmap& Bitmap) {
  TPxTWainParams& P = Params ? *Params : MainTwainParams();
  const std::string Device = P.Device();
  if (Device.empty()) return false;
  std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(&Bitmap);
  IO->AcquireParams().Device = Device;
  IO->AcquireParams().Options = P.SaneOptions();
  return IO->Acquire(0);
}

void ScanIntoNewDocument(TPxTWainParams& Params) {
  gLent = &Params;
  // A destructor ends the loan even when the hook throws, so gLent cannot keep pointing at Params
  // after its lifetime.
  struct TGiveBack {
    ~TGiveBack() { gLent = nullptr; }
  } GiveBack;
  if (AcquireHooks().ScanIntoNewDocument) AcquireHooks().ScanIntoNewDocument();
}

bool AcquireHasScanSource() {
  return MainTwainParams().SourceCount() > 0;
}

void AcquireOpenScanWindow() {
  TVindral_Twain::ShowScanDialog(AcquireHooks().MainWindow ? AcquireHooks().MainWindow() : nullptr);
}

bool AcquireImageFromSource(TPxBitmap& Bitmap) {
  return AcquireWithParams(gLent, Bitmap);
}

void AcquireSelectSource(QWidget* Owner) {
  RunTwainSourceDialog(Owner, MainTwainParams());
}

int AcquireCaptureDialog(QWidget* Owner, TCaptureSettings& Settings) {
  return RunCaptureDialog(Owner, Settings);
}

void AcquireExportAVIDialog(QWidget* Owner) {
  RunExportAVIDialog(Owner);
}

}  // namespace vindral
