// The lexical grammar: names, keywords, numbers, strings with character
// codes, comments, switches and symbols, token by token.

#include <gtest/gtest.h>

#include "script/engine/vsTokenizer.h"

using namespace vindral;

namespace {

// The tokens of Text as "kind:text" ("kind" alone for symbols and keywords).
std::string Tokens(const std::string& text, std::function<bool(const std::string&)> switches = {}) {
  TMsgs msgs;
  TTokenizer t(text, kMainModule, &msgs);
  if (switches) t.SwitchHandler = switches;
  std::string out;
  try {
    while (t.HasMore()) {
      const TToken* k = t.Current();
      if (!out.empty()) out += ' ';
      switch (k->Kind) {
        case tkName: out += "name:" + k->Text; break;
        case tkString: out += "str:" + k->Text; break;
        case tkInteger: out += "int:" + std::to_string(k->IntValue); break;
        case tkFloat: out += "float:" + std::to_string(k->FloatValue); break;
        case tkSwitch: out += "switch:" + k->Text; break;
        default: out += TokenKindName(k->Kind); break;
      }
      t.Discard();
    }
  } catch (const EScriptError&) {
    out += " !" + msgs.GetMsg(msgs.GetMsgCount() - 1)->AsInfo();
  }
  return out;
}

}  // namespace

TEST(Tokenizer, ReadsTheLexicalCases) {
  const struct {
    const char* Text;
    const char* Tokens;
  } cases[] = {
      {"abc _x1 Begin", "name:abc name:_x1 BEGIN"},
      {"beginning inX", "name:beginning name:inX"},
      {"42 $1F $FFFFFFFF", "int:42 int:31 int:-1"},
      {"1..5", "int:1 .. int:5"},
      {"1.5e+3 1e5 2.5", "float:1500.000000 float:100000.000000 float:2.500000"},
      {"'it''s'", "str:it's"},
      {"'ab'#13#10'cd'", "str:ab\r\ncd"},
      {"#65#66", "str:AB"},
      {"#$41'x'", "str:Ax"},
      {"a:b a:=b a<>b a>=b a<=b a<b a>b", "name:a : name:b name:a := name:b name:a <> name:b name:a >= name:b "
                                          "name:a <= name:b name:a < name:b name:a > name:b"},
      {"(*x*)", "( * name:x * )"},
      {"{ comment } x // line\ny", "name:x name:y"},
      {"x { unclosed", "name:x"},
      {"x // to the end", "name:x"},
      {"a.b", "name:a . name:b"},
      {"+-*/=;,[]()}", "+ - * / = ; , [ ] ( ) }"},
      {"IN External default cdecl", "IN EXTERNAL DEFAULT CDECL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Tokens(c.Text), c.Tokens);
  }
}

TEST(Tokenizer, ReportsLexicalErrorsWithTheCharacter) {
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"x := 1.e5", "Syntax Error: Number expected (\"e\") [line: 1, column: 8]"},
      {"$ ", "Syntax Error: Hexadecimal digit expected (\" \") [line: 1, column: 2]"},
      {"#256", "Syntax Error: Invalid char constant \"256\" [line: 1, column: 5]"},
      {"'open", "Syntax Error: End of string constant not found (end of line) (\"\r\") [line: 1, column: 6]"},
      {"begin{note}", "Syntax Error: Invalid character (\"{\") [line: 1, column: 6]"},
      {"x := 1{c}", "Syntax Error: Number, point or exponent expected (\"{\") [line: 1, column: 7]"},
      {"a:{", "Syntax Error: \"=\" expected. (\"{\") [line: 1, column: 3]"},
      {"@", "Syntax Error: Invalid character (\"@\") [line: 1, column: 1]"},
      {"2147483648", "Syntax Error: Invalid integer constant \"2147483648\" [line: 1, column: 11]"},
      {"end.", "Syntax Error: \".\" expected (\"\r\") [line: 1, column: 5]"},
      // The tokenizer reads Windows-1252; the message is UTF-8.
      {"x\n  \xFC", "Syntax Error: Invalid character (\"\xC3\xBC\") [line: 2, column: 3]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string tokens = Tokens(c.Text);
    EXPECT_EQ(tokens.substr(tokens.find('!') + 1), c.Message);
  }
}

TEST(Tokenizer, CountsLinesByLineFeedsAndCarriageReturnsAsColumns) {
  TMsgs msgs;
  TTokenizer t("a\r\nbb\rc\n  d", kMainModule, &msgs);
  std::vector<std::pair<int, int>> positions;
  while (t.HasMore()) {
    positions.emplace_back(t.Current()->Pos.Line, t.Current()->Pos.Col);
    t.Discard();
  }
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 1}, {2, 4}, {3, 3}};
  EXPECT_EQ(positions, expected);
}

TEST(Tokenizer, RangeTokenAfterAnIntegerHasTheDefaultPosition) {
  TMsgs msgs;
  TTokenizer t("1..5", kMainModule, &msgs);
  ASSERT_TRUE(t.HasMore());
  t.Discard();
  ASSERT_TRUE(t.Peek(tkDotDot));
  EXPECT_TRUE(t.Current()->Pos.IsNull());
}

TEST(Tokenizer, DropsRejectedSwitchesAndKeepsAcceptedOnes) {
  // The handler sees upper-case names; a rejected switch vanishes.
  std::vector<std::string> seen;
  const std::string tokens = Tokens("a {$include 'x'} b {$Other} c", [&](const std::string& name) {
    seen.push_back(name);
    return name == "INCLUDE";
  });
  EXPECT_EQ(tokens, "name:a switch:INCLUDE str:x } name:b } name:c");
  EXPECT_EQ(seen, (std::vector<std::string>{"INCLUDE", "OTHER"}));
  EXPECT_EQ(Tokens("{$1}").substr(Tokens("{$1}").find('!') + 1),
            "Syntax Error: Name of compiler switch expected (\"1\") [line: 1, column: 3]");
}

TEST(Tokenizer, PeekAfterLooksOneTokenFurther) {
  TMsgs msgs;
  TTokenizer t("virtual; abstract", kMainModule, &msgs);
  ASSERT_TRUE(t.Accept(tkVirtual));
  ASSERT_TRUE(t.Peek(tkSemicolon));
  EXPECT_TRUE(t.PeekAfter(tkAbstract));
  EXPECT_TRUE(t.Accept(tkSemicolon));
  EXPECT_TRUE(t.Accept(tkAbstract));
  EXPECT_FALSE(t.HasMore());
}

TEST(Tokenizer, TheMachineHasTwentySixStates) { EXPECT_EQ(TTokenizerMachine::Instance().StateCount(), 26); }
