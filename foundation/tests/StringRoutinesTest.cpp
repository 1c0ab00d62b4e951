/*
 * Checks string helpers, UTF-8 decoding, code page conversions and comparison without case. Small
 * tables pin the rules of the string helpers. For the code pages and the comparison an independent
 * implementation supplies the expected results: iconv, run as a process for each byte, and Qt's
 * German collator.
 */
#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <random>

#include "foundation/text/CodePages.h"
#include "foundation/text/StringRoutines.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

// The result is the 1-based position of the first character after the leading repetitions of Sub.
// "ababx" skips four characters and gives 5; "acab" does not begin with "ab" and gives 1. It is 0
// when nothing is left or either text is empty.
TEST(StringRoutines, PosXSkipsLeadingRepetitions) {
  struct Case {
    std::string Sub, S;
    int Expected;
  } cases[] = {
      {"ab", "ababx", 5}, {"ab", "abab", 0}, {"ab", "abx", 3}, {"ab", "acab", 1},
      {"ab", "aba", 3},   {"", "abc", 0},    {"ab", "", 0},    {"ä", "ääx", 3},  // characters, not bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sub + " in " + c.S);
    EXPECT_EQ(PosX(c.Sub, c.S), c.Expected);
  }
}

TEST(StringRoutines, Rotations) {
  EXPECT_EQ(Rot13("Hallo, Welt! 0159", false), "Unyyb, Jryg! 0159");
  // With the flag set, digits rotate by 5 as well: 0159 becomes 5604. Shifts of 13 in 26 and 5 in
  // 10 undo themselves, so applying the function twice restores the text.
  EXPECT_EQ(Rot13("Hallo, Welt! 0159", true), "Unyyb, Jryg! 5604");
  EXPECT_EQ(Rot13(Rot13("Größe 42", true), true), "Größe 42");
  // Digits, capitals and small letters form one ring of 62 characters, in that order. 0 moves to
  // place 31, which is V; a, at place 36, wraps round to 5. As 31 is half the ring, the same call
  // also decodes.
  EXPECT_EQ(Rot31("09Az"), "VefU");
  EXPECT_EQ(Rot31("VefU"), "09Az");
  EXPECT_EQ(Rot31("0Aa"), "Vf5");
  EXPECT_EQ(Rot31("ä-ß"), "ä-ß");
}

// A character found in In becomes the one at the same place in Out. If Out is too short, Place is
// used, or the character is dropped when Place is 0: with In "bc" and Out "B", "abcb" gives "aBB".
// With In and Out both empty, the whole text is upper-cased, or overwritten with Place if one is
// given.
TEST(StringRoutines, TranslateMapsDeletesAndUpperCases) {
  struct Case {
    std::string S, Out, In;
    char32_t Place;
    std::string Expected;
  } cases[] = {
      {"abc", "", "b", 0, "ac"},
      {"abc", "", "b", U'x', "axc"},
      {"abcb", "B", "bc", 0, "aBB"},
      {"127. 0 .0.1", "", " ", 0, "127.0.0.1"},
      {"äöüßÿ straße", "", "", 0, "ÄÖÜßŸ STRAßE"},
      {"abc", "", "", U'*', "***"},
      {"Größe", "ss", "ßö", U'?', "Grsse"},
      {"", "x", "y", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S);
    EXPECT_EQ(Translate(c.S, c.Out, c.In, c.Place, false), c.Expected);
  }
}

// Integers may have leading but not trailing blanks and must fit 32 bits. Decimal 2147483648 is
// too large, yet $FFFFFFFF passes, as hexadecimal may use all 32 bits. Floats need a decimal comma
// and allow blanks at both ends; 1e400 overflows and is refused, while 1e-400 is accepted.
TEST(StringRoutines, IsNumericStringFollowsTheStandardConversions) {
  struct Case {
    const char* S;
    bool Integer, Float;
  } cases[] = {
      {"42", true, true},          {"-2147483648", true, true}, {"2147483648", false, true},
      {" 7", true, true},          {"7 ", false, true},         {"$FF", true, false},
      {"0x7fffffff", true, false}, {"$FFFFFFFF", true, false},  {"$100000000", false, false},
      {"1,5", false, true},        {"1.5", false, false},       {"-1,5E3", false, true},
      {"1E", false, false},        {"", false, false},          {"+", false, false},
      {"1e400", false, false},     {"1e-400", false, true},     {"abc", false, false},
      {",5", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S);
    EXPECT_EQ(IsNumericString(c.S, false), c.Integer);
    EXPECT_EQ(IsNumericString(c.S, true), c.Float);
  }
}

TEST(Utf8Text, BrokenBytesSurviveARoundTrip) {
  // FF never occurs in UTF-8, C3 lacks its second byte because another lead byte follows, and E2
  // 82 is a sequence cut short. Each such byte becomes a code point of its own, which is what
  // allows the exact way back.
  const std::string broken = std::string("a\xFF\xC3", 3) + "ö" + std::string("\xE2\x82", 2);
  auto points = Utf8ToCodePoints(broken);
  EXPECT_EQ(points.size(), 6u);  // a, FF, C3, ö, E2, 82
  EXPECT_EQ(CodePointsToUtf8(points), broken);
  EXPECT_EQ(Utf8Length(broken), 6u);
  EXPECT_EQ(Utf8ToCodePoints("\xF0\x9F\x98\x80"), std::u32string(1, U'\U0001F600'));
}

// The OEM conversions equal iconv's between CP1252 and CP850; where a
// character has no counterpart, iconv's transliteration when it is one
// character, else "?".
TEST(CodePages, ConversionsAgreeWithIconvForEveryByte) {
  VINDRAL_REQUIRE_TOOL("iconv");
  // The strict conversion comes first, so transliteration decides only where it fails. A
  // substitute longer than one byte, such as several letters for one sign, counts as "?".
  const auto expected = [](unsigned char byte, const std::string& from, const std::string& to) {
    auto strict = vindral::testing::RunProcess({vindral::testing::ToolPath("iconv"), "-f", from, "-t", to},
                                               std::string(1, char(byte)));
    if (strict.ExitCode == 0) return strict.Output;
    auto translit = vindral::testing::RunProcess(
        {vindral::testing::ToolPath("iconv"), "-f", from, "-t", to + "//TRANSLIT"}, std::string(1, char(byte)));
    return translit.ExitCode == 0 && translit.Output.size() == 1 ? translit.Output : std::string("?");
  };
  for (int b : {1, 9, 65, 126, 127}) EXPECT_EQ(ANSI2OEM(std::string(1, char(b))), std::string(1, char(b)));
  for (int b = 0x80; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<unsigned char>(b);
    // The OEM functions take and return UTF-8 in which each OEM byte appears as the CP1252
    // character of the same value. Utf8ToWindows1252 turns such a result back into the plain byte
    // that iconv delivers.
    std::string ansiText = Windows1252ToUtf8(std::string(1, char(byte)));
    // Must hold for byte values without a CP1252 character too, such as 0x81.
    EXPECT_EQ(Utf8ToWindows1252(ansiText), std::string(1, char(byte)));
    EXPECT_EQ(Utf8ToWindows1252(ANSI2OEM(ansiText)), expected(byte, "CP1252", "CP850"));
    EXPECT_EQ(Utf8ToWindows1252(OEM2ANSI(ansiText)), expected(byte, "CP850", "CP1252"));
    // The OEM bytes read as OEM text give iconv's CP850 characters.
    auto oemText = vindral::testing::RunProcess({vindral::testing::ToolPath("iconv"), "-f", "CP850", "-t", "UTF-8"},
                                                std::string(1, char(byte)));
    EXPECT_EQ(OemToUtf8(std::string(1, char(byte))), oemText.Output);
  }
}

TEST(CodePages, AnsiAndOemRoundTripsAndCommonLetters) {
  EXPECT_EQ(ANSI2OEM(""), "");
  // ä is $E4 in ANSI and $84 in OEM; $84 read as ANSI is „.
  EXPECT_EQ(ANSI2OEM("ä"), "„");
  EXPECT_EQ(OEM2ANSI("„"), "ä");
  const std::string german = "Größe: Äpfel, Öl, Übel, ß";
  EXPECT_EQ(OEM2ANSI(ANSI2OEM(german)), german);
  // The literal is split because the "e" would otherwise be read as a further hex digit of \xE1.
  EXPECT_EQ(Utf8ToOem("Größe"),
            "Gr\x94\xE1"
            "e");
  EXPECT_EQ(OemToUtf8("Gr\x94\xE1"
                      "e"),
            "Größe");
  // The euro sign is 0x80 in CP1252; the omega has no place there and becomes "?".
  EXPECT_EQ(Utf8ToWindows1252("€Ω"), "\x80?");
  EXPECT_EQ(ANSI2OEM("€"), "?");
}

// ß stays as it is instead of growing to SS, so character counts and positions remain valid after
// the conversion.
TEST(TextCase, UpperCaseKeepsEveryCharacterOneCharacter) {
  EXPECT_EQ(UpperCaseText("straße µ ÿ š œ ž àé"), "STRAßE µ Ÿ Š Œ Ž ÀÉ");
  EXPECT_EQ(UpperCaseText("ω"), "Ω");
  EXPECT_EQ(CompareTextNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareTextNoCase("a", "B"), 0);
  // The order is linguistic: ä sorts with a, ahead of b, although its code point is higher.
  EXPECT_LT(CompareTextNoCase("ähnlich", "b"), 0);
}

// The comparison calls ICU itself; it must order texts as Qt's German
// collator without case did, invalid UTF-8 and byte order marks included.
TEST(TextCase, ComparisonOrdersAsQtsGermanCollator) {
  QCollator Qt(QLocale(QLocale::German, QLocale::Germany));
  Qt.setCaseSensitivity(Qt::CaseInsensitive);
  // Ligatures, a lone combining accent, an encoded surrogate, stray bytes and a byte order mark
  // are mixed with plain letters, so that joining pieces also forms odd sequences.
  const char* Pieces[] = {"a",   "A",  "ä", "Ä", "ß", "ss",   "ae",           "-",    " ",
                          "1",   "10", "é", "E", "æ", "ﬁ",    "\xCC\x81",     "_",    "ẞ",
                          "œ",   "Ω",  "ς", "σ", "😀", "\xC3", "\xED\xA0\x80", "\xFF", "\xEF\xBB\xBF",
                          "\x80"};
  // The fixed seed makes every run compare the same pairs, so a failure can be repeated.
  std::mt19937 Random(3);
  int Differences = 0;
  for (int I = 0; I < 20000; ++I) {
    std::string A, B;
    // Counting down from 0 to 3 joins one to four pieces; neither text is ever empty.
    for (int K = Random() % 4; K >= 0; --K) A += Pieces[Random() % std::size(Pieces)];
    for (int K = Random() % 4; K >= 0; --K) B += Pieces[Random() % std::size(Pieces)];
    const int Expected =
        Qt.compare(QString::fromUtf8(A.data(), qsizetype(A.size())), QString::fromUtf8(B.data(), qsizetype(B.size())));
    // Qt's result counts only by its sign, while CompareTextNoCase must return exactly -1, 0 or 1.
    // Just the first four mismatches are printed; the rest are only counted.
    if (CompareTextNoCase(A, B) != (Expected < 0 ? -1 : Expected > 0 ? 1 : 0) && ++Differences < 5)
      ADD_FAILURE() << "'" << A << "' against '" << B << "'";
  }
  EXPECT_EQ(Differences, 0);
}

// Texts that differ only in the order of their combining marks, or in
// composed against decomposed letters, are the same text.
TEST(TextCase, CanonicallyEquivalentTextsCompareEqual) {
  QCollator Qt(QLocale(QLocale::German, QLocale::Germany));
  Qt.setCaseSensitivity(Qt::CaseInsensitive);
  // The pairs differ in bytes but share one normal form. The dot below is ordered before the
  // acute, so both spellings in the first pair become a, dot below, acute.
  const std::pair<const char*, const char*> Pairs[] = {
      {"a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"},     // acute and dot below either way round
      {"\xC3\xA1\xCC\xA3x", "A\xCC\xA3\xCC\x81X"},    // á + dot below against A + both marks
      {"\xE1\xBA\xA1\xCC\x81", "a\xCC\x81\xCC\xA3"},  // ạ + acute
      {"o\xCC\x88\xCC\xB2", "\xC3\x96\xCC\xB2"},      // o + diaeresis + low line against Ö + low line
      {"\xC3\xA4hnlich", "a\xCC\x88hnlich"},          // ä composed and decomposed
  };
  for (const auto& [A, B] : Pairs) {
    EXPECT_EQ(CompareTextNoCase(A, B), 0) << A << " against " << B;
    // Confirms that the reference collator treats the pair as equal too.
    EXPECT_EQ(Qt.compare(QString::fromUtf8(A), QString::fromUtf8(B)), 0) << A << " against " << B;
  }
}
