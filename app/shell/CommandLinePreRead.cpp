#include "app/shell/CommandLinePreRead.h"

#include <QCoreApplication>

#include "app/document/DocumentPreRead.h"
#include "app/shell/ShellRules.h"
#include "app/shell/StartupTrace.h"
#include "imaging/io/PxPreRead.h"

namespace vindral {

std::string PictureToReadAhead(const std::vector<std::string>& Arguments) {
  // The function list ends the program before any window.
  if (IsListFuncsSwitch(Arguments)) return {};
  std::string First;
  bool ScriptNamed = false;
  for (const std::string& Arg : Arguments) {
    // Whether a scanner answers is not known yet: a scan switch counts as
    // a scan.
    const TArgStep Step = ClassifyArgument(Arg, ScriptNamed, true);
    switch (Step.Action) {
      case TArgAction::Scan:
      case TArgAction::Script:
      case TArgAction::Browser:
        return {};
      case TArgAction::Image:
        if (First.empty()) First = Arg;
        break;
      case TArgAction::ScriptArg:
      case TArgAction::Ignore:
      case TArgAction::Missing:
        break;
    }
    ScriptNamed = ScriptNamed || Step.Action == TArgAction::Script;
  }
  return First;
}

void StartCommandLinePreRead(const std::vector<std::string>& Arguments) {
  const std::string Picture = PictureToReadAhead(Arguments);
  if (Picture.empty() || !PreReadDocumentFile(Picture)) return;
  StartupStep("read ahead started");
  // A picture nobody took is freed before the codecs go.
  if (QCoreApplication* App = QCoreApplication::instance())
    QObject::connect(App, &QCoreApplication::aboutToQuit, [] { DiscardPreRead(); });
}

}  // namespace vindral
