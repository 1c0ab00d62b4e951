#include "app/shell/CommandLinePreRead.h"

#include "app/document/DocumentPreRead.h"
#include "app/shell/ShellRules.h"
#include "app/shell/StartupTrace.h"

namespace vindral {

std::string PictureToReadAhead(const std::vector<std::string>& Arguments) {
  // The function list ends the program before any window.
  if (IsListFuncsSwitch(Arguments)) return {};
  std::string First;
  bool ScriptNamed = false;
  for (const std::string& Arg : Arguments) {
    // Before the application object the toolkit's own options are still
    // among the arguments, and an option's value could name a file.
    if (!Arg.empty() && Arg[0] == '-') return {};
    // Whether a scanner answers is not known yet: a scan switch counts as
    // a scan.
    const TArgStep Step = ClassifyArgument(Arg, {.ScriptNamed = ScriptNamed, .ScanEnabled = true});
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
  // A picture nobody took waits for its worker at the end of the program
  // (after the application object is gone; see PxPreRead).
}

}  // namespace vindral
