/*
 * Decides, without a window, what an edit field accepts, and converts its text to numbers and
 * back. AllowedChars builds the character set that FilterEditKey tests a single key against and
 * IsBadText a whole text, so both need the set built for the same edit type. The converters stand
 * apart from that set and check their input themselves. BinaryValue answers unreadable text with a
 * partial value or 0, while HexValue, IntegerValue and FloatValue raise EConvertError.
 */
#include "script/image_api/MultiEditRules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/engine/vsHostErrors.h"

namespace vindral::vcl {

namespace {

using T = TMultiEditTypes;

// Both ends are included. The casts to uint8_t keep codes from 128 on positive, and the int
// counter can pass 255, where an 8-bit one would wrap and loop for ever.
void AllowRange(TAllowedChars& A, char AFrom, char ATo) {
  for (int C = uint8_t(AFrom); C <= uint8_t(ATo); ++C) A.set(size_t(C));
}

[[noreturn]] void RaiseConvert(const QString& AText, const char* AKind) {
  throw EHostError("EConvertError", "'" + AText.toStdString() + "' ist kein gültiger " + AKind);
}

// The run time's trimming: every character up to the blank.
QString TrimBlanks(const QString& S) {
  // The kept part is the half-open range from A to B; for a text of blanks only, A meets B and the
  // result is empty.
  qsizetype A = 0, B = S.size();
  while (A < B && S[A].unicode() <= ' ') ++A;
  while (B > A && S[B - 1].unicode() <= ' ') --B;
  return S.mid(A, B - A);
}

}  // namespace

bool IsNumericEditType(T::TEditType AType) {
  return AType != T::etString;
}

// ACharSet matters only for etString. The letters of etHex and the exponent mark of etFloat are
// allowed in upper case only: FilterEditKey raises a key to upper case before testing it, but
// IsBadText does not, so a hexadecimal "ff" set from elsewhere counts as bad.
TAllowedChars AllowedChars(T::TEditType AType, T::TStringCharSet ACharSet) {
  TAllowedChars A;
  switch (AType) {
    case T::etBinary:
      AllowRange(A, '0', '1');
      break;
    case T::etFloat:
      AllowRange(A, '0', '9');
      A.set('-');
      A.set('E');
      A.set(size_t(kMultiEditDecimalSeparator));
      break;
    case T::etHex:
      AllowRange(A, '0', '9');
      AllowRange(A, 'A', 'F');
      break;
    case T::etInteger:
      AllowRange(A, '0', '9');
      A.set('-');
      break;
    case T::etString:
      switch (ACharSet) {
        case T::scFull:
          // Setting all 256 bits is also the sign by which FilterEditKey lets characters beyond
          // the 8-bit codes through.
          A.set();
          break;
        case T::scAlpha:
          AllowRange(A, 'A', 'Z');
          AllowRange(A, 'a', 'z');
          break;
        case T::scDigit:
          AllowRange(A, '0', '9');
          break;
        case T::scTime:
          AllowRange(A, '0', '9');
          A.set(':');
          break;
        case T::scDate:
          AllowRange(A, '0', '9');
          A.set('.');
          break;
      }
      break;
  }
  return A;
}

bool IsBadText(T::TEditType AType, const TAllowedChars& AAllowed, QString& AText) {
  if (!IsNumericEditType(AType)) return false;
  // The trimmed text goes back to the caller even when the verdict is bad.
  AText = TrimBlanks(AText);
  if (AText.isEmpty()) return true;
  for (QChar C : AText)
    if (C.unicode() > 255 || !AAllowed.test(C.unicode())) return true;
  if (AType == T::etInteger || AType == T::etFloat) {
    const qsizetype AMinus = AText.indexOf('-');
    // For etFloat this also turns down a negative exponent: in "1E-5" the minus is at index 2.
    if (AMinus > 0 || AText == "-") return true;
  }
  return false;
}

QString BinaryText(int AValue, int ADigits) {
  if (ADigits < 1 || ADigits > 32) return {};
  QString S;
  // The shift works on the unsigned value, so a negative number yields its two's complement bits:
  // -1 with 8 digits gives "11111111", and 5 with 4 digits gives "0101".
  for (int K = ADigits - 1; K >= 0; --K) S += (uint32_t(AValue) >> K) & 1 ? '1' : '0';
  return S;
}

int BinaryValue(const QString& AText) {
  if (AText.size() > 32) return 0;
  uint32_t V = 0;
  uint32_t ABit = 1;
  // Reading from the end gives the last character the weight 1. "12101" adds 1 and 4, stops at the
  // "2" and returns 5; 32 ones return -1.
  for (qsizetype K = AText.size() - 1; K >= 0; --K, ABit <<= 1) {
    if (AText[K] == '1')
      V |= ABit;
    else if (AText[K] != '0')
      break;
  }
  return int(int32_t(V));
}

QString HexText(int AValue, int ADigits) {
  QString S = QString::number(uint32_t(AValue), 16).toUpper();
  // Padding and cutting exclude each other: 10 with 4 digits becomes "000A", -1 with 4 digits is
  // cut from "FFFFFFFF" to "FFFF". With ADigits of 0 or less the text keeps its natural length.
  if (S.size() < ADigits) S = QString(ADigits - S.size(), '0') + S;
  if (ADigits > 0 && S.size() > ADigits) S = S.right(ADigits);
  return S;
}

int HexValue(const QString& AText) {
  const QString S = TrimBlanks(AText);
  if (S.isEmpty()) RaiseConvert("$" + AText, "Integerwert");
  uint64_t V = 0;
  for (QChar C : S) {
    const int D = C.isDigit()                                  ? C.unicode() - '0'
                  : (C.toUpper() >= 'A' && C.toUpper() <= 'F') ? C.toUpper().unicode() - 'A' + 10
                                                               : -1;
    if (D < 0) RaiseConvert("$" + AText, "Integerwert");
    V = V * 16 + uint64_t(D);
    // Checking after every digit keeps V within 32 bits when the next round starts, so the 64-bit
    // product cannot overflow. "FFFFFFFF" is still accepted and returns -1.
    if (V > 0xFFFFFFFFu) RaiseConvert("$" + AText, "Integerwert");
  }
  return int(int32_t(uint32_t(V)));
}

int IntegerValue(const QString& AText) {
  // Blanks may lead, not follow, as the run time reads numbers.
  qsizetype AFirst = 0;
  while (AFirst < AText.size() && AText[AFirst].unicode() <= ' ') ++AFirst;
  const QString S = AText.mid(AFirst);
  qsizetype K = 0;
  bool ANegative = false;
  if (K < S.size() && (S[K] == '-' || S[K] == '+')) ANegative = S[K++] == '-';
  if (K < S.size() && S[K] == '$') return ANegative ? -HexValue(S.mid(K + 1)) : HexValue(S.mid(K + 1));
  // Reached by an empty text and by a sign with nothing after it.
  if (K >= S.size()) RaiseConvert(AText, "Integerwert");
  int64_t V = 0;
  for (; K < S.size(); ++K) {
    // isDigit() also accepts the digits of other scripts; the second test leaves only '0' to '9'.
    if (!S[K].isDigit() || S[K].unicode() > '9') RaiseConvert(AText, "Integerwert");
    V = V * 10 + (S[K].unicode() - '0');
    // The limit is one above the largest int because the sign is applied later: "-2147483648" must
    // pass here, while "2147483648" is caught by the check after the loop.
    if (V > 2147483648LL) RaiseConvert(AText, "Integerwert");
  }
  if (ANegative) V = -V;
  if (V > 2147483647LL) RaiseConvert(AText, "Integerwert");
  return int(V);
}

// Rewrites the text in the form strtod reads. A point raises the error, since only the comma
// counts as separator: "1,5" is read, "1.5" is not.
double FloatValue(const QString& AText) {
  const QString S = TrimBlanks(AText);
  // Only the decimal separator, digits, signs and the exponent mark.
  std::string A;
  bool ADigit = false, AExponent = false;
  for (QChar C : S) {
    if (C == kMultiEditDecimalSeparator) {
      A += '.';
    } else if (C.unicode() >= '0' && C.unicode() <= '9') {
      A += char(C.unicode());
      // Only digits before the exponent mark count, so "E5" has no number and raises.
      if (!AExponent) ADigit = true;
    } else if (C == 'E' || C == 'e') {
      A += 'E';
      AExponent = true;
    } else if (C == '-' || C == '+') {
      A += char(C.unicode());
    } else {
      RaiseConvert(AText, "Gleitkommawert");
    }
  }
  if (!ADigit) RaiseConvert(AText, "Gleitkommawert");
  char* AEnd = nullptr;
  const double V = std::strtod(A.c_str(), &AEnd);
  // strtod must use up the whole text, which rejects misplaced signs such as "1-2"; a value too
  // large for a double, such as "1E999", comes back infinite and raises too.
  if (AEnd != A.c_str() + A.size() || !std::isfinite(V)) RaiseConvert(AText, "Gleitkommawert");
  return V;
}

QString FixedText(double AValue, int APrecision, int ADecimals) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue > 0 ? "INF" : "-INF";
  APrecision = std::clamp(APrecision, 1, 17);
  ADecimals = std::clamp(ADecimals, 0, 18);
  // The value's first APrecision significant digits, then those rounded half
  // up at the last decimal shown: the run time rounds the digits, not the
  // binary value, so 0.125 shows as 0.13 and 1.005 as 1.01.
  char ABuffer[64];
  // One digit before the point and APrecision - 1 after it make exactly APrecision digits, already
  // rounded to that length. The sign is left out here and put back at the end.
  std::snprintf(ABuffer, sizeof ABuffer, "%.*e", APrecision - 1, std::fabs(AValue));
  const std::string AScientific = ABuffer;
  const size_t AMark = AScientific.find('e');
  int AExponent = std::atoi(AScientific.c_str() + AMark + 1);
  std::string ADigits;
  for (char C : AScientific.substr(0, AMark))
    if (C >= '0' && C <= '9') ADigits += C;
  const bool ANegative = std::signbit(AValue);
  std::string S;
  // 1234567 with precision 3 has exponent 6 and becomes "1,23E+06"; ADecimals plays no part in
  // this form.
  if (AValue != 0 && AExponent >= APrecision) {
    // More digits before the separator than significant ones: scientific.
    std::string AMantissa = ADigits.substr(0, 1);
    std::string ARest = ADigits.substr(1);
    while (!ARest.empty() && ARest.back() == '0') ARest.pop_back();
    if (!ARest.empty()) AMantissa += "." + ARest;
    S = AMantissa + "E+" + (AExponent < 10 ? "0" : "") + std::to_string(AExponent);
  } else {
    if (AValue == 0) ADigits = "0", AExponent = 0;
    // The number of leading digits that stay: those before the separator plus ADecimals. 0.125
    // with 2 decimals has exponent -1, so 2 digits stay, and the "5" after them rounds "12" up to
    // "13".
    const int AKeep = AExponent + 1 + ADecimals;
    // The first significant digit lies more than one place behind the last decimal shown, so it
    // cannot round up: 0.0004 with 2 decimals shows as "0,00".
    if (AKeep < 0) {
      ADigits.clear();
    } else if (AKeep < int(ADigits.size())) {
      const bool AUp = ADigits[size_t(AKeep)] >= '5';
      ADigits.resize(size_t(AKeep));
      if (AUp) {
        int K = AKeep - 1;
        for (; K >= 0 && ADigits[size_t(K)] == '9'; --K) ADigits[size_t(K)] = '0';
        if (K >= 0) {
          ++ADigits[size_t(K)];
        } else {
          // The carry ran through every kept digit, so the number gains a place: 9.996 with 2
          // decimals goes from "999" to "1000" with exponent 1 and shows as "10,00".
          ADigits.insert(ADigits.begin(), '1');
          ++AExponent;
        }
      }
    }
    // Digit N of the number stands for 10^(AExponent - N).
    auto DigitAt = [&](int APower) {
      const int N = AExponent - APower;
      return N >= 0 && N < int(ADigits.size()) ? ADigits[size_t(N)] : '0';
    };
    // Starting at power 0 or higher writes the zero before the separator for values below 1.
    for (int APower = std::max(AExponent, 0); APower >= 0; --APower) S += DigitAt(APower);
    if (ADecimals > 0) {
      S += '.';
      for (int K = 1; K <= ADecimals; ++K) S += DigitAt(-K);
    }
    // A value rounded to nothing loses its minus: -0.001 with 2 decimals shows as "0,00".
    if (ANegative && S.find_first_not_of("0.") != std::string::npos) S.insert(S.begin(), '-');
  }
  if (ANegative && S[0] != '-' && S.find('E') != std::string::npos) S.insert(S.begin(), '-');
  QString Q = QString::fromStdString(S);
  Q.replace('.', QChar(kMultiEditDecimalSeparator));
  return Q;
}

// Works out the outcome from the state before the key takes effect and changes nothing itself; the
// caller clears the text when ClearText is set and passes Key on when Accept is true.
TEditKeyResult FilterEditKey(const TEditKeyState& AState, QChar AKey) {
  TEditKeyResult R;
  const bool ANumeric = IsNumericEditType(AState.EditType);
  if (ANumeric) AKey = AKey.toUpper();
  R.Key = AKey;
  bool ASelection = AState.HasSelection;
  int ACaret = AState.Caret;
  if (AState.EditType == T::etInteger || AState.EditType == T::etFloat) {
    if (AKey == '-') {
      if (AState.Text.contains('-')) {
        if (!ASelection) return R.Accept = false, R;
        // A second minus is taken only as a replacement for the whole text, so the caret is then
        // treated as standing at the start.
        R.ClearText = true;
        ASelection = false;
        ACaret = 0;
      }
      if (!ASelection && ACaret != 0) return R.Accept = false, R;
    } else if (AKey == kMultiEditDecimalSeparator) {
      if (AState.Text.contains(kMultiEditDecimalSeparator)) {
        if (!ASelection) return R.Accept = false, R;
        R.ClearText = true;
      }
    }
  }
  // Every character, also those beyond the 8-bit codes, when all are allowed.
  if (AState.Allowed.all()) return R;
  // Code 8 is the backspace, which must work although no restricted set contains it.
  if (AKey != QChar(8) && (AKey.unicode() > 255 || !AState.Allowed.test(AKey.unicode()))) R.Accept = false;
  return R;
}

}  // namespace vindral::vcl
