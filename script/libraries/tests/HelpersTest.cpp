// The phonetic coder's rule language on the rows built in and on tables of
// its own, and the properties of the cipher's stored format.

#include <gtest/gtest.h>

#include "script/libraries/helpers/BlowFish.h"
#include "script/libraries/helpers/PhonetG.h"

namespace {

using namespace std::string_literals;

using namespace vindral;

struct TPhoneticCase {
  const char* Text;  // Windows-1252
  int MaxLen;
  const char* Fine;
  const char* Coarse;
};

TEST(PhoneticCode, AppliesTheBuiltInRows) {
  const TPhoneticCase kCases[] = {
      {"", 0, "", ""},
      {"\xDC"
       "ber",
       0,
       "\xDC"
       "BA",
       "IBA"},  // word start, the coded part cut off
      {"\xFC"
       "ber",
       0,
       "\xDC"
       "BA",
       "IBA"},  // lower case is upper-cased first
      {"M\xFC"
       "ller",
       0,
       "M\xDC"
       "LA",
       "NILA"},  // runs collapse, ER written back, coarse \xDC is I
      {"Mueller", 0,
       "M\xDC"
       "LA",
       "NILA"},
      {"M\xFC"
       "ller",
       3,
       "M\xDC"
       "L",
       "NIL"},
      {"Meier", 0, "MEIA", "NEIA"},  // three spellings, one code
      {"Maier", 0, "MEIA", "NEIA"},
      {"Meyer", 0, "MEIA", "NEIA"},
      {"MEIER", 0, "MEIA", "NEIA"},
      {"\xDF", 0, "S", "Z"},
      {"M", 0, "M", "N"},  // a coarse-only rule
      {"W", 0, "W", "F"},
      {"Bauer", 0, "BAUA", "BAUA"},  // written back and coded again
      {"Ben", 0, "BN", "BN"},        // one character given back
      {"SCHSCH", 0, "SCH", "SK"},    // three characters given back
      {"Ya", 0, "IA", "IA"},         // a character set
      {"Ye", 0, "YE", "YE"},
      {"Zyx", 0,
       "Z\xDC"
       "X",
       "ZYX"},                       // fine-only, at a word's start
      {"1123~", 0, "123~", "123~"},  // no rule: copied, not repeated
      {"A-B.C'D", 0, "A B.CT", "A B.CT"},
      {"Hoch", 0, "OCH", "OK"},
  };
  for (const TPhoneticCase& C : kCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(PhoneticCode(C.Text, C.MaxLen, true), C.Fine);
    EXPECT_EQ(PhoneticCode(C.Text, C.MaxLen, false), C.Coarse);
  }
}

TEST(PhoneticCode, TakesTablesOfItsOwnAndChecksTheirRows) {
  std::vector<TPhoneticRule> ARules;
  int ALine = 0;
  ASSERT_TRUE(
      ParsePhoneticRules("# word end, a priority that overrules\n"
                         "\"AB$\"\t\"X\"\t\"X\"\n"
                         "\"B\"\t\"P\"\tNULL\n"
                         "\"CD\"\t\"K\"\t\"K\"\n"
                         "\"DE9\"\t\"T\"\t\"T\"\n",
                         ARules, ALine));
  ASSERT_EQ(ARules.size(), 4u);
  EXPECT_FALSE(ARules[1].Coarse.has_value());
  EXPECT_EQ(PhoneticCode(ARules, "CAB", 0, true), "CX");
  EXPECT_EQ(PhoneticCode(ARules, "ABC", 0, true), "APC");
  EXPECT_EQ(PhoneticCode(ARules, "ABC", 0, false), "ABC");
  // CD would apply, but DE of a priority not below it takes over at D.
  EXPECT_EQ(PhoneticCode(ARules, "CDE", 0, true), "CT");
  EXPECT_EQ(PhoneticCode(ARules, "CDX", 0, true), "KX");

  const struct {
    const char* Text;
    int Line;
  } kBad[] = {
      {"\"A\"\t\"B\"\n", 1},                                                   // two fields
      {"\"A\"\tNULL\tNULL\n", 1},                                              // no mode
      {"\n\"A\"\t\"B\t\"C\"\n", 2},                                            // unbalanced quotes
      {"\"A\"\t\"1\"\t\"1\"\n\"B\"\t\"2\"\t\"2\"\n\"A\"\t\"3\"\t\"3\"\n", 3},  // group split
  };
  for (const auto& B : kBad) {
    SCOPED_TRACE(B.Text);
    std::vector<TPhoneticRule> AKeep = ARules;
    EXPECT_FALSE(ParsePhoneticRules(B.Text, AKeep, ALine));
    EXPECT_EQ(ALine, B.Line);
    EXPECT_EQ(AKeep.size(), ARules.size());
  }
}

TEST(Blowfish, KeepsTheStoredFormat) {
  const TBlowfishState AState = BlowfishSetKey("Kennwort");
  const std::string ACipher = BlowfishEncryptString(std::string(16, 'a') + "b", AState);
  ASSERT_EQ(ACipher.size(), 4u + 24u);
  // The length prefix stands in clear; equal blocks give equal blocks.
  EXPECT_EQ(ACipher.substr(0, 4), std::string("\x11\0\0\0", 4));
  EXPECT_EQ(ACipher.substr(4, 8), ACipher.substr(12, 8));
  EXPECT_NE(ACipher.substr(4, 8), ACipher.substr(20, 8));
  EXPECT_EQ(BlowfishEncryptString("", AState), std::string(4, '\0'));
  // Only the first 72 key bytes count, and a key repeats itself.
  const auto Same = [](const std::string& A, const std::string& B) {
    return BlowfishEncryptString("probe", BlowfishSetKey(A)) == BlowfishEncryptString("probe", BlowfishSetKey(B));
  };
  EXPECT_TRUE(Same("pw", "pwpw"));
  EXPECT_TRUE(Same(std::string(72, 'k') + "one", std::string(72, 'k') + "two"));
  EXPECT_FALSE(Same("pw", "pW"));
  EXPECT_THROW(BlowfishSetKey(""), EBlowfish);
}

TEST(Blowfish, RefusesTextsShorterThanTheirLengthSays) {
  const TBlowfishState AState = BlowfishSetKey("k");
  const std::string ACipher = BlowfishEncryptString("zero\0bytes\0"s, AState);
  EXPECT_EQ(BlowfishDecryptString(ACipher, AState), "zero\0bytes\0"s);
  EXPECT_THROW(BlowfishDecryptString(ACipher.substr(0, ACipher.size() - 1), AState), EBlowfish);
  EXPECT_THROW(BlowfishDecryptString("abc", AState), EBlowfish);
  // A huge stated length is refused before anything is allocated.
  EXPECT_THROW(BlowfishDecryptString(std::string("\xFF\xFF\xFF\x7F", 4) + std::string(8, 'x'), AState), EBlowfish);
  EXPECT_EQ(BlowfishDecryptString(std::string("\xFF\xFF\xFF\xFF", 4), AState), "");
}

}  // namespace
