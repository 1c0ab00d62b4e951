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

void SortByCallbacks(int Count, const std::function<int(int, int)>& Compare, const std::function<void(int, int)>& Swap) {
  if (Count < 1) return;
  std::function<void(int, int)> sort = [&](int L, int R) {
    int i;
    do {
      i = L;
      int j = R, p = L + ((R - L) >> 1);
      do {
        while (Compare(i, p) < 0) ++i;
        while (Compare(j, p) > 0) --j;
        if (i <= j) {
          // The pivot item travels with the swap.
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
          Swap(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      if (L < j) sort(L, j);
      L = i;
    } while (i < R);
  };
  sort(0, Count - 1);
}

bool EqualGUID(const void* A, const void* B) { return std::memcmp(A, B, 16) == 0; }

bool PxFileExistsW(const std::string& FileName) { return PxFileExists(FileName); }

bool OpenClipboardRetry() {
  for (int attempt = 0; attempt < 10; ++attempt) {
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
  std::string lower = PxLowerCase(S);
  if (lower.rfind("http://", 0) == 0) return 1;
  if (lower.rfind("https://", 0) == 0) return 2;
  if (lower.rfind("ftp://", 0) == 0) return 3;
  return 0;
}

std::string ExtractFileExtLower(const std::string& FileName, bool IncludeDot) {
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return PxLowerCase(FileName.substr(IncludeDot ? dot : dot + 1));
}

char* PxStrNew(const char* S) {
  if (!S) return nullptr;
  size_t n = std::strlen(S);
  char* copy = new char[n + 1];
  std::memcpy(copy, S, n + 1);
  return copy;
}

std::string PxTrim(const std::string& S) {
  size_t a = 0, b = S.size();
  while (a < b && static_cast<unsigned char>(S[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(S[b - 1]) <= ' ') --b;
  return S.substr(a, b - a);
}

std::string PxUpperCase(const std::string& S) {
  std::string r = S;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string PxLowerCase(const std::string& S) {
  std::string r = S;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string PxIntToStr(int64_t Value) { return std::to_string(Value); }

int PxStrToIntDef(const std::string& S, int Default) {
  std::string t = PxTrim(S);
  if (t.empty()) return Default;
  const char* p = t.c_str();
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int base = 10;
  if (*p == '$') {
    base = 16;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // strtoll would take a second sign or blanks after the first one.
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return Default;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, base);
  if (errno || *end) return Default;
  // Hexadecimal texts cover the 32 bits, so "$FFFFFFFF" is -1 as in the platform's own conversion.
  if (base == 16 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  else if (v > 2147483648LL || (!negative && v > 2147483647LL)) return Default;
  return static_cast<int>(negative ? -v : v);
}

std::string PxCopy(const std::string& S, int Index, int Count) {
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > static_cast<int>(S.size())) return std::string();
  return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

std::string PxFloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits) {
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  char buffer[512];
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  auto exponent = [&](double v, int precision, int digits) {
    std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, v);
    std::string s = buffer;
    size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    int exp = std::atoi(s.c_str() + e + 1);
    std::string ex = std::to_string(std::abs(exp));
    while (static_cast<int>(ex.size()) < digits) ex = "0" + ex;
    return mantissa + "E" + (exp < 0 ? "-" : "+") + ex;
  };
  switch (Format) {
    case ffExponent: return exponent(Value, Precision, Digits);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      if (std::fabs(Value) >= std::pow(10.0, Precision)) return exponent(Value, Precision, 0);
      std::snprintf(buffer, sizeof buffer, "%.*f", Digits, Value);
      std::string s = buffer;
      if (Format == ffFixed) return s;
      size_t dot = s.find('.');
      std::string whole = s.substr(0, dot == std::string::npos ? s.size() : dot);
      std::string rest = dot == std::string::npos ? "" : s.substr(dot);
      std::string sign;
      if (!whole.empty() && whole[0] == '-') {
        sign = "-";
        whole.erase(0, 1);
      }
      for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ",");
      return sign + whole + rest;
    }
    default: {
      std::snprintf(buffer, sizeof buffer, "%.*G", Precision, Value);
      std::string s = buffer;
      size_t e = s.find('E');
      if (e == std::string::npos) return s;
      int exp = std::atoi(s.c_str() + e + 1);
      std::string ex = std::to_string(std::abs(exp));
      while (static_cast<int>(ex.size()) < Digits) ex = "0" + ex;
      return s.substr(0, e) + "E" + (exp < 0 ? "-" : "+") + ex;
    }
  }
}

std::string PxIntToHex(int64_t Value, int Digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*llX", std::clamp(Digits, 0, 16),
                static_cast<unsigned long long>(Value < 0 ? static_cast<uint32_t>(Value) : Value));
  return buffer;
}

int PxPos(const std::string& SubStr, const std::string& S) {
  if (SubStr.empty()) return 0;
  size_t p = S.find(SubStr);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace vindral
