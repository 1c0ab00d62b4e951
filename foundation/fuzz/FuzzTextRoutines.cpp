// Fuzz target of the string, token, wildcard and notation routines and the
// formula calculator: texts from scripts and dialogs reach all of them.
// Input: a flag byte, then a text, a second text (delimiters or pattern) and
// a third (quote characters), separated by the byte 0x01. Besides crashes it
// checks what must hold for every input:
// - an ExtractToken loop ends, each call taking at least one character off;
// - with IncludeQuotas and no other flag, the tokens joined with the one
//   delimiter give the text back (when the delimiter is no quote character);
// - a whole match of a wildcard pattern is also found by IncWC, and a pattern
//   that TestWC finds ending in a lone "\" or an unclosed set matches nothing;
// - Rot31 applied twice gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/calc/uCalcul.h"
#include "foundation/text/NumberNotations.h"
#include "foundation/text/StringLists.h"
#include "foundation/text/StringRoutines.h"
#include "foundation/text/TokenList.h"
#include "foundation/text/Tokens.h"
#include "foundation/text/Wildcards.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Joined(const std::vector<std::string>& parts, const std::string& delimiter) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? delimiter : "") + parts[i];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vindral;
  if (size == 0 || size > 512) return 0;
  const uint8_t flags = data[0];
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0x01 && parts.size() < 3)
      parts.emplace_back();
    else
      parts.back() += char(data[i]);
  }
  parts.resize(3);
  const std::string& text = parts[0];
  const std::string& second = parts[1];
  const std::string& quotes = parts[2];

  auto tokens = GetTokenListEx(text, second, quotes, quotes, flags & 1, flags & 2, flags & 4, flags & 8);
  if ((flags & 15) == 8 && second.size() == 1 && quotes.find(second[0]) == std::string::npos)
    Require(Joined(GetTokenListEx(text, second, quotes, quotes, /*Repeater=*/false, /*IgnoreFirst=*/false,
                                  /*IgnoreLast=*/false, /*IncludeQuotas=*/true),
                   second) == text);
  GetToken(text, int(flags) - 8, second, quotes);
  TokenCount(text, second, quotes);
  ChangeTokenValue(text, second, quotes, ";,");

  std::string rest = text;
  for (size_t calls = 0; !rest.empty(); ++calls) {
    const size_t before = rest.size();
    ExtractToken(rest, second, quotes);
    Require(rest.size() < before && calls <= text.size());
  }

  const bool ignoreCase = flags & 16;
  const bool whole = CmpWC(text, second, ignoreCase);
  const std::string part = IncWC(text, second, ignoreCase);
  if (whole && !text.empty()) Require(!part.empty());
  const int syntax = TestWC(second);
  if (syntax == 1 || syntax == 3) Require(!whole);

  Require(Rot31(Rot31(text)) == text);
  Rot13(text, flags & 32);
  PosX(second, text);
  Translate(text, second, quotes, flags & 64 ? U'x' : U'\0', false);
  IsNumericString(text, flags & 128);

  std::vector<std::string> lines =
      GetTokenList(text, "\n", /*Repeater=*/false, /*IgnoreFirst=*/false, /*IgnoreLast=*/false);
  FormatColumns(lines, U';', second, int(flags));
  SortStringsEx(lines, {int(flags & 7), int(flags >> 3) - 4, 1}, flags & 1);

  TTokenList list;
  list.SetSeparators(second.empty() ? std::string("|") : second);
  list.SetText(text);
  list.CountTokens();
  list.GetToken(int(flags & 15));
  list.NextToken();

  int32_t number = 0;
  BinToInt(text, number);
  RomanToInt(text.substr(0, 64));
  IntToBin(number, int(flags & 63), int(flags >> 6) - 1);
  IntToRoman(number % 100000);

  TCalcul calculator;
  calculator.SetFormula(text);
  std::string result;
  calculator.Calculate(result);
  return 0;
}
