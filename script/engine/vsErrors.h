#pragma once
// Source positions, the message list of a compile and a run, and the
// exceptions with which the engine unwinds.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vindral {

class TMsgs;

// One registered source text (the main text or an included file).
struct TSourceFile {
  std::string SourceFile;  // "*MainModule*" or the full lower-case path (UTF-8)
  std::string SourceCode;  // the text as compiled (Windows-1252)
};

inline constexpr const char* kMainModule = "*MainModule*";

struct TScriptPos {
  int Pos = -1;   // character index, from 1
  int Line = -1;  // from 1; a line feed starts a new line
  int Col = -1;   // from 1; a carriage return takes a column
  TSourceFile* SourceFile = nullptr;

  static TScriptPos Null() { return {}; }
  bool IsNull() const { return Line == -1 && Col == -1; }
};

class TvsMsg {
 public:
  TvsMsg(TMsgs* AMsgs, std::string AText) : Msgs(AMsgs), Text(std::move(AText)) {}
  virtual ~TvsMsg() = default;
  virtual std::string AsInfo() const { return Text; }
  virtual std::string AsString() const { return Text; }
  TMsgs* Msgs;
  std::string Text;  // UTF-8
};

class TInfoMsg : public TvsMsg {
 public:
  using TvsMsg::TvsMsg;
  std::string AsInfo() const override { return "Info: " + Text; }
};

class TErrorMsg : public TvsMsg {
 public:
  using TvsMsg::TvsMsg;
  std::string AsInfo() const override { return "Error: " + Text; }
};

class TScriptMsg : public TvsMsg {
 public:
  TScriptMsg(TMsgs* AMsgs, std::string AText, const TScriptPos& APos)
      : TvsMsg(AMsgs, std::move(AText)), ScriptPos(APos) {}
  std::string AsInfo() const override;
  TScriptPos ScriptPos;
};

class TWarningMsg : public TScriptMsg {
 public:
  using TScriptMsg::TScriptMsg;
  std::string AsInfo() const override { return "Warning: " + TScriptMsg::AsInfo(); }
};

class TSyntaxErrorMsg : public TScriptMsg {
 public:
  using TScriptMsg::TScriptMsg;
  std::string AsInfo() const override { return "Syntax Error: " + TScriptMsg::AsInfo(); }
};

class TRuntimeErrorMsg : public TScriptMsg {
 public:
  using TScriptMsg::TScriptMsg;
  std::string AsInfo() const override { return "Runtime Error: " + TScriptMsg::AsInfo(); }
};

// A program's message list and the registry of the source texts it read.
class TMsgs {
 public:
  TSourceFile* RegisterSourceFile(const std::string& FileName, const std::string& AText);
  TSourceFile* FindSourceFile(const std::string& FileName) const;
  int GetLineStart(const TScriptPos& APos) const;
  int GetLineEnd(const TScriptPos& APos) const;

  void AddInfoText(const std::string& AText);
  void AddErrorText(const std::string& AText);
  [[noreturn]] void AddErrorTextAndStop(const std::string& AText);
  void AddWarningAt(const TScriptPos& APos, const std::string& AText);
  void AddSyntaxError(const TScriptPos& APos, const std::string& AText);
  [[noreturn]] void AddSyntaxErrorAndStop(const TScriptPos& APos, const std::string& AText);
  void AddRuntimeError(const TScriptPos& APos, const std::string& AText);
  [[noreturn]] void AddRuntimeErrorAndStop(const TScriptPos& APos, const std::string& AText);

  void Clear();
  int GetMsgCount() const { return int(FMessages.size()); }
  TvsMsg* GetMsg(int AIndex) const { return FMessages.at(size_t(AIndex)).get(); }
  // True once a run has listed an error (runtime errors and failed host calls).
  bool HasErrors() const { return FHasErrors; }
  // All messages' display texts, one per line (for hosts and tests).
  std::string AsInfo() const;

  int SourceFileCount() const { return int(FSourceFiles.size()); }
  TSourceFile* SourceFileAt(int I) const { return FSourceFiles.at(size_t(I)).get(); }

 private:
  static std::string RegistrationName(const std::string& FileName);
  std::vector<std::unique_ptr<TSourceFile>> FSourceFiles;
  std::vector<std::unique_ptr<TvsMsg>> FMessages;
  bool FHasErrors = false;
};

// Raised right after an error was recorded in a message list, to leave a
// compile or a run. Script handlers never catch it. It carries the recorded
// message's display text so that a host that only sees the exception still
// learns what went wrong.
class EScriptError : public std::exception {
 public:
  EScriptError() = default;
  explicit EScriptError(std::string AText) : FText(std::move(AText)) {}
  const char* what() const noexcept override { return FText.c_str(); }

 private:
  std::string FText;
};

// Flow control raised by host code; the interpreter itself passes exit, break
// and continue as return codes and treats these the same way.
class EFlowControl : public std::exception {
 public:
  const char* what() const noexcept override { return "flow control"; }
};
class EExit : public EFlowControl {};
class EBreak : public EFlowControl {};
class EContinue : public EFlowControl {};

// A script-level exception travelling through native code: the id of the
// script's exception object and the position of the raise.
class EScriptException : public std::exception {
 public:
  EScriptException(std::string AMessage, int AValue, const TScriptPos& APos)
      : Message(std::move(AMessage)), Value(AValue), ScriptPos(APos) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
  int Value;
  TScriptPos ScriptPos;
};

// The exception base of host code: a message (UTF-8) and the class name that
// scripts see as EHostException.ExceptionClass ("EConvertError", ...). Any
// other std::exception counts as a host exception of class "Exception".
class EHostError : public std::runtime_error {
 public:
  explicit EHostError(const std::string& AMessage) : std::runtime_error(AMessage), FClassName("Exception") {}
  EHostError(std::string AClassName, const std::string& AMessage)
      : std::runtime_error(AMessage), FClassName(std::move(AClassName)) {}
  const std::string& ClassName() const { return FClassName; }

 private:
  std::string FClassName;
};

// The class name a script sees for a host exception.
std::string HostExceptionClassName(const std::exception& E);

// printf-style formatting for the engine's message texts.
std::string Format(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vindral
