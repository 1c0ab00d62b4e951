// The multi-edit's number texts against Free Pascal's run time (SysUtils'
// FloatToStrF, IntToHex, StrToInt, StrToFloat), built at test time from
// tools/numtext.pas.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "script/image_api/MultiEditRules.h"

using namespace vindral::vcl;
namespace fs = std::filesystem;
namespace vt = vindral::testing;

namespace {

// One request line per case, the answers in the same order.
std::vector<std::string> AskFreePascal(const std::vector<std::string>& ARequests) {
  const std::string AFpc = vt::ToolPath("fpc");
  const fs::path ADir = vt::TestFolder() / "numtext";
  fs::create_directories(ADir);
  fs::copy_file(fs::path(VINDRAL_TEST_SOURCE_DIR) / "tools" / "numtext.pas", ADir / "numtext.pas");
  const vt::ProcessResult B = vt::RunProcess(
      {AFpc, "-O1", "-FU" + ADir.string(), "-o" + (ADir / "numtext").string(), (ADir / "numtext.pas").string()});
  EXPECT_EQ(B.ExitCode, 0) << B.Output << B.Errors;
  std::string AInput;
  for (const std::string& R : ARequests) AInput += R + "\n";
  const vt::ProcessResult R = vt::RunProcess({(ADir / "numtext").string()}, AInput);
  std::vector<std::string> AAnswers;
  std::istringstream AOut(R.Output);
  for (std::string L; std::getline(AOut, L);) AAnswers.push_back(L);
  return AAnswers;
}

std::string Ours(const std::string& ARequest) {
  std::istringstream S(ARequest);
  std::string AKind;
  S >> AKind;
  try {
    if (AKind == "fixed") {
      double V;
      int P, D;
      S >> V >> P >> D;
      return FixedText(V, P, D).toStdString();
    }
    if (AKind == "hex") {
      int V, N;
      S >> V >> N;
      return HexText(V, 0).rightJustified(N, '0').toStdString();
    }
    const QString ARest = QString::fromStdString(ARequest.substr(AKind.size() + 1));
    if (AKind == "int") return std::to_string(IntegerValue(ARest));
    const double V = FloatValue(ARest);
    return QString::number(V, 'g', 15).toStdString();
  } catch (const std::exception&) {
    return "ERROR";
  }
}

}  // namespace

TEST(NumberTexts, AgreeWithTheFreePascalRunTime) {
  VINDRAL_REQUIRE_TOOL("fpc");
  // Cases where both run times read the same rules: Free Pascal does not
  // cap the fixed-point digits at the precision nor switch to scientific
  // notation (the windowing library's run time does, see MultiEditTest), and
  // reads a number beyond 32 bits and a lone exponent its own way.
  const std::vector<std::string> kRequests = {
      "fixed 1.005 15 2",
      "fixed 2.5 15 2",
      "fixed -1234.5 15 2",
      "fixed -0.001 15 2",
      "fixed 999.995 15 2",
      "fixed 0 15 2",
      "fixed 0.125 15 2",
      "fixed 7 15 0",
      "fixed 0.5 15 0",
      "fixed 1.5 15 0",
      "fixed -2.675 15 2",
      "fixed 123456789012.345 15 5",
      "fixed 1e-7 15 4",
      "fixed 99.9999 15 3",
      "fixed 2147483647 15 2",
      "fixed 0.045 15 1",
      "hex 255 4",
      "hex 255 1",
      "hex 255 10",
      "hex -1 4",
      "hex 0 2",
      "int -42",
      "int -2147483648",
      "int 2147483647",
      "int 12a",
      "int  12",
      "int 12 ",
      "int -",
      "float 1,5E2",
      "float 1.5",
      "float ,5",
      "float 5,",
      "float -1,25",
      "float 1E",
      "float 1,5e-3",
      "float 12,5x",
  };
  const std::vector<std::string> AFpc = AskFreePascal(kRequests);
  ASSERT_EQ(AFpc.size(), kRequests.size());
  for (size_t K = 0; K < kRequests.size(); ++K) {
    std::string AWant = AFpc[K];
    // Free Pascal prints floats with a point and 15 significant digits.
    if (kRequests[K].rfind("float", 0) == 0 && AWant != "ERROR")
      AWant = QString::number(QString::fromStdString(AWant).toDouble(), 'g', 15).toStdString();
    EXPECT_EQ(Ours(kRequests[K]), AWant) << kRequests[K];
  }
}
