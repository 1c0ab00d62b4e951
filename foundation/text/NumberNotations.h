#pragma once
// Binary digit strings and Roman numerals.

#include <cstdint>
#include <string>

namespace vindral {

// Reads "0" and "1" digits, most significant first, blanks ignored, at most
// 32 digits. False at the first other character, Int holding the digits
// before it. An empty Bin gives True and 0.
bool BinToInt(const std::string& Bin, int32_t& Int);
// The lowest Digits bits (at most 32), most significant first, with a blank
// before every group of Spaces digits counted from the right.
std::string IntToBin(int32_t INum, int Digits, int Spaces);
// The Roman numeral; empty below 1, M repeated from 4000 on.
std::string IntToRoman(int32_t INum);
// The value of a Roman numeral in either case, a leading "-" negating it;
// 0 when it holds any other character.
int32_t RomanToInt(const std::string& RNum);

}  // namespace vindral
