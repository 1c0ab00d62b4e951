// The lexical grammar: names, keywords, numbers, strings with character
// codes, comments, switches and symbols, token by token.

#include <gtest/gtest.h>

#include "script/engine/vsTokenizer.h"

using namespace vindral;

namespace {

// The tokens of Text as "kind:text" ("kind" alone for symbols and keywords).
std::string Tokens(const std::string& AText, std::function<bool(const std::string&)> Switches = {}) {
  // Declared before the tokenizer, which keeps its address, so that it is destroyed after it.
  TMsgs AMsgs;
  TTokenizer T(AText, kMainModule, &AMsgs);
  if (Switches) T.SwitchHandler = Switches;
  std::string AOut;
  try {
    // The whole loop stands inside the try because reading ahead can raise at any step. Tokens
    // gathered before an error stay in the result.
    while (T.HasMore()) {
      // The text is copied out of K before Discard drops the token.
      const TToken* K = T.Current();
      if (!AOut.empty()) AOut += ' ';
      switch (K->Kind) {
        case tkName:
          AOut += "name:" + K->Text;
          break;
        case tkString:
          AOut += "str:" + K->Text;
          break;
        case tkInteger:
          AOut += "int:" + std::to_string(K->IntValue);
          break;
        case tkFloat:
          // std::to_string writes six decimals, so 1.5e+3 appears as 1500.000000.
          AOut += "float:" + std::to_string(K->FloatValue);
          break;
        case tkSwitch:
          AOut += "switch:" + K->Text;
          break;
        default:
          AOut += TokenKindName(K->Kind);
          break;
      }
      T.Discard();
    }
  } catch (const EScriptError&) {
    // The last message is the one that belongs to the exception. The "!" marks where it starts,
    // and the error tests cut the text there.
    AOut += " !" + AMsgs.GetMsg(AMsgs.GetMsgCount() - 1)->AsInfo();
  }
  return AOut;
}

}  // namespace

// Some cases are easy to break. Hexadecimal numbers fill 32 bits, so $FFFFFFFF is -1. In "1..5"
// the first point must not start a fraction. Keywords match whole names only, so "beginning" is a
// name. "(*" opens no comment, and an unclosed brace comment runs to the end of the text without
// an error.
TEST(Tokenizer, ReadsTheLexicalCases) {
  const struct {
    const char* Text;
    const char* Tokens;
  } Cases[] = {
      {"abc _x1 Begin", "name:abc name:_x1 BEGIN"},
      {"beginning inX", "name:beginning name:inX"},
      {"42 $1F $FFFFFFFF", "int:42 int:31 int:-1"},
      {"1..5", "int:1 .. int:5"},
      {"1.5e+3 1e5 2.5", "float:1500.000000 float:100000.000000 float:2.500000"},
      {"'it''s'", "str:it's"},
      {"'ab'#13#10'cd'", "str:ab\r\ncd"},
      {"#65#66", "str:AB"},
      {"#$41'x'", "str:Ax"},
      {"a:b a:=b a<>b a>=b a<=b a<b a>b",
       "name:a : name:b name:a := name:b name:a <> name:b name:a >= name:b "
       "name:a <= name:b name:a < name:b name:a > name:b"},
      {"(*x*)", "( * name:x * )"},
      {"{ comment } x // line\ny", "name:x name:y"},
      {"x { unclosed", "name:x"},
      {"x // to the end", "name:x"},
      {"a.b", "name:a . name:b"},
      {"+-*/=;,[]()}", "+ - * / = ; , [ ] ( ) }"},
      {"IN External default cdecl", "IN EXTERNAL DEFAULT CDECL"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Tokens(C.Text), C.Tokens);
  }
}

// The position is that of the character at which reading failed, often the one after the faulty
// text: "#256" has four characters and reports column 5. The end of the text is seen as a carriage
// return. A brace directly after a name, a number or a colon is an error, not a comment.
TEST(Tokenizer, ReportsLexicalErrorsWithTheCharacter) {
  const struct {
    const char* Text;
    const char* Message;
  } Cases[] = {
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
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::string ATokens = Tokens(C.Text);
    // None of the tokens read before the errors contains "!". If no error came, find gives npos,
    // npos + 1 is 0, and the failure shows all the tokens.
    EXPECT_EQ(ATokens.substr(ATokens.find('!') + 1), C.Message);
  }
}

TEST(Tokenizer, CountsLinesByLineFeedsAndCarriageReturnsAsColumns) {
  TMsgs AMsgs;
  TTokenizer T("a\r\nbb\rc\n  d", kMainModule, &AMsgs);
  std::vector<std::pair<int, int>> Positions;
  while (T.HasMore()) {
    Positions.emplace_back(T.Current()->Pos.Line, T.Current()->Pos.Col);
    T.Discard();
  }
  const std::vector<std::pair<int, int>> Expected = {{1, 1}, {2, 1}, {2, 4}, {3, 3}};
  EXPECT_EQ(Positions, Expected);
}

TEST(Tokenizer, RangeTokenAfterAnIntegerHasTheDefaultPosition) {
  TMsgs AMsgs;
  TTokenizer T("1..5", kMainModule, &AMsgs);
  ASSERT_TRUE(T.HasMore());
  // Drops the 1, so that the range token becomes the current one.
  T.Discard();
  ASSERT_TRUE(T.Peek(tkDotDot));
  // Messages that need a place in the script cannot take it from this token.
  EXPECT_TRUE(T.Current()->Pos.IsNull());
}

TEST(Tokenizer, DropsRejectedSwitchesAndKeepsAcceptedOnes) {
  // The handler sees upper-case names; a rejected switch vanishes.
  std::vector<std::string> Seen;
  // Accepting a switch keeps its token and leaves its argument to be read as ordinary tokens.
  // Rejecting it drops only the switch itself: the closing brace still arrives as a token in both
  // cases.
  const std::string ATokens = Tokens("a {$include 'x'} b {$Other} c", [&](const std::string& AName) {
    Seen.push_back(AName);
    return AName == "INCLUDE";
  });
  EXPECT_EQ(ATokens, "name:a switch:INCLUDE str:x } name:b } name:c");
  EXPECT_EQ(Seen, (std::vector<std::string>{"INCLUDE", "OTHER"}));
  // The name is checked without a handler being set; the digit at column 3 cannot begin one.
  EXPECT_EQ(Tokens("{$1}").substr(Tokens("{$1}").find('!') + 1),
            "Syntax Error: Name of compiler switch expected (\"1\") [line: 1, column: 3]");
}

TEST(Tokenizer, PeekAfterLooksOneTokenFurther) {
  TMsgs AMsgs;
  TTokenizer T("virtual; abstract", kMainModule, &AMsgs);
  ASSERT_TRUE(T.Accept(tkVirtual));
  ASSERT_TRUE(T.Peek(tkSemicolon));
  // Looking further consumes nothing, so the semicolon can still be accepted on the next line, and
  // then "abstract".
  EXPECT_TRUE(T.PeekAfter(tkAbstract));
  EXPECT_TRUE(T.Accept(tkSemicolon));
  EXPECT_TRUE(T.Accept(tkAbstract));
  EXPECT_FALSE(T.HasMore());
}

// Pins the size of the shared state machine: adding or dropping a state fails here until the
// number is changed too.
TEST(Tokenizer, TheMachineHasTwentySixStates) {
  EXPECT_EQ(TTokenizerMachine::Instance().StateCount(), 26);
}
