#include "script/engine/vsTokenizer.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

TCharSet Chars(const char* list) {
  TCharSet s;
  for (const char* p = list; *p; ++p) s.set(uint8_t(*p));
  return s;
}
TCharSet Range(char from, char to) {
  TCharSet s;
  for (int c = uint8_t(from); c <= uint8_t(to); ++c) s.set(size_t(c));
  return s;
}
TCharSet Code(int c) {
  TCharSet s;
  s.set(size_t(c));
  return s;
}

const TCharSet kBlank = Chars("\t\n\r ") | Code(0);
const TCharSet kLetter = Range('A', 'Z') | Range('a', 'z') | Chars("_");
const TCharSet kDigit = Range('0', '9');
const TCharSet kAlnum = kLetter | kDigit;
const TCharSet kHex = kDigit | Range('A', 'F') | Range('a', 'f');
const TCharSet kTerminator = kBlank | Chars("%()*+,-./:;<=>[]}");
const TCharSet kOpFollow = kBlank | Chars("#$%'()*+,-./:;<=>[]_}") | kDigit | kLetter;
const TCharSet kStringChar = ~(Code(10) | Code(13) | Chars("'"));

struct KeywordTable {
  std::unordered_map<std::string, TTokenKind> Words;
  KeywordTable() {
    const std::pair<const char*, TTokenKind> list[] = {
        {"VAR", tkVar}, {"CONST", tkConst}, {"TYPE", tkType}, {"RECORD", tkRecord}, {"ARRAY", tkArray},
        {"OF", tkOf}, {"TRY", tkTry}, {"EXCEPT", tkExcept}, {"RAISE", tkRaise}, {"FINALLY", tkFinally},
        {"ON", tkOn}, {"READ", tkRead}, {"WRITE", tkWrite}, {"PROPERTY", tkProperty},
        {"PROCEDURE", tkProcedure}, {"FUNCTION", tkFunction}, {"CONSTRUCTOR", tkConstructor},
        {"DESTRUCTOR", tkDestructor}, {"CLASS", tkClass}, {"NIL", tkNil}, {"IS", tkIs}, {"AS", tkAs},
        {"VIRTUAL", tkVirtual}, {"OVERRIDE", tkOverride}, {"REINTRODUCE", tkReintroduce},
        {"INHERITED", tkInherited}, {"ABSTRACT", tkAbstract}, {"EXTERNAL", tkExternal},
        {"FORWARD", tkForward}, {"IN", tkIn}, {"BEGIN", tkBegin}, {"END", tkEnd}, {"BREAK", tkBreak},
        {"CONTINUE", tkContinue}, {"EXIT", tkExit}, {"IF", tkIf}, {"THEN", tkThen}, {"ELSE", tkElse},
        {"WHILE", tkWhile}, {"REPEAT", tkRepeat}, {"UNTIL", tkUntil}, {"FOR", tkFor}, {"TO", tkTo},
        {"DOWNTO", tkDownto}, {"DO", tkDo}, {"CASE", tkCase}, {"TRUE", tkTrue}, {"FALSE", tkFalse},
        {"AND", tkAnd}, {"OR", tkOr}, {"XOR", tkXor}, {"DIV", tkDiv}, {"MOD", tkMod}, {"NOT", tkNot},
        {"DEFAULT", tkDefault}, {"PRIVATE", tkPrivate}, {"PROTECTED", tkProtected}, {"PUBLIC", tkPublic},
        {"PUBLISHED", tkPublished}, {"REGISTER", tkRegister}, {"PASCAL", tkPascal}, {"CDECL", tkCdecl},
        {"STDCALL", tkStdcall}, {"FASTCALL", tkFastcall},
    };
    for (const auto& [word, kind] : list) Words.emplace(word, kind);
  }
};

const KeywordTable& Keywords() {
  static const KeywordTable table;
  return table;
}

}  // namespace

const char* TokenKindName(TTokenKind kind) {
  switch (kind) {
    case tkNone: return "none";
    case tkString: return "string";
    case tkInteger: return "integer";
    case tkFloat: return "float";
    case tkName: return "name";
    case tkSwitch: return "switch";
    case tkDot: return ".";
    case tkDotDot: return "..";
    case tkPlus: return "+";
    case tkMinus: return "-";
    case tkTimes: return "*";
    case tkDivide: return "/";
    case tkEqual: return "=";
    case tkNotEqual: return "<>";
    case tkGreater: return ">";
    case tkGreaterEqual: return ">=";
    case tkLess: return "<";
    case tkLessEqual: return "<=";
    case tkSemicolon: return ";";
    case tkComma: return ",";
    case tkColon: return ":";
    case tkAssign: return ":=";
    case tkOpenParen: return "(";
    case tkCloseParen: return ")";
    case tkOpenBracket: return "[";
    case tkCloseBracket: return "]";
    case tkCloseBrace: return "}";
    default: break;
  }
  for (const auto& [word, k] : Keywords().Words)
    if (k == kind) return word.c_str();
  return "?";
}

void TState::BuildLookup() {
  for (int c = 0; c < 256; ++c) {
    lookup_[c] = Else.get();
    for (const auto& t : Transitions)
      if (t->Chars.test(size_t(c))) {
        lookup_[c] = t.get();
        break;
      }
  }
}

TState* TTokenizerMachine::NewState(const char* name) {
  states_.push_back(std::make_unique<TState>(name));
  return states_.back().get();
}

const TTokenizerMachine& TTokenizerMachine::Instance() {
  static const TTokenizerMachine machine;
  return machine;
}

TTokenizerMachine::TTokenizerMachine() {
  TState* Start = NewState("Start");
  TState* BraceOpen = NewState("BraceOpen");
  TState* BraceComment = NewState("BraceComment");
  TState* SwitchName1 = NewState("SwitchName1");
  TState* SwitchName = NewState("SwitchName");
  TState* Slash = NewState("Slash");
  TState* LineComment = NewState("LineComment");
  TState* CharCode = NewState("CharCode");
  TState* CharDec = NewState("CharDec");
  TState* CharHex1 = NewState("CharHex1");
  TState* CharHex = NewState("CharHex");
  TState* Name = NewState("Name");
  TState* Int = NewState("Int");
  TState* FracStart = NewState("FracStart");
  TState* Frac = NewState("Frac");
  TState* Exp = NewState("Exp");
  TState* ExpSign = NewState("ExpSign");
  TState* ExpDigits = NewState("ExpDigits");
  TState* Hex1 = NewState("Hex1");
  TState* Hex = NewState("Hex");
  TState* String = NewState("String");
  TState* StringQuote = NewState("StringQuote");
  TState* Colon = NewState("Colon");
  TState* Greater = NewState("Greater");
  TState* Less = NewState("Less");
  TState* Dot = NewState("Dot");
  start_ = Start;

  enum Flags { None = 0, Mark = 1, Emit = 2 };
  auto consume = [](const TCharSet& s, TState* next, int flags = None, TTransitionAction a = taNone) {
    return std::make_unique<TConsumeTransition>(s, next, flags & Mark, flags & Emit, a);
  };
  auto seek = [](const TCharSet& s, TState* next, int flags = None, TTransitionAction a = taNone) {
    return std::make_unique<TSeekTransition>(s, next, flags & Mark, flags & Emit, a);
  };
  auto check = [](const TCharSet& s, TState* next, int flags = None, TTransitionAction a = taNone) {
    return std::make_unique<TCheckTransition>(s, next, flags & Mark, flags & Emit, a);
  };
  auto error = [](const char* message) { return std::make_unique<TErrorTransition>(message); };
  const TCharSet all = ~TCharSet();

  Start->AddTransition(seek(kBlank, Start));
  Start->AddTransition(consume(kLetter, Name, Mark));
  Start->AddTransition(consume(kDigit, Int, Mark));
  Start->AddTransition(seek(Chars("'"), String, Mark));
  Start->AddTransition(seek(Chars("#"), CharCode, Mark));
  Start->AddTransition(consume(Chars(":"), Colon, Mark));
  Start->AddTransition(consume(Chars("*+-=]()),;[}"), Start, Mark | Emit, taWord));
  Start->AddTransition(consume(Chars("/"), Slash, Mark));
  Start->AddTransition(consume(Chars("<"), Less, Mark));
  Start->AddTransition(consume(Chars(">"), Greater, Mark));
  Start->AddTransition(consume(Chars("."), Dot, Mark));
  Start->AddTransition(seek(Chars("{"), BraceOpen));
  Start->AddTransition(consume(Chars("$"), Hex1, Mark));
  Start->SetElse(error("Invalid character"));

  BraceOpen->AddTransition(seek(Chars("}"), Start, None, taResetStart));
  BraceOpen->AddTransition(seek(Chars("$"), SwitchName1));
  BraceOpen->SetElse(seek(all, BraceComment));

  BraceComment->AddTransition(seek(Chars("}"), Start, None, taResetStart));
  BraceComment->SetElse(seek(all, BraceComment));

  SwitchName1->AddTransition(consume(kLetter, SwitchName, Mark));
  SwitchName1->SetElse(error("Name of compiler switch expected"));

  SwitchName->AddTransition(consume(kAlnum, SwitchName));
  SwitchName->AddTransition(check(kTerminator, Start, Emit, taSwitch));
  SwitchName->SetElse(error("Invalid character"));

  Slash->AddTransition(seek(Chars("/"), LineComment));
  Slash->SetElse(check(all, Start, Emit, taWord));

  LineComment->AddTransition(seek(Code(0) | Code(10), Start, None, taResetStart));
  LineComment->SetElse(seek(all, LineComment));

  CharCode->AddTransition(consume(kDigit, CharDec));
  CharCode->AddTransition(consume(Chars("$"), CharHex1));
  CharCode->SetElse(error("Number expected"));

  CharDec->AddTransition(consume(kDigit, CharDec));
  CharDec->AddTransition(check(Chars("'#"), Start, None, taCharDec));
  CharDec->AddTransition(check(kTerminator, Start, Emit, taCharDec));
  CharDec->SetElse(error("Invalid character"));

  CharHex1->AddTransition(consume(kHex, CharHex));
  CharHex1->SetElse(error("Hexadecimal digit expected"));

  CharHex->AddTransition(consume(kHex, CharHex));
  CharHex->AddTransition(check(Chars("'#"), Start, None, taCharHex));
  CharHex->AddTransition(check(kTerminator, Start, Emit, taCharHex));
  CharHex->SetElse(error("Hexadecimal digit expected"));

  Name->AddTransition(consume(kAlnum, Name));
  Name->AddTransition(check(kTerminator, Start, Emit, taWord));
  Name->SetElse(error("Invalid character"));

  Int->AddTransition(consume(kDigit, Int));
  Int->AddTransition(consume(Chars("."), FracStart));
  Int->AddTransition(consume(Chars("Ee"), Exp));
  Int->AddTransition(check(kTerminator, Start, Emit, taInt));
  Int->SetElse(error("Number, point or exponent expected"));

  FracStart->AddTransition(check(Chars("."), Dot, Emit, taInt));
  FracStart->AddTransition(consume(kDigit, Frac));
  FracStart->SetElse(error("Number expected"));

  Frac->AddTransition(consume(kDigit, Frac));
  Frac->AddTransition(consume(Chars("Ee"), Exp));
  Frac->AddTransition(check(kTerminator, Start, Emit, taFloat));
  Frac->SetElse(error("Number or exponent expected"));

  Exp->AddTransition(consume(Chars("+-"), ExpSign));
  Exp->AddTransition(consume(kDigit, ExpDigits));
  Exp->SetElse(error("Number or minus expected"));

  ExpSign->AddTransition(consume(kDigit, ExpDigits));
  ExpSign->SetElse(error("Number expected"));

  ExpDigits->AddTransition(consume(kDigit, ExpDigits));
  ExpDigits->AddTransition(check(kTerminator, Start, Emit, taFloat));
  ExpDigits->SetElse(error("Number expected"));

  Hex1->AddTransition(consume(kHex, Hex));
  Hex1->SetElse(error("Hexadecimal digit expected"));

  Hex->AddTransition(consume(kHex, Hex));
  Hex->AddTransition(check(kTerminator, Start, Emit, taHexInt));
  Hex->SetElse(error("Hexadecimal digit expected"));

  String->AddTransition(consume(kStringChar, String));
  String->AddTransition(seek(Chars("'"), StringQuote));
  String->SetElse(error("End of string constant not found (end of line)"));

  StringQuote->AddTransition(consume(Chars("'"), String));
  StringQuote->AddTransition(check(Chars("#"), Start, None, taStringPart));
  StringQuote->AddTransition(check(kTerminator, Start, Emit, taStringPart));
  StringQuote->SetElse(error("Invalid character"));

  Colon->AddTransition(consume(Chars("="), Start, Emit, taWord));
  Colon->AddTransition(check(kOpFollow, Start, Emit, taWord));
  Colon->SetElse(error("\"=\" expected."));

  Greater->AddTransition(consume(Chars("="), Start, Emit, taWord));
  Greater->AddTransition(check(kOpFollow, Start, Emit, taWord));
  Greater->SetElse(error("\"=\" expected."));

  Less->AddTransition(consume(Chars("="), Start, Emit, taWord));
  Less->AddTransition(consume(Chars(">"), Start, Emit, taWord));
  Less->AddTransition(check(kOpFollow, Start, Emit, taWord));
  Less->SetElse(error("\">\" or \"=\" expected"));

  Dot->AddTransition(consume(Chars("."), Start, Emit, taRange));
  Dot->AddTransition(check(kLetter, Start, Emit, taWord));
  Dot->SetElse(error("\".\" expected"));

  for (auto& s : states_) s->BuildLookup();
}

TTokenizer::TTokenizer(const std::string& text, const std::string& sourceName, TMsgs* msgs)
    : text_(text + "\r\n" + std::string(1, '\0')), msgs_(msgs),
      startState_(TTokenizerMachine::Instance().Start()) {
  defaultPos_.SourceFile = msgs->RegisterSourceFile(sourceName, text);
  hotPos_ = defaultPos_;
  curPos_ = {1, 1, 1, defaultPos_.SourceFile};
}

void TTokenizer::Advance() {
  current_.reset();
  if (next_)
    current_ = std::move(next_);
  else
    current_ = ScanToken();
}

bool TTokenizer::Peek(TTokenKind kind) {
  if (!current_) Advance();
  if (!current_) return false;
  hotPos_ = current_->Pos;
  return current_->Kind == kind;
}

bool TTokenizer::Accept(TTokenKind kind) {
  if (!Peek(kind)) return false;
  current_.reset();
  return true;
}

bool TTokenizer::PeekAfter(TTokenKind kind) {
  if (!next_) next_ = ScanToken();
  return next_ && next_->Kind == kind;
}

bool TTokenizer::HasMore() {
  if (!current_) Advance();
  return current_ != nullptr;
}

void TTokenizer::ErrorAtCurrent(const std::string& text) { msgs_->AddSyntaxErrorAndStop(curPos_, text); }

std::unique_ptr<TToken> TTokenizer::ScanToken() {
  auto token = std::make_unique<TToken>();
  std::string collected;
  TState* state = startState_;
  TState* const start = TTokenizerMachine::Instance().Start();
  for (;;) {
    if (curPos_.Pos > int(text_.size())) return nullptr;
    const char c = text_[size_t(curPos_.Pos - 1)];
    TTransition* t = state->FindTransition(uint8_t(c));
    if (const char* message = t->ErrorMessage())
      ErrorAtCurrent(Format("%s (\"%s\")", message, AnsiToUtf8(std::string(1, c)).c_str()));
    if (t->MarkStart && token->Pos.IsNull()) token->Pos = curPos_;
    if (t->Consumes()) collected += c;
    if (t->Advances()) {
      ++curPos_.Pos;
      ++curPos_.Col;
      if (c == '\n') {
        ++curPos_.Line;
        curPos_.Col = 1;
      }
    }
    bool dropped = false;
    if (t->Action != taNone) {
      DoAction(t->Action, *token, collected, dropped);
      collected.clear();
    }
    if (dropped) {
      state = start;
      continue;
    }
    if (t->Emit) {
      startState_ = t->NextState;
      return token;
    }
    state = t->NextState;
  }
}

void TTokenizer::DoAction(TTransitionAction action, TToken& token, std::string& collected, bool& dropped) {
  switch (action) {
    case taNone:
      break;
    case taResetStart:
      token.Pos = defaultPos_;
      break;
    case taWord:
      token.Kind = ClassifyWord(collected);
      if (token.Kind == tkName) token.Text = collected;
      break;
    case taHexInt: {
      uint32_t v = 0;
      const char* first = collected.data() + 1;
      const char* last = collected.data() + collected.size();
      auto [ptr, ec] = std::from_chars(first, last, v, 16);
      if (ec != std::errc() || ptr != last)
        ErrorAtCurrent(Format("Invalid hexadezimal constant \"%s\"", collected.c_str()));
      token.Kind = tkInteger;
      token.IntValue = int32_t(v);
      break;
    }
    case taInt: {
      if (!collected.empty() && collected.back() == '.') collected.pop_back();
      int32_t v = 0;
      auto [ptr, ec] = std::from_chars(collected.data(), collected.data() + collected.size(), v, 10);
      if (ec != std::errc() || ptr != collected.data() + collected.size())
        ErrorAtCurrent(Format("Invalid integer constant \"%s\"", collected.c_str()));
      token.Kind = tkInteger;
      token.IntValue = v;
      break;
    }
    case taFloat: {
      // The dot is the separator whatever the host's regional settings say.
      double v = 0;
      auto [ptr, ec] = std::from_chars(collected.data(), collected.data() + collected.size(), v);
      if (ec != std::errc() || ptr != collected.data() + collected.size() || !std::isfinite(v))
        ErrorAtCurrent(Format("Invalid floating point constant \"%s\"", collected.c_str()));
      token.Kind = tkFloat;
      token.FloatValue = v;
      break;
    }
    case taCharDec:
    case taCharHex: {
      const bool hex = action == taCharHex;
      const char* first = collected.data() + (hex ? 1 : 0);
      const char* last = collected.data() + collected.size();
      uint32_t v = 0;
      auto [ptr, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
      if (ec != std::errc() || ptr != last || v > 255)
        ErrorAtCurrent(Format("Invalid char constant \"%s\"", collected.c_str()));
      token.Text += char(v);
      token.Kind = tkString;
      break;
    }
    case taStringPart:
      token.Text += collected;
      token.Kind = tkString;
      break;
    case taSwitch: {
      const std::string name = AsciiUpperCase(collected);
      if (!SwitchHandler) {
        token.Kind = tkNone;
        break;
      }
      hotPos_ = token.Pos;
      if (SwitchHandler(name)) {
        token.Kind = tkSwitch;
        token.Text = name;
      } else {
        dropped = true;
      }
      break;
    }
    case taRange:
      token.Kind = tkDotDot;
      break;
  }
}

TTokenKind TTokenizer::ClassifyWord(const std::string& text) const {
  if (text.empty()) return tkNone;
  switch (text[0]) {
    case '(': return tkOpenParen;
    case ')': return tkCloseParen;
    case '*': return tkTimes;
    case '+': return tkPlus;
    case ',': return tkComma;
    case '-': return tkMinus;
    case '/': return tkDivide;
    case ';': return tkSemicolon;
    case '=': return tkEqual;
    case '[': return tkOpenBracket;
    case ']': return tkCloseBracket;
    case '}': return tkCloseBrace;
    case '.': return tkDot;
    case ':': return text == ":=" ? tkAssign : tkColon;
    case '<': return text == "<=" ? tkLessEqual : (text == "<>" ? tkNotEqual : tkLess);
    case '>': return text == ">=" ? tkGreaterEqual : tkGreater;
    default: break;
  }
  const std::string upper = AsciiUpperCase(text);
  const auto& words = Keywords().Words;
  auto it = words.find(upper);
  return it != words.end() ? it->second : tkName;
}

}  // namespace vindral
