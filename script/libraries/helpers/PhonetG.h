#pragma once
// Phonetic codes by German rules: an ordered table of rewrite rules, each
// with a fine and a coarse replacement, applied left to right so that names
// spelled differently but sounding alike get one code. Texts are Windows-1252
// bytes.
//
// The program ships the rows below that show each feature of the rule
// language; the whole German table can be loaded from a text file of rows
// (LoadPhoneticRules), which then replaces them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

struct TPhoneticRule {
  std::string Pattern;
  // Absent: the rule does not exist in that mode.
  std::optional<std::string> Fine, Coarse;
};

// The code of Text, at most MaxLen characters (MaxLen below 1: the length of
// Text), by the fine or the coarse replacements.
std::string PhoneticCode(std::string_view Text, int MaxLen, bool Fine);
// The same over a table of one's own (rules with one first character
// standing together, in order).
std::string PhoneticCode(const std::vector<TPhoneticRule>& Rules, std::string_view Text, int MaxLen, bool Fine);

// The rows built in.
const std::vector<TPhoneticRule>& BuiltinPhoneticRules();

// Reads rows, one per line: three fields separated by tabs, the pattern and
// the fine and coarse replacements, each in double quotes, or the word NULL
// for an absent replacement. Empty lines and lines beginning with "#" are
// skipped. Text in UTF-8 is taken as such, anything else as Windows-1252.
// False (Rules unchanged) and the line number in ErrorLine for a bad row.
bool ParsePhoneticRules(std::string_view Text, std::vector<TPhoneticRule>& Rules, int& ErrorLine);
// Makes the rules of the file the table PhoneticCode uses; False when the
// file cannot be read or holds a bad row.
bool LoadPhoneticRules(const std::string& FileName);

}  // namespace vindral
