/*
 * Turns numbers, dates and times into text and back, using the separators, names and patterns of
 * one set of settings shared by the whole process. A date is a double: its whole part counts days
 * from 30 December 1899, and its fraction is the time of day, counted forward even when the number
 * is negative. The parsing functions return false for bad text and then leave their output
 * untouched. Date output goes through FormatDateTime, whose text is ANSI; DateToStr, TimeToStr and
 * DateTimeToStr convert it to UTF-8.
 */
#include "script/engine/vsFormat.h"

#include "foundation/text/DateTime.h"
#include "script/engine/vsAnsiText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace vindral {

// Built at the first call and handed out by reference, so a change made through it affects all
// later conversions.
TFormatSettings& FormatSettings() {
  static TFormatSettings Settings = [] {
    TFormatSettings S;
    // The setting is a single char, so a locale whose separator is empty or longer than one byte
    // leaves the default.
    if (const lconv* Lc = std::localeconv(); Lc && Lc->decimal_point && Lc->decimal_point[0] && !Lc->decimal_point[1])
      S.DecimalSeparator = Lc->decimal_point[0];
    return S;
  }();
  return Settings;
}

std::string IntToStr(int32_t AValue) {
  return std::to_string(AValue);
}

std::string FloatToStr(double AValue) {
  return FloatToStr(AValue, FormatSettings().DecimalSeparator);
}

// Rounds to 15 significant digits, drops trailing zeros and places the separator by the exponent:
// 1234.5 gives the digits 12345 and exponent 3, so four digits go before it. The rounding also
// makes 0.1 + 0.2 print as 0.3.
std::string FloatToStr(double AValue, char Sep) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue < 0 ? "-INF" : "INF";
  // Catches negative zero too, which would otherwise print as "-0".
  if (AValue == 0) return "0";
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%.14e", AValue);
  // buf: [-]d.dddddddddddddde[+-]xx
  const char* P = Buf;
  std::string AOut;
  if (*P == '-') {
    AOut += '-';
    ++P;
  }
  std::string Digits;
  // Collects the digits alone, so it does not matter which decimal sign snprintf wrote.
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Digits += *P;
  const int Exponent = std::atoi(P + 1);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  // From 1E15 up and below 0.0001 the scientific form is used: 0.00001234 gives "1.234E-5" with a
  // point as Sep, while 0.0001 is still written out.
  if (Exponent >= 15 || Exponent < -4) {
    AOut += Digits[0];
    if (Digits.size() > 1) {
      AOut += Sep;
      AOut.append(Digits, 1);
    }
    AOut += 'E';
    if (Exponent < 0) AOut += '-';
    AOut += std::to_string(std::abs(Exponent));
  } else if (Exponent >= 0) {
    const size_t IntDigits = size_t(Exponent) + 1;
    if (Digits.size() <= IntDigits) {
      AOut += Digits;
      // Puts back zeros dropped above: 1200 has the digits 12 and IntDigits 4, so two are added.
      AOut.append(IntDigits - Digits.size(), '0');
    } else {
      AOut.append(Digits, 0, IntDigits);
      AOut += Sep;
      AOut.append(Digits, IntDigits);
    }
  } else {
    AOut += '0';
    AOut += Sep;
    // 0.00025 has exponent -4, so three zeros go between the separator and 25.
    AOut.append(size_t(-Exponent - 1), '0');
    AOut += Digits;
  }
  return AOut;
}

namespace {
bool IsBlank(char C) {
  // Control characters count as blanks too. The cast keeps bytes above 127, negative where char is
  // signed, from counting as well.
  return uint8_t(C) <= ' ';
}
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

// Accepts leading blanks, a sign and a hexadecimal prefix, but nothing after the digits, not even
// a blank.
bool TryStrToInt(std::string_view AText, int32_t& AValue) {
  size_t I = 0;
  while (I < AText.size() && IsBlank(AText[I])) ++I;
  bool Negative = false;
  if (I < AText.size() && (AText[I] == '+' || AText[I] == '-')) {
    Negative = AText[I] == '-';
    ++I;
  }
  bool AHex = false;
  if (I < AText.size() && (AText[I] == '$' || AText[I] == 'x' || AText[I] == 'X')) {
    AHex = true;
    ++I;
  } else if (I + 1 < AText.size() && AText[I] == '0' && (AText[I + 1] == 'x' || AText[I + 1] == 'X')) {
    AHex = true;
    I += 2;
  }
  // Nothing is left after the sign or prefix, so "", "-" and "$" fail here.
  if (I >= AText.size()) return false;
  if (AHex) {
    // Eight hexadecimal digits fill the 32 bits, so "$FFFFFFFF" gives -1. A ninth digit fails even
    // if it is a leading zero.
    if (AText.size() - I > 8) return false;
    uint32_t V = 0;
    for (; I < AText.size(); ++I) {
      const int D = HexValue(AText[I]);
      if (D < 0) return false;
      V = V * 16 + uint32_t(D);
    }
    // Negated as unsigned, where wrapping is defined: "-$80000000" gives -2147483648.
    AValue = Negative ? int32_t(0u - V) : int32_t(V);
    return true;
  }
  int64_t V = 0;
  for (; I < AText.size(); ++I) {
    if (AText[I] < '0' || AText[I] > '9') return false;
    V = V * 10 + (AText[I] - '0');
    // One more than the largest Integer may pass, as "-2147483648" needs it; the range test after
    // the sign settles the rest. Stopping here also keeps V from overflowing on long input.
    if (V > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (Negative) V = -V;
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max()) return false;
  AValue = int32_t(V);
  return true;
}

bool TryStrToFloat(std::string_view AText, double& AValue) {
  return TryStrToFloat(AText, AValue, FormatSettings().DecimalSeparator);
}

// Checks the form itself and copies the text into Plain with "." as the separator, because
// from_chars knows no other decimal sign and accepts no leading "+".
bool TryStrToFloat(std::string_view AText, double& AValue, char Sep) {
  size_t B = 0, E = AText.size();
  while (B < E && IsBlank(AText[B])) ++B;
  while (E > B && IsBlank(AText[E - 1])) --E;
  std::string Plain;
  size_t I = B;
  if (I < E && (AText[I] == '+' || AText[I] == '-')) Plain += AText[I++];
  size_t Digits = 0;
  while (I < E && AText[I] >= '0' && AText[I] <= '9') Plain += AText[I++], ++Digits;
  if (I < E && AText[I] == Sep) {
    Plain += '.';
    ++I;
    while (I < E && AText[I] >= '0' && AText[I] <= '9') Plain += AText[I++], ++Digits;
  }
  // Digits on one side of the separator are enough: with a comma as Sep, "5," and ",5" pass, but
  // "," alone fails.
  if (Digits == 0) return false;
  if (I < E && (AText[I] == 'e' || AText[I] == 'E')) {
    Plain += 'e';
    ++I;
    if (I < E && (AText[I] == '+' || AText[I] == '-')) Plain += AText[I++];
    size_t AExpDigits = 0;
    while (I < E && AText[I] >= '0' && AText[I] <= '9') Plain += AText[I++], ++AExpDigits;
    if (AExpDigits == 0) return false;
  }
  if (I != E) return false;
  const char* First = Plain.data() + (Plain[0] == '+' ? 1 : 0);
  double V = 0;
  auto [ptr, ec] = std::from_chars(First, Plain.data() + Plain.size(), V);
  // A number too large for a double, such as 1e999, fails here.
  if (ec != std::errc() || ptr != Plain.data() + Plain.size()) return false;
  AValue = V;
  return true;
}

namespace {
bool IsLeap(int Y) {
  return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}
// M must be 1 to 12, as it indexes the table.
int DaysInMonth(int Y, int M) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}
}  // namespace

void DecodeDate(double ADateTime, int& AYear, int& AMonth, int& ADay) {
  // The date part counts toward zero: -1.25 is 29 December 1899, 06:00.
  const DateTimeFields F = DecodeDateTime(std::trunc(ADateTime));
  AYear = F.Year;
  AMonth = F.Month;
  ADay = F.Day;
}

// The sign is dropped, so -1.25 gives 0.25 * 86400000 = 21600000 ms, which is 06:00.
void DecodeTime(double ADateTime, int& Hour, int& Minute, int& Second, int& Msec) {
  double AFrac = std::fabs(ADateTime - std::trunc(ADateTime));
  long long Ms = std::llround(AFrac * 86400000.0);
  // Rounding can reach a full day. The date is decoded separately and would not move on, so the
  // time stops at 23:59:59.999.
  if (Ms >= 86400000) Ms = 86399999;
  Hour = int(Ms / 3600000);
  Minute = int(Ms / 60000 % 60);
  Second = int(Ms / 1000 % 60);
  Msec = int(Ms % 1000);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, double& Date) {
  // The month is tested before DaysInMonth uses it. 29 February 1900 fails: 1900 is divisible by
  // 100 but not by 400.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth))
    return false;
  DateTimeFields F;
  F.Year = AYear;
  F.Month = AMonth;
  F.Day = ADay;
  Date = EncodeDateTime(F);
  return true;
}

bool TryEncodeTime(int Hour, int Minute, int Second, int Msec, double& Time) {
  if (Hour < 0 || Hour >= 24 || Minute < 0 || Minute >= 60 || Second < 0 || Second >= 60 || Msec < 0 || Msec >= 1000)
    return false;
  // Noon is 43200000 / 86400000 = 0.5.
  Time = (Hour * 3600000.0 + Minute * 60000.0 + Second * 1000.0 + Msec) / 86400000.0;
  return true;
}

int DayOfWeek(double ADateTime) {
  // Day 0 (30 December 1899) was a Saturday.
  const long long ADay = (long long)std::trunc(ADateTime);
  // Gives 1 for Sunday to 7 for Saturday: day 0 gives (-1 + 7) % 7 + 1 = 7. Adding 7 is needed
  // because % keeps the sign of a negative day.
  return int(((ADay - 1) % 7 + 7) % 7) + 1;
}

std::string DateToStr(double ADateTime) {
  return AnsiToUtf8(FormatDateTime(FormatSettings().ShortDateFormat, ADateTime));
}

std::string TimeToStr(double ADateTime) {
  return AnsiToUtf8(FormatDateTime(FormatSettings().LongTimeFormat, ADateTime));
}

std::string DateTimeToStr(double ADateTime) {
  return AnsiToUtf8(FormatDateTime("c", ADateTime));
}

namespace {

// Up to ACount numbers separated by ASep, blanks around; the count read.
int ScanNumbers(std::string_view AText, size_t& I, char ASep, int* Values, int* Digits, int ACount) {
  int AFound = 0;
  while (I < AText.size() && IsBlank(AText[I])) ++I;
  while (AFound < ACount && I < AText.size() && AText[I] >= '0' && AText[I] <= '9') {
    int V = 0, D = 0;
    while (I < AText.size() && AText[I] >= '0' && AText[I] <= '9') {
      // A tenth digit could overflow int; the -1 makes both callers fail, as they want at least
      // two numbers.
      if (D >= 9) return -1;
      V = V * 10 + (AText[I++] - '0');
      ++D;
    }
    Values[AFound] = V;
    Digits[AFound] = D;
    ++AFound;
    if (AFound < ACount && I + 1 < AText.size() && AText[I] == ASep && AText[I + 1] >= '0' && AText[I + 1] <= '9')
      ++I;
    else
      break;
  }
  return AFound;
}

// Expects day, month and an optional year in this order, whatever ShortDateFormat says. Without a
// year the current one is taken.
bool ScanDate(std::string_view AText, size_t& I, double& ADate) {
  int V[3], D[3];
  const int N = ScanNumbers(AText, I, FormatSettings().DateSeparator, V, D, 3);
  if (N < 2) return false;
  // A date needs its separator even without a year ("1.2" but not "12").
  if (I < AText.size() && AText[I] == FormatSettings().DateSeparator) ++I;
  time_t ANow = time(nullptr);
  tm ALocal{};
  localtime_r(&ANow, &ALocal);
  const int AThisYear = ALocal.tm_year + 1900;
  int AYear = N == 3 ? V[2] : AThisYear;
  // A year of one or two digits is moved to within 50 years of the current one: in 2024, "70" is
  // 2070, but "80" would be 2080 and becomes 1980. The digits count, not the value, so "0080"
  // stays the year 80.
  if (N == 3 && D[2] <= 2) {
    AYear += AThisYear / 100 * 100;
    if (AYear < AThisYear - 50) AYear += 100;
    if (AYear > AThisYear + 50) AYear -= 100;
  }
  return TryEncodeDate(AYear, V[1], V[0], ADate);
}

bool ScanTime(std::string_view AText, size_t& I, double& ATime) {
  int V[3] = {0, 0, 0}, D[3];
  const int N = ScanNumbers(AText, I, FormatSettings().TimeSeparator, V, D, 3);
  if (N < 2) return false;
  int AMsec = 0;
  // Milliseconds are read only after seconds and as a fraction, so a single 5 means 500. A fourth
  // digit stays unread and makes the callers' AtEnd fail.
  if (N == 3 && I + 1 < AText.size() && AText[I] == FormatSettings().DecimalSeparator) {
    size_t J = I + 1;
    int M = 0, Dm = 0;
    while (J < AText.size() && AText[J] >= '0' && AText[J] <= '9' && Dm < 3) M = M * 10 + (AText[J++] - '0'), ++Dm;
    if (Dm > 0) {
      while (Dm < 3) M *= 10, ++Dm;
      AMsec = M;
      I = J;
    }
  }
  return TryEncodeTime(V[0], V[1], V[2], AMsec, ATime);
}

bool AtEnd(std::string_view AText, size_t I) {
  while (I < AText.size() && IsBlank(AText[I])) ++I;
  return I == AText.size();
}

}  // namespace

bool TryStrToDate(std::string_view AText, double& ADate) {
  size_t I = 0;
  double V;
  if (!ScanDate(AText, I, V) || !AtEnd(AText, I)) return false;
  ADate = V;
  return true;
}

bool TryStrToTime(std::string_view AText, double& ATime) {
  size_t I = 0;
  double V;
  if (!ScanTime(AText, I, V) || !AtEnd(AText, I)) return false;
  ATime = V;
  return true;
}

// Accepts a date, a date with a time, or a time alone, for which reading starts again from the
// beginning.
bool TryStrToDateTime(std::string_view AText, double& ADateTime) {
  size_t I = 0;
  double ADate = 0, ATime = 0;
  if (ScanDate(AText, I, ADate)) {
    if (AtEnd(AText, I)) {
      ADateTime = ADate;
      return true;
    }
    if (!ScanTime(AText, I, ATime) || !AtEnd(AText, I)) return false;
    // Before day 0 the time is subtracted, because DecodeTime ignores the sign: 29 December 1899,
    // 06:00 is -1 - 0.25 = -1.25.
    ADateTime = ADate < 0 ? ADate - ATime : ADate + ATime;
    return true;
  }
  return TryStrToTime(AText, ADateTime);
}

namespace {

// Pads with zeros but does not shorten: 5 in width 2 gives "05", while 2024 would stay "2024".
std::string Digits(int AValue, int AWidth) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%0*d", AWidth, AValue);
  return Buf;
}

bool StartsNoCase(std::string_view AText, size_t I, std::string_view APrefix) {
  if (AText.size() - I < APrefix.size()) return false;
  for (size_t K = 0; K < APrefix.size(); ++K)
    if (AsciiUpper(AText[I + K]) != APrefix[K]) return false;
  return true;
}

// Whether the pattern asks for the 12-hour clock (outside quoted text).
bool UsesAmPm(std::string_view F) {
  for (size_t I = 0; I < F.size(); ++I) {
    const char C = F[I];
    if (C == '"' || C == '\'') {
      const size_t E = F.find(C, I + 1);
      // An unclosed quote reaches to the end of the pattern, so no marker can follow.
      if (E == std::string_view::npos) return false;
      I = E;
    } else if (StartsNoCase(F, I, "AM/PM") || StartsNoCase(F, I, "A/P") || StartsNoCase(F, I, "AMPM")) {
      return true;
    }
  }
  return false;
}

void AppendFormatted(std::string& AOut, std::string_view F, double ADateTime, int ALevel) {
  // Patterns in the settings may refer to each other or to themselves, such as a ShortDateFormat
  // containing "ddddd". Levels 0 to 2 are expanded; deeper ones add nothing.
  if (ALevel > 2) return;
  const TFormatSettings& FS = FormatSettings();
  int Y, Mo, D, H, N, S, Ms;
  DecodeDate(ADateTime, Y, Mo, D);
  DecodeTime(ADateTime, H, N, S, Ms);
  // Settled for the whole pattern beforehand, because the hour usually stands before the marker,
  // as in "h:nn am/pm".
  const bool A12 = UsesAmPm(F);
  // The last letter token, which tells minutes from months: in "hh:mm" the colon leaves it at H,
  // so "mm" means minutes.
  char ALast = ' ';
  size_t I = 0;
  while (I < F.size()) {
    const char AStarter = F[I];
    char AToken = AsciiUpper(AStarter);
    // The run of one letter (either case) starting here.
    size_t ACount = 1;
    while (I + ACount < F.size() && AsciiUpper(F[I + ACount]) == AsciiUpper(AStarter)) ++ACount;
    if (AToken >= 'A' && AToken <= 'Z') {
      // After an hour only "m" and "mm" are minutes; "mmm" and "mmmm" stay
      // month names.
      if (AToken == 'M' && ALast == 'H' && ACount <= 2) AToken = 'N';
      ALast = AToken;
    }
    switch (AToken) {
      case 'Y':
        AOut += ACount <= 2 ? Digits(Y % 100, 2) : Digits(Y, 4);
        I += ACount;
        break;
      case 'M':
        if (ACount == 1) AOut += std::to_string(Mo);
        if (ACount == 2) AOut += Digits(Mo, 2);
        // The names are kept in UTF-8 but the output is ANSI, so they are converted as they go in.
        if (ACount == 3) AOut += Utf8ToAnsi(FS.ShortMonthNames[Mo - 1]);
        if (ACount >= 4) AOut += Utf8ToAnsi(FS.LongMonthNames[Mo - 1]);
        I += ACount;
        break;
      case 'D':
        if (ACount == 1) AOut += std::to_string(D);
        if (ACount == 2) AOut += Digits(D, 2);
        if (ACount == 3) AOut += Utf8ToAnsi(FS.ShortDayNames[DayOfWeek(ADateTime) - 1]);
        if (ACount == 4) AOut += Utf8ToAnsi(FS.LongDayNames[DayOfWeek(ADateTime) - 1]);
        if (ACount == 5) AppendFormatted(AOut, FS.ShortDateFormat, ADateTime, ALevel + 1);
        if (ACount >= 6) AppendFormatted(AOut, FS.LongDateFormat, ADateTime, ALevel + 1);
        I += ACount;
        break;
      case 'H': {
        int AHour = H;
        if (A12) {
          // On the 12-hour clock 0 becomes 12, 12 stays and 13 becomes 1.
          AHour %= 12;
          if (AHour == 0) AHour = 12;
        }
        AOut += ACount == 1 ? std::to_string(AHour) : Digits(AHour, 2);
        I += ACount;
        break;
      }
      case 'N':
        AOut += ACount == 1 ? std::to_string(N) : Digits(N, 2);
        I += ACount;
        break;
      case 'S':
        AOut += ACount == 1 ? std::to_string(S) : Digits(S, 2);
        I += ACount;
        break;
      case 'Z':
        AOut += ACount == 1 ? std::to_string(Ms) : Digits(Ms, 3);
        I += ACount;
        break;
      case 'T':
        AppendFormatted(AOut, ACount == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, ADateTime, ALevel + 1);
        I += ACount;
        break;
      case 'C':
        AppendFormatted(AOut, FS.ShortDateFormat, ADateTime, ALevel + 1);
        // Milliseconds alone do not make a time worth showing.
        if (H || N || S) {
          AOut += ' ';
          AppendFormatted(AOut, FS.LongTimeFormat, ADateTime, ALevel + 1);
        }
        I += ACount;
        break;
      case 'A':
        // The markers print in the pattern's own letters.
        if (StartsNoCase(F, I, "AM/PM")) {
          AOut.append(F.substr(H >= 12 ? I + 3 : I, 2));
          I += 5;
        } else if (StartsNoCase(F, I, "A/P")) {
          AOut += F[H >= 12 ? I + 2 : I];
          I += 3;
        } else if (StartsNoCase(F, I, "AMPM")) {
          // Unlike the two forms above, this one takes its text from the settings.
          AOut += H >= 12 ? FS.TimePMString : FS.TimeAMString;
          I += 4;
        } else {
          AOut += AStarter;
          ++I;
        }
        break;
      case '/':
        AOut += FS.DateSeparator;
        ++I;
        break;
      case ':':
        AOut += FS.TimeSeparator;
        ++I;
        break;
      case '"':
      case '\'': {
        const size_t E = F.find(AStarter, I + 1);
        // Without a closing quote the rest of the pattern is copied as it stands. Only the same
        // kind of quote closes, so one kind can enclose the other.
        const size_t AEnd = E == std::string_view::npos ? F.size() : E;
        AOut.append(F.substr(I + 1, AEnd - I - 1));
        I = AEnd == F.size() ? AEnd : AEnd + 1;
        break;
      }
      default:
        AOut += AStarter;
        ++I;
        break;
    }
  }
}

}  // namespace

std::string FormatDateTime(std::string_view AFormat, double ADateTime) {
  std::string AOut;
  AppendFormatted(AOut, AFormat.empty() ? std::string_view("c") : AFormat, ADateTime, 0);
  return AOut;
}

}  // namespace vindral
