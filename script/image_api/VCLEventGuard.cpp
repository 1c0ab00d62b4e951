#include "script/image_api/VCLEventGuard.h"

#include <exception>

#include "foundation/ports/DialogPort.h"

namespace vindral::vcl {

namespace {

std::function<void(const std::string&)>& Reporter() {
  static std::function<void(const std::string&)> AReporter;
  return AReporter;
}

void Report(const std::string& AMessage) {
  if (Reporter()) {
    Reporter()(AMessage);
    return;
  }
  DialogPort().Show(TDialogKind::Error, "Fehler", AMessage);
}

}  // namespace

void RunGuarded(const std::function<void()>& AEvent) {
  try {
    AEvent();
  } catch (const std::exception& E) {
    // An engine error was already listed with its text; its own text may
    // be empty.
    Report(*E.what() ? E.what() : "Fehler im Skript");
  }
}

void SetEventErrorReporter(std::function<void(const std::string& AMessage)> AReporter) {
  Reporter() = std::move(AReporter);
}

}  // namespace vindral::vcl
