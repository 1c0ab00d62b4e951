// The main program: the unit start-ups, the main window, the registration
// of the program's own file kinds, and the message loop.

#include <QMdiArea>
#include <QTimer>
#include <csignal>
#include <string>
#include <vector>

#include "app/acquire/AcquireServices.h"
#include "app/browse/BrowserHost.h"
#include "app/print/PrintHost.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/CommandLinePreRead.h"
#include "app/shell/FirstPaint.h"
#include "app/shell/FontConfigWarmUp.h"
#include "app/shell/Main.h"
#include "app/shell/PreviewsDlg.h"
#include "app/shell/ShellRules.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StartupTrace.h"
#include "app/shell/ToolCursors.h"
#include "app/view/LayersCodec.h"
#include "foundation/controls/DialogPortQt.h"
#include "foundation/controls/Splash.h"
#include "foundation/controls/VindralApplication.h"
#include "foundation/crash/KRX_MapLoad.h"
#include "foundation/files/Paths.h"
#include "imaging/formats/PxIOPlugins.h"
#include "imaging/secondary/GraphicKit.h"
#include "imaging/secondary/WrapperRaster.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComConnector.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsStringResult.h"
#include "script/image_api/ImagingEnums.h"
#include "script/image_api/VindralUnit.h"
#include "script/libraries/qhlib/ListScriptReference.h"
#include "script/libraries/qhlib/vsQHLib.h"

namespace vindral {
// The print dialog's view of the document windows (FileCommands.cpp).
TPrintHost PrintHostOfMain();
}  // namespace vindral

namespace {

// The function list of the units a script of the program sees: the
// engine's and the script libraries'.
bool ListScriptUnits(std::vector<std::string>& Lines) {
  vindral::TvsScriptComponent AScript;
  vindral::TvsStringsUnit AStrings;
  AStrings.SetScript(&AScript);
  vindral::TvsClassesLib AClasses;
  AClasses.SetScript(&AScript);
  vindral::TvsComConnector ACom;
  ACom.SetScript(&AScript);
  vindral::TvsQHLib AQHLib;
  AQHLib.SetScript(&AScript);
  vindral::TVindralUnit AVindral;
  AVindral.SetScript(&AScript);
  const bool AOk = vindral::ListScriptReference(AScript, Lines);
  AVindral.SetScript(nullptr);
  AQHLib.SetScript(nullptr);
  return AOk;
}

// "/LISTFUNCS": the function list, then the program ends.
int ListFunctions() {
  std::vector<std::string> Lines;
  vindral::TShellServices& S = vindral::ShellServices();
  if (S.ListScriptReference && S.ListScriptReference(Lines)) {
    const std::vector<std::string> AHeader = vindral::ScriptReferenceHeader(vindral::ModuleFileName());
    Lines.insert(Lines.begin(), AHeader.begin(), AHeader.end());
    vindral::SaveScriptReference(Lines, "Vindral_Funktionen.lst");
  }
  return 0;
}

// A codec plug-in of the program's folder; Raw tells whether one of its
// sub-formats lists the camera-raw extension.
bool AddCodecPlugin(const std::string& Library, bool& Raw) {
  if (vindral::AddIOPlugin(Library) == 0) return false;
  for (const auto& P : vindral::IOPlugins()) {
    if (P->FileName != Library) continue;
    const vindral::TPxFileFormatInfo* Info = vindral::GetFileFormatInfo(P->FileType);
    if (Info && (";" + Info->Extensions + ";").find(";RAW;") != std::string::npos) Raw = true;
  }
  return true;
}

// The browser reaches the main window through these.
vindral::TBrowserHost BrowserHostOfMain() {
  using vindral::TVindral_Main;
  vindral::TBrowserHost H;
  H.MdiArea = [] { return TVindral_Main::Instance() ? TVindral_Main::Instance()->MdiArea() : nullptr; };
  H.OpenImageFile = [](const std::string& F) {
    if (TVindral_Main* M = TVindral_Main::Instance(); M && M->OpenImageFile(F))
      M->AddRecentFile(vindral::CanonicalFileName(F));
  };
  H.SetProgress = [](int P) {
    if (TVindral_Main* M = TVindral_Main::Instance()) M->SetProgress(P);
  };
  return H;
}

}  // namespace

int main(int argc, char** argv) {
  vindral::StartupStep("main");
  // The debug information is read once the window shows, not beside it.
  vindral::DelayDebugMapLoad();
  vindral::StartCommandLinePreRead({argv + 1, argv + argc});
  std::thread FontConfig = vindral::StartFontConfigWarmUp();
  // The program's picture follows the first frame.
  vindral::VindralApplication App(argc, argv, vindral::TApplicationIcon::Later);
  std::vector<std::string> Arguments(argv + 1, argv + argc);
  const bool ListFuncs = vindral::IsListFuncsSwitch(Arguments);
  if (!ListFuncs) vindral::PrepareSplashPicture();
  vindral::PrepareToolCursors();
  vindral::StartupStep("application");
  vindral::VindralApplication::setApplicationName(QStringLiteral("Der Vindral"));
  // A file-size limit makes writes fail (and report) instead of ending the
  // program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Script dialogs appear as message boxes.
  vindral::InstallQtDialogPort();
  // The colour and filter commands show their pages in the previews dialog.
  vindral::InstallPreviewsDialog();
  vindral::ShellServices().ListScriptReference = ListScriptUnits;
  vindral::RegisterScriptServices(vindral::ShellServices());
  vindral::StartupStep("script services");
  if (FontConfig.joinable()) FontConfig.join();
  if (ListFuncs) return ListFunctions();

  vindral::ShowStartupSplash();
  vindral::StartupStep("splash");
  vindral::ShellServices().WindowEnumPosition = -1;
  vindral::RegisterViewCodecs();
  vindral::StartupStep("view codecs");
  // Photo-CD and Paint Shop Pro in the open path; the secondary readers'
  // extensions for the pictures of script forms.
  vindral::RegisterAdapterFormats();
  vindral::StartupStep("adapter formats");
  vindral::InitializeGraphicKit();
  vindral::StartupStep("graphic kit");
  vindral::RegisterToolCursors();
  vindral::StartupStep("tool cursors");
  vindral::ShellServices().RegisterEnumType = [](const std::string& T) { vindral::RegisterImagingEnumType(T); };
  if (vindral::ShellServices().RegisterEnumType)
    for (const std::string& T : vindral::ImagingEnumTypeNames()) vindral::ShellServices().RegisterEnumType(T);
  vindral::StartupStep("enum types");

  vindral::ShellServices().AddIOPlugin = AddCodecPlugin;
  vindral::RegisterBrowseServices(BrowserHostOfMain(), vindral::ShellServices().OpenBrowser,
                                  vindral::ShellServices().BrowserOpen);
  vindral::RegisterAcquireServices(vindral::ShellServices());
  vindral::RegisterPrintServices(vindral::PrintHostOfMain(), vindral::ShellServices().RunPrintDialog);
  vindral::StartupStep("services");
  vindral::TMainOptions Options;
  Options.Arguments = std::move(Arguments);
  Options.ProgramPath = vindral::ModuleFileName();
  Options.CompleteAfterFirstFrame = true;
  vindral::TVindral_Main Main(Options);
  vindral::StartupStep("main window built");
  Main.show();
  vindral::StartupStep("main window shown");
  vindral::SplashStartupFinished();
  // The file kinds are written once the window is on the screen (each
  // change of the registry file is synced to disk); a run that ends before
  // its first frame writes them on the way out.
  auto Registered = std::make_shared<bool>(false);
  auto RegisterKinds = [Registered, Path = Options.ProgramPath] {
    if (*Registered) return;
    *Registered = true;
    vindral::RegisterFileKinds(Path);
    // The debug information follows a moment later, so unpacking it neither
    // competes with the decode of a picture named on the command line nor
    // adds its buffers to the memory of the picture's first frame; a fault
    // before then reads it on the spot.
    QTimer::singleShot(2000, [] { vindral::StartDebugMapLoad(); });
  };
  vindral::CallAfterFirstPaint(Main.MdiArea()->viewport(),
                               [] { vindral::VindralApplication::InstallApplicationIcon(); });
  vindral::CallAfterFirstPaint(Main.MdiArea()->viewport(), RegisterKinds);
  QObject::connect(&App, &QCoreApplication::aboutToQuit, RegisterKinds);
  return App.exec();
}
