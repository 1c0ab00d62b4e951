#pragma once
// The tokenizer of the script language: a table-driven state machine of 26
// states, built once and shared by every tokenizer, that turns one source
// text into positioned tokens on demand, with one token of lookahead.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsErrors.h"

namespace vindral {

enum TTokenKind : uint8_t {
  tkNone,
  tkString,
  tkInteger,
  tkFloat,
  tkName,
  tkSwitch,
  tkVar,
  tkConst,
  tkType,
  tkRecord,
  tkArray,
  tkDot,
  tkDotDot,
  tkOf,
  tkTry,
  tkExcept,
  tkRaise,
  tkFinally,
  tkOn,
  tkRead,
  tkWrite,
  tkProperty,
  tkProcedure,
  tkFunction,
  tkConstructor,
  tkDestructor,
  tkClass,
  tkNil,
  tkIs,
  tkAs,
  tkVirtual,
  tkOverride,
  tkReintroduce,
  tkInherited,
  tkAbstract,
  tkExternal,
  tkForward,
  tkIn,
  tkBegin,
  tkEnd,
  tkBreak,
  tkContinue,
  tkExit,
  tkIf,
  tkThen,
  tkElse,
  tkWhile,
  tkRepeat,
  tkUntil,
  tkFor,
  tkTo,
  tkDownto,
  tkDo,
  tkCase,
  tkTrue,
  tkFalse,
  tkAnd,
  tkOr,
  tkXor,
  tkDiv,
  tkMod,
  tkNot,
  tkPlus,
  tkMinus,
  tkTimes,
  tkDivide,
  tkEqual,
  tkNotEqual,
  tkGreater,
  tkGreaterEqual,
  tkLess,
  tkLessEqual,
  tkSemicolon,
  tkComma,
  tkColon,
  tkAssign,
  tkOpenParen,
  tkCloseParen,
  tkOpenBracket,
  tkCloseBracket,
  tkCloseBrace,
  tkDefault,
  tkPrivate,
  tkProtected,
  tkPublic,
  tkPublished,
  tkRegister,
  tkPascal,
  tkCdecl,
  tkStdcall,
  tkFastcall,
};

// The text of a kind for diagnostics ("VAR", ":=", "name").
const char* TokenKindName(TTokenKind AKind);

struct TToken {
  TTokenKind Kind = tkNone;
  TScriptPos Pos;
  std::string Text;  // name as written, string value (Windows-1252), or switch name in upper case
  double FloatValue = 0;
  int32_t IntValue = 0;
};

enum TTransitionAction : uint8_t {
  taNone,
  taResetStart,
  taWord,
  taHexInt,
  taInt,
  taFloat,
  taCharDec,
  taCharHex,
  taStringPart,
  taSwitch,
  taRange,
};

class TState;
using TCharSet = std::bitset<256>;

class TTransition {
 public:
  TTransition(const TCharSet& AChars, TState* ANext, bool AMarkStart, bool AEmit, TTransitionAction AAction)
      : Chars(AChars), NextState(ANext), MarkStart(AMarkStart), Emit(AEmit), Action(AAction) {}
  virtual ~TTransition() = default;
  virtual bool Advances() const { return false; }  // moves past the character
  virtual bool Consumes() const { return false; }  // keeps the character
  virtual const char* ErrorMessage() const { return nullptr; }
  TCharSet Chars;
  TState* NextState;
  bool MarkStart;
  bool Emit;
  TTransitionAction Action;
};

class TCheckTransition : public TTransition {
 public:
  using TTransition::TTransition;
};
class TSeekTransition : public TCheckTransition {
 public:
  using TCheckTransition::TCheckTransition;
  bool Advances() const override { return true; }
};
class TConsumeTransition : public TSeekTransition {
 public:
  using TSeekTransition::TSeekTransition;
  bool Consumes() const override { return true; }
};
class TErrorTransition : public TTransition {
 public:
  explicit TErrorTransition(std::string AMessage)
      : TTransition(TCharSet(), nullptr, false, false, taNone), Message(std::move(AMessage)) {}
  const char* ErrorMessage() const override { return Message.c_str(); }
  std::string Message;
};

class TState {
 public:
  explicit TState(std::string AName) : Name(std::move(AName)) {}
  void AddTransition(std::unique_ptr<TTransition> T) { Transitions.push_back(std::move(T)); }
  void SetElse(std::unique_ptr<TTransition> T) { Else = std::move(T); }
  // The first listed transition whose set holds c, else the else transition.
  TTransition* FindTransition(uint8_t C) const { return FLookup[C]; }
  void BuildLookup();

  std::string Name;
  std::vector<std::unique_ptr<TTransition>> Transitions;
  std::unique_ptr<TTransition> Else;

 private:
  TTransition* FLookup[256] = {};
};

// The shared state machine; Start is the state in which tokens begin.
class TTokenizerMachine {
 public:
  static const TTokenizerMachine& Instance();
  TState* Start() const { return FStart; }
  int StateCount() const { return int(FStates.size()); }

 private:
  TTokenizerMachine();
  TState* NewState(const char* AName);
  std::vector<std::unique_ptr<TState>> FStates;
  TState* FStart = nullptr;
};

class TTokenizer {
 public:
  // Text is Windows-1252; it is registered under SourceName in Msgs.
  TTokenizer(const std::string& AText, const std::string& SourceName, TMsgs* AMsgs);
  virtual ~TTokenizer() = default;

  TToken* Current() const { return FCurrent.get(); }
  void Advance();
  bool Peek(TTokenKind AKind);
  bool Accept(TTokenKind AKind);
  bool PeekAfter(TTokenKind AKind);
  bool HasMore();
  void Discard() { FCurrent.reset(); }

  virtual std::unique_ptr<TToken> ScanToken();
  virtual TTokenKind ClassifyWord(const std::string& AText) const;

  const TScriptPos& HotPos() const { return FHotPos; }
  void SetHotPos(const TScriptPos& APos) { FHotPos = APos; }
  const TScriptPos& DefaultPos() const { return FDefaultPos; }
  // The position of the next character to read.
  TScriptPos CurrentPos() const { return FCurPos; }
  TMsgs* Msgs() const { return FMsgs; }

  // Called with a switch's name in upper case; False drops the switch.
  std::function<bool(const std::string& AName)> SwitchHandler;

 private:
  void DoAction(TTransitionAction AAction, TToken& Token, std::string& Collected, bool& Dropped);
  [[noreturn]] void ErrorAtCurrent(const std::string& AText);

  std::string FText;
  TMsgs* FMsgs;
  TScriptPos FDefaultPos;
  TScriptPos FHotPos;
  TScriptPos FCurPos;
  TState* FStartState;
  std::unique_ptr<TToken> FCurrent, FNext;
};

}  // namespace vindral
