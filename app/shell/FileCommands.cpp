// The commands of "&Datei" that reach the browsing, printing and acquisition
// units, of "&Schnappschuss" and of "&Ansicht"; the enabling of every
// command the main window adds to the menus of Part "document management".

#include <QApplication>
#include <QMdiArea>
#include <QToolButton>

#include "app/print/PrintHost.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/Magnifier.h"
#include "app/shell/Main.h"
#include "app/shell/ScreenCapture.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellRules.h"

namespace vindral {

void TVindral_Main::CreateCommandActions() {
  auto Make = [this](const char* Caption, const char* Hint, const QKeySequence& Key = {}) {
    return MakeAction(QString::fromUtf8(Caption), QString::fromUtf8(Hint), Key);
  };
  actCaptureConfig = Make("Ei&nstellungen...", "Schnappschußkonfiguration aufrufen");
  actCaptureCreate = Make("&Erstellen", "Schnappschuß erstellen", QKeySequence(Qt::SHIFT | Qt::Key_C));
  connect(actCaptureConfig, &QAction::triggered, this, [this] { CaptureConfig(); });
  connect(actCaptureCreate, &QAction::triggered, this, [this] { CaptureCreate(); });

  actModuleCreateAVI = Make("AVI...", "Bilder als AVI exportieren");
  actModuleCreateSlideshow = Make("Diashow...", "Erstellt eine Diashow als selbstablaufende EXE");
  actModuleCreatePuzzle = Make("Puzzle...", "Erstellt ein Puzzle als selbstablaufende EXE");
  actScriptRun = Make("&Script ausführen...", "Script ausführen");
  actScriptEncrypt = Make("Script &verschlüsseln...", "Script verschlüsseln");
  actScriptEdit = Make("Script &bearbeiten", "Script bearbeiten");
  actScriptDebugActive = Make("&Aktiv", "Debugger ein/aus");
  actScriptDebugActive->setObjectName(QStringLiteral("actScriptDebugActive"));
  actScriptDebugActive->setCheckable(true);
  actScriptDebugRemote = Make("&Debug Modus...", "Debugger Verbindungsart festlegen");
  connect(actModuleCreateAVI, &QAction::triggered, this, [this] {
    if (ShellServices().RunExportAVIDialog) ShellServices().RunExportAVIDialog(this);
  });
  connect(actModuleCreateSlideshow, &QAction::triggered, this, [this] { RunDesigner("libPlayer.so"); });
  connect(actModuleCreatePuzzle, &QAction::triggered, this, [this] { RunDesigner("libPuzzler.so"); });
  connect(actScriptRun, &QAction::triggered, this, [this] { ScriptRun(); });
  connect(actScriptEncrypt, &QAction::triggered, this, [this] { ScriptEncrypt(); });
  connect(actScriptEdit, &QAction::triggered, this, [this] {
    if (TScriptEditPort* E = ScriptEdit()) E->Show();
  });
  connect(actScriptDebugActive, &QAction::toggled, this, [this](bool On) { FDebugger.Active = On; });
  connect(actScriptDebugRemote, &QAction::triggered, this, [this] { ScriptDebugMode(); });
}

TVindral_Child* TVindral_Main::ActiveDocument24() const {
  TVindral_Child* D = ActiveDocument();
  TPxBitmap* B = D ? D->View()->IEBitmap() : nullptr;
  return B && B->BitCount() == 24 ? D : nullptr;
}

void TVindral_Main::UpdateCommandActions(TVindral_Child* D) {
  const bool HasD = D != nullptr;
  const bool T = ActiveDocument24() != nullptr;
  const TShellServices& S = ShellServices();
  const TCommandHooks& H = CommandHooks();
  actFilePrint->setEnabled(static_cast<bool>(S.RunPrintDialog));
  actFileBrowser->setEnabled(static_cast<bool>(S.OpenBrowser));
  actFileTwainAcquire->setEnabled(FScanner);
  actFileImportScan->setEnabled(FScanner);
  actFileTwainSelect->setEnabled(FScanner && S.SelectScanSource);
  actCaptureConfig->setEnabled(static_cast<bool>(S.RunCaptureDialog));
  actModuleCreateAVI->setEnabled(static_cast<bool>(S.RunExportAVIDialog));
  actScriptRun->setEnabled(static_cast<bool>(S.RunScript));
  actScriptEncrypt->setEnabled(static_cast<bool>(S.EncryptScript));
  actScriptEdit->setEnabled(FScriptEditMade ? FScriptEdit != nullptr : static_cast<bool>(S.CreateScriptEdit));
  actScriptDebugRemote->setEnabled(static_cast<bool>(S.RunDebugDialog));
  for (QAction* A : {actEditCut, actEditCopy, actEditPaste}) A->setEnabled(HasD);

  for (QAction* A : {actImageContrast,   actImageGamma,     actImageRGB,       actImageHSL,       actImageHSV,
                     actImageBlackWhite, actImageGray,      actImageHistogram, actImageNegative,  actImageFlipH,
                     actImageFlipV,      actImageRotate180, actImageRotateCW,  actImageRotateCCW, actImageRotateFree,
                     actImageAlign,      actImageResample,  actImageCanvas,    actImageCrop,      actImageCountColors,
                     actImageInfo,       actFilterDescreen, actFilterRedEyes,  actFilterBumpMap,  actFilterLens,
                     actFilterWave,      actFilterMorph,    actFilterUser,     actSelectAll,      actSelectInvert,
                     actSelectNone})
    A->setEnabled(HasD);
  for (QAction* A : actSelectAdjust) A->setEnabled(HasD);
  actImageSplitRGB->setEnabled(T);
  actImageSplitHSV->setEnabled(T);
  actFilterOptimise->setEnabled(T);
  actImageAutoLevels->setEnabled(T);
  actImageWhitePoint->setEnabled(T && H.SelectTool);
  actImageBlackPoint->setEnabled(T && H.SelectTool);
  actTextRasterize->setEnabled(HasD && D->View()->ObjectsCount() > 0);
  UpdateStoreButtons(D);
}

// ---- "&Datei" ------------------------------------------------------------------------

void TVindral_Main::FilePrint() {
  if (!ShellServices().RunPrintDialog) return;
  const bool Browser = ShellServices().BrowserOpen && ShellServices().BrowserOpen();
  ShellServices().RunPrintDialog(this, {.ImagesLoaded = CountImageWindows() > 0, .BrowserOpen = Browser});
}

void TVindral_Main::FileTwainAcquire() {
  TVindral_Child* C = CreateChild();
  if (!C) {
    SetProgress(0);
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
  SetProgress(0);
  ActiveFormChanged();
  if (Failed) MessageDlg(this, "Fehler beim Scannen!", TMsgKind::Error);
}

// ---- "&Schnappschuss" ------------------------------------------------------------------

void TVindral_Main::CaptureConfig() {
  if (!ShellServices().RunCaptureDialog) return;
  TCaptureSettings S = FCapture;
  const int Result = ShellServices().RunCaptureDialog(this, S);
  if (Result == 0) return;
  if (TCaptureHotkey Key; !ParseCaptureHotkey(S.Hotkey, Key)) S.Hotkey = "F11";
  S.Timer = CaptureDelaySeconds(S.Timer);
  FCapture = S;
  if (Result == 2) CaptureCreate();
}

void TVindral_Main::CaptureCreate() {
  TCaptureHotkey Key;
  if (!ParseCaptureHotkey(FCapture.Hotkey, Key)) Key = TCaptureHotkey();
  TPxBitmap Shot;
  bool Taken = false;
  hide();
  QApplication::processEvents();
  try {
    if (WaitForCaptureTrigger(FCapture.Activate, Key, FCapture.Timer)) Taken = CaptureByMode(FCapture.Mode, Shot);
  } catch (...) {
    show();
    throw;
  }
  show();
  if (!Taken || Shot.Width() <= 0 || Shot.Height() <= 0) return;
  Shot.SetPixelFormat(px24RGB);
  TVindral_Child* C = CreateChild();
  C->show();
  bool Ok = false;
  try {
    Ok = C->LoadFromBitmap(Shot);
  } catch (...) {
    Ok = false;
  }
  if (!Ok) {
    C->SetModified(false);
    C->close();
    MessageDlg(this, "Fehler beim Schnappschuss!", TMsgKind::Error);
  }
  ActiveFormChanged();
}

// ---- "&Ansicht" ----------------------------------------------------------------------------

QWidget* TVindral_Main::Magnifier() const {
  return TVindral_Magnifier::Instance();
}

void TVindral_Main::ViewMagnifier() {
  if (TVindral_Magnifier* Open = TVindral_Magnifier::Instance()) {
    Open->close();
    return;
  }
  TVindral_Magnifier* M = TVindral_Magnifier::ShowMagnifier(this);
  if (!M) return;
  M->OnClosed = [this] { actViewMagnifier->setChecked(false); };
  actViewMagnifier->setChecked(true);
  activateWindow();
}

// The print dialog lists the document windows through this.
TPrintHost PrintHostOfMain() {
  TPrintHost H;
  H.DocumentPictures = [] {
    std::vector<TPrintWindowPicture> Pictures;
    if (TVindral_Main* M = TVindral_Main::Instance())
      for (TVindral_Child* C : M->Documents()) {
        TPxBitmap* B = C->Document().Bitmap();
        if (!B || B->Width() <= 0) continue;
        Pictures.push_back({C->Caption(), B->Width(), B->Height(), C->Document().Model().DpiX(), C, [C] {
                              TPxBitmap* Bitmap = C->Document().Bitmap();
                              TBitmap* Vcl = Bitmap ? Bitmap->GetVclBitmap() : nullptr;
                              return Vcl ? Vcl->Image().copy() : QImage();
                            }});
      }
    return Pictures;
  };
  H.OpenDialogFilter = [] { return OpenDialogFilter(); };
  return H;
}

}  // namespace vindral
