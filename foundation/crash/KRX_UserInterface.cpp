/*
 * Keeps one current interface object through which the exception handler's messages go. The
 * pointer starts at a built-in console object that writes titles, exception texts and log lines to
 * standard error. SetKRXUserInterface swaps the pointer and KRXUserInterface hands out whatever it
 * points to at that moment. For an exception, the console object lets the debug interface fill in
 * message and type and prints both.
 */
#include "foundation/crash/KRX_UserInterface.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/crash/KRX_Debug.h"
#include "foundation/files/Paths.h"

namespace vindral {

namespace {

// Without windows everything the handler would show goes to standard error.
class ConsoleUserInterface : public IKRXUserInterface {
 public:
  std::string ApplicationTitle() override { return ExtractFileNameNoExt(ModuleFileName()); }
  bool ApplicationTerminating() override { return false; }
  void BringToFront() override {}
  void MessageBox(const std::string& Text, const std::string& Caption, TKRXMessageIcon) override {
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  }
  void ShowExceptionDialog(ObjectRef Sender, const std::exception_ptr& E) override {
    TKRXExceptionInfos infos;
    GetKRXDebugInterface()->FillExceptionInfos(Sender, E, infos);
    std::fprintf(stderr, "%s: %s (%s)\n", ApplicationTitle().c_str(), infos.Message.c_str(),
                 infos.ExceptionType.c_str());
  }
  void ShowLog(const std::vector<std::string>& Lines) override {
    for (const auto& line : Lines) std::fprintf(stderr, "%s\n", line.c_str());
  }
  // There is no main loop to ask here, so the process itself ends, with status 1.
  void Terminate() override { std::exit(1); }
};

ConsoleUserInterface gConsole;
IKRXUserInterface* gInterface = &gConsole;

}  // namespace

IKRXUserInterface& KRXUserInterface() {
  return *gInterface;
}

void SetKRXUserInterface(IKRXUserInterface* Interface) {
  // Null turns into the console object, so gInterface is never null and KRXUserInterface may
  // dereference it unchecked. An installed object must outlive its use or be replaced first.
  gInterface = Interface ? Interface : &gConsole;
}

}  // namespace vindral
