#pragma once
// Number and date texts as the scripts' platform writes and reads them
// (README "Hosts").

#include <cstdint>
#include <string>
#include <string_view>

namespace vindral {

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

// The process's settings; the decimal separator from LC_NUMERIC at first use.
TFormatSettings& FormatSettings();

std::string IntToStr(int32_t AValue);
// At most 15 significant digits, scientific outside 0.0001 to 15 digits.
std::string FloatToStr(double AValue);
std::string FloatToStr(double AValue, char ADecimalSeparator);

bool TryStrToInt(std::string_view AText, int32_t& AValue);  // also "$1F", "0x1F"
bool TryStrToFloat(std::string_view AText, double& AValue);
bool TryStrToFloat(std::string_view AText, double& AValue, char ADecimalSeparator);

// Dates are days since 30 December 1899; the fraction is the time of day.
void DecodeDate(double ADateTime, int& AYear, int& AMonth, int& ADay);
void DecodeTime(double ADateTime, int& Hour, int& Minute, int& Second, int& Msec);
bool TryEncodeDate(int AYear, int AMonth, int ADay, double& Date);
bool TryEncodeTime(int Hour, int Minute, int Second, int Msec, double& Time);
std::string DateToStr(double ADateTime);
std::string TimeToStr(double ADateTime);
std::string DateTimeToStr(double ADateTime);  // the time unless midnight
bool TryStrToDate(std::string_view AText, double& ADate);
bool TryStrToTime(std::string_view AText, double& ATime);
bool TryStrToDateTime(std::string_view AText, double& ADateTime);
// By the pattern (Windows-1252 in and out); empty means "c".
std::string FormatDateTime(std::string_view AFormat, double ADateTime);
int DayOfWeek(double ADateTime);  // 1 Sunday to 7 Saturday

}  // namespace vindral
