#include "imaging/io/IOValueText.h"

#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <ctime>

#include "foundation/DateTime.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

std::atomic<char> SeparatorOverride{0};

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string TrimBlanks(const std::string& S) {
  size_t a = 0, b = S.size();
  while (a < b && IsBlank(S[a])) ++a;
  while (b > a && IsBlank(S[b - 1])) --b;
  return S.substr(a, b - a);
}

// Number syntax: [sign] digits [separator digits] [E [sign] digits], with at
// least one digit before the exponent. Written with "." for from_chars,
// which ignores the process locale.
bool ParseWithSeparator(const std::string& Text, char Separator, double& Value) {
  std::string s = TrimBlanks(Text);
  if (s.empty()) return false;
  std::string plain;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') plain += s[i++];
  int digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') plain += s[i++], ++digits;
  if (i < s.size() && s[i] == Separator) {
    plain += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') plain += s[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    int expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') plain += s[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  const char* first = plain.c_str();
  if (*first == '+') ++first;
  double v = 0;
  auto [end, ec] = std::from_chars(first, plain.c_str() + plain.size(), v);
  if (ec != std::errc() || end != plain.c_str() + plain.size()) return false;
  Value = v;
  return true;
}

}  // namespace

char DecimalSeparatorChar() {
  char c = SeparatorOverride.load();
  if (c) return c;
  const std::lconv* lc = std::localeconv();
  return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
}

void SetDecimalSeparatorChar(char Separator) {
  SeparatorOverride.store(Separator);
}

bool TryTextToFloat(const std::string& Text, double& Value) {
  return ParseWithSeparator(Text, DecimalSeparatorChar(), Value);
}

double StrToFloatAnySep(const std::string& Text, double Default) {
  double v = 0;
  if (TryTextToFloat(Text, v)) return v;
  std::string t = Text;
  size_t comma = t.find(',');
  if (comma != std::string::npos) {
    t[comma] = '.';
  } else {
    size_t dot = t.find('.');
    if (dot == std::string::npos) return Default;
    t[dot] = ',';
  }
  return TryTextToFloat(t, v) ? v : Default;
}

std::string FloatToStrDot(double Value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", Value);
  std::string s = buffer;
  // The exponent as the run-time library writes it: "1E20", "1.5E-7".
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    s = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  const char sep = DecimalSeparatorChar();
  for (char& c : s)
    if (c == ',' || c == sep) c = '.';
  return s;
}

std::string StripControlChars(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (unsigned char c : Text)
    if (c >= 32 && c != 127) out += static_cast<char>(c);
  return out;
}

std::string TRGBToText(TRGB Color) {
  return std::to_string(Color.r) + "," + std::to_string(Color.g) + "," + std::to_string(Color.b);
}

TRGB TextToTRGB(const std::string& Text) {
  uint8_t parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3 && start <= Text.size(); ++i) {
    size_t comma = Text.find(',', start);
    std::string piece = Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    parts[i] = static_cast<uint8_t>(PxStrToIntDef(TrimBlanks(piece), 0));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return TRGB{parts[2], parts[1], parts[0]};
}

std::string BoolToText(bool Value) {
  return Value ? "1" : "0";
}

bool TextToBool(const std::string& Text) {
  std::string u = PxUpperCase(Text);
  return u == "1" || u == "TRUE" || u == "T";
}

std::string DateToShortText(double Date) {
  DateTimeFields f = DecodeDateTime(Date);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", f.Day, f.Month, f.Year);
  return buffer;
}

bool ShortTextToDate(const std::string& Text, double& Date) {
  std::string s = TrimBlanks(Text);
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (digits[k] >= 4) return false;
      part[k] = part[k] * 10 + (c - '0');
      ++digits[k];
    } else if (c == '.' && k < 2 && digits[k] > 0) {
      ++k;
    } else {
      return false;
    }
  }
  if (k != 2 || digits[0] > 2 || digits[1] > 2 || (digits[2] != 2 && digits[2] != 4)) return false;
  int year = part[2];
  if (digits[2] == 2) year += year < 50 ? 2000 : 1900;
  const int day = part[0], month = part[1];
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  DateTimeFields f;
  f.Year = year;
  f.Month = month;
  f.Day = day;
  Date = EncodeDateTime(f);
  return true;
}

double TodayDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DateTimeFields f;
  f.Year = local.tm_year + 1900;
  f.Month = local.tm_mon + 1;
  f.Day = local.tm_mday;
  return EncodeDateTime(f);
}

}  // namespace vindral
