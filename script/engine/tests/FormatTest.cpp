// The texts of numbers and dates, and the code page at the engine's edges.

#include <gtest/gtest.h>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsFormat.h"

using namespace vindral;

TEST(Format, FloatsShowAtMostFifteenDigits) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {0, "0"},
      {1.5, "1,5"},
      {-2.25, "-2,25"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1.0 / 3, "0,333333333333333"},
      {2.0 / 3, "0,666666666666667"},
      {1.5e20, "1,5E20"},
      {-1e-7, "-1E-7"},
      {100, "100"},
  };
  // The decimal separator is passed in, so the texts do not hang on the machine's locale. The
  // table holds both sides of each switch to exponent form: 0.0001 stays plain and 0.00001 does
  // not; fifteen digits stay plain and 1e15, with sixteen, does not.
  for (const auto& C : Cases) EXPECT_EQ(FloatToStr(C.Value, ','), C.Text) << C.Value;
}

// Hex texts may fill all 32 bits, so $FFFFFFFF reads as -1, while the nine digits of $123456789 do
// not fit. A sign may precede the $: -$1F is -(16 + 15) = -31.
TEST(Format, IntegerTextsFollowThePlatformRules) {
  const struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } Cases[] = {
      {" -$1F", true, -31},
      {"$FFFFFFFF", true, -1},
      {"0x10", true, 16},
      {"12a", false, 0},
      {"", false, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"+7", true, 7},
      {"$123456789", false, 0},
  };
  for (const auto& C : Cases) {
    int32_t V = 0;
    EXPECT_EQ(TryStrToInt(C.Text, V), C.Ok) << C.Text;
    // For refused texts the 0 in the table is a filler and is not compared.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
  double D = 0;
  EXPECT_TRUE(TryStrToFloat(" 1,5e2 ", D, ','));
  EXPECT_EQ(D, 150);
  // A dot is refused when the separator is a comma; it is not taken as a second spelling.
  EXPECT_FALSE(TryStrToFloat("1.5", D, ','));
  EXPECT_FALSE(TryStrToFloat("e5", D, '.'));
}

TEST(Format, DatesCountDaysFromTheEndOf1899) {
  int Y, M, D;
  DecodeDate(0, Y, M, D);
  // Packs the date into one number so that a single check covers it: 1899 * 10000 + 12 * 100 + 30.
  EXPECT_EQ(Y * 10000 + M * 100 + D, 18991230);
  double Date = 0;
  ASSERT_TRUE(TryEncodeDate(2000, 2, 29, Date));
  EXPECT_EQ(Date, 36585);
  // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 has one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, Date));
  int H, N, S, Ms;
  DecodeTime(0.5, H, N, S, Ms);
  EXPECT_EQ(H * 10000 + N * 100 + S, 120000);
  // A whole number of days prints without a time; the .75 below adds 18 hours.
  EXPECT_EQ(DateTimeToStr(36585), "29.02.2000");
  EXPECT_EQ(DateTimeToStr(36585.75), "29.02.2000 18:00:00");
  double Back = 0;
  ASSERT_TRUE(TryStrToDateTime("29.02.2000 18:00:00", Back));
  EXPECT_DOUBLE_EQ(Back, 36585.75);
}

// After an hour "m" and "mm" are minutes, "mmm" and "mmmm" stay month names.
TEST(Format, MonthNamesAfterAnHourStayMonthNames) {
  double ADate = 0, ATime = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 1, ADate));
  // Minute 5 differs from month 3, so a mixed-up "mm" would show as 03.
  ASSERT_TRUE(TryEncodeTime(13, 5, 0, 0, ATime));
  const std::pair<const char*, const char*> ACases[] = {
      {"h mmm", "13 Mrz"}, {"hh mmmm", "13 M\xE4rz"}, {"h:m", "13:5"},
      {"hh:mm", "13:05"},  {"h mm", "13 05"},         {"mmm h", "Mrz 13"},
  };
  for (const auto& [AFormat, AExpected] : ACases)
    EXPECT_EQ(FormatDateTime(AFormat, ADate + ATime), AExpected) << AFormat;
}

TEST(Format, TextCrossesTheEdgeAsUtf8) {
  // The expected literal is split after \xDF because the following e is a hex digit and would be
  // read as part of the escape.
  EXPECT_EQ(Utf8ToAnsi("Größe €"),
            "Gr\xF6\xDF"
            "e \x80");
  EXPECT_EQ(AnsiToUtf8("Gr\xF6\xDF"
                       "e \x80"),
            "Größe €");
  // Text that is no UTF-8 is taken as Windows-1252 already.
  EXPECT_EQ(Utf8ToAnsi("Gr\xF6\xDF"
                       "e"),
            "Gr\xF6\xDF"
            "e");
  // One question mark stands for each character, not for each of its three UTF-8 bytes.
  EXPECT_EQ(Utf8ToAnsi("日本"), "??");
  // Five characters take seven bytes in UTF-8, so a size of 5 shows the text is held with one byte
  // each.
  EXPECT_EQ(Variant("Größe").StringView().size(), 5u);
  EXPECT_EQ(Variant("Größe").ToString(), "Größe");
  EXPECT_TRUE(SameText("Begin", "BEGIN"));
  EXPECT_FALSE(SameText("\xE4", "\xC4"));  // only ASCII letters fold
}
