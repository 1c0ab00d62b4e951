/*
 * Pins how binary digits and Roman numerals are read and written, including empty, malformed and
 * over-long input. On a bad character the binary reader returns false but keeps the value reached
 * so far, while the Roman one gives 0.
 */
#include <gtest/gtest.h>

#include "foundation/text/NumberNotations.h"

using namespace vindral;

TEST(NumberNotations, BinaryDigits) {
  int32_t value = -5;
  EXPECT_TRUE(BinToInt("1010 0101", value));
  EXPECT_EQ(value, 165);
  EXPECT_FALSE(BinToInt("102", value));
  EXPECT_EQ(value, 2);  // the digits before the bad one
  EXPECT_TRUE(BinToInt("", value));
  EXPECT_EQ(value, 0);
  // 32 ones fill the sign bit too, hence -1.
  EXPECT_TRUE(BinToInt(std::string(32, '1'), value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(BinToInt(std::string(32, '0') + "1x", value));  // only 32 digits are read
  EXPECT_EQ(value, 0);

  // The width counts digits only. Groups are formed from the right, and here the full group at the
  // front gets a blank as well.
  EXPECT_EQ(IntToBin(5, 8, 4), " 0000 0101");
  EXPECT_EQ(IntToBin(-1, 40, 0), std::string(32, '1'));
  EXPECT_EQ(IntToBin(5, 6, -4), "00 0101");
  EXPECT_EQ(IntToBin(5, 3, 1), " 1 0 1");
  EXPECT_EQ(IntToBin(5, 0, 4), "");
}

TEST(NumberNotations, RomanNumerals) {
  struct Case {
    int Value;
    const char* Roman;
  } cases[] = {{1994, "MCMXCIV"}, {0, ""},    {-3, ""},   {4000, "MMMM"}, {4, "IV"},       {9, "IX"},
               {14, "XIV"},       {40, "XL"}, {90, "XC"}, {400, "CD"},    {499, "CDXCIX"}, {3888, "MMMDCCCLXXXVIII"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(IntToRoman(c.Value), c.Roman);
    if (c.Value > 0) {
      EXPECT_EQ(RomanToInt(c.Roman), c.Value);
    }
  }
  EXPECT_EQ(RomanToInt("mcmxciv"), 1994);
  EXPECT_EQ(RomanToInt("-XIV"), -14);
  EXPECT_EQ(RomanToInt("XIIA"), 0);
  // Adds up as 1 - 1 + 10.
  EXPECT_EQ(RomanToInt("IIX"), 10);
  EXPECT_EQ(RomanToInt(""), 0);
  EXPECT_EQ(RomanToInt("-"), 0);
}
