// Calls from scripts into a shared library built with the project
// (fixtures/dllcall_fixture.c): each type by value and by reference,
// VarResult, the low-byte rule of Boolean results, short declarations and
// calls after the library was freed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Writes a script to a file, runs it with vslibrun in a process of its own and compares all it
// printed with a fixed text. The script loads the fixture library, whose path it gets as Param(0),
// declares functions from it as TDLLFunc objects and prints what the calls, Result and VarResult
// give. The output lines start with a label, so a difference names the case that failed.
TEST(DllCall, CallsEachTypeByValueAndByReference) {
  const std::string ALibrary = std::string(VINDRAL_BINARY_DIR) + "/bin/libdllcall_fixture.so";
  // Without this check a missing fixture would show only as a failed load in the script's output.
  ASSERT_TRUE(fs::exists(ALibrary));
  const fs::path AFile = vindral::testing::TestFolder() / "dll.vis";
  // The call must match the declared number of parameters: Call2 on add3 is False, and a DLL_None
  // in the middle ends the list, so there Call3 fails and Call1 works. A Boolean result looks at
  // the low byte only: 256 is $100 and reads False, 257 is $101 and reads True. The byte count 2
  // for 'ä' shows that text reaches the library as UTF-8. FreeLibrary must stay last, since after
  // it both the earlier F and a new declaration fail.
  vindral::testing::WriteFileBytes(AFile, R"(
function B(X: Boolean): String;
begin
  if X then Result := 'True' else Result := 'False';
end;
var H: Integer;
var F, G, N: TDLLFunc;
H := LoadLibrary(Param(0));
PrintLn('load ' + B(H <> 0) + ' ' + IntToStr(LoadLibrary('/kein/solches.so')));
F := DeclareDLLFunc3(H, 'add3', DLL_StdCall, DLL_Int, DLL_Int, DLL_Int, DLL_Int);
PrintLn('add3 ' + B(F.Call3(1, 20, 300)) + ' ' + IntToStr(F.Result) + ' ' + B(F.Call2(1, 2)) + ' ' + IntToStr(F.VarResult(2)));
F := DeclareDLLFunc3(H, 'add3', DLL_StdCall, DLL_Int, DLL_Int, DLL_None, DLL_Int);
PrintLn('short ' + B(F.Call3(1, 2, 3)) + ' ' + B(F.Call1(5)) + ' ' + IntToStr(F.VarResult(3)));
F := DeclareDLLFunc2(H, 'scale', DLL_StdCall, DLL_Double, DLL_Double, DLL_Int);
PrintLn('scale ' + B(F.Call2(1.25, 4)) + ' ' + FloatToStr(F.Result));
F := DeclareDLLFunc0(H, 'returns256', DLL_StdCall, DLL_Bool);
G := DeclareDLLFunc0(H, 'returns257', DLL_StdCall, DLL_Bool);
PrintLn('bool ' + B(F.Call0) + ' ' + B(F.Result) + ' ' + B(G.Call0) + ' ' + B(G.Result));
F := DeclareDLLFunc1(H, 'pick', DLL_StdCall, DLL_Int, DLL_Bool);
F.Call1(True);
PrintLn('pick ' + IntToStr(F.Result) + ' ' + B(F.VarResult(1)));
F := DeclareDLLFunc1(H, 'greet', DLL_StdCall, DLL_PChar, DLL_PChar);
F.Call1('Jörg');
PrintLn('greet ' + F.Result);
F := DeclareDLLFunc1(H, 'text_bytes', DLL_StdCall, DLL_Int, DLL_PChar);
F.Call1('ä');
G := DeclareDLLFunc0(H, 'no_text', DLL_StdCall, DLL_PChar);
G.Call0;
PrintLn('text ' + IntToStr(F.Result) + ' "' + G.Result + '"');
F := DeclareDLLFunc4(H, 'change', DLL_StdCall, DLL_None, DLL_VarInt, DLL_VarDouble, DLL_VarBool, DLL_VarPChar);
PrintLn('change ' + B(F.Call4(21, 1.5, False, 'alt')) + ' ' + IntToStr(F.VarResult(1)) + ' ' + FloatToStr(F.VarResult(2))
  + ' ' + B(F.VarResult(3)) + ' ' + F.VarResult(4) + ' [' + F.Result + ']');
F := DeclareDLLFunc1(H, 'extend', DLL_StdCall, DLL_Int, DLL_VarPChar);
F.Call1('abc');
PrintLn('extend ' + IntToStr(F.Result) + ' ' + F.VarResult(1));
F := DeclareDLLFunc1(H, 'half', DLL_StdCall, DLL_Double, DLL_Double);
PrintLn('zero ' + FloatToStr(F.VarResult(0)) + ' ' + IntToStr(F.VarResult(5)) + ' [' + F.VarResult(13) + ']'
  + ' [' + F.VarResult(-1) + ']');
N := DeclareDLLFunc0(H, 'fehlt', DLL_StdCall, DLL_Int);
PrintLn('missing ' + B(N.Call0) + ' ' + B(TDLLFunc.Create.Call0));
G := DeclareDLLFunc1(H, 'half', 1, DLL_Double, DLL_Double);
PrintLn('other call type ' + B(G.Call1(3.0)) + ' ' + FloatToStr(G.VarResult(1)));
FreeLibrary(H);
PrintLn('freed ' + B(F.Call1(8.0)) + ' ' + B(DeclareDLLFunc1(H, 'half', DLL_StdCall, DLL_Double, DLL_Double).Call1(1.0)));
)");
  const auto R =
      vindral::testing::RunProcess({std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", AFile.string(), ALibrary});
  // Stops before the comparison and shows the runner's errors, which say more than a cut-off
  // output.
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output,
            "load True 0\n"
            "add3 True 321 False 20\n"
            "short False True 0\n"
            "scale True 5\n"
            "bool True False True True\n"
            "pick 7 True\n"
            "greet Hallo, Jörg\n"
            "text 2 \"\"\n"
            "change True 42 2 True geändert []\n"
            "extend 4 abc+\n"
            "zero 0 0 [] []\n"
            "missing False False\n"
            "other call type True 3\n"
            "freed False False\n");
}

}  // namespace
