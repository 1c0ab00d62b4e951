#pragma once
// Number and date texts as the script language's platform writes and reads
// them: integers, the 15-digit general float format with the locale's decimal
// separator, and German short date and long time.

#include <cstdint>
#include <string>
#include <string_view>

namespace vindral {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '.';
  char TimeSeparator = ':';
};

// The process-wide settings; the decimal separator comes from the C
// library's LC_NUMERIC at first use (so a program that sets the user's locale
// writes "1,5" in a German environment, and the plain C locale "1.5").
TFormatSettings& FormatSettings();

std::string IntToStr(int32_t AValue);
// The shortest text with at most 15 significant digits: fixed notation for
// magnitudes from 0.0001 up to 15 integer digits, else scientific ("1E-5").
std::string FloatToStr(double AValue);
std::string FloatToStr(double AValue, char ADecimalSeparator);

// Decimal or hexadecimal ("$1F", "0x1F") 32-bit integers, blanks in front.
bool TryStrToInt(std::string_view AText, int32_t& AValue);
// Blanks around, sign, digits with the locale's separator, exponent.
bool TryStrToFloat(std::string_view AText, double& AValue);
bool TryStrToFloat(std::string_view AText, double& AValue, char ADecimalSeparator);

// Dates are days since 30 December 1899; the fraction is the time of day.
void DecodeDate(double ADateTime, int& AYear, int& AMonth, int& ADay);
void DecodeTime(double ADateTime, int& Hour, int& Minute, int& Second, int& Msec);
bool TryEncodeDate(int AYear, int AMonth, int ADay, double& Date);
bool TryEncodeTime(int Hour, int Minute, int Second, int Msec, double& Time);
std::string DateToStr(double ADateTime);
std::string TimeToStr(double ADateTime);
// Short date, and the long time unless it is midnight.
std::string DateTimeToStr(double ADateTime);
bool TryStrToDateTime(std::string_view AText, double& ADateTime);

}  // namespace vindral
