/*
 * Offers text searching, letter rotation, character translation and a test for numbers. Searching
 * and translating decode UTF-8 to code points, so positions and replacements go by character. The
 * rotations work on single bytes and change ASCII letters and digits only, which leaves multi-byte
 * characters whole. The number test runs one of two hand-written parsers, for integers or for
 * decimals with a comma.
 */
#include "foundation/text/StringRoutines.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

// Skips whole copies of SubStr at the start of S and gives the 1-based position of what follows:
// "ab" in "ababc" gives 5. The result is 0 when nothing follows or either string is empty.
int PosX(const std::string& SubStr, const std::string& S) {
  const std::u32string sub = Utf8ToCodePoints(SubStr);
  const std::u32string text = Utf8ToCodePoints(S);
  if (sub.empty() || text.empty()) return 0;
  size_t position = 0;
  while (text.size() - position >= sub.size() && text.compare(position, sub.size(), sub) == 0) position += sub.size();
  return position >= text.size() ? 0 : int(position + 1);
}

std::string Rot13(const std::string& S, bool RotNum) {
  std::string result = S;
  for (char& c : result) {
    if ((c >= 'A' && c <= 'M') || (c >= 'a' && c <= 'm'))
      c = char(c + 13);
    else if ((c >= 'N' && c <= 'Z') || (c >= 'n' && c <= 'z'))
      c = char(c - 13);
    else if (RotNum && c >= '0' && c <= '4')
      c = char(c + 5);
    else if (RotNum && c >= '5' && c <= '9')
      c = char(c - 5);
  }
  return result;
}

// The shift is half of the 62 characters, so a second call restores the text: "0" becomes "V", and
// "V" becomes "0".
std::string Rot31(const std::string& S) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const auto index = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
  };
  std::string result = S;
  for (char& c : result) {
    int i = index(c);
    if (i >= 0) c = kAlphabet[(i + 31) % 62];
  }
  return result;
}

// Each character found in In is replaced by the one at the same position in Out; the first
// occurrence counts. With In "ab", Out "x" and Place "-", "abcd" becomes "x-cd"; with Place 0 the
// "b" is dropped, giving "xcd". An empty In means upper case for Place 0, else a run of Place as
// long as S.
std::string Translate(const std::string& S, const std::string& Out, const std::string& In, char32_t Place,
                      bool /*Case*/) {
  if (S.empty()) return {};
  std::u32string text = Utf8ToCodePoints(S);
  const std::u32string in = Utf8ToCodePoints(In);
  const std::u32string out = Utf8ToCodePoints(Out);
  if (in.empty()) {
    if (Place == 0) return CodePointsToUtf8(UpperCaseCodePoints(text));
    return CodePointsToUtf8(std::u32string(text.size(), Place));
  }
  std::u32string result;
  result.reserve(text.size());
  for (char32_t c : text) {
    size_t p = in.find(c);
    if (p == std::u32string::npos)
      result.push_back(c);
    else if (p < out.size())
      result.push_back(out[p]);
    else if (Place != 0)
      result.push_back(Place);
  }
  return CodePointsToUtf8(result);
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The integer rule of the standard conversion: leading blanks, a sign, then
// decimal digits, or "$", "x" or "0x" and up to eight hexadecimal digits;
// nothing may follow.
bool IsInteger(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects an empty string as well as a sign or hexadecimal prefix with no digits behind it.
  if (i == s.size()) return false;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    if (hex ? !IsHexDigit(s[i]) : !IsDigit(s[i])) return false;
    int digit = IsDigit(s[i]) ? s[i] - '0' : (s[i] | 0x20) - 'a' + 10;
    value = value * (hex ? 16 : 10) + uint64_t(digit);
    // Checked at every digit, so the 64-bit value cannot overflow however long the string is.
    // Leading zeros do not count against the limit.
    if (value > 0xFFFFFFFFull) return false;
  }
  // Hexadecimal may use all 32 bits. Decimal must fit a signed number, so -2147483648 passes and
  // 2147483648 does not.
  return hex || value <= (negative ? 2147483648ull : 2147483647ull);
}

// The floating-point rule: blanks around, a sign, digits with one decimal
// comma, an optional exponent; the value must be finite.
bool IsFloat(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && s[begin] == ' ') ++begin;
  while (end > begin && s[end - 1] == ' ') --end;
  // Collects the number in the form from_chars reads: "+1,5" becomes "1.5". A point in the input
  // is not accepted and fails the test for leftover text.
  std::string number;
  size_t i = begin;
  if (i < end && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') number.push_back('-');  // from_chars takes no "+"
    ++i;
  }
  size_t digits = 0;
  while (i < end && IsDigit(s[i])) number.push_back(s[i++]), ++digits;
  if (i < end && s[i] == ',') {
    number.push_back('.');
    ++i;
    while (i < end && IsDigit(s[i])) number.push_back(s[i++]), ++digits;
  }
  // At least one digit is needed on either side of the comma, so ",5" and "5," pass but "," does
  // not.
  if (digits == 0) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    // Always written in lower case, because the underflow test below searches for "e-".
    number.push_back('e');
    ++i;
    if (i < end && (s[i] == '+' || s[i] == '-')) number.push_back(s[i++]);
    size_t exponentDigits = 0;
    while (i < end && IsDigit(s[i])) number.push_back(s[i++]), ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != end) return false;
  // from_chars, unlike strtod, does not follow the process locale.
  double value = 0;
  auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports too large and too small values alike; the negative exponent tells them
  // apart, so "1e-999" passes and "1e999" fails.
  if (error == std::errc::result_out_of_range) return number.find("e-") != std::string::npos;  // underflow is 0
  return error == std::errc() && rest == number.data() + number.size() && std::isfinite(value);
}

}  // namespace

bool IsNumericString(const std::string& S, bool AsFloat) {
  return AsFloat ? IsFloat(S) : IsInteger(S);
}

}  // namespace vindral
