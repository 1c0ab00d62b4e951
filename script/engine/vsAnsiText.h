#pragma once
// Script strings are 8-bit strings in Windows-1252. The engine converts at
// its edges: source texts and host strings arrive as UTF-8 (or as 1252 when
// they are not valid UTF-8), and everything handed back to the host is UTF-8.

#include <string>
#include <string_view>

namespace vindral {

// True when the bytes form valid UTF-8 (pure ASCII included).
bool IsValidUtf8(std::string_view AText);

// UTF-8 to Windows-1252; characters the code page lacks become "?". Text that
// is not valid UTF-8 is taken as 1252 already and returned unchanged.
std::string Utf8ToAnsi(std::string_view AText);

// Windows-1252 to UTF-8. The five codes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) map to the C1 controls of the same number.
std::string AnsiToUtf8(std::string_view AText);

// ASCII-only case folding: names of the script language compare without
// case for A-Z only; other letters match in identical case.
inline char AsciiUpper(char C) {
  return (C >= 'a' && C <= 'z') ? char(C - 32) : C;
}
inline char AsciiLower(char C) {
  return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}
std::string AsciiUpperCase(std::string_view AText);
std::string AsciiLowerCase(std::string_view AText);
bool SameText(std::string_view A, std::string_view B);

// Letter case of the user's (German) locale on Windows-1252 bytes: accented
// letters change too, and one byte always stays one byte (ß keeps its form).
char AnsiUpperChar(char C);
// The 256 upper-case bytes, for loops over many characters.
const char* AnsiUpperTable();
char AnsiLowerChar(char C);
std::string AnsiUpperCase(std::string_view AText);
std::string AnsiLowerCase(std::string_view AText);
// Comparisons by the German collation: -1, 0 or 1. Without case, and with
// case (at equal letters the lower-case one sorts first).
int AnsiCompareText(std::string_view A, std::string_view B);
int AnsiCompareStr(std::string_view A, std::string_view B);

}  // namespace vindral
