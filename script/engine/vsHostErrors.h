#pragma once
// The exceptions with which the engine and its hosts unwind (README "Hosts").

#include <exception>
#include <stdexcept>
#include <string>

namespace vindral {

struct TSourceFile;

struct TScriptPos {
  int Pos = -1;   // character index, from 1
  int Line = -1;  // from 1; a line feed starts a new line
  int Col = -1;   // from 1; a carriage return takes a column
  TSourceFile* SourceFile = nullptr;

  static TScriptPos Null() { return {}; }
  bool IsNull() const { return Line == -1 && Col == -1; }
};

// Leaves a compile or a run right after its error was listed; script
// handlers never catch it. It carries the listed message's text.
class EScriptError : public std::exception {
 public:
  EScriptError() = default;
  explicit EScriptError(std::string AText) : FText(std::move(AText)) {}
  const char* what() const noexcept override { return FText.c_str(); }

 private:
  std::string FText;
};

// Exit, break and continue raised by host code.
class EFlowControl : public std::exception {
 public:
  const char* what() const noexcept override { return "flow control"; }
};
class EExit : public EFlowControl {};
class EBreak : public EFlowControl {};
class EContinue : public EFlowControl {};

// A script exception travelling through host code: the id of the script's
// exception object and the position of the raise.
class EScriptException : public std::exception {
 public:
  EScriptException(std::string AMessage, int AValue, const TScriptPos& APos)
      : Message(std::move(AMessage)), Value(AValue), ScriptPos(APos) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
  int Value;
  TScriptPos ScriptPos;
};

// The exception of host code: a message (UTF-8) and the class name scripts
// see as EHostException.ExceptionClass; any other std::exception is one of
// class "Exception".
class EHostError : public std::runtime_error {
 public:
  explicit EHostError(const std::string& AMessage) : std::runtime_error(AMessage), FClassName("Exception") {}
  EHostError(std::string AClassName, const std::string& AMessage)
      : std::runtime_error(AMessage), FClassName(std::move(AClassName)) {}
  const std::string& ClassName() const { return FClassName; }

 private:
  std::string FClassName;
};

// printf-style formatting for message texts.
std::string Format(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vindral
