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
  static TFormatSettings settings = [] {
    TFormatSettings s;
    if (const lconv* lc = std::localeconv(); lc && lc->decimal_point && lc->decimal_point[0] &&
                                              !lc->decimal_point[1])
      s.DecimalSeparator = lc->decimal_point[0];
    return s;
  }();
  return settings;
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings().DecimalSeparator); }

std::string FloatToStr(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  // buf: [-]d.dddddddddddddde[+-]xx
  const char* p = buf;
  std::string out;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (exponent >= 15 || exponent < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
  } else if (exponent >= 0) {
    const size_t intDigits = size_t(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += sep;
      out.append(digits, intDigits);
    }
  } else {
    out += '0';
    out += sep;
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

namespace {
bool IsBlank(char c) { return uint8_t(c) <= ' '; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size()) return false;
  if (hex) {
    if (text.size() - i > 8) return false;
    uint32_t v = 0;
    for (; i < text.size(); ++i) {
      const int d = HexValue(text[i]);
      if (d < 0) return false;
      v = v * 16 + uint32_t(d);
    }
    value = negative ? int32_t(0u - v) : int32_t(v);
    return true;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = int32_t(v);
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

bool TryStrToFloat(std::string_view text, double& value, char sep) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string plain;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  size_t digits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') plain += text[i++], ++digits;
  if (i < e && text[i] == sep) {
    plain += '.';
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') plain += text[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t expDigits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') plain += text[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != e) return false;
  const char* first = plain.data() + (plain[0] == '+' ? 1 : 0);
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, plain.data() + plain.size(), v);
  if (ec != std::errc() || ptr != plain.data() + plain.size()) return false;
  value = v;
  return true;
}

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}
}  // namespace

void DecodeDate(double dateTime, int& year, int& month, int& day) {
  const DateTimeFields f = DecodeDateTime(std::floor(dateTime));
  year = f.Year;
  month = f.Month;
  day = f.Day;
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec) {
  double frac = std::fabs(dateTime - std::trunc(dateTime));
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  hour = int(ms / 3600000);
  minute = int(ms / 60000 % 60);
  second = int(ms / 1000 % 60);
  msec = int(ms % 1000);
}

bool TryEncodeDate(int year, int month, int day, double& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  DateTimeFields f;
  f.Year = year;
  f.Month = month;
  f.Day = day;
  date = EncodeDateTime(f);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& time) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
      msec >= 1000)
    return false;
  time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

std::string DateToStr(double dateTime) {
  int y, m, d;
  DecodeDate(dateTime, y, m, d);
  const char sep = FormatSettings().DateSeparator;
  return TwoDigits(d) + sep + TwoDigits(m) + sep + std::to_string(y);
}

std::string TimeToStr(double dateTime) {
  int h, n, s, ms;
  DecodeTime(dateTime, h, n, s, ms);
  const char sep = FormatSettings().TimeSeparator;
  return TwoDigits(h) + sep + TwoDigits(n) + sep + TwoDigits(s);
}

std::string DateTimeToStr(double dateTime) {
  int h, n, s, ms;
  DecodeTime(dateTime, h, n, s, ms);
  std::string text = DateToStr(dateTime);
  if (h || n || s) text += ' ' + TimeToStr(dateTime);
  return text;
}

bool TryStrToDateTime(std::string_view text, double& dateTime) {
  // dd.mm.yyyy [hh:nn[:ss]]
  int parts[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const char dsep = FormatSettings().DateSeparator, tsep = FormatSettings().TimeSeparator;
  while (i < text.size() && count < 6) {
    if (text[i] < '0' || text[i] > '9') return false;
    int v = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5) v = v * 10 + (text[i++] - '0'), ++digits;
    parts[count++] = v;
    if (i >= text.size()) break;
    const char c = text[i];
    if (count < 3 && c == dsep) ++i;
    else if (count == 3 && IsBlank(c)) {
      while (i < text.size() && IsBlank(text[i])) ++i;
    } else if (count > 3 && count < 6 && c == tsep) ++i;
    else {
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i < text.size()) return false;
    }
  }
  if (count != 3 && count != 5 && count != 6) return false;
  double date = 0, time = 0;
  int year = parts[2];
  if (year < 100) year += 2000;
  if (!TryEncodeDate(year, parts[1], parts[0], date)) return false;
  if (count > 3 && !TryEncodeTime(parts[3], parts[4], parts[5], 0, time)) return false;
  dateTime = date + time;
  return true;
}

}  // namespace vindral
