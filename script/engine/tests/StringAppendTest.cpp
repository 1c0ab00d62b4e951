// s := s + a + b + ...: the chain is appended to s in place. The results must
// be those of the plain addition, which r := s + a + b still runs, also when
// a piece reads or changes s, raises, or is not a plain String.

#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "script/engine/vsString.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

const char* const kDecls =
    "var s, r, t: String;\nvar v: Variant;\nvar i: Integer;\n"
    "function Change: String;\nbegin\n  s := 'Z';\n  Result := 'f';\nend;\n"
    "function Grow: String;\nbegin\n  s := s + 'g';\n  Result := s;\nend;\n";

}  // namespace

TEST(StringAppend, ChainsOnTheAssignedStringGiveThePlainAdditionsResult) {
  const struct {
    const char* Setup;
    const char* Rhs;
    const char* Expected;
  } Cases[] = {
      {"s := 'ab';", "s + 'c' + 'd'", "abcd"},
      {"s := '';", "s + 'c' + 'd' + 'e'", "cde"},
      {"s := 'ab';", "s + ''", "ab"},
      {"s := 'ab';", "s + s + 'x'", "ababx"},
      {"s := 'ab';", "s + 'x' + s", "abxab"},
      {"s := 'ab';", "s + s + s", "ababab"},
      // A piece that changes s: s was read before it, as in the addition.
      {"s := 'ab';", "s + Change + '!'", "abf!"},
      {"s := 'ab';", "s + Grow + '!' + s", "ababg!abg"},
      {"s := 'ab'; i := 42;", "s + IntToStr(i) + ','", "ab42,"},
      // Variants in the chain keep their conversions.
      {"s := 'ab'; v := 'c';", "s + v + 'd'", "abcd"},
      {"s := '5'; v := 1;", "s + v + 'x'", ""},
      {"s := 'ab'; t := 'T';", "s + t + LowerCase(t + s) + t", "abTtabT"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Rhs);
    const ScriptRun AInPlace = RunScript(std::string(kDecls) + C.Setup + "\ns := " + C.Rhs + ";\nPrintLn(s);");
    const ScriptRun APlain = RunScript(std::string(kDecls) + C.Setup + "\nr := " + C.Rhs + ";\nPrintLn(r);");
    EXPECT_EQ(AInPlace.Messages, APlain.Messages);
    EXPECT_EQ(AInPlace.Output, APlain.Output);
    if (*C.Expected) {
      EXPECT_EQ(AInPlace.Output, std::string(C.Expected) + "\r\n");
    }
  }
}

TEST(StringAppend, ARaisingPieceLeavesTheStringAsItWas) {
  const ScriptRun ARun = RunScript(std::string(kDecls) +
                                   "function Boom: String;\nbegin\n  raise Exception.Create('boom');\nend;\n"
                                   "s := 'ab';\ntry\n  s := s + 'x' + Boom + 'y';\nexcept\n"
                                   "  on E: Exception do PrintLn(E.Message);\nend;\nPrintLn(s);\n"
                                   "s := s + 'c' + 'd';\nPrintLn(s);");
  EXPECT_EQ(ARun.Messages, "");
  EXPECT_EQ(ARun.Output, "boom\r\nab\r\nabcd\r\n");
}

TEST(StringAppend, ACopyHeldElsewhereKeepsItsText) {
  const ScriptRun ARun =
      RunScript(std::string(kDecls) + "s := 'ab';\nt := s;\ns := s + 'c' + 'd';\nPrintLn(t + '|' + s);");
  EXPECT_EQ(ARun.Output, "ab|abcd\r\n");
}

// Bytes copied into string buffers, not time: the common idiom must copy a
// bounded multiple of what it builds, so four times the loop copies about
// four times as much.
TEST(StringAppend, TheCommonIdiomCopiesLinearly) {
  const auto CopiedFor = [](int N, size_t& ALength) {
    const std::string AText = "var s: String;\nvar i: Integer;\nfor i := 1 to " + std::to_string(N) +
                              " do\n  s := s + IntToStr(i) + ',';\nPrintLn(Length(s));";
    const uint64_t ABefore = ScriptStringCopiedBytes;
    const ScriptRun ARun = RunScript(AText);
    const uint64_t ACopied = ScriptStringCopiedBytes - ABefore;
    EXPECT_EQ(ARun.Messages, "");
    ALength = std::stoul(ARun.Output);
    return ACopied;
  };
  size_t ASmallLength = 0, ALargeLength = 0;
  const uint64_t ASmall = CopiedFor(5000, ASmallLength);
  const uint64_t ALarge = CopiedFor(20000, ALargeLength);
  // Per character built, quadratic copying would grow about fourfold; the
  // building itself copies each character a few times (the number's text,
  // the piece, s).
  const double APerCharSmall = double(ASmall) / double(ASmallLength);
  const double APerCharLarge = double(ALarge) / double(ALargeLength);
  EXPECT_LT(APerCharLarge, 1.5 * APerCharSmall) << ASmall << " " << ALarge;
  EXPECT_LT(ALarge, 8 * uint64_t(ALargeLength)) << ALarge << " for " << ALargeLength;
}
