#pragma once
// Script strings are Windows-1252, host text UTF-8 (README "Hosts").

#include <string>
#include <string_view>

namespace vindral {

bool IsValidUtf8(std::string_view AText);
// "?" for what the code page lacks; text that is not UTF-8 stays as it is.
std::string Utf8ToAnsi(std::string_view AText);
std::string AnsiToUtf8(std::string_view AText);

// Names compare without case for A-Z only.
inline char AsciiUpper(char C) {
  return (C >= 'a' && C <= 'z') ? char(C - 32) : C;
}
inline char AsciiLower(char C) {
  return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}
std::string AsciiUpperCase(std::string_view AText);
std::string AsciiLowerCase(std::string_view AText);
bool SameText(std::string_view A, std::string_view B);

// The German locale's case and collation on Windows-1252 bytes.
char AnsiUpperChar(char C);
const char* AnsiUpperTable();  // the 256 upper-case bytes
char AnsiLowerChar(char C);
std::string AnsiUpperCase(std::string_view AText);
std::string AnsiLowerCase(std::string_view AText);
int AnsiCompareText(std::string_view A, std::string_view B);  // -1, 0 or 1
int AnsiCompareStr(std::string_view A, std::string_view B);

}  // namespace vindral
