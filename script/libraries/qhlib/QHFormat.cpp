/*
 * Expands a format string by walking it once: plain text is copied, and each specifier is parsed,
 * given its value and padded to its width. A single argument counter runs through the whole call;
 * widths and precisions written as "*" draw from it too, and an index prefix resets it.
 * Floating-point values go through three helpers for fixed, scientific and general notation, which
 * print with the C library and then put in the locale's decimal separator. Bad specifiers, missing
 * values and, under Strict, mismatched types end in one exception, so no partial text is returned.
 */
#include "script/libraries/qhlib/QHFormat.h"

#include <cmath>
#include <cstdio>

#include "script/engine/vsFormat.h"
#include "script/engine/vsHostErrors.h"

namespace vindral::qhlib {

namespace {

[[noreturn]] void FormatError(const std::string& AFormat) {
  throw EHostError("EConvertError", "Format '" + AFormat + "' ungültig oder nicht kompatibel mit Argument");
}

bool IsIntegerKind(const Variant& V) {
  return V.Kind() == TVarKind::Integer;
}
// A date counts as a float, so it passes "%f" even under Strict.
bool IsFloatKind(const Variant& V) {
  return V.Kind() == TVarKind::Float || V.Kind() == TVarKind::DateTime;
}

// Expects bare digits without a sign. A separator goes in wherever the digits still to come are a
// multiple of three: "1234567" gets one at K = 1 (six left) and K = 4 (three left).
std::string GroupThousands(const std::string& Digits, char Sep) {
  std::string Out;
  const size_t N = Digits.size();
  for (size_t K = 0; K < N; ++K) {
    if (K && (N - K) % 3 == 0) Out += Sep;
    Out += Digits[K];
  }
  return Out;
}

// Fixed notation with Prec decimals, the locale's separators; Grouped puts
// thousands separators into the integer part.
std::string Fixed(double V, int Prec, bool Grouped) {
  const char ADec = FormatSettings().DecimalSeparator;
  // The largest double has 309 integer digits; with the callers' limit of 18 decimals the text
  // still fits.
  char Buf[512];
  std::snprintf(Buf, sizeof Buf, "%.*f", Prec, std::fabs(V));
  std::string S = Buf;
  const size_t Dot = S.find('.');
  std::string IntPart = S.substr(0, Dot), Frac = Dot == std::string::npos ? "" : S.substr(Dot + 1);
  if (Grouped) IntPart = GroupThousands(IntPart, ADec == ',' ? '.' : ',');
  // The digits come from the absolute value, so grouping never sees a sign. The minus is added
  // only if a nonzero digit survived rounding: -0.001 with two decimals gives "0,00", not "-0,00".
  std::string Out = (std::signbit(V) && S.find_first_not_of("0.") != std::string::npos ? "-" : "") + IntPart;
  if (!Frac.empty()) Out += ADec + Frac;
  return Out;
}

// Scientific notation as the platform writes it: Prec significant digits,
// an exponent of at least three digits ("1,50000000000000E+000").
std::string Scientific(double V, int Prec) {
  char Buf[512];
  // Prec counts significant digits and printf counts decimals, hence one less: 15 gives 14
  // decimals.
  std::snprintf(Buf, sizeof Buf, "%.*E", std::max(Prec, 1) - 1, V);
  std::string S = Buf;
  const size_t E = S.find('E');
  std::string Mant = S.substr(0, E), Exp = S.substr(E + 2);
  const char ASign = S[E + 1];
  while (Exp.size() < 3) Exp = "0" + Exp;
  for (char& C : Mant)
    if (C == '.') C = FormatSettings().DecimalSeparator;
  return Mant + "E" + ASign + Exp;
}

std::string General(double V, int Prec) {
  // Zero and negative values, including the -1 for "not given", also mean 15 digits.
  if (Prec <= 0 || Prec > 15) Prec = 15;
  char Buf[512];
  std::snprintf(Buf, sizeof Buf, "%.*G", Prec, V);
  std::string S = Buf;
  for (char& C : S)
    if (C == '.') C = FormatSettings().DecimalSeparator;
  // The exponent without a plus sign and leading zeros: "1E-5", "1E20".
  const size_t E = S.find('E');
  if (E != std::string::npos) {
    std::string Mant = S.substr(0, E), Exp = S.substr(E + 1);
    const bool ANeg = Exp[0] == '-';
    // Drops the sign printf always writes; the loop below keeps at least one digit, so "1E-05"
    // becomes "1E-5".
    Exp = Exp.substr(1);
    while (Exp.size() > 1 && Exp[0] == '0') Exp.erase(0, 1);
    S = Mant + "E" + (ANeg ? "-" : "") + Exp;
  }
  return S;
}

}  // namespace

// Surplus arguments are ignored. After an index the following specifiers continue from there:
// "%1:d %d" with 10, 20, 30 gives "20 30".
std::string FormatValues(const std::string& AFormat, const std::vector<Variant>& AArgs, bool Strict) {
  std::string Out;
  size_t ANext = 0;
  const size_t N = AFormat.size();
  auto TakeArg = [&](size_t AIndex) -> const Variant& {
    if (AIndex >= AArgs.size()) FormatError(AFormat);
    return AArgs[AIndex];
  };
  for (size_t P = 0; P < N;) {
    if (AFormat[P] != '%') {
      Out += AFormat[P++];
      continue;
    }
    ++P;
    if (P < N && AFormat[P] == '%') {
      Out += '%';
      ++P;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    auto ReadNumber = [&](int& AValue) -> bool {
      if (P < N && AFormat[P] == '*') {
        ++P;
        const Variant& V = TakeArg(ANext++);
        if (!IsIntegerKind(V) && Strict) FormatError(AFormat);
        AValue = V.AsInteger();
        return true;
      }
      // Returns false with P and AValue untouched, so the caller's default stands.
      if (P >= N || AFormat[P] < '0' || AFormat[P] > '9') return false;
      int64_t A = 0;
      while (P < N && AFormat[P] >= '0' && AFormat[P] <= '9') {
        // The cap keeps a long run of digits from overflowing the int.
        A = std::min<int64_t>(A * 10 + (AFormat[P] - '0'), 100000);
        ++P;
      }
      AValue = int(A);
      return true;
    };
    // -1 means "not given", which must stay distinct from an explicit 0 as in "%.0f".
    int AWidth = -1, APrec = -1, AFirst = -1;
    bool ALeft = false;
    const size_t AMark = P;
    // Only digits can be an index: a "*" here is the width and takes its
    // argument once.
    const bool ADigits = P < N && AFormat[P] >= '0' && AFormat[P] <= '9';
    if (ADigits && ReadNumber(AFirst) && P < N && AFormat[P] == ':') {
      ANext = size_t(std::max(AFirst, 0));
      ++P;
      AFirst = -1;
    } else {
      // The digits were a width, not an index, so they are read again: in "%8d" the 8 is first
      // tried as an index, finds no colon and then becomes AWidth.
      P = AMark;
    }
    if (P < N && AFormat[P] == '-') {
      ALeft = true;
      ++P;
    }
    ReadNumber(AWidth);
    if (P < N && AFormat[P] == '.') {
      ++P;
      if (!ReadNumber(APrec)) APrec = 0;
    }
    if (P >= N) FormatError(AFormat);
    const char AType = char(AFormat[P++] | 0x20);
    // Taken after any "*" values, so "%*d" with 5 and 42 uses 5 as the width and prints 42.
    const Variant& V = TakeArg(ANext++);
    std::string S;
    const bool AIsInt = IsIntegerKind(V), AIsFloat = IsFloatKind(V), AIsString = V.Kind() == TVarKind::String;
    // Booleans are refused for every specifier, even without Strict.
    if (V.Kind() == TVarKind::Boolean) FormatError(AFormat);
    switch (AType) {
      case 'd':
      case 'u':
      case 'x':
      case 'p': {
        if (Strict && !AIsInt) FormatError(AFormat);
        const int32_t I = V.AsInteger();
        char Buf[64];
        // For "d" only the magnitude is printed, widened to 64 bits so that the smallest integer
        // can be negated. The sign follows after zero padding: -5 with "%.3d" goes "5", "005",
        // "-005".
        if (AType == 'd')
          std::snprintf(Buf, sizeof Buf, "%u", unsigned(I < 0 ? -int64_t(I) : I));
        else if (AType == 'u')
          std::snprintf(Buf, sizeof Buf, "%u", uint32_t(I));
        else
          std::snprintf(Buf, sizeof Buf, "%X", uint32_t(I));
        S = Buf;
        // "p" ignores the precision and always shows eight digits: 255 becomes "000000FF".
        const int AMin = AType == 'p' ? 8 : APrec;
        if (AMin > 0 && int(S.size()) < AMin) S.insert(0, size_t(AMin) - S.size(), '0');
        if (AType == 'd' && I < 0) S.insert(0, 1, '-');
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (Strict && !AIsFloat) FormatError(AFormat);
        const double D = V.AsFloat();
        if (AType == 'e') S = Scientific(D, APrec < 0 ? 15 : APrec);
        if (AType == 'f') S = Fixed(D, APrec < 0 ? 2 : std::min(APrec, 18), false);
        if (AType == 'g') S = General(D, APrec);
        if (AType == 'n') S = Fixed(D, APrec < 0 ? 2 : std::min(APrec, 18), true);
        // 0x80 is the euro sign in Windows-1252, a single byte.
        if (AType == 'm') S = Fixed(D, APrec < 0 ? 2 : std::min(APrec, 18), true) + " \x80";
        break;
      }
      case 's':
        if (Strict && !AIsString) FormatError(AFormat);
        S = V.ToAnsi();
        // For strings the precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
        if (APrec >= 0 && size_t(APrec) < S.size()) S.resize(size_t(APrec));
        break;
      default:
        FormatError(AFormat);
    }
    // The width is a minimum; longer text is never cut, and a zero or negative width adds nothing.
    if (AWidth > 0 && int(S.size()) < AWidth) {
      if (ALeft)
        S.append(size_t(AWidth) - S.size(), ' ');
      else
        S.insert(0, size_t(AWidth) - S.size(), ' ');
    }
    Out += S;
  }
  return Out;
}

}  // namespace vindral::qhlib
