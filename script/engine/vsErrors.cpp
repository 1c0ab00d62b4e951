#include "script/engine/vsErrors.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <new>

#include "script/engine/vsAnsiText.h"

namespace vindral {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), size_t(n) + 1, format, args);
  va_end(args);
  return out;
}

std::string HostExceptionClassName(const std::exception& e) {
  if (auto* host = dynamic_cast<const EHostError*>(&e)) return host->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

std::string TScriptMsg::AsInfo() const {
  if (ScriptPos.IsNull()) return Text;
  if (!ScriptPos.SourceFile || ScriptPos.SourceFile->SourceFile == kMainModule)
    return Format("%s [line: %d, column: %d]", Text.c_str(), ScriptPos.Line, ScriptPos.Col);
  return Format("%s [line: %d, column: %d, file: %s]", Text.c_str(), ScriptPos.Line, ScriptPos.Col,
                ScriptPos.SourceFile->SourceFile.c_str());
}

std::string TMsgs::RegistrationName(const std::string& fileName) {
  if (fileName == kMainModule) return fileName;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(fileName, ec);
  if (ec) full = fileName;
  return AsciiLowerCase(full.lexically_normal().string());
}

TSourceFile* TMsgs::RegisterSourceFile(const std::string& fileName, const std::string& text) {
  TSourceFile* found = FindSourceFile(fileName);
  if (found && found->SourceCode == text) return found;
  auto file = std::make_unique<TSourceFile>();
  file->SourceFile = RegistrationName(fileName);
  file->SourceCode = text;
  sourceFiles_.push_back(std::move(file));
  return sourceFiles_.back().get();
}

TSourceFile* TMsgs::FindSourceFile(const std::string& fileName) const {
  const std::string name = RegistrationName(fileName);
  for (const auto& file : sourceFiles_)
    if (file->SourceFile == name) return file.get();
  return nullptr;
}

int TMsgs::GetLineStart(const TScriptPos& pos) const {
  if (pos.Pos < 0) return -1;
  if (!pos.SourceFile) return 1;
  const std::string& text = pos.SourceFile->SourceCode;
  int i = std::min<int>(pos.Pos, int(text.size()));
  for (; i >= 1; --i)
    if (text[size_t(i - 1)] == '\n') return i + 1;
  return 1;
}

int TMsgs::GetLineEnd(const TScriptPos& pos) const {
  if (pos.Pos < 0) return -1;
  if (!pos.SourceFile) return pos.Pos;
  const std::string& text = pos.SourceFile->SourceCode;
  const int length = int(text.size());
  if (pos.Pos > length) return length;
  for (int i = std::max(pos.Pos, 1); i <= length; ++i)
    if (text[size_t(i - 1)] == '\n') return i - 1;
  return length;
}

void TMsgs::AddInfoText(const std::string& text) { messages_.push_back(std::make_unique<TInfoMsg>(this, text)); }

void TMsgs::AddErrorText(const std::string& text) {
  messages_.push_back(std::make_unique<TErrorMsg>(this, text));
  hasErrors_ = true;
}

void TMsgs::AddErrorTextAndStop(const std::string& text) {
  AddErrorText(text);
  throw EScriptError(messages_.back()->AsInfo());
}

void TMsgs::AddWarningAt(const TScriptPos& pos, const std::string& text) {
  messages_.push_back(std::make_unique<TWarningMsg>(this, text, pos));
}

void TMsgs::AddSyntaxError(const TScriptPos& pos, const std::string& text) {
  messages_.push_back(std::make_unique<TSyntaxErrorMsg>(this, text, pos));
  hasErrors_ = true;
}

void TMsgs::AddSyntaxErrorAndStop(const TScriptPos& pos, const std::string& text) {
  AddSyntaxError(pos, text);
  throw EScriptError(messages_.back()->AsInfo());
}

void TMsgs::AddRuntimeError(const TScriptPos& pos, const std::string& text) {
  messages_.push_back(std::make_unique<TRuntimeErrorMsg>(this, text, pos));
  hasErrors_ = true;
}

void TMsgs::AddRuntimeErrorAndStop(const TScriptPos& pos, const std::string& text) {
  AddRuntimeError(pos, text);
  throw EScriptError(messages_.back()->AsInfo());
}

void TMsgs::Clear() {
  messages_.clear();
  hasErrors_ = false;
}

std::string TMsgs::AsInfo() const {
  std::string out;
  for (const auto& m : messages_) {
    out += m->AsInfo();
    out += '\n';
  }
  return out;
}

}  // namespace vindral
