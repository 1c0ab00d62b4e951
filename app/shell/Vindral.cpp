// The main program: the unit start-ups, the main window, the registration
// of the program's own file kinds, and the message loop.

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/Main.h"
#include "app/shell/ShellRules.h"
#include "app/shell/ShellServices.h"
#include "app/shell/ToolCursors.h"
#include "app/view/LayersCodec.h"
#include "foundation/InfVer.h"
#include "foundation/Paths.h"
#include "foundation/controls/DialogPortQt.h"
#include "foundation/controls/Splash.h"
#include "foundation/controls/VindralApplication.h"
#include "imaging/formats/PxIOPlugins.h"

namespace {

// "/LISTFUNCS": the function list, then the program ends.
int ListFunctions() {
  std::vector<std::string> Lines;
  vindral::TShellServices& S = vindral::ShellServices();
  if (S.ListScriptReference && S.ListScriptReference(Lines)) {
    vindral::TInfoVersion Info;
    Info.Load();
    Lines.insert(Lines.begin(),
                 {"Der Vindral", "Version " + Info.FileVersion, "Copyright " + Info.LegalCopyright, "\r\n\r\n\r\n"});
    std::ofstream Out("Vindral_Funktionen.lst", std::ios::binary);
    for (const std::string& L : Lines) Out << L << "\r\n";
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

}  // namespace

int main(int argc, char** argv) {
  vindral::VindralApplication App(argc, argv);
  vindral::VindralApplication::setApplicationName(QStringLiteral("Der Vindral"));
  // A file-size limit makes writes fail (and report) instead of ending the
  // program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Script dialogs appear as message boxes.
  vindral::InstallQtDialogPort();
  std::vector<std::string> Arguments(argv + 1, argv + argc);
  if (vindral::IsListFuncsSwitch(Arguments)) return ListFunctions();

  vindral::ShowStartupSplash();
  vindral::RegisterViewCodecs();
  vindral::RegisterToolCursors();
  if (vindral::ShellServices().RegisterEnumType)
    for (const std::string& T : vindral::ScriptEnumTypes()) vindral::ShellServices().RegisterEnumType(T);

  vindral::ShellServices().AddIOPlugin = AddCodecPlugin;
  vindral::TMainOptions Options;
  Options.Arguments = std::move(Arguments);
  Options.ProgramPath = vindral::ModuleFileName();
  vindral::TVindral_Main Main(Options);
  Main.show();
  vindral::RegisterFileKinds(Options.ProgramPath);
  return App.exec();
}
