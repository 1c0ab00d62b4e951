/*
 * Checks two ways of matching text, wildcards and regular expressions, each with a yes/no call and
 * a call that returns the first matching part. The wildcard tests run from whole-string matches
 * through run time, case and partial matches to the syntax codes of TestWC. Both kinds work on
 * characters, not UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include "foundation/text/RegularExpressions.h"
#include "foundation/text/Wildcards.h"

using namespace vindral;

TEST(Wildcards, WholeStringMatch) {
  struct Case {
    std::string S, WC;
    bool Expected;
  } cases[] = {
      {"abc", "a*c", true},
      {"abc", "a?c", true},
      {"abc", "a+c", true},
      {"abc", "*", true},
      {"abc", "[a-c]bc", true},
      {"abc", "[~x]bc", true},
      {"abc", "a+bc", false},
      {"ac", "a+c", false},
      {"abcx", "*?x", false},
      {"ab", "*[a]b", true},
      {"a*b", "a\\*b", true},
      {"axb", "a\\*b", false},
      {"", "", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "abc*", true},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"x", "[]", false},
      {"x", "[~]", true},
      {"-", "[a-]", true},
      {"b", "[ab", false},
      {"]", "[\\]]", true},
      {"Größe", "Gr?ße", true},
      {"Größe", "Gr[ö]*", true},
      {"ä", "[a-z]", false},
      {"é", "[à-ÿ]", true},
      {"€", "[~ -ÿ]", false},
      {"a.txt", "*.txt", true},
      {"a.txt.bak", "*.txt", false},
      {"aXbXc", "*X*X*", true},
      {"a\\", "a\\", false},
  };
  // "+" needs at least one character: in "a+bc" it takes the b of "abc", and "bc" no longer fits.
  // "[]" matches no character, "[~]" matches one of whatever kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S + " ~ " + c.WC);
    EXPECT_EQ(CmpWC(c.S, c.WC, false), c.Expected);
  }
}

// The text has no b, so a matcher that tries each way of sharing 300 letters among the stars would
// practically never return.
TEST(Wildcards, ManyStarsOverALongTextStillFinish) {
  const std::string text(300, 'a');
  EXPECT_FALSE(CmpWC(text, "*a*a*a*a*a*a*a*a*a*a*b", false));
  EXPECT_TRUE(CmpWC(text + "b", "*a*a*a*a*a*a*a*a*a*a*b", false));
  EXPECT_EQ(IncWC(text, "a*a*a*a*a*a*a*a*a*a*b", false), "");
}

TEST(Wildcards, CaseFlagUpperCasesBothSides) {
  EXPECT_FALSE(CmpWC("ABC", "abc", false));
  EXPECT_TRUE(CmpWC("ABC", "abc", true));
  EXPECT_TRUE(CmpWC("ÄPFEL.JPG", "äpfel.*", true));
  EXPECT_TRUE(CmpWC("x", "[A-Z]", true));
}

TEST(Wildcards, FirstMatchingPart) {
  struct Case {
    std::string S, WC;
    bool Case;
    std::string Expected;
  } cases[] = {
      {"xxabcbcyy", "a*c", false, "abc"},     {"xxabcbcyy", "a*", false, "abcbcyy"},
      {"xxabcbcyy", "q", false, ""},          {"xxABCyy", "b?", true, "BC"},
      {"Tel: 0815", "[0-9]+", false, "0815"}, {"abc", "", false, ""},
      {"ärger", "R*R", true, "rger"},         {"abc", "[a", false, ""},
  };
  // The match starts as far left as possible. An inner star takes as little as it can ("a*c" gives
  // "abc", not "abcbc"), while one at the end takes the rest. The result keeps the case of the
  // text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S + " ~ " + c.WC);
    EXPECT_EQ(IncWC(c.S, c.WC, c.Case), c.Expected);
  }
}

TEST(Wildcards, SyntaxCheck) {
  struct Case {
    std::string WC;
    int Expected;
  } cases[] = {{"a\\", 1},   {"[a-]", 2}, {"[ab", 3},  {"[a-z]*", 0}, {"[a-", 2},     {"\\[", 0},
               {"[\\]]", 0}, {"[~]", 0},  {"[a\\", 3}, {"", 0},       {"a[b-\\]]", 0}};
  // The codes are 1 for a trailing backslash, 2 for a range without its end and 3 for an unclosed
  // bracket; "[a-" counts as 2. CmpWC is more lenient: "[a-]" has code 2 here, yet matches "-".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.WC);
    EXPECT_EQ(TestWC(c.WC), c.Expected);
  }
}

TEST(RegularExpressions, MatchAndFirstMatch) {
  EXPECT_EQ(IncRE("Tel 0815-4711", "[0-9]+-[0-9]+", false), "0815-4711");
  EXPECT_TRUE(CmpRE("ABC", "b", true));
  EXPECT_FALSE(CmpRE("ABC", "b", false));
  EXPECT_EQ(IncRE("abc", "x", false), "");
  EXPECT_EQ(IncRE("GRÖSSE", "ö", true), "Ö");      // case-insensitive beyond ASCII
  EXPECT_EQ(IncRE("Größe", "r.ß", false), "röß");  // "." is one character
  EXPECT_TRUE(CmpRE("eins\r\nzwei", "^zwei$", false) == false);
  EXPECT_TRUE(CmpRE("eins\r\nzwei", "(?m)^zwei$", false));  // CR LF ends a line
  EXPECT_TRUE(CmpRE("eins\rzwei", "(?m)eins$", false));
  // The literal is split because \xFFb would be read as one hex escape.
  EXPECT_EQ(IncRE(std::string("a\xFF"
                              "b",
                              3),
                  "b", false),
            "b");  // broken UTF-8 in the text
}

TEST(RegularExpressions, BadExpressionRaisesWithOffsetAndMessage) {
  try {
    CmpRE("x", "ä(b", false);
    FAIL() << "no error";
  } catch (const ERegularExpression& e) {
    // The offset counts characters: "ä(b" has four bytes, but its end is at 3.
    EXPECT_EQ(e.Offset(), 3);
    EXPECT_NE(std::string(e.what()).find("offset 3"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
  }
}
