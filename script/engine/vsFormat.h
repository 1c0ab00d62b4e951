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

std::string IntToStr(int32_t value);
// The shortest text with at most 15 significant digits: fixed notation for
// magnitudes from 0.0001 up to 15 integer digits, else scientific ("1E-5").
std::string FloatToStr(double value);
std::string FloatToStr(double value, char decimalSeparator);

// Decimal or hexadecimal ("$1F", "0x1F") 32-bit integers, blanks in front.
bool TryStrToInt(std::string_view text, int32_t& value);
// Blanks around, sign, digits with the locale's separator, exponent.
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator);

// Dates are days since 30 December 1899; the fraction is the time of day.
void DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec);
bool TryEncodeDate(int year, int month, int day, double& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& time);
std::string DateToStr(double dateTime);
std::string TimeToStr(double dateTime);
// Short date, and the long time unless it is midnight.
std::string DateTimeToStr(double dateTime);
bool TryStrToDateTime(std::string_view text, double& dateTime);

}  // namespace vindral
