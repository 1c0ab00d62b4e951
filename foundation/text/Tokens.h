#pragma once
// Splitting strings into tokens. Nearly all token work goes through one
// configurable splitter; positions and separators count characters.

#include <string>
#include <vector>

namespace vindral {

// Every character of Delimiter separates tokens. A StartQuotas character opens
// a quoted section that the EndQuotas character at the same position closes;
// the same kind nests, and delimiters inside a section are text. Repeater
// makes a run of delimiters one separator; IgnoreFirst drops the empty token
// of a delimiter at the very start, IgnoreLast an empty last token;
// IncludeQuotas keeps the characters of the outermost section.
std::vector<std::string> GetTokenListEx(const std::string& S, const std::string& Delimiter,
                                        const std::string& StartQuotas, const std::string& EndQuotas, bool Repeater,
                                        bool IgnoreFirst, bool IgnoreLast, bool IncludeQuotas);
std::vector<std::string> GetTokenList(const std::string& S, const std::string& Delimiter, bool Repeater,
                                      bool IgnoreFirst, bool IgnoreLast);

// Token Index (0-based) of S split with Quotas as opening and closing quotes,
// runs of delimiters as one and empty first and last tokens dropped; empty
// when Index is out of range.
std::string GetToken(const std::string& S, int Index, const std::string& Delimiter, const std::string& Quotas);
int TokenCount(const std::string& S, const std::string& Delimiter, const std::string& Quotas);

// Replaces the first token "Name=..." (name compared exactly) by Name=Value.
std::string ChangeTokenValue(const std::string& S, const std::string& Name, const std::string& Value,
                             const std::string& Delimiter);

// The entries joined; Delimiter (none when 0) goes before an entry only once
// the result is not empty, so leading empty entries vanish.
std::string GetStringFromList(const std::vector<std::string>& Strings, char32_t Delimiter);

// Takes the next token off the front of S and returns it.
std::string ExtractToken(std::string& S, const std::string& Delimiters, const std::string& Quotes);

}  // namespace vindral
