/*
 * Turns dates and sizes into text, and date text back into a value. Parsing has three stages: Scan
 * splits the text into numbers, separators and an optional suffix without judging their meaning;
 * ParseCacheDate picks the date form from the first two separators and checks the shape of the
 * time; ValidFields then checks the calendar. The result is assigned only after all three succeed.
 */
#include "app/browse/CacheDate.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vindral {

namespace {

bool IsLeap(int Y) {
  // 2000 is a leap year and 1900 is not.
  return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}

bool ValidFields(const DateTimeFields& F) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it serves as an index into Days.
  if (F.Year < 1 || F.Year > 9999 || F.Month < 1 || F.Month > 12 || F.Day < 1) return false;
  const int Max = Days[F.Month - 1] + (F.Month == 2 && IsLeap(F.Year) ? 1 : 0);
  return F.Day <= Max && F.Hour >= 0 && F.Hour < 24 && F.Minute >= 0 && F.Minute < 60 && F.Second >= 0 && F.Second < 60;
}

// Numbers and the separators between them; false for anything else.
struct TScan {
  std::vector<int> Numbers;
  std::string Separators;  // one per gap between numbers
  std::string Suffix;      // "AM"/"PM" in upper case, if any
};

bool Scan(const std::string& Text, TScan& Out) {
  size_t I = 0;
  const size_t N = Text.size();
  while (I < N && Text[I] == ' ') ++I;
  while (I < N) {
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return false;
    long V = 0;
    int Digits = 0;
    while (I < N && std::isdigit(static_cast<unsigned char>(Text[I]))) {
      // Four digits are enough for a year and keep the value far from overflow.
      if (++Digits > 4) return false;
      V = V * 10 + (Text[I++] - '0');
    }
    Out.Numbers.push_back(static_cast<int>(V));
    if (I >= N) break;
    const char Sep = Text[I];
    if (Sep != '.' && Sep != '/' && Sep != ':' && Sep != ' ') return false;
    ++I;
    while (Sep == ' ' && I < N && Text[I] == ' ') ++I;
    // A separator at the very end is dropped unrecorded, so Separators stays one shorter than
    // Numbers.
    if (I >= N) break;
    if (std::isalpha(static_cast<unsigned char>(Text[I]))) {
      // The suffix needs a space before it and nothing but spaces after it: "3:05 PM" passes,
      // "3:05PM" does not.
      if (Sep != ' ') return false;
      std::string S;
      while (I < N && std::isalpha(static_cast<unsigned char>(Text[I])))
        S.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(Text[I++]))));
      while (I < N && Text[I] == ' ') ++I;
      if (I != N || (S != "AM" && S != "PM")) return false;
      Out.Suffix = S;
      break;
    }
    Out.Separators.push_back(Sep);
  }
  return !Out.Numbers.empty();
}

}  // namespace

std::string FormatCacheDate(TDateTime Value) {
  const DateTimeFields F = DecodeDateTime(Value);
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%02d.%02d.%04d %02d:%02d:%02d", F.Day, F.Month, F.Year, F.Hour, F.Minute, F.Second);
  return Buf;
}

bool ParseCacheDate(const std::string& Text, TDateTime& Value) {
  TScan S;
  if (!Scan(Text, S) || S.Numbers.size() < 3) return false;
  DateTimeFields F;
  // These two separators alone decide whether day or month comes first; mixed ones such as
  // "1.2/2003" are refused.
  const std::string DateSeps = S.Separators.substr(0, 2);
  if (DateSeps == "..") {
    F.Day = S.Numbers[0], F.Month = S.Numbers[1], F.Year = S.Numbers[2];
  } else if (DateSeps == "//") {
    F.Month = S.Numbers[0], F.Day = S.Numbers[1], F.Year = S.Numbers[2];
  } else {
    return false;
  }
  const size_t TimeCount = S.Numbers.size() - 3;
  const std::string TimeSeps = S.Separators.substr(std::min<size_t>(2, S.Separators.size()));
  if (TimeCount == 0) {
    if (!TimeSeps.empty() || !S.Suffix.empty()) return false;
  } else {
    // TimeSeps includes the gap between date and time, hence one separator per time number.
    // "31.12.2003 14:05" has two time numbers and the separators " :".
    if (TimeCount > 3 || TimeSeps.size() != TimeCount || TimeSeps[0] != ' ') return false;
    for (size_t K = 1; K < TimeSeps.size(); ++K)
      if (TimeSeps[K] != ':') return false;
    // An hour alone is no time; past this point Numbers[4] exists.
    if (TimeCount == 1) return false;
    F.Hour = S.Numbers[3];
    F.Minute = S.Numbers[4];
    F.Second = TimeCount == 3 ? S.Numbers[5] : 0;
    if (!S.Suffix.empty()) {
      if (F.Hour < 1 || F.Hour > 12) return false;
      // The remainder turns 12 into 0 first, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
      F.Hour = F.Hour % 12 + (S.Suffix == "PM" ? 12 : 0);
    }
  }
  if (!ValidFields(F)) return false;
  Value = EncodeDateTime(F);
  return true;
}

bool SameFileDate(TDateTime A, TDateTime B) {
  // A TDateTime counts days, so 86400 makes seconds of it. Rounding absorbs the tiny differences
  // that fractions of a day pick up in floating point.
  return std::llround(A * 86400.0) == std::llround(B * 86400.0);
}

std::string FormatShortDate(TDateTime Value) {
  const DateTimeFields F = DecodeDateTime(Value);
  char Buf[24];
  std::snprintf(Buf, sizeof Buf, "%02d.%02d.%04d", F.Day, F.Month, F.Year);
  return Buf;
}

std::string FormatFileSize(int64_t Size) {
  std::string Digits = std::to_string(Size);
  const bool Negative = Digits.front() == '-';
  // The sign must not count as a digit, or -123 would come out as "-.123".
  if (Negative) Digits.erase(0, 1);
  std::string Out;
  for (size_t I = 0; I < Digits.size(); ++I) {
    // A dot goes in where the digits still to come are a multiple of three: in 1234567 before the
    // 2, with six left, and before the 5, with three left.
    if (I > 0 && (Digits.size() - I) % 3 == 0) Out.push_back('.');
    Out.push_back(Digits[I]);
  }
  return Negative ? "-" + Out : Out;
}

}  // namespace vindral
