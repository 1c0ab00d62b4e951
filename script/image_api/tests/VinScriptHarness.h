#pragma once
// Test helper: the unit Vindral attached to a script component with the
// units it depends on, and a run of script text that gives its output and
// messages.

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/ImagingEnums.h"
#include "script/image_api/VCLWrapper.h"
#include "script/image_api/VindralUnit.h"

namespace vindral::testing {

// Fonts need a GUI application; one is made for the whole test program.
inline void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int Argc = 1;
  static char Name[] = "image_api_tests";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication* App = new QGuiApplication(Argc, Argv);
  (void)App;
}

struct TVinScript {
  TvsScriptComponent Script;
  TvsClassesLib Classes;
  // The general library's list unit stands in empty: the unit only needs
  // the name to be there.
  TvsUnit QHLists{"QHLists"};
  vcl::TVCLWrapper Wrapper;
  TVindralUnit Vindral;

  TVinScript() {
    EnsureGuiApplication();
    RegisterImagingEnumTypes();
    Classes.SetScript(&Script);
    QHLists.SetScript(&Script);
    Wrapper.SetScript(&Script);
    Vindral.SetScript(&Script);
  }
  ~TVinScript() {
    Vindral.SetScript(nullptr);
    Wrapper.SetScript(nullptr);
    QHLists.SetScript(nullptr);
    Classes.SetScript(nullptr);
  }

  // Output of the script followed by its messages (compile and run-time).
  std::string Run(const std::string& Text) {
    TvsProgram P = TvsProgram::Compile(Script, Text);
    std::string Out;
    if (P.Msgs().GetMsgCount() == 0) {
      P.Execute();
      Out = P.ResultText();
    }
    Out += P.MsgsText();
    for (size_t At = Out.find('\r'); At != std::string::npos; At = Out.find('\r')) Out.erase(At, 1);
    return Out;
  }
};

}  // namespace vindral::testing
