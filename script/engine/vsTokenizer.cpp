#include "script/engine/vsTokenizer.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

TCharSet Chars(const char* List) {
  TCharSet S;
  for (const char* P = List; *P; ++P) S.set(uint8_t(*P));
  return S;
}
TCharSet Range(char From, char To) {
  TCharSet S;
  for (int C = uint8_t(From); C <= uint8_t(To); ++C) S.set(size_t(C));
  return S;
}
TCharSet Code(int C) {
  TCharSet S;
  S.set(size_t(C));
  return S;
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
    const std::pair<const char*, TTokenKind> List[] = {
        {"VAR", tkVar},
        {"CONST", tkConst},
        {"TYPE", tkType},
        {"RECORD", tkRecord},
        {"ARRAY", tkArray},
        {"OF", tkOf},
        {"TRY", tkTry},
        {"EXCEPT", tkExcept},
        {"RAISE", tkRaise},
        {"FINALLY", tkFinally},
        {"ON", tkOn},
        {"READ", tkRead},
        {"WRITE", tkWrite},
        {"PROPERTY", tkProperty},
        {"PROCEDURE", tkProcedure},
        {"FUNCTION", tkFunction},
        {"CONSTRUCTOR", tkConstructor},
        {"DESTRUCTOR", tkDestructor},
        {"CLASS", tkClass},
        {"NIL", tkNil},
        {"IS", tkIs},
        {"AS", tkAs},
        {"VIRTUAL", tkVirtual},
        {"OVERRIDE", tkOverride},
        {"REINTRODUCE", tkReintroduce},
        {"INHERITED", tkInherited},
        {"ABSTRACT", tkAbstract},
        {"EXTERNAL", tkExternal},
        {"FORWARD", tkForward},
        {"IN", tkIn},
        {"BEGIN", tkBegin},
        {"END", tkEnd},
        {"BREAK", tkBreak},
        {"CONTINUE", tkContinue},
        {"EXIT", tkExit},
        {"IF", tkIf},
        {"THEN", tkThen},
        {"ELSE", tkElse},
        {"WHILE", tkWhile},
        {"REPEAT", tkRepeat},
        {"UNTIL", tkUntil},
        {"FOR", tkFor},
        {"TO", tkTo},
        {"DOWNTO", tkDownto},
        {"DO", tkDo},
        {"CASE", tkCase},
        {"TRUE", tkTrue},
        {"FALSE", tkFalse},
        {"AND", tkAnd},
        {"OR", tkOr},
        {"XOR", tkXor},
        {"DIV", tkDiv},
        {"MOD", tkMod},
        {"NOT", tkNot},
        {"DEFAULT", tkDefault},
        {"PRIVATE", tkPrivate},
        {"PROTECTED", tkProtected},
        {"PUBLIC", tkPublic},
        {"PUBLISHED", tkPublished},
        {"REGISTER", tkRegister},
        {"PASCAL", tkPascal},
        {"CDECL", tkCdecl},
        {"STDCALL", tkStdcall},
        {"FASTCALL", tkFastcall},
    };
    for (const auto& [word, kind] : List) Words.emplace(word, kind);
  }
};

const KeywordTable& Keywords() {
  static const KeywordTable ATable;
  return ATable;
}

}  // namespace

const char* TokenKindName(TTokenKind AKind) {
  switch (AKind) {
    case tkNone:
      return "none";
    case tkString:
      return "string";
    case tkInteger:
      return "integer";
    case tkFloat:
      return "float";
    case tkName:
      return "name";
    case tkSwitch:
      return "switch";
    case tkDot:
      return ".";
    case tkDotDot:
      return "..";
    case tkPlus:
      return "+";
    case tkMinus:
      return "-";
    case tkTimes:
      return "*";
    case tkDivide:
      return "/";
    case tkEqual:
      return "=";
    case tkNotEqual:
      return "<>";
    case tkGreater:
      return ">";
    case tkGreaterEqual:
      return ">=";
    case tkLess:
      return "<";
    case tkLessEqual:
      return "<=";
    case tkSemicolon:
      return ";";
    case tkComma:
      return ",";
    case tkColon:
      return ":";
    case tkAssign:
      return ":=";
    case tkOpenParen:
      return "(";
    case tkCloseParen:
      return ")";
    case tkOpenBracket:
      return "[";
    case tkCloseBracket:
      return "]";
    case tkCloseBrace:
      return "}";
    default:
      break;
  }
  for (const auto& [word, k] : Keywords().Words)
    if (k == AKind) return word.c_str();
  return "?";
}

void TState::BuildLookup() {
  // The first transition that takes a character wins: the later ones are
  // entered first and overwritten by the earlier ones.
  for (TTransition*& ALookup : FLookup) ALookup = Else.get();
  for (auto T = Transitions.rbegin(); T != Transitions.rend(); ++T)
    for (size_t C = (*T)->Chars._Find_first(); C < 256; C = (*T)->Chars._Find_next(C)) FLookup[C] = T->get();
}

TState* TTokenizerMachine::NewState(const char* AName) {
  FStates.push_back(std::make_unique<TState>(AName));
  return FStates.back().get();
}

const TTokenizerMachine& TTokenizerMachine::Instance() {
  static const TTokenizerMachine Machine;
  return Machine;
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
  FStart = Start;

  enum Flags { None = 0, Mark = 1, Emit = 2 };
  auto Consume = [](const TCharSet& S, TState* ANext, int AFlags = None, TTransitionAction A = taNone) {
    return std::make_unique<TConsumeTransition>(S, ANext, AFlags & Mark, AFlags & Emit, A);
  };
  auto Seek = [](const TCharSet& S, TState* ANext, int AFlags = None, TTransitionAction A = taNone) {
    return std::make_unique<TSeekTransition>(S, ANext, AFlags & Mark, AFlags & Emit, A);
  };
  auto Check = [](const TCharSet& S, TState* ANext, int AFlags = None, TTransitionAction A = taNone) {
    return std::make_unique<TCheckTransition>(S, ANext, AFlags & Mark, AFlags & Emit, A);
  };
  auto AError = [](const char* AMessage) { return std::make_unique<TErrorTransition>(AMessage); };
  const TCharSet All = ~TCharSet();

  Start->AddTransition(Seek(kBlank, Start));
  Start->AddTransition(Consume(kLetter, Name, Mark));
  Start->AddTransition(Consume(kDigit, Int, Mark));
  Start->AddTransition(Seek(Chars("'"), String, Mark));
  Start->AddTransition(Seek(Chars("#"), CharCode, Mark));
  Start->AddTransition(Consume(Chars(":"), Colon, Mark));
  Start->AddTransition(Consume(Chars("*+-=]()),;[}"), Start, Mark | Emit, taWord));
  Start->AddTransition(Consume(Chars("/"), Slash, Mark));
  Start->AddTransition(Consume(Chars("<"), Less, Mark));
  Start->AddTransition(Consume(Chars(">"), Greater, Mark));
  Start->AddTransition(Consume(Chars("."), Dot, Mark));
  Start->AddTransition(Seek(Chars("{"), BraceOpen));
  Start->AddTransition(Consume(Chars("$"), Hex1, Mark));
  Start->SetElse(AError("Invalid character"));

  BraceOpen->AddTransition(Seek(Chars("}"), Start, None, taResetStart));
  BraceOpen->AddTransition(Seek(Chars("$"), SwitchName1));
  BraceOpen->SetElse(Seek(All, BraceComment));

  BraceComment->AddTransition(Seek(Chars("}"), Start, None, taResetStart));
  BraceComment->SetElse(Seek(All, BraceComment));

  SwitchName1->AddTransition(Consume(kLetter, SwitchName, Mark));
  SwitchName1->SetElse(AError("Name of compiler switch expected"));

  SwitchName->AddTransition(Consume(kAlnum, SwitchName));
  SwitchName->AddTransition(Check(kTerminator, Start, Emit, taSwitch));
  SwitchName->SetElse(AError("Invalid character"));

  Slash->AddTransition(Seek(Chars("/"), LineComment));
  Slash->SetElse(Check(All, Start, Emit, taWord));

  LineComment->AddTransition(Seek(Code(0) | Code(10), Start, None, taResetStart));
  LineComment->SetElse(Seek(All, LineComment));

  CharCode->AddTransition(Consume(kDigit, CharDec));
  CharCode->AddTransition(Consume(Chars("$"), CharHex1));
  CharCode->SetElse(AError("Number expected"));

  CharDec->AddTransition(Consume(kDigit, CharDec));
  CharDec->AddTransition(Check(Chars("'#"), Start, None, taCharDec));
  CharDec->AddTransition(Check(kTerminator, Start, Emit, taCharDec));
  CharDec->SetElse(AError("Invalid character"));

  CharHex1->AddTransition(Consume(kHex, CharHex));
  CharHex1->SetElse(AError("Hexadecimal digit expected"));

  CharHex->AddTransition(Consume(kHex, CharHex));
  CharHex->AddTransition(Check(Chars("'#"), Start, None, taCharHex));
  CharHex->AddTransition(Check(kTerminator, Start, Emit, taCharHex));
  CharHex->SetElse(AError("Hexadecimal digit expected"));

  Name->AddTransition(Consume(kAlnum, Name));
  Name->AddTransition(Check(kTerminator, Start, Emit, taWord));
  Name->SetElse(AError("Invalid character"));

  Int->AddTransition(Consume(kDigit, Int));
  Int->AddTransition(Consume(Chars("."), FracStart));
  Int->AddTransition(Consume(Chars("Ee"), Exp));
  Int->AddTransition(Check(kTerminator, Start, Emit, taInt));
  Int->SetElse(AError("Number, point or exponent expected"));

  FracStart->AddTransition(Check(Chars("."), Dot, Emit, taInt));
  FracStart->AddTransition(Consume(kDigit, Frac));
  FracStart->SetElse(AError("Number expected"));

  Frac->AddTransition(Consume(kDigit, Frac));
  Frac->AddTransition(Consume(Chars("Ee"), Exp));
  Frac->AddTransition(Check(kTerminator, Start, Emit, taFloat));
  Frac->SetElse(AError("Number or exponent expected"));

  Exp->AddTransition(Consume(Chars("+-"), ExpSign));
  Exp->AddTransition(Consume(kDigit, ExpDigits));
  Exp->SetElse(AError("Number or minus expected"));

  ExpSign->AddTransition(Consume(kDigit, ExpDigits));
  ExpSign->SetElse(AError("Number expected"));

  ExpDigits->AddTransition(Consume(kDigit, ExpDigits));
  ExpDigits->AddTransition(Check(kTerminator, Start, Emit, taFloat));
  ExpDigits->SetElse(AError("Number expected"));

  Hex1->AddTransition(Consume(kHex, Hex));
  Hex1->SetElse(AError("Hexadecimal digit expected"));

  Hex->AddTransition(Consume(kHex, Hex));
  Hex->AddTransition(Check(kTerminator, Start, Emit, taHexInt));
  Hex->SetElse(AError("Hexadecimal digit expected"));

  String->AddTransition(Consume(kStringChar, String));
  String->AddTransition(Seek(Chars("'"), StringQuote));
  String->SetElse(AError("End of string constant not found (end of line)"));

  StringQuote->AddTransition(Consume(Chars("'"), String));
  StringQuote->AddTransition(Check(Chars("#"), Start, None, taStringPart));
  StringQuote->AddTransition(Check(kTerminator, Start, Emit, taStringPart));
  StringQuote->SetElse(AError("Invalid character"));

  Colon->AddTransition(Consume(Chars("="), Start, Emit, taWord));
  Colon->AddTransition(Check(kOpFollow, Start, Emit, taWord));
  Colon->SetElse(AError("\"=\" expected."));

  Greater->AddTransition(Consume(Chars("="), Start, Emit, taWord));
  Greater->AddTransition(Check(kOpFollow, Start, Emit, taWord));
  Greater->SetElse(AError("\"=\" expected."));

  Less->AddTransition(Consume(Chars("="), Start, Emit, taWord));
  Less->AddTransition(Consume(Chars(">"), Start, Emit, taWord));
  Less->AddTransition(Check(kOpFollow, Start, Emit, taWord));
  Less->SetElse(AError("\">\" or \"=\" expected"));

  Dot->AddTransition(Consume(Chars("."), Start, Emit, taRange));
  Dot->AddTransition(Check(kLetter, Start, Emit, taWord));
  Dot->SetElse(AError("\".\" expected"));

  for (auto& S : FStates) S->BuildLookup();
}

TTokenizer::TTokenizer(const std::string& AText, const std::string& SourceName, TMsgs* AMsgs)
    : FText(AText + "\r\n" + std::string(1, '\0')), FMsgs(AMsgs), FStartState(TTokenizerMachine::Instance().Start()) {
  FDefaultPos.SourceFile = AMsgs->RegisterSourceFile(SourceName, AText);
  FHotPos = FDefaultPos;
  FCurPos = {1, 1, 1, FDefaultPos.SourceFile};
}

void TTokenizer::Advance() {
  FCurrent.reset();
  if (FNext)
    FCurrent = std::move(FNext);
  else
    FCurrent = ScanToken();
}

bool TTokenizer::Peek(TTokenKind AKind) {
  if (!FCurrent) Advance();
  if (!FCurrent) return false;
  FHotPos = FCurrent->Pos;
  return FCurrent->Kind == AKind;
}

bool TTokenizer::Accept(TTokenKind AKind) {
  if (!Peek(AKind)) return false;
  FCurrent.reset();
  return true;
}

bool TTokenizer::PeekAfter(TTokenKind AKind) {
  if (!FNext) FNext = ScanToken();
  return FNext && FNext->Kind == AKind;
}

bool TTokenizer::HasMore() {
  if (!FCurrent) Advance();
  return FCurrent != nullptr;
}

void TTokenizer::ErrorAtCurrent(const std::string& AText) {
  FMsgs->AddSyntaxErrorAndStop(FCurPos, AText);
}

std::unique_ptr<TToken> TTokenizer::ScanToken() {
  auto Token = std::make_unique<TToken>();
  std::string Collected;
  TState* AState = FStartState;
  TState* const AStart = TTokenizerMachine::Instance().Start();
  for (;;) {
    if (FCurPos.Pos > int(FText.size())) return nullptr;
    const char C = FText[size_t(FCurPos.Pos - 1)];
    TTransition* T = AState->FindTransition(uint8_t(C));
    if (const char* AMessage = T->ErrorMessage())
      ErrorAtCurrent(Format("%s (\"%s\")", AMessage, AnsiToUtf8(std::string(1, C)).c_str()));
    if (T->MarkStart && Token->Pos.IsNull()) Token->Pos = FCurPos;
    if (T->Consumes()) Collected += C;
    if (T->Advances()) {
      ++FCurPos.Pos;
      ++FCurPos.Col;
      if (C == '\n') {
        ++FCurPos.Line;
        FCurPos.Col = 1;
      }
    }
    bool Dropped = false;
    if (T->Action != taNone) {
      DoAction(T->Action, *Token, Collected, Dropped);
      Collected.clear();
    }
    if (Dropped) {
      AState = AStart;
      continue;
    }
    if (T->Emit) {
      FStartState = T->NextState;
      return Token;
    }
    AState = T->NextState;
  }
}

void TTokenizer::DoAction(TTransitionAction AAction, TToken& Token, std::string& Collected, bool& Dropped) {
  switch (AAction) {
    case taNone:
      break;
    case taResetStart:
      Token.Pos = FDefaultPos;
      break;
    case taWord:
      Token.Kind = ClassifyWord(Collected);
      if (Token.Kind == tkName) Token.Text = Collected;
      break;
    case taHexInt: {
      uint32_t V = 0;
      const char* First = Collected.data() + 1;
      const char* Last = Collected.data() + Collected.size();
      auto [ptr, ec] = std::from_chars(First, Last, V, 16);
      if (ec != std::errc() || ptr != Last)
        ErrorAtCurrent(Format("Invalid hexadezimal constant \"%s\"", Collected.c_str()));
      Token.Kind = tkInteger;
      Token.IntValue = int32_t(V);
      break;
    }
    case taInt: {
      if (!Collected.empty() && Collected.back() == '.') Collected.pop_back();
      int32_t V = 0;
      auto [ptr, ec] = std::from_chars(Collected.data(), Collected.data() + Collected.size(), V, 10);
      if (ec != std::errc() || ptr != Collected.data() + Collected.size())
        ErrorAtCurrent(Format("Invalid integer constant \"%s\"", Collected.c_str()));
      Token.Kind = tkInteger;
      Token.IntValue = V;
      break;
    }
    case taFloat: {
      // The dot is the separator whatever the host's regional settings say.
      double V = 0;
      auto [ptr, ec] = std::from_chars(Collected.data(), Collected.data() + Collected.size(), V);
      if (ec != std::errc() || ptr != Collected.data() + Collected.size() || !std::isfinite(V))
        ErrorAtCurrent(Format("Invalid floating point constant \"%s\"", Collected.c_str()));
      Token.Kind = tkFloat;
      Token.FloatValue = V;
      break;
    }
    case taCharDec:
    case taCharHex: {
      const bool AHex = AAction == taCharHex;
      const char* First = Collected.data() + (AHex ? 1 : 0);
      const char* Last = Collected.data() + Collected.size();
      uint32_t V = 0;
      auto [ptr, ec] = std::from_chars(First, Last, V, AHex ? 16 : 10);
      if (ec != std::errc() || ptr != Last || V > 255)
        ErrorAtCurrent(Format("Invalid char constant \"%s\"", Collected.c_str()));
      Token.Text += char(V);
      Token.Kind = tkString;
      break;
    }
    case taStringPart:
      Token.Text += Collected;
      Token.Kind = tkString;
      break;
    case taSwitch: {
      const std::string AName = AsciiUpperCase(Collected);
      if (!SwitchHandler) {
        Token.Kind = tkNone;
        break;
      }
      FHotPos = Token.Pos;
      if (SwitchHandler(AName)) {
        Token.Kind = tkSwitch;
        Token.Text = AName;
      } else {
        Dropped = true;
      }
      break;
    }
    case taRange:
      Token.Kind = tkDotDot;
      break;
  }
}

TTokenKind TTokenizer::ClassifyWord(const std::string& AText) const {
  if (AText.empty()) return tkNone;
  switch (AText[0]) {
    case '(':
      return tkOpenParen;
    case ')':
      return tkCloseParen;
    case '*':
      return tkTimes;
    case '+':
      return tkPlus;
    case ',':
      return tkComma;
    case '-':
      return tkMinus;
    case '/':
      return tkDivide;
    case ';':
      return tkSemicolon;
    case '=':
      return tkEqual;
    case '[':
      return tkOpenBracket;
    case ']':
      return tkCloseBracket;
    case '}':
      return tkCloseBrace;
    case '.':
      return tkDot;
    case ':':
      return AText == ":=" ? tkAssign : tkColon;
    case '<':
      return AText == "<=" ? tkLessEqual : (AText == "<>" ? tkNotEqual : tkLess);
    case '>':
      return AText == ">=" ? tkGreaterEqual : tkGreater;
    default:
      break;
  }
  const std::string Upper = AsciiUpperCase(AText);
  const auto& AWords = Keywords().Words;
  auto It = AWords.find(Upper);
  return It != AWords.end() ? It->second : tkName;
}

}  // namespace vindral
