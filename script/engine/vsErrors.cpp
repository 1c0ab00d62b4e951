/*
 * Collects the messages of a compile and a run in a list and keeps the source texts that their
 * positions point into. Adding an error also sets the error flag, and the AndStop variants then
 * throw EScriptError with the text of the message just added. Source files are stored and looked
 * up under one normalised name; their entries outlast Clear, which drops messages and the flag
 * only.
 */
#include "script/engine/vsErrors.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <new>

#include "platform/rtl/SysUtils.h"
#include "script/engine/vsAnsiText.h"

namespace vindral {

std::string Format(const char* AFormat, ...) {
  va_list AArgs;
  va_start(AArgs, AFormat);
  // Measuring uses up an argument list, so it works on a copy and AArgs stays fresh for the
  // writing.
  va_list Copy;
  va_copy(Copy, AArgs);
  const int N = std::vsnprintf(nullptr, 0, AFormat, Copy);
  va_end(Copy);
  std::string AOut(N > 0 ? size_t(N) : 0, '\0');
  // N + 1 counts the closing null, which lands on the string's own terminator.
  if (N > 0) std::vsnprintf(AOut.data(), size_t(N) + 1, AFormat, AArgs);
  va_end(AArgs);
  return AOut;
}

std::string HostExceptionClassName(const std::exception& E) {
  if (auto* Host = dynamic_cast<const EHostError*>(&E)) return Host->ClassName();
  // The run-time library's exceptions (the foundation raises them) name
  // their own class.
  if (auto* Rtl = dynamic_cast<const TObject*>(&E)) return Rtl->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&E)) return "EOutOfMemory";
  return "Exception";
}

std::string TScriptMsg::AsInfo() const {
  if (ScriptPos.IsNull()) return Text;
  if (!ScriptPos.SourceFile || ScriptPos.SourceFile->SourceFile == kMainModule)
    return Format("%s [line: %d, column: %d]", Text.c_str(), ScriptPos.Line, ScriptPos.Col);
  return Format("%s [line: %d, column: %d, file: %s]", Text.c_str(), ScriptPos.Line, ScriptPos.Col,
                ScriptPos.SourceFile->SourceFile.c_str());
}

std::string TMsgs::RegistrationName(const std::string& FileName) {
  if (FileName == kMainModule) return FileName;
  std::error_code Ec;
  std::filesystem::path Full = std::filesystem::absolute(FileName, Ec);
  // Without an absolute path the given name is used, so registering and finding still agree.
  if (Ec) Full = FileName;
  return AsciiLowerCase(Full.lexically_normal().string());
}

TSourceFile* TMsgs::RegisterSourceFile(const std::string& FileName, const std::string& AText) {
  TSourceFile* Found = FindSourceFile(FileName);
  // The same name with a different text gets a further entry; the old one stays, so pointers to it
  // remain valid.
  if (Found && Found->SourceCode == AText) return Found;
  auto File = std::make_unique<TSourceFile>();
  File->SourceFile = RegistrationName(FileName);
  File->SourceCode = AText;
  FSourceFiles.push_back(std::move(File));
  return FSourceFiles.back().get();
}

TSourceFile* TMsgs::FindSourceFile(const std::string& FileName) const {
  const std::string AName = RegistrationName(FileName);
  for (const auto& File : FSourceFiles)
    if (File->SourceFile == AName) return File.get();
  return nullptr;
}

// Positions count from 1, so AText[I - 1] is character I. In "ab\ncd", position 4 walks back to
// the newline at 3 and gives 4, the place of c.
int TMsgs::GetLineStart(const TScriptPos& APos) const {
  if (APos.Pos < 0) return -1;
  if (!APos.SourceFile) return 1;
  const std::string& AText = APos.SourceFile->SourceCode;
  int I = std::min<int>(APos.Pos, int(AText.size()));
  for (; I >= 1; --I)
    if (AText[size_t(I - 1)] == '\n') return I + 1;
  return 1;
}

// Gives the last character before the next newline: in "ab\ncd", position 1 meets the newline at 3
// and gives 2. When no newline follows, the text's length is the result.
int TMsgs::GetLineEnd(const TScriptPos& APos) const {
  if (APos.Pos < 0) return -1;
  if (!APos.SourceFile) return APos.Pos;
  const std::string& AText = APos.SourceFile->SourceCode;
  const int ALength = int(AText.size());
  if (APos.Pos > ALength) return ALength;
  for (int I = std::max(APos.Pos, 1); I <= ALength; ++I)
    if (AText[size_t(I - 1)] == '\n') return I - 1;
  return ALength;
}

void TMsgs::AddInfoText(const std::string& AText) {
  FMessages.push_back(std::make_unique<TInfoMsg>(this, AText));
}

void TMsgs::AddErrorText(const std::string& AText) {
  FMessages.push_back(std::make_unique<TErrorMsg>(this, AText));
  FHasErrors = true;
}

void TMsgs::AddErrorTextAndStop(const std::string& AText) {
  AddErrorText(AText);
  // The message was appended last, so back() is it, and the exception carries its text with the
  // prefix.
  throw EScriptError(FMessages.back()->AsInfo());
}

void TMsgs::AddWarningAt(const TScriptPos& APos, const std::string& AText) {
  FMessages.push_back(std::make_unique<TWarningMsg>(this, AText, APos));
}

void TMsgs::AddSyntaxError(const TScriptPos& APos, const std::string& AText) {
  FMessages.push_back(std::make_unique<TSyntaxErrorMsg>(this, AText, APos));
  FHasErrors = true;
}

void TMsgs::AddSyntaxErrorAndStop(const TScriptPos& APos, const std::string& AText) {
  AddSyntaxError(APos, AText);
  throw EScriptError(FMessages.back()->AsInfo());
}

void TMsgs::AddRuntimeError(const TScriptPos& APos, const std::string& AText) {
  FMessages.push_back(std::make_unique<TRuntimeErrorMsg>(this, AText, APos));
  FHasErrors = true;
}

void TMsgs::AddRuntimeErrorAndStop(const TScriptPos& APos, const std::string& AText) {
  AddRuntimeError(APos, AText);
  throw EScriptError(FMessages.back()->AsInfo());
}

void TMsgs::Clear() {
  FMessages.clear();
  FHasErrors = false;
}

std::string TMsgs::AsInfo() const {
  std::string AOut;
  for (const auto& M : FMessages) {
    AOut += M->AsInfo();
    AOut += '\n';
  }
  return AOut;
}

}  // namespace vindral
