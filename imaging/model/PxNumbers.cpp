#include "imaging/model/PxNumbers.h"

#include <climits>
#include <cmath>

namespace vindral {

long double IntPowerExt(long double Base, int Exponent) {
  long long e = Exponent;
  bool negative = e < 0;
  if (negative) e = -e;
  long double result = 1;
  long double square = Base;
  while (e > 0) {
    if (e & 1) result *= square;
    square *= square;
    e >>= 1;
  }
  return negative ? 1 / result : result;
}

long double PowerExt(long double Base, long double Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  if (std::truncl(Exponent) == Exponent && std::fabs(Exponent) <= INT_MAX)
    return IntPowerExt(Base, static_cast<int>(Exponent));
  return std::exp2l(Exponent * std::log2l(Base));
}

long double PowerDouble(double Base, double Exponent) {
  if (std::trunc(Exponent) == Exponent && std::fabs(Exponent) < 2147483647.0) {
    long long e = static_cast<long long>(Exponent);
    if (Base == 0) return e == 0 ? 1 : 0;
    switch (e) {
      case 0: return 1;
      case 1: return Base;
      case 2: return static_cast<long double>(Base) * Base;
      case -1: return 1 / static_cast<long double>(Base);
      case -2: return 1 / (static_cast<long double>(Base) * Base);
      default: return IntPowerExt(Base, static_cast<int>(e));
    }
  }
  return std::exp2l(Exponent * std::log2l(Base));
}

void FloatToFraction(int& Num, int& Den, double Value, double Accuracy) {
  int sign = Value < 0 ? -1 : 1;
  double z = std::fabs(Value);
  if (z == std::trunc(z)) {
    Num = static_cast<int>(std::trunc(Value));
    Den = 1;
    return;
  }
  if (z < 1e-19) {
    Num = sign;
    Den = 999999999;
    return;
  }
  if (z > 1e19) {
    Num = sign * 999999999;
    Den = 1;
    return;
  }
  double absValue = z;
  double den = 1, prevDen = 0, num = 0;
  // Bounded: doubles have at most about 40 meaningful continued-fraction terms.
  for (int step = 0; step < 64; ++step) {
    z = 1 / (z - std::trunc(z));
    double next = den * std::trunc(z) + prevDen;
    prevDen = den;
    den = next;
    num = std::trunc(absValue * den + 0.5);
    if (std::fabs(absValue - num / den) < Accuracy || z == std::trunc(z)) break;
    if (den > 2147483647.0) break;
  }
  Num = sign * static_cast<int>(num);
  Den = static_cast<int>(den);
}

}  // namespace vindral
