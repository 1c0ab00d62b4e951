#pragma once
// Date and time texts of the formula calculator. A stamp is a date-time
// number: days since 30 December 1899, the time of day as the fraction (for a
// date before that day the fraction counts backwards from the date).

#include <string>

namespace vindral {

// YYYY/MM/DD.
std::string StampToDateStr(double X);
// hh:mm:ss.mmm.
std::string StampToTimeStr(double X);
// Date and time with a blank between.
std::string StampToStr(double X);

double DateStrToStamp(const std::string& Text);
double TimeStrToStamp(const std::string& Text);
// Date, time or both, by the separators the text holds.
double StrToStamp(const std::string& Text);

// The stamps of 1 January of year 1 and 31 December 9999, the range in which
// stamps are dates.
constexpr double MinStamp = -693593.0;
constexpr double MaxStamp = 2958465.99999999;
inline bool IsValidStamp(double X) {
  return X >= MinStamp && X < 2958466.0;
}

// The parts of a stamp's date and time; false outside the valid range.
struct TStampParts {
  long long Year = 1;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int MilliSecond = 0;
  int DayOfWeek = 1;  // 1 Monday ... 7 Sunday
};
bool DecodeStamp(double X, TStampParts& Parts);
// The stamp of a date (no range check; months and days outside their ranges carry).
double EncodeDateStamp(long long Year, long long Month, long long Day);
int DaysInMonth(long long Year, int Month);

// The local date and time now.
double NowStamp();

}  // namespace vindral
