// Feeds arbitrary bytes as the debugger program's side of a remote-debug
// conversation to the host, which runs a small script with variables of
// every kind, a routine with a var parameter and two statements on a line.
// Its starting inputs are conversations recorded from the protocol test's fake
// debugger against the same script.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/remote/LineWire.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsRemoteDebugServer.h"

using namespace vindral;

namespace {

const char* const kScript =
    "type TRec = record a : Integer; s : String; end;\n"
    "type TArr = array[1..3] of Integer;\n"
    "type TPoint = class\n"
    "  X : Integer;\n"
    "  Name : String;\n"
    "end;\n"
    "var i : Integer;\n"
    "var f : Float;\n"
    "var s : String;\n"
    "var b : Boolean;\n"
    "var r : TRec;\n"
    "var a : TArr;\n"
    "var o : TPoint;\n"
    "procedure Bump(var v : Integer);\n"
    "begin\n"
    "  v := v + 2;\n"
    "end;\n"
    "i := 1; i := 2;\n"
    "f := 1.5;\n"
    "s := 'Gr\xc3\xbc\xc3\x9f"
    "e';\n"
    "b := True;\n"
    "r.a := 7;\n"
    "a[2] := 9;\n"
    "o := TPoint.Create;\n"
    "o.X := 3;\n"
    "Bump(i);\n"
    "PrintLn(i);\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TvsScriptComponent* AScript = new TvsScriptComponent;
  static std::unique_ptr<TProgram> AProg = CompileProgram(*AScript, kScript);
  // Only the compiler's messages count here: a run lists its own (a hang-up
  // is a runtime error) and the next run clears them.
  static const bool Compiled = AProg->Msgs->GetMsgCount() == 0;
  if (!Compiled) return 0;
  const std::string AInput(reinterpret_cast<const char*>(Data), Size);
  TvsRemoteDebugServer AServer;
  AServer.OnConnect = [&] { return std::make_unique<TMemoryLineWire>(AInput); };
  AProg->SetDebugger(&AServer);
  AProg->Execute();
  AProg->SetDebugger(nullptr);
  return 0;
}
