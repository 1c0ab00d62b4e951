/*
 * Turns calendar fields into day numbers and back, and moves such numbers to and from Unix times
 * in local time. Both directions rest on two inverse day counts based on 1970, shifted by a
 * constant to the 1899 epoch. The Unix conversions pass through the fields, where seconds are made
 * even and the year is checked.
 */
#include "foundation/text/DateTime.h"

#include <cmath>

namespace vindral {

namespace {

constexpr int64_t kMilliSecondsPerDay = 86400000;

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day comes last and January and February belong to
  // the year before. 1 January 1970 is thus day 306 of 1969, and its total of 719468 is what the
  // last line subtracts.
  y -= m <= 2;
  // Integer division truncates toward zero; taking off 399 first makes negative years round down.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

// 30 December 1899 counted from 1 January 1970.
const int64_t kDateDelta = DaysFromCivil(1899, 12, 30);

bool DosRange(int year) {
  return year >= 1980 && year <= 2107;
}

}  // namespace

TDateTime EncodeDateTime(const DateTimeFields& f) {
  double days = double(DaysFromCivil(f.Year, f.Month, f.Day) - kDateDelta);
  double time = (f.Hour * 3600000.0 + f.Minute * 60000.0 + f.Second * 1000.0 + f.MilliSecond) / kMilliSecondsPerDay;
  // Before the epoch the time of day still counts forward from midnight.
  return days >= 0 ? days + time : days - time;
}

// The fraction counts by size, not sign: -1.25 is day -1, 29 December 1899, at 06:00. A value that
// is not finite gives the default fields.
DateTimeFields DecodeDateTime(TDateTime value) {
  DateTimeFields f;
  if (!std::isfinite(value)) return f;
  double whole = std::trunc(value);
  int64_t days = int64_t(whole);
  int64_t ms = std::llround(std::fabs(value - whole) * kMilliSecondsPerDay);
  if (ms >= kMilliSecondsPerDay) {  // rounded up to the next midnight
    ms -= kMilliSecondsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days + kDateDelta, f.Year, f.Month, f.Day);
  f.Hour = int(ms / 3600000);
  f.Minute = int(ms / 60000 % 60);
  f.Second = int(ms / 1000 % 60);
  f.MilliSecond = int(ms % 1000);
  return f;
}

TDateTime UnixTimeToLocalDosDateTime(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return 0;
  DateTimeFields f{
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2, 0};
  if (f.Second > 58) f.Second = 58;  // a leap second has no DOS form
  if (!DosRange(f.Year)) return 0;
  return EncodeDateTime(f);
}

std::optional<std::time_t> LocalDosDateTimeToUnixTime(TDateTime value) {
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  // Milliseconds are dropped, as the DOS form counts whole seconds.
  DateTimeFields f = DecodeDateTime(value);
  if (!DosRange(f.Year)) return std::nullopt;
  std::tm local{};
  local.tm_year = f.Year - 1900;
  local.tm_mon = f.Month - 1;
  local.tm_mday = f.Day;
  local.tm_hour = f.Hour;
  local.tm_min = f.Minute;
  local.tm_sec = f.Second / 2 * 2;
  // Leaves it to mktime to find out whether daylight saving time applies.
  local.tm_isdst = -1;
  std::time_t result = std::mktime(&local);
  // Here -1 can only mean failure, since the year check has ruled out 1969.
  if (result == std::time_t(-1)) return std::nullopt;
  return result;
}

}  // namespace vindral
