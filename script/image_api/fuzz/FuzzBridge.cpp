// Feeds arbitrary bytes through the class bridge as the names a host
// registers and the texts a script writes into published properties. The
// input is up to four lines: a property name and its type name registered on
// a façade (anything: empty, unknown types, overlong names), a text written
// into a set property ("a,b,,c", unknown members), and a text written into a
// string, an Integer and an enumeration property. Every compile turns the
// registry into the unit "ClassWrapper" again, fuzzed names included.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "script/engine/vsHostProgram.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWrapper.h"
#include "script/image_api/tests/TestControls.h"

using namespace vindral;
using namespace vindral::vcl;

namespace {

// The registry is process-wide and keeps what it is given: a cap keeps a
// long run's memory flat while the corpus still reaches every path.
constexpr size_t kMaxRegistrations = 64;

std::vector<std::string> Fields(const uint8_t* AData, size_t ASize) {
  std::vector<std::string> F(1);
  for (size_t K = 0; K < ASize; ++K) {
    if (AData[K] == '\n' && F.size() < 4) {
      F.emplace_back();
    } else {
      F.back() += char(AData[K]);
    }
  }
  F.resize(4);
  return F;
}

// A script string literal of any bytes, as character codes.
std::string Literal(const std::string& S) {
  if (S.empty()) return "''";
  std::string L;
  for (unsigned char C : S) L += "#" + std::to_string(unsigned(C));
  return L;
}

std::string Guarded(const std::string& AStatement) {
  return "try\n  " + AStatement + "\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static std::set<std::pair<std::string, std::string>> ARegistered;
  const std::vector<std::string> F = Fields(AData, ASize);
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  if (!F[0].empty() && ARegistered.size() < kMaxRegistrations && ARegistered.insert({F[0], F[1]}).second) {
    RegisterVCLProperty(
        &TKinds::staticMetaObject, F[0],
        [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject&) { ResultStr(I, "x"); }, F[1],
        [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject&) {});
  }
  const std::string ASet = Literal(F[2]);
  const std::string AText = Literal(F[3]);
  const std::string AScriptText = "var k: TKinds;\nk := TKinds.Create(nil);\n" +
                                  Guarded("k.ASet := " + ASet + "; PrintLn(k.ASet);") +
                                  Guarded("k.AString := " + AText + "; PrintLn(k.AString);") +
                                  Guarded("k.AnInteger := StrToInt(" + AText + "); PrintLn(k.AnInteger);") +
                                  Guarded("k.AnEnum := StrToInt(" + AText + "); PrintLn(k.AnEnum);") + "k.Free;\n";
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  {
    TvsProgram P = TvsProgram::Compile(AScript, AScriptText);
    if (!P.HasErrors()) P.Execute();
  }
  AWrapper.SetScript(nullptr);
  return 0;
}
