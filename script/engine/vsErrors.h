#pragma once
// The message list of a compile and a run, with the source texts it read.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsHostErrors.h"

namespace vindral {

class TMsgs;

// One registered source text (the main text or an included file).
struct TSourceFile {
  std::string SourceFile;  // "*MainModule*" or the full lower-case path (UTF-8)
  std::string SourceCode;  // the text as compiled (Windows-1252)
};

inline constexpr const char* kMainModule = "*MainModule*";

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

// The class name a script sees for a host exception.
std::string HostExceptionClassName(const std::exception& E);

}  // namespace vindral
