#pragma once
// Number and date texts as the script language's platform writes and reads
// them: integers, the 15-digit general float format with the locale's decimal
// separator, and German short date and long time.

#include <cstdint>
#include <string>
#include <string_view>

namespace vindral {

// The locale texts are German, as the program's users see them; only the
// decimal separator follows the C library's locale.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '.';
  char TimeSeparator = ':';
  // Patterns of FormatDateTime, in its letters.
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dddd, d. mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  // UTF-8; index 0 is January or Sunday.
  const char* ShortMonthNames[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                     "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  const char* LongMonthNames[12] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const char* ShortDayNames[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  const char* LongDayNames[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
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
// A date in the order day, month, year with the date separator; a missing
// year is this year's, a two-digit one lies within 50 years of today.
bool TryStrToDate(std::string_view AText, double& ADate);
// Hours, minutes, optional seconds and milliseconds with the time separator.
bool TryStrToTime(std::string_view AText, double& ATime);
// A date, optionally followed by a time; or a time alone.
bool TryStrToDateTime(std::string_view AText, double& ADateTime);
// ADateTime by the pattern (Windows-1252 in and out); empty means "c".
std::string FormatDateTime(std::string_view AFormat, double ADateTime);
// 1 for Sunday up to 7 for Saturday.
int DayOfWeek(double ADateTime);

}  // namespace vindral
