/*
 * Converts 32-bit integers to and from binary digits and Roman numerals, without shared state.
 * Bits are handled unsigned, so a negative number passes through as its two's-complement pattern.
 * The Roman reader accepts looser forms than the writer produces.
 */
#include "foundation/text/NumberNotations.h"

#include <cstdlib>

namespace vindral {

bool BinToInt(const std::string& Bin, int32_t& Int) {
  uint32_t value = 0;
  Int = 0;
  int read = 0;
  for (char c : Bin) {
    if (c == ' ') continue;
    if (read == 32) break;
    if (c != '0' && c != '1') return false;
    value = (value << 1) | uint32_t(c == '1');
    // Stored after each digit, so a failure leaves the digits read so far: "12" gives False and 1.
    Int = int32_t(value);
    ++read;
  }
  return true;
}

std::string IntToBin(int32_t INum, int Digits, int Spaces) {
  std::string result;
  const auto bits = uint32_t(INum);
  const long group = std::labs(long(Spaces));
  for (int n = Digits < 32 ? Digits : 32; n >= 1; --n) {
    // For 5 with 6 digits in groups of 3 the result is " 000 101"; a full first group gets its
    // blank too.
    if (group != 0 && n % group == 0) result += ' ';
    result += ((bits >> (n - 1)) & 1u) ? '1' : '0';
  }
  return result;
}

// Steps run from high to low, each relying on the remainder of the one before: 1994 gives M, CM,
// XC, IV.
std::string IntToRoman(int32_t INum) {
  std::string result;
  int64_t value = INum;
  if (value < 1) return result;
  const auto once = [&](int64_t amount, const char* letters) {
    if (value >= amount) {
      result += letters;
      value -= amount;
    }
  };
  while (value >= 1000) result += 'M', value -= 1000;
  once(900, "CM");
  once(500, "D");
  once(400, "CD");
  while (value >= 100) result += 'C', value -= 100;
  once(90, "XC");
  once(50, "L");
  once(40, "XL");
  while (value > 9) result += 'X', value -= 10;
  if (value == 9) return result + "IX";
  once(5, "V");
  if (value == 4) return result + "IV";
  result.append(size_t(value), 'I');
  return result;
}

namespace {

int RomanValue(char c) {
  switch (c | 0x20) {
    case 'c':
      return 100;
    case 'd':
      return 500;
    case 'i':
      return 1;
    case 'l':
      return 50;
    case 'm':
      return 1000;
    case 'v':
      return 5;
    case 'x':
      return 10;
    default:
      return 0;
  }
}

}  // namespace

int32_t RomanToInt(const std::string& RNum) {
  size_t i = 0;
  bool negative = !RNum.empty() && RNum[0] == '-';
  if (negative) i = 1;
  // Counted modulo 2^32, as a 32-bit sum of a very long numeral would wrap.
  uint32_t sum = 0;
  while (i < RNum.size()) {
    int value = RomanValue(RNum[i]);
    if (value == 0) return 0;
    // A smaller numeral before a larger one is taken as a pair, so XCIV is 90 + 4. An unknown
    // character counts 0 here and ends the loop on its own turn.
    int next = i + 1 < RNum.size() ? RomanValue(RNum[i + 1]) : 0;
    if (next > value) {
      sum += uint32_t(next - value);
      i += 2;
    } else {
      sum += uint32_t(value);
      i += 1;
    }
  }
  return negative ? int32_t(0u - sum) : int32_t(sum);
}

}  // namespace vindral
