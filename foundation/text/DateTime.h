#pragma once
// Date-time numbers: days since 30 December 1899, the fraction being the time
// of day, as scripts, the registry and file times hand them around.

#include <cstdint>
#include <ctime>
#include <optional>

namespace vindral {

using TDateTime = double;

struct DateTimeFields {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// The date-time number of a calendar date and time; no range check.
TDateTime EncodeDateTime(const DateTimeFields& fields);
// The calendar fields, rounded to the millisecond.
DateTimeFields DecodeDateTime(TDateTime value);

// A moment in local time, through the DOS date-and-time form: 2-second steps,
// and 0 for a moment DOS dates cannot hold (before 1980 or after 2107).
TDateTime UnixTimeToLocalDosDateTime(std::time_t seconds);
// A local date-time number, through the DOS form, as a moment; nothing when
// DOS dates cannot hold it.
std::optional<std::time_t> LocalDosDateTimeToUnixTime(TDateTime value);

}  // namespace vindral
