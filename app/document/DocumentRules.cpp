/*
 * Matches a file name's extension against the save dialog's filter text, and changes or normalises
 * file names through std::filesystem, with no state kept between calls.
 */
#include "app/document/DocumentRules.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace vindral {

int SaveFilterIndex(const std::string& Filter, const std::string& FileName, int Current) {
  auto Upper = [](std::string S) {
    for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return S;
  };
  std::string Ext = std::filesystem::path(FileName).extension().string();
  if (Ext.empty()) Ext = ".jpg";
  Ext = Upper(Ext);
  const std::string Text = Upper(Filter);
  // Tokens between "|" are numbered from 0; names and patterns alternate.
  size_t Start = 0;
  for (int I = 0;; ++I) {
    const size_t At = Text.find('|', Start);
    const std::string Token = Text.substr(Start, At == std::string::npos ? std::string::npos : At - Start);
    // The pattern of entry n is token 2n - 1: for a.png, "JPEG|*.jpg|PNG|*.png" holds .PNG in
    // token 3, which gives (3 + 1) / 2 = 2.
    if (Token.find(Ext) != std::string::npos) return (I + 1) / 2;
    if (At == std::string::npos) return Current;
    Start = At + 1;
  }
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  std::filesystem::path P(FileName);
  P.replace_extension(Ext);
  return P.string();
}

std::string CanonicalFileName(const std::string& FileName) {
  if (FileName.empty()) return FileName;
  std::error_code Error;
  std::filesystem::path P = std::filesystem::weakly_canonical(std::filesystem::absolute(FileName, Error), Error);
  // When the links cannot be resolved, the path is made absolute and tidied by its text alone,
  // instead of raising an exception.
  if (Error) return std::filesystem::absolute(FileName, Error).lexically_normal().string();
  return P.string();
}

}  // namespace vindral
