// The wiring of "&Schnappschuss", "&Module" and "S&cript", the command units
// of the features, and the enabling of every command the main window adds to
// the menus of the document management.

#include <QMdiArea>
#include <QToolButton>

#include "app/print/PrintHost.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/DesignerCommands.h"
#include "app/shell/Main.h"
#include "app/shell/MainCommands.h"
#include "app/shell/ShellRules.h"

namespace vindral {

// Creates the actions and connects them; it has to run before UpdateCommandActions, which uses the
// action pointers untested. The handlers call Commands() only when triggered, so building the
// menus does not yet create the command units.
void TVindral_Main::CreateCommandActions() {
  // The captions hold umlauts and ß as UTF-8 bytes, hence fromUtf8 for both texts. Without a Key
  // the action gets an empty shortcut.
  auto Make = [this](const char* Caption, const char* Hint, const QKeySequence& Key = {}) {
    return MakeAction(QString::fromUtf8(Caption), QString::fromUtf8(Hint), Key);
  };
  actCaptureConfig = Make("Ei&nstellungen...", "Schnappschußkonfiguration aufrufen");
  actCaptureCreate = Make("&Erstellen", "Schnappschuß erstellen", QKeySequence(Qt::SHIFT | Qt::Key_C));
  connect(actCaptureConfig, &QAction::triggered, this, [this] { Commands().Capture.Config(); });
  connect(actCaptureCreate, &QAction::triggered, this, [this] { Commands().Capture.Create(); });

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
    // The service is optional and is tested again at the click, independent of the enabled state
    // set earlier.
    if (ShellServices().RunExportAVIDialog) ShellServices().RunExportAVIDialog(this);
  });
  connect(actModuleCreateSlideshow, &QAction::triggered, this,
          [this] { RunDesigner(*this, FProgramFolder, "libPlayer.so"); });
  connect(actModuleCreatePuzzle, &QAction::triggered, this,
          [this] { RunDesigner(*this, FProgramFolder, "libPuzzler.so"); });
  connect(actScriptRun, &QAction::triggered, this, [this] { Commands().Scripts.Run(); });
  connect(actScriptEncrypt, &QAction::triggered, this, [this] { Commands().Scripts.Encrypt(); });
  connect(actScriptEdit, &QAction::triggered, this, [this] {
    if (TScriptEditPort* E = ScriptEdit()) E->Show();
  });
  // toggled, unlike triggered, also fires when code changes the check mark, so the debugger's flag
  // follows either way.
  connect(actScriptDebugActive, &QAction::toggled, this,
          [this](bool On) { Commands().Scripts.Debugger().Active = On; });
  connect(actScriptDebugRemote, &QAction::triggered, this, [this] { Commands().Scripts.DebugMode(); });
}

// Null stands for three cases alike: no active document, a document without a bitmap, or a bitmap
// of another depth than 24 bits.
TVindral_Child* TVindral_Main::ActiveDocument24() const {
  TVindral_Child* D = ActiveDocument();
  TPxBitmap* B = D ? D->View()->IEBitmap() : nullptr;
  return B && B->BitCount() == 24 ? D : nullptr;
}

// D may be null, which disables the document commands. The 24-bit test asks for the active
// document and not for D, so both groups agree only when the caller passes the active one.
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
  // Before the first attempt to make the editor, the factory decides; afterwards the object does.
  // An attempt that produced nothing thus leaves the command disabled even though the factory
  // exists.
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
  // Picking a white or black point needs the tool hook as well as a 24-bit picture.
  actImageWhitePoint->setEnabled(T && H.SelectTool);
  actImageBlackPoint->setEnabled(T && H.SelectTool);
  // HasD must come first, as it keeps the null D from being dereferenced.
  actTextRasterize->setEnabled(HasD && D->View()->ObjectsCount() > 0);
  UpdateStoreButtons(D);
}

// Builds the units at the first use and keeps them in FCommands, so later calls return the same
// objects with their state. The callbacks capture this and must not be called after the window is
// gone.
TMainCommands& TVindral_Main::Commands() {
  if (!FCommands)
    FCommands = std::make_unique<TMainCommands>(
        TMainCommands{TCaptureCommands({this, [this] { return CreateChild(); }, [this] { ActiveFormChanged(); }}),
                      TScanCommands({this, [this] { return CreateChild(); },
                                     [this](int Percent) { SetProgress(Percent); }, [this] { ActiveFormChanged(); }}),
                      TScriptCommands({this, [this](const std::string& FileName) { RunScriptFile(FileName); }})});
  return *FCommands;
}

// The print dialog lists the document windows through this.
TPrintHost PrintHostOfMain() {
  TPrintHost H;
  // The list is gathered at each call, so it shows the documents open at that moment; without a
  // main window it is empty.
  H.DocumentPictures = [] {
    std::vector<TPrintWindowPicture> Pictures;
    if (TVindral_Main* M = TVindral_Main::Instance())
      for (TVindral_Child* C : M->Documents()) {
        TPxBitmap* B = C->Document().Bitmap();
        if (!B || B->Width() <= 0) continue;
        // The size is recorded now, but the pixels are fetched only when the callback runs. It
        // holds a plain pointer to the document window, which must still exist then. copy() gives
        // the print side its own pixels, independent of later edits.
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
