/*
 * Small helpers for sorting, clipboard and mouse queries, and text and number conversion. They
 * keep no state of their own between calls and build on each other: number parsing trims first,
 * while URL and extension tests lower the case first. The string functions return new strings and
 * leave their arguments alone; unusable input gives a default, an empty string or 0 instead of an
 * exception. The clipboard and mouse queries depend on the Qt application object that exists at
 * the time of the call.
 */
#include "imaging/model/PxSystemHelpers.h"

#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "imaging/model/PxFileBuffer.h"

namespace vindral {

// Quicksort with Hoare partitioning that knows items only by index. Compare therefore has to see
// the list as Swap has left it, and equal items may change their order.
void SortByCallbacks(int Count, const std::function<int(int, int)>& Compare,
                     const std::function<void(int, int)>& Swap) {
  if (Count < 1) return;
  std::function<void(int, int)> Sort = [&](int L, int R) {
    int I;
    do {
      I = L;
      int J = R, P = L + ((R - L) >> 1);
      do {
        while (Compare(I, P) < 0) ++I;
        while (Compare(J, P) > 0) --J;
        // The pivot is an index, not a value, so P has to follow its item; otherwise later
        // comparisons in this pass would use a different item. Swap is also called with I == J and
        // must accept that.
        if (I <= J) {
          // The pivot item travels with the swap.
          if (P == I)
            P = J;
          else if (P == J)
            P = I;
          Swap(I, J);
          ++I;
          --J;
        }
      } while (I <= J);
      // Only the left part recurses; the outer loop goes on with the right part, which starts at
      // I.
      if (L < J) Sort(L, J);
      L = I;
    } while (I < R);
  };
  Sort(0, Count - 1);
}

bool EqualGUID(const void* A, const void* B) {
  return std::memcmp(A, B, 16) == 0;
}

bool PxFileExistsW(const std::string& FileName) {
  return PxFileExists(FileName);
}

// A running QGuiApplication succeeds at the first attempt. With another kind of application
// object, all ten attempts can pass, about 200 ms, before the answer is false.
bool OpenClipboardRetry() {
  for (int Attempt = 0; Attempt < 10; ++Attempt) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    if (!QCoreApplication::instance()) return false;  // no application will appear meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool PrimaryMouseButtonDown() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // Qt reports the primary button as the left one, swapped buttons included.
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

int GetURLType(const std::string& S) {
  std::string Lower = PxLowerCase(S);
  if (Lower.rfind("http://", 0) == 0) return 1;
  if (Lower.rfind("https://", 0) == 0) return 2;
  if (Lower.rfind("ftp://", 0) == 0) return 3;
  return 0;
}

std::string ExtractFileExtLower(const std::string& FileName, bool IncludeDot) {
  size_t Slash = FileName.find_last_of('/');
  size_t Dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension, while "/a.b/c.TIF"
  // gives ".tif" or "tif".
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return std::string();
  return PxLowerCase(FileName.substr(IncludeDot ? Dot : Dot + 1));
}

char* PxStrNew(const char* S) {
  if (!S) return nullptr;
  size_t N = std::strlen(S);
  char* Copy = new char[N + 1];
  // N + 1 bytes include the terminating zero.
  std::memcpy(Copy, S, N + 1);
  return Copy;
}

// Every byte up to 32 counts as blank, control characters included. The unsigned comparison keeps
// bytes from 128 up, as in UTF-8 text, from being trimmed as negative values.
std::string PxTrim(const std::string& S) {
  size_t A = 0, B = S.size();
  while (A < B && static_cast<unsigned char>(S[A]) <= ' ') ++A;
  while (B > A && static_cast<unsigned char>(S[B - 1]) <= ' ') --B;
  return S.substr(A, B - A);
}

std::string PxUpperCase(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return R;
}

// Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string PxLowerCase(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return R;
}

std::string PxIntToStr(int64_t Value) {
  return std::to_string(Value);
}

// Accepts one sign, then decimal digits or hexadecimal ones after "$" or "0x": " -$10 " gives -16.
// Empty text, trailing characters and values out of range give Default.
int PxStrToIntDef(const std::string& S, int Default) {
  std::string T = PxTrim(S);
  if (T.empty()) return Default;
  const char* P = T.c_str();
  bool Negative = false;
  if (*P == '-' || *P == '+') Negative = *P++ == '-';
  int Base = 10;
  if (*P == '$') {
    Base = 16;
    ++P;
  } else if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X')) {
    Base = 16;
    P += 2;
  }
  // strtoll would take a second sign or blanks after the first one.
  if (!std::isxdigit(static_cast<unsigned char>(*P))) return Default;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* End = nullptr;
  long long V = std::strtoll(P, &End, Base);
  if (errno || *End) return Default;
  // Hexadecimal texts cover the 32 bits, so "$FFFFFFFF" is -1 as in the platform's own conversion.
  if (Base == 16 && V <= 0xFFFFFFFFLL)
    V = static_cast<int32_t>(static_cast<uint32_t>(V));
  else if (V > 2147483648LL || (!Negative && V > 2147483647LL))
    return Default;
  // The negation happens in 64 bits, so "-2147483648" passes although its positive value does not
  // fit an int.
  return static_cast<int>(Negative ? -V : V);
}

std::string PxCopy(const std::string& S, int Index, int Count) {
  if (Index < 1) Index = 1;
  // Count is tested before the cast, which would turn a negative value into a huge one. substr
  // shortens a Count beyond the end: "abc" from 2 with 9 gives "bc".
  if (Count <= 0 || Index > static_cast<int>(S.size())) return std::string();
  return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

// Digits means decimals for the fixed formats but the least number of exponent digits for the
// others.
std::string PxFloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits) {
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  char Buffer[512];
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // Rewrites the exponent, since printf pads it to two digits: 1234.5 with precision 3 and 4
  // digits goes from "1.23E+03" to "1.23E+0003".
  auto Exponent = [&](double V, int APrecision, int ADigits) {
    std::snprintf(Buffer, sizeof Buffer, "%.*E", APrecision - 1, V);
    std::string S = Buffer;
    size_t E = S.find('E');
    std::string Mantissa = S.substr(0, E);
    int Exp = std::atoi(S.c_str() + E + 1);
    std::string Ex = std::to_string(std::abs(Exp));
    while (static_cast<int>(Ex.size()) < ADigits) Ex = "0" + Ex;
    return Mantissa + "E" + (Exp < 0 ? "-" : "+") + Ex;
  };
  switch (Format) {
    case ffExponent:
      return Exponent(Value, Precision, Digits);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // A value with more whole digits than Precision switches to exponent form: 1000 with
      // precision 3 gives "1.00E+3".
      if (std::fabs(Value) >= std::pow(10.0, Precision)) return Exponent(Value, Precision, 0);
      std::snprintf(Buffer, sizeof Buffer, "%.*f", Digits, Value);
      std::string S = Buffer;
      if (Format == ffFixed) return S;
      size_t Dot = S.find('.');
      std::string Whole = S.substr(0, Dot == std::string::npos ? S.size() : Dot);
      std::string Rest = Dot == std::string::npos ? "" : S.substr(Dot);
      std::string Sign;
      if (!Whole.empty() && Whole[0] == '-') {
        Sign = "-";
        Whole.erase(0, 1);
      }
      // Commas go in from the right, so positions still to come stay valid: "1234567" becomes
      // "1234,567", then "1,234,567". The sign was taken off before, or "-123" would become
      // "-,123".
      for (int I = static_cast<int>(Whole.size()) - 3; I > 0; I -= 3) Whole.insert(static_cast<size_t>(I), ",");
      return Sign + Whole + Rest;
    }
    default: {
      std::snprintf(Buffer, sizeof Buffer, "%.*G", Precision, Value);
      std::string S = Buffer;
      size_t E = S.find('E');
      if (E == std::string::npos) return S;
      int Exp = std::atoi(S.c_str() + E + 1);
      std::string Ex = std::to_string(std::abs(Exp));
      while (static_cast<int>(Ex.size()) < Digits) Ex = "0" + Ex;
      return S.substr(0, E) + "E" + (Exp < 0 ? "-" : "+") + Ex;
    }
  }
}

// Digits is a minimum width: 255 with 4 gives "00FF". A negative value is written from its low 32
// bits, so -1 gives "FFFFFFFF".
std::string PxIntToHex(int64_t Value, int Digits) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%0*llX", std::clamp(Digits, 0, 16),
                static_cast<unsigned long long>(Value < 0 ? static_cast<uint32_t>(Value) : Value));
  return Buffer;
}

int PxPos(const std::string& SubStr, const std::string& S) {
  // find would report an empty SubStr at position 0, which would come out as 1.
  if (SubStr.empty()) return 0;
  size_t P = S.find(SubStr);
  return P == std::string::npos ? 0 : static_cast<int>(P) + 1;
}

}  // namespace vindral
