// vslibrun: the script runner with the script libraries attached. Besides
// what vsrun does it writes the script function list:
//   vslibrun --list-functions [FILE]     (default "Vindral_Funktionen.lst")

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/files/Paths.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComConnector.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsRun.h"
#include "script/engine/vsStringResult.h"
#include "script/libraries/agent/vsQHAgentLib.h"
#include "script/libraries/dll/vsQHExtLibModule.h"
#include "script/libraries/mail/vsQHWebLib.h"
#include "script/libraries/qhlib/ListScriptReference.h"
#include "script/libraries/qhlib/vsQHLib.h"
#include "script/libraries/zip/vsQHZipLibModule.h"

using namespace vindral;

// The five library objects are declared ahead of both branches, so they outlive the script
// component of the list mode and stay alive for the whole of vsRunMain, whose callback holds them
// by reference.
int main(int argc, char** argv) {
  TvsQHLib AQHLib;
  AQHLib.IsConsole = true;
  TvsQHZipLib AZipLib;
  TvsQHWebLib AWebLib;
  TvsQHExtLib AExtLib;
  TvsQHAgentLib AAgentLib;
  // Only the first argument is compared, and it must match exactly; with anything else there the
  // whole command line goes to vsRunMain unchanged.
  if (argc >= 2 && std::strcmp(argv[1], "--list-functions") == 0) {
    TvsScriptComponent AScript;
    TvsStringsUnit AStrings;
    AStrings.SetScript(&AScript);
    TvsClassesLib AClasses;
    AClasses.SetScript(&AScript);
    TvsComConnector ACom;
    ACom.SetScript(&AScript);
    AQHLib.SetScript(&AScript);
    AZipLib.SetScript(&AScript);
    AWebLib.SetScript(&AScript);
    AExtLib.SetScript(&AScript);
    AAgentLib.SetScript(&AScript);
    const std::string AFile = argc >= 3 ? argv[2] : "Vindral_Funktionen.lst";
    const bool AOk = WriteScriptReference(AScript, ModuleFileName(), AFile);
    // AScript ends with this block while the five libraries live until main returns, so they are
    // detached here, in reverse order of attaching, before it is destroyed.
    AAgentLib.SetScript(nullptr);
    AExtLib.SetScript(nullptr);
    AWebLib.SetScript(nullptr);
    AZipLib.SetScript(nullptr);
    AQHLib.SetScript(nullptr);
    if (!AOk) std::fprintf(stderr, "vslibrun: cannot write %s\n", AFile.c_str());
    return AOk ? 0 : 1;
  }
  // The component belongs to vsRunMain, so the libraries can be attached only from inside this
  // callback.
  const int AResult = vsRunMain(argc, argv, [&](TvsScriptComponent& AScript) {
    AQHLib.SetScript(&AScript);
    AZipLib.SetScript(&AScript);
    AWebLib.SetScript(&AScript);
    AExtLib.SetScript(&AScript);
    AAgentLib.SetScript(&AScript);
  });
  return AResult;
}
