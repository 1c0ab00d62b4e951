#pragma once
// Character-level helpers of the formula calculator: its texts are UTF-8, but
// its functions count, cut and code characters, not bytes; codes 0 to 255 are
// Windows-1252 characters as the calculator always had them.

#include <string>

namespace vindral {

// Reads a decimal number ("." or "," as the decimal point, optional exponent,
// blanks around ignored); false for anything else.
bool CalcReadNumber(const std::string& Text, long double& Value);

std::u32string CalcToChars(const std::string& Text);
std::string CalcFromChars(const std::u32string& Chars);

// The Windows-1252 code of a character, or the character's own code when the
// code page does not hold it.
unsigned CalcCharCode(char32_t C);
// The character of a code: 0 to 255 in Windows-1252, above that the Unicode
// character; 0 for a code that names no character.
char32_t CalcCodeChar(long long Code, bool& Valid);

std::u32string CalcUpper(const std::u32string& Chars);
std::u32string CalcLower(const std::u32string& Chars);
// Locale-aware, case-sensitive: negative, 0 or positive.
int CalcCompareText(const std::string& A, const std::string& B);

// A file mask without regard to case: "*" any run, "?" one character, and a
// set in square brackets one character of the set (ranges a-z, "!" in front
// negates). A set that is not closed matches nothing.
bool CalcMatchesMask(const std::string& Text, const std::string& Mask);

}  // namespace vindral
