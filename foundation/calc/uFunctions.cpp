/*
 * Converts between date and time texts and stamps, which are doubles counting days from 30
 * December 1899 with the time of day as the fraction. Reading splits the text into integer fields,
 * carries fields that are too large into the next unit and builds the stamp from a day count
 * relative to 1970. Writing rounds a stamp to milliseconds, decodes it into its parts and prints
 * them with fixed widths. For stamps before the epoch the fraction still runs forward within the
 * day, and reading and decoding must agree on that.
 */
#include "foundation/calc/uFunctions.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vindral {

namespace {

constexpr long long MSecsPerDay = 86400000LL;

// Days since 1 January 1970 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, long long m, long long d) {
  // January and February count as months of the year before, so the leap day falls at the end of
  // the counted year.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days since 1 March: for 1 May it gives (153*2+2)/5 = 61, the 31 days of March and 30 of April.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days; the last term shifts the count so that 1 January 1970 is 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same years starting in March, so the two must be changed
// together.
void CivilFromDays(long long z, long long& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

// Comes to -25569, so 1 January 1970 has the stamp 25569.
const long long StampEpoch = DaysFromCivil(1899, 12, 30);

// Rounds down where C++ division rounds toward zero: FloorDiv(-1, 12) is -1, not 0. The carries
// for months and times need this for negative values.
long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Takes at most one quote from each end, whether or not the other end has one.
std::string Unquote(std::string s) {
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// Removes the blanks on both sides of every one of the given separators.
std::string RemoveBlanksAround(const std::string& s, const std::string& separators) {
  std::string out;
  // A run of blanks is dropped when a separator stands before or after it: "2024 / 05" becomes
  // "2024/05". Other runs are kept in full.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') {
      std::size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      const bool beforeSep = j < s.size() && separators.find(s[j]) != std::string::npos;
      const bool afterSep = !out.empty() && separators.find(out.back()) != std::string::npos;
      if (!beforeSep && !afterSep) out.append(j - i, ' ');
      i = j - 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

// An integer with an optional sign, as the 32-bit conversions read them.
bool ReadInt(const std::string& s, long long& value) {
  if (s.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stops before v can overflow, yet still lets 2147483648 through for the negative limit.
    if (v > 2147483648LL) return false;
  }
  v = negative ? -v : v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = v;
  return true;
}

// Returns at least one part, even for an empty text, so callers may read parts[0] unchecked.
// Neighbouring separators give empty parts.
std::vector<std::string> Split(const std::string& s, const std::string& separators) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (separators.find(c) != std::string::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

// Month and Day may lie outside the calendar: month 14 of 2023 becomes February 2024, month 0 the
// December before, and day 0 the last day of the previous month.
double EncodeDateStamp(long long Year, long long Month, long long Day) {
  Year += FloorDiv(Month - 1, 12);
  Month = Month - 1 - FloorDiv(Month - 1, 12) * 12 + 1;
  return static_cast<double>(DaysFromCivil(Year, Month, 1) - StampEpoch + Day - 1);
}

// Month counts from 1. Of the full centuries only those divisible by 400 are leap years: 2000 is
// one, 1900 is not.
int DaysInMonth(long long Year, int Month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : days[(Month - 1) % 12];
}

bool DecodeStamp(double X, TStampParts& Parts) {
  if (!std::isfinite(X) || !IsValidStamp(X)) return false;
  // Rounded to whole milliseconds first, as the date-time type does.
  const long long ms = std::llround(X * static_cast<double>(MSecsPerDay));
  // Both the division and the remainder go toward zero, so -1.25 gives day -1 and, without its
  // sign, a quarter day: 29 December 1899, 06:00.
  const long long day = ms / MSecsPerDay;
  long long time = ms % MSecsPerDay;
  if (time < 0) time = -time;
  CivilFromDays(day + StampEpoch, Parts.Year, Parts.Month, Parts.Day);
  Parts.Hour = static_cast<int>(time / 3600000);
  Parts.Minute = static_cast<int>(time / 60000 % 60);
  Parts.Second = static_cast<int>(time / 1000 % 60);
  Parts.MilliSecond = static_cast<int>(time % 1000);
  // 1 January 1970 was a Thursday.
  const long long unixDay = day + StampEpoch;
  // Monday is 1 and Sunday 7; day 0 gives 3 + 1 = 4, the Thursday. Adding 7 keeps the remainder
  // positive for days before 1970.
  Parts.DayOfWeek = static_cast<int>(((unixDay + 3) % 7 + 7) % 7) + 1;
  return true;
}

std::string StampToDateStr(double X) {
  TStampParts p;
  if (!DecodeStamp(X, p)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld/%02d/%02d", p.Year, p.Month, p.Day);
  return buf;
}

std::string StampToTimeStr(double X) {
  TStampParts p;
  if (!DecodeStamp(X, p)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second, p.MilliSecond);
  return buf;
}

// An invalid stamp gives an empty text instead of the lone blank between two empty halves.
std::string StampToStr(double X) {
  if (!IsValidStamp(X)) return {};
  return StampToDateStr(X) + " " + StampToTimeStr(X);
}

// Reads year/month/day and ignores what follows the first blank. A text that does not begin with a
// digit gives 0, and an unreadable field counts as 1. Month and day may overflow: "2024/14/1" is 1
// February 2025.
double DateStrToStamp(const std::string& Text) {
  std::string s = Trim(Unquote(Trim(Text)));
  s = Trim(RemoveBlanksAround(s, "/"));
  if (s.empty() || s[0] < '0' || s[0] > '9') return 0;
  const std::size_t blank = s.find(' ');
  if (blank != std::string::npos) s.erase(blank);
  const std::vector<std::string> parts = Split(s, "/");
  long long year = 1, month = 1, day = 1;
  if (!ReadInt(parts[0], year)) year = 1;
  // With two fields the second is the day, and the month stays January.
  if (parts.size() == 2) {
    if (!ReadInt(parts[1], day)) day = 1;
  } else if (parts.size() >= 3) {
    if (!ReadInt(parts[1], month)) month = 1;
    if (!ReadInt(parts[2], day)) day = 1;
  }
  if (year + FloorDiv(month - 1, 12) < 1) return MinStamp;
  const double stamp = EncodeDateStamp(year, month, day);
  return stamp < MinStamp ? MinStamp : stamp;
}

// Reads hour:minute:second.millisecond; missing or unreadable fields are 0. The result may exceed
// a day or be negative: "25:00" is one day and one hour.
double TimeStrToStamp(const std::string& Text) {
  std::string s = Trim(Unquote(Trim(Text)));
  std::size_t twoBlanks;
  while ((twoBlanks = s.find("  ")) != std::string::npos) s.erase(twoBlanks, 1);
  s = RemoveBlanksAround(s, "/:.");
  const std::size_t blank = s.find(' ');
  // Blanks around separators are gone by now, so the first one left divides the date from the
  // time.
  if (blank != std::string::npos && blank >= 1) s = s.substr(blank + 1);
  if (s.empty() || (s[0] != '-' && (s[0] < '0' || s[0] > '9'))) return 0;
  const std::vector<std::string> parts = Split(s, ":.");
  long long values[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < parts.size(); ++i)
    if (!ReadInt(parts[i], values[i])) values[i] = 0;
  long long ms = values[3], sec = values[2], min = values[1], hour = values[0];
  // Carries run from the smallest unit up. "0:90" becomes 1:30, and "-1:00" becomes day -1 with
  // hour 23, which adds up to minus one hour.
  sec += FloorDiv(ms, 1000);
  ms -= FloorDiv(ms, 1000) * 1000;
  min += FloorDiv(sec, 60);
  sec -= FloorDiv(sec, 60) * 60;
  hour += FloorDiv(min, 60);
  min -= FloorDiv(min, 60) * 60;
  const long long days = FloorDiv(hour, 24);
  hour -= days * 24;
  return static_cast<double>(days) + static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + ms) / MSecsPerDay;
}

// The separators decide: ":" without "/" is a time, no ":" is a date, and both together are added
// up.
double StrToStamp(const std::string& Text) {
  const bool hasDate = Text.find('/') != std::string::npos;
  const bool hasTime = Text.find(':') != std::string::npos;
  if (hasTime && !hasDate) return TimeStrToStamp(Text);
  if (!hasTime) return DateStrToStamp(Text);
  const double date = DateStrToStamp(Text);
  const double time = TimeStrToStamp(Text);
  const double days = date + std::floor(time);
  const double fraction = time - std::floor(time);
  // Whole days of the time move the date, so "2024/05/07 25:00" is 01:00 on the 8th. For a
  // negative day the fraction is subtracted, as DecodeStamp drops the sign of the time.
  return days >= 0 ? days + fraction : days - fraction;
}

// Local time. The milliseconds come from the clock itself, because std::tm holds none; tm_year
// counts from 1900 and tm_mon from 0.
double NowStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double date = EncodeDateStamp(local.tm_year + 1900LL, local.tm_mon + 1LL, local.tm_mday);
  return date + (((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 + static_cast<double>(ms)) /
                    MSecsPerDay;
}

}  // namespace vindral
