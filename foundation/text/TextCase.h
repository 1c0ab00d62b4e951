#pragma once
// Letter case and comparison without case, as the program's German system
// locale does them: one character always stays one character (ß and µ keep
// their form), so positions do not move when a text is upper-cased.

#include <string>
#include <string_view>

namespace vindral {

char32_t UpperCaseChar(char32_t c);
std::u32string UpperCaseCodePoints(std::u32string_view text);
std::string UpperCaseText(std::string_view text);

// <0, 0, >0: locale-aware (German) comparison that ignores letter case.
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace vindral
