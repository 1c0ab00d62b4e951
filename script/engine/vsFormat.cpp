#include "script/engine/vsFormat.h"

#include "foundation/DateTime.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vindral {

TFormatSettings& FormatSettings() {
  static TFormatSettings Settings = [] {
    TFormatSettings S;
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

std::string FloatToStr(double AValue, char Sep) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue < 0 ? "-INF" : "INF";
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
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Digits += *P;
  const int Exponent = std::atoi(P + 1);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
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
      AOut.append(IntDigits - Digits.size(), '0');
    } else {
      AOut.append(Digits, 0, IntDigits);
      AOut += Sep;
      AOut.append(Digits, IntDigits);
    }
  } else {
    AOut += '0';
    AOut += Sep;
    AOut.append(size_t(-Exponent - 1), '0');
    AOut += Digits;
  }
  return AOut;
}

namespace {
bool IsBlank(char C) {
  return uint8_t(C) <= ' ';
}
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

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
  if (I >= AText.size()) return false;
  if (AHex) {
    if (AText.size() - I > 8) return false;
    uint32_t V = 0;
    for (; I < AText.size(); ++I) {
      const int D = HexValue(AText[I]);
      if (D < 0) return false;
      V = V * 16 + uint32_t(D);
    }
    AValue = Negative ? int32_t(0u - V) : int32_t(V);
    return true;
  }
  int64_t V = 0;
  for (; I < AText.size(); ++I) {
    if (AText[I] < '0' || AText[I] > '9') return false;
    V = V * 10 + (AText[I] - '0');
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
  if (ec != std::errc() || ptr != Plain.data() + Plain.size()) return false;
  AValue = V;
  return true;
}

namespace {
bool IsLeap(int Y) {
  return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}
int DaysInMonth(int Y, int M) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}
std::string TwoDigits(int V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%02d", V);
  return Buf;
}
}  // namespace

void DecodeDate(double ADateTime, int& AYear, int& AMonth, int& ADay) {
  const DateTimeFields F = DecodeDateTime(std::floor(ADateTime));
  AYear = F.Year;
  AMonth = F.Month;
  ADay = F.Day;
}

void DecodeTime(double ADateTime, int& Hour, int& Minute, int& Second, int& Msec) {
  double AFrac = std::fabs(ADateTime - std::trunc(ADateTime));
  long long Ms = std::llround(AFrac * 86400000.0);
  if (Ms >= 86400000) Ms = 86399999;
  Hour = int(Ms / 3600000);
  Minute = int(Ms / 60000 % 60);
  Second = int(Ms / 1000 % 60);
  Msec = int(Ms % 1000);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, double& Date) {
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
  Time = (Hour * 3600000.0 + Minute * 60000.0 + Second * 1000.0 + Msec) / 86400000.0;
  return true;
}

std::string DateToStr(double ADateTime) {
  int Y, M, D;
  DecodeDate(ADateTime, Y, M, D);
  const char Sep = FormatSettings().DateSeparator;
  return TwoDigits(D) + Sep + TwoDigits(M) + Sep + std::to_string(Y);
}

std::string TimeToStr(double ADateTime) {
  int H, N, S, Ms;
  DecodeTime(ADateTime, H, N, S, Ms);
  const char Sep = FormatSettings().TimeSeparator;
  return TwoDigits(H) + Sep + TwoDigits(N) + Sep + TwoDigits(S);
}

std::string DateTimeToStr(double ADateTime) {
  int H, N, S, Ms;
  DecodeTime(ADateTime, H, N, S, Ms);
  std::string AText = DateToStr(ADateTime);
  if (H || N || S) AText += ' ' + TimeToStr(ADateTime);
  return AText;
}

bool TryStrToDateTime(std::string_view AText, double& ADateTime) {
  // dd.mm.yyyy [hh:nn[:ss]]
  int Parts[6] = {0, 0, 0, 0, 0, 0};
  int ACount = 0;
  size_t I = 0;
  while (I < AText.size() && IsBlank(AText[I])) ++I;
  const char Dsep = FormatSettings().DateSeparator, Tsep = FormatSettings().TimeSeparator;
  while (I < AText.size() && ACount < 6) {
    if (AText[I] < '0' || AText[I] > '9') return false;
    int V = 0, Digits = 0;
    while (I < AText.size() && AText[I] >= '0' && AText[I] <= '9' && Digits < 5)
      V = V * 10 + (AText[I++] - '0'), ++Digits;
    Parts[ACount++] = V;
    if (I >= AText.size()) break;
    const char C = AText[I];
    if (ACount < 3 && C == Dsep)
      ++I;
    else if (ACount == 3 && IsBlank(C)) {
      while (I < AText.size() && IsBlank(AText[I])) ++I;
    } else if (ACount > 3 && ACount < 6 && C == Tsep)
      ++I;
    else {
      while (I < AText.size() && IsBlank(AText[I])) ++I;
      if (I < AText.size()) return false;
    }
  }
  if (ACount != 3 && ACount != 5 && ACount != 6) return false;
  double Date = 0, Time = 0;
  int AYear = Parts[2];
  if (AYear < 100) AYear += 2000;
  if (!TryEncodeDate(AYear, Parts[1], Parts[0], Date)) return false;
  if (ACount > 3 && !TryEncodeTime(Parts[3], Parts[4], Parts[5], 0, Time)) return false;
  ADateTime = Date + Time;
  return true;
}

}  // namespace vindral
