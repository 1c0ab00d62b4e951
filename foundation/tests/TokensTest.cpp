#include <gtest/gtest.h>

#include "foundation/text/StringLists.h"
#include "foundation/text/TokenList.h"
#include "foundation/text/Tokens.h"

using namespace vindral;
using Lines = std::vector<std::string>;

TEST(Tokens, SplitterFlagsAndQuotes) {
  struct Case {
    std::string S, Delimiter, Start, End;
    bool Repeater, IgnoreFirst, IgnoreLast, Include;
    Lines Expected;
  } cases[] = {
      {"a,,b", ",", "", "", false, false, false, false, {"a", "", "b"}},
      {"a,,b", ",", "", "", true, false, false, false, {"a", "b"}},
      {",a,", ",", "", "", false, true, true, false, {"a"}},
      {",a,", ",", "", "", false, false, false, false, {"", "a", ""}},
      {"", ",", "", "", false, false, false, false, {""}},
      {"", ",", "", "", false, false, true, false, {}},
      {"a;b,c", ";,", "", "", false, false, false, false, {"a", "b", "c"}},
      // The outer brackets go, the inner ones stay; IncludeQuotas keeps both.
      {"a[b[x]d]e", "|", "[", "]", false, false, false, false, {"ab[x]de"}},
      {"a[b[x]d]e", "|", "[", "]", false, false, false, true, {"a[b[x]d]e"}},
      // Delimiters inside a section are text; other quote kinds inside are plain.
      {"x 'a b' \"c 'd\" e", " ", "'\"", "'\"", false, false, false, false, {"x", "a b", "c 'd", "e"}},
      // A kind without its closing character runs to the end.
      {"a (b c", " ", "(", "", false, false, false, false, {"a", "b c"}},
      // Characters count, not bytes: a delimiter and quotes outside ASCII.
      {"ä§ö«ü§x»", "§", "«", "»", false, false, false, false, {"ä", "öü§x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S + " / " + c.Delimiter);
    EXPECT_EQ(GetTokenListEx(c.S, c.Delimiter, c.Start, c.End, c.Repeater, c.IgnoreFirst, c.IgnoreLast, c.Include),
              c.Expected);
  }
  EXPECT_EQ(GetTokenList("a,,b", ",", /*Repeater=*/true, /*IgnoreFirst=*/false, /*IgnoreLast=*/false),
            (Lines{"a", "b"}));
}

TEST(Tokens, GetTokenAndTokenCountDropEmptyEndsAndQuotes) {
  const std::string text = "one \"two three\" four";
  EXPECT_EQ(GetToken(text, 0, " ", "\""), "one");
  EXPECT_EQ(GetToken(text, 1, " ", "\""), "two three");
  EXPECT_EQ(GetToken(text, 2, " ", "\""), "four");
  EXPECT_EQ(GetToken(text, 3, " ", "\""), "");
  EXPECT_EQ(GetToken(text, -1, " ", "\""), "");
  EXPECT_EQ(TokenCount(text, " ", "\""), 3);
  EXPECT_EQ(TokenCount("  a   b  ", " ", ""), 2);
}

TEST(Tokens, ChangeTokenValueAndJoining) {
  EXPECT_EQ(ChangeTokenValue("a=1;b=2;b=3", "b", "9", ";"), "a=1;b=9;b=3");
  EXPECT_EQ(ChangeTokenValue("a=1;B=2", "b", "9", ";"), "a=1;B=2");  // case counts
  EXPECT_EQ(ChangeTokenValue(";a=1,b=2", "b", "9", ";,"),
            "a=1;b=9");  // joined with the first delimiter; a leading empty token vanishes
  EXPECT_EQ(ChangeTokenValue("x,y", "y", "1", ","), "x,y");  // a token without "=" has no name
  EXPECT_EQ(GetStringFromList({"", "a", "b"}, U','), "a,b");
  EXPECT_EQ(GetStringFromList({"a", "", "b"}, U','), "a,,b");
  EXPECT_EQ(GetStringFromList({"a", "b"}, 0), "ab");
  EXPECT_EQ(GetStringFromList({"a", "b"}, U'§'), "a§b");
}

TEST(Tokens, ExtractTokenTakesOneTokenOffTheFront) {
  struct Case {
    std::string S, Token, Rest;
  } cases[] = {
      {"\"ab cd\" rest", "ab cd", " rest"},
      {"  ab cd", "ab", "cd"},
      {"ab\"cd\"", "ab", "\"cd\""},  // a quote after text starts the next token
      {"'a\"b' c", "a\"b", " c"},    // another quote character inside is text
      {"   ", "", ""},
      {"*.jpg|*.png", "*.jpg", "*.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S);
    std::string s = c.S;
    EXPECT_EQ(ExtractToken(s, c.S.find('|') != std::string::npos ? "|" : " ", "\"'"), c.Token);
    EXPECT_EQ(s, c.Rest);
  }
}

TEST(StringLists, FormatColumnsPadsEachColumnToItsWidestCell) {
  Lines lines = {"a;bb", "ccc;d"};
  FormatColumns(lines, U';', "|", 2);
  EXPECT_EQ(lines, (Lines{"a  |bb", "ccc| d"}));

  Lines ragged = {"ä;x;y", "long"};  // widths count characters
  FormatColumns(ragged, U';', " ", 0);
  EXPECT_EQ(ragged, (Lines{"ä    x y", "long"}));

  Lines single = {"a", "bb"};
  FormatColumns(single, U';', "|", 0);
  EXPECT_EQ(single, (Lines{"a", "bb"}));
}

TEST(StringLists, SortsByCharacterRangesWithoutCase) {
  Lines lines = {"x03b", "y01A", "z02a", "w01c"};
  SortStrings(lines, 2, 3, true);
  EXPECT_EQ(lines, (Lines{"y01A", "w01c", "z02a", "x03b"}));
  SortStringsEx(lines, {2, 3, 4, 4}, false);
  EXPECT_EQ(lines, (Lines{"x03b", "z02a", "w01c", "y01A"}));
  // A start without an end runs to the end of the line.
  Lines tails = {"1b", "2A", "3c"};
  SortStringsEx(tails, {2}, true);
  EXPECT_EQ(tails, (Lines{"2A", "1b", "3c"}));
  // Umlauts sort beside their base letters, as the German locale has it.
  Lines words = {"Zebra", "Äpfel", "apfel", "Birne"};
  SortStrings(words, 1, 100, true);
  EXPECT_EQ(words, (Lines{"apfel", "Äpfel", "Birne", "Zebra"}));
}

TEST(TokenList, EverySeparatorEndsAToken) {
  TTokenList list;
  list.SetSeparators("|");
  struct Case {
    const char* Text;
    Lines Tokens;
  } cases[] = {
      {"a||b", {"a", "", "b"}}, {"|a", {"", "a"}}, {"a|", {"a"}}, {"", {}}, {"*.JPG|*.PNG", {"*.JPG", "*.PNG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    list.SetText(c.Text);
    EXPECT_EQ(list.CountTokens(), c.Tokens.size());
    Lines read;
    for (size_t i = 0; i < c.Tokens.size(); ++i) read.push_back(i == 0 ? list.FirstToken() : list.NextToken());
    EXPECT_EQ(read, c.Tokens);
    EXPECT_EQ(list.NextToken(), "");
  }
}

TEST(TokenList, GetTokenReadsOnAndStopsAtTheLastToken) {
  const char* filter = "*.JPG|*.PNG";
  TTokenList list(filter);
  list.SetSeparators("|");
  EXPECT_EQ(list.TokenIndex(), -1);
  EXPECT_EQ(list.GetToken(5), "*.PNG");
  EXPECT_EQ(list.TokenIndex(), 1);
  EXPECT_EQ(list.GetToken(0), "*.JPG");
  EXPECT_EQ(list.CountTokens(), 2);

  TTokenList defaults;
  defaults.SetText("a+b(c)");
  EXPECT_EQ(defaults.CountTokens(), 3);  // the default separators include + ( )
  EXPECT_EQ(defaults.GetToken(2), "c");
}
