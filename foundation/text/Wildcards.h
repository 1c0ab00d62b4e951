#pragma once
// The program's wildcard language: "*" any run of characters, "+" one or
// more, "?" exactly one (it also cancels one pending "*" or "+"), "[set]" one
// character of a set of characters and ranges ("~" first negates it), "\"
// takes the next character literally. With Case both sides are upper-cased
// first, so the match ignores letter case.

#include <string>

namespace vindral {

// Whether the whole of S matches the whole of WC.
bool CmpWC(const std::string& S, const std::string& WC, bool Case);
// The leftmost part of S that WC matches, in the letter case of S; each star
// takes as few characters as it can, a trailing star the rest. Empty when none.
std::string IncWC(const std::string& S, const std::string& WC, bool Case);
// 0 valid; 1 a lone "\" at the end; 2 a range without its upper bound; 3 an
// unclosed "[".
int TestWC(const std::string& S);

}  // namespace vindral
