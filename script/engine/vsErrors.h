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
  TvsMsg(TMsgs* msgs, std::string text) : Msgs(msgs), Text(std::move(text)) {}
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
  TScriptMsg(TMsgs* msgs, std::string text, const TScriptPos& pos)
      : TvsMsg(msgs, std::move(text)), ScriptPos(pos) {}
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
  TSourceFile* RegisterSourceFile(const std::string& fileName, const std::string& text);
  TSourceFile* FindSourceFile(const std::string& fileName) const;
  int GetLineStart(const TScriptPos& pos) const;
  int GetLineEnd(const TScriptPos& pos) const;

  void AddInfoText(const std::string& text);
  void AddErrorText(const std::string& text);
  [[noreturn]] void AddErrorTextAndStop(const std::string& text);
  void AddWarningAt(const TScriptPos& pos, const std::string& text);
  void AddSyntaxError(const TScriptPos& pos, const std::string& text);
  [[noreturn]] void AddSyntaxErrorAndStop(const TScriptPos& pos, const std::string& text);
  void AddRuntimeError(const TScriptPos& pos, const std::string& text);
  [[noreturn]] void AddRuntimeErrorAndStop(const TScriptPos& pos, const std::string& text);

  void Clear();
  int GetMsgCount() const { return int(messages_.size()); }
  TvsMsg* GetMsg(int index) const { return messages_.at(size_t(index)).get(); }
  // True once a run has listed an error (runtime errors and failed host calls).
  bool HasErrors() const { return hasErrors_; }
  // All messages' display texts, one per line (for hosts and tests).
  std::string AsInfo() const;

  int SourceFileCount() const { return int(sourceFiles_.size()); }
  TSourceFile* SourceFileAt(int i) const { return sourceFiles_.at(size_t(i)).get(); }

 private:
  static std::string RegistrationName(const std::string& fileName);
  std::vector<std::unique_ptr<TSourceFile>> sourceFiles_;
  std::vector<std::unique_ptr<TvsMsg>> messages_;
  bool hasErrors_ = false;
};

// Raised right after an error was recorded in a message list, to leave a
// compile or a run. Script handlers never catch it. It carries the recorded
// message's display text so that a host that only sees the exception still
// learns what went wrong.
class EScriptError : public std::exception {
 public:
  EScriptError() = default;
  explicit EScriptError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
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
  EScriptException(std::string message, int value, const TScriptPos& pos)
      : Message(std::move(message)), Value(value), ScriptPos(pos) {}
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
  explicit EHostError(const std::string& message) : std::runtime_error(message), className_("Exception") {}
  EHostError(std::string className, const std::string& message)
      : std::runtime_error(message), className_(std::move(className)) {}
  const std::string& ClassName() const { return className_; }

 private:
  std::string className_;
};

// The class name a script sees for a host exception.
std::string HostExceptionClassName(const std::exception& e);

// printf-style formatting for the engine's message texts.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vindral
