/*
 * Turns numbers, colours, flags and dates into text and back. Number parsing checks its own
 * grammar and rewrites the text with "." before converting; the separator it expects comes from a
 * process-wide override or, without one, from the C locale. Writing a float goes the other way:
 * snprintf follows the locale and the separator is replaced afterwards. Bad text shows up as
 * False, a default or a zero, depending on the parser.
 */
#include "imaging/io/IOValueText.h"

#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <ctime>

#include "foundation/text/DateTime.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// Zero means no override. It is atomic because one thread may set it while others parse.
std::atomic<char> SeparatorOverride{0};

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string TrimBlanks(const std::string& S) {
  size_t AA = 0, AB = S.size();
  while (AA < AB && IsBlank(S[AA])) ++AA;
  while (AB > AA && IsBlank(S[AB - 1])) --AB;
  return S.substr(AA, AB - AA);
}

// Number syntax: [sign] digits [separator digits] [E [sign] digits], with at
// least one digit before the exponent. Written with "." for from_chars,
// which ignores the process locale.
bool ParseWithSeparator(const std::string& Text, char Separator, double& Value) {
  std::string AS = TrimBlanks(Text);
  if (AS.empty()) return false;
  std::string Plain;
  size_t AI = 0;
  if (AS[AI] == '+' || AS[AI] == '-') Plain += AS[AI++];
  // Counts digits on both sides of the separator, so "5." and ".5" pass when "." is the separator,
  // while a lone "." is refused.
  int Digits = 0;
  while (AI < AS.size() && AS[AI] >= '0' && AS[AI] <= '9') Plain += AS[AI++], ++Digits;
  if (AI < AS.size() && AS[AI] == Separator) {
    Plain += '.';
    ++AI;
    while (AI < AS.size() && AS[AI] >= '0' && AS[AI] <= '9') Plain += AS[AI++], ++Digits;
  }
  if (Digits == 0) return false;
  if (AI < AS.size() && (AS[AI] == 'E' || AS[AI] == 'e')) {
    Plain += 'e';
    ++AI;
    if (AI < AS.size() && (AS[AI] == '+' || AS[AI] == '-')) Plain += AS[AI++];
    int ExpDigits = 0;
    while (AI < AS.size() && AS[AI] >= '0' && AS[AI] <= '9') Plain += AS[AI++], ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  // Leftover characters make the whole text invalid, so grouping marks are refused: with "," as
  // separator, "1.234,5" stops at the ".".
  if (AI != AS.size()) return false;
  const char* AFirst = Plain.c_str();
  // from_chars takes a leading minus but not a plus.
  if (*AFirst == '+') ++AFirst;
  double AV = 0;
  auto [end, ec] = std::from_chars(AFirst, Plain.c_str() + Plain.size(), AV);
  // A number outside the range of double, such as 1E999, fails here too, and Value keeps its old
  // content.
  if (ec != std::errc() || end != Plain.c_str() + Plain.size()) return false;
  Value = AV;
  return true;
}

}  // namespace

char DecimalSeparatorChar() {
  char AC = SeparatorOverride.load();
  if (AC) return AC;
  const std::lconv* Lc = std::localeconv();
  // Just the first byte of the locale's separator counts.
  return Lc && Lc->decimal_point && Lc->decimal_point[0] ? Lc->decimal_point[0] : '.';
}

void SetDecimalSeparatorChar(char Separator) {
  SeparatorOverride.store(Separator);
}

bool TryTextToFloat(const std::string& Text, double& Value) {
  return ParseWithSeparator(Text, DecimalSeparatorChar(), Value);
}

double StrToFloatAnySep(const std::string& Text, double Default) {
  double AV = 0;
  if (TryTextToFloat(Text, AV)) return AV;
  // With "," as separator, "1.5" fails at first, becomes "1,5" and gives 1.5. A single character
  // is swapped, so "1,234.5" turns into "1.234.5" and ends in Default.
  std::string AT = Text;
  size_t Comma = AT.find(',');
  if (Comma != std::string::npos) {
    AT[Comma] = '.';
  } else {
    size_t Dot = AT.find('.');
    if (Dot == std::string::npos) return Default;
    AT[Dot] = ',';
  }
  return TryTextToFloat(AT, AV) ? AV : Default;
}

std::string FloatToStrDot(double Value) {
  char ABuffer[64];
  std::snprintf(ABuffer, sizeof ABuffer, "%.15G", Value);
  std::string AS = ABuffer;
  // The exponent as the run-time library writes it: "1E20", "1.5E-7".
  size_t AE = AS.find('E');
  if (AE != std::string::npos) {
    std::string Mantissa = AS.substr(0, AE);
    std::string Exponent = AS.substr(AE + 1);
    bool Negative = !Exponent.empty() && Exponent[0] == '-';
    // snprintf writes an exponent sign and at least two digits, as in 1E+20 or 1.5E-07. The plus
    // and the leading zeros go, but the loop leaves the last digit.
    if (!Exponent.empty() && (Exponent[0] == '+' || Exponent[0] == '-')) Exponent.erase(0, 1);
    while (Exponent.size() > 1 && Exponent[0] == '0') Exponent.erase(0, 1);
    AS = Mantissa + "E" + (Negative ? "-" : "") + Exponent;
  }
  // The locale used by snprintf and the override can differ, so a comma is replaced as well as the
  // current separator.
  const char Sep = DecimalSeparatorChar();
  for (char& AC : AS)
    if (AC == ',' || AC == Sep) AC = '.';
  return AS;
}

std::string StripControlChars(const std::string& Text) {
  std::string AOut;
  AOut.reserve(Text.size());
  // Unsigned, so bytes from 128 up, as in UTF-8 text, pass the test; as signed values they would
  // be negative and be dropped.
  for (unsigned char AC : Text)
    if (AC >= 32 && AC != 127) AOut += static_cast<char>(AC);
  return AOut;
}

std::string TRGBToText(TRGB Color) {
  return std::to_string(Color.r) + "," + std::to_string(Color.g) + "," + std::to_string(Color.b);
}

TRGB TextToTRGB(const std::string& Text) {
  uint8_t Parts[3] = {0, 0, 0};
  size_t AStart = 0;
  for (int AI = 0; AI < 3 && AStart <= Text.size(); ++AI) {
    size_t Comma = Text.find(',', AStart);
    std::string Piece = Text.substr(AStart, Comma == std::string::npos ? std::string::npos : Comma - AStart);
    // The cast keeps the low 8 bits: "300" gives 44, not 255.
    Parts[AI] = static_cast<uint8_t>(PxStrToIntDef(TrimBlanks(Piece), 0));
    if (Comma == std::string::npos) break;
    AStart = Comma + 1;
  }
  // TRGB is filled blue first, so the parts go in reversed: "10,20,30" gives red 10 and blue 30.
  return TRGB{Parts[2], Parts[1], Parts[0]};
}

std::string BoolToText(bool Value) {
  return Value ? "1" : "0";
}

bool TextToBool(const std::string& Text) {
  std::string AU = PxUpperCase(Text);
  return AU == "1" || AU == "TRUE" || AU == "T";
}

std::string DateToShortText(double Date) {
  DateTimeFields AF = DecodeDateTime(Date);
  char ABuffer[32];
  std::snprintf(ABuffer, sizeof ABuffer, "%02d.%02d.%04d", AF.Day, AF.Month, AF.Year);
  return ABuffer;
}

bool ShortTextToDate(const std::string& Text, double& Date) {
  std::string AS = TrimBlanks(Text);
  int Part[3] = {0, 0, 0};
  int Digits[3] = {0, 0, 0};
  int AK = 0;
  // Collects three digit groups. A "." needs a digit before it and a third one is refused; the
  // limit of four digits per group also keeps Part from overflowing.
  for (char AC : AS) {
    if (AC >= '0' && AC <= '9') {
      if (Digits[AK] >= 4) return false;
      Part[AK] = Part[AK] * 10 + (AC - '0');
      ++Digits[AK];
    } else if (AC == '.' && AK < 2 && Digits[AK] > 0) {
      ++AK;
    } else {
      return false;
    }
  }
  if (AK != 2 || Digits[0] > 2 || Digits[1] > 2 || (Digits[2] != 2 && Digits[2] != 4)) return false;
  int AYear = Part[2];
  // Two-digit years pivot at 50: "49" is 2049 and "50" is 1950.
  if (Digits[2] == 2) AYear += AYear < 50 ? 2000 : 1900;
  const int ADay = Part[0], AMonth = Part[1];
  // February is listed with 29 days; the leap-year test below then refuses the 29th in other
  // years, so 29.02.2000 passes and 29.02.1900 fails.
  static const int KDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > KDays[AMonth - 1]) return false;
  const bool Leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  if (AMonth == 2 && ADay == 29 && !Leap) return false;
  DateTimeFields AF;
  AF.Year = AYear;
  AF.Month = AMonth;
  AF.Day = ADay;
  Date = EncodeDateTime(AF);
  return true;
}

double TodayDate() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  // Fills the caller's own struct, where localtime would use a buffer shared between threads.
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below.
  localtime_r(&Now, &Local);
  DateTimeFields AF;
  AF.Year = Local.tm_year + 1900;
  AF.Month = Local.tm_mon + 1;
  AF.Day = Local.tm_mday;
  return EncodeDateTime(AF);
}

}  // namespace vindral
