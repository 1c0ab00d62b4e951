/*
 * Raises numbers to powers and turns a real value into a ratio of two ints. Whole exponents that
 * fit an int are worked out by multiplication, other exponents through base-2 logarithms, so a
 * negative finite base with a fractional exponent gives NaN. FloatToFraction settles special
 * values first, then runs a bounded continued-fraction loop.
 */
#include "imaging/model/PxNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vindral {

long double IntPowerExt(long double Base, int Exponent) {
  // Widened so that negating INT_MIN does not overflow.
  long long E = Exponent;
  bool Negative = E < 0;
  if (Negative) E = -E;
  long double Result = 1;
  long double Square = Base;
  while (E > 0) {
    // Square holds Base to the power 1, 2, 4, 8 and so on, and the set bits of E pick the factors:
    // exponent 13 (binary 1101) uses powers 1, 4 and 8.
    if (E & 1) Result *= Square;
    Square *= Square;
    E >>= 1;
  }
  return Negative ? 1 / Result : Result;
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
    long long E = static_cast<long long>(Exponent);
    // Taken before the switch, so zero with a negative whole exponent gives 0 here and not a
    // division by zero.
    if (Base == 0) return E == 0 ? 1 : 0;
    switch (E) {
      case 0:
        return 1;
      case 1:
        return Base;
      case 2:
        return static_cast<long double>(Base) * Base;
      case -1:
        return 1 / static_cast<long double>(Base);
      case -2:
        return 1 / (static_cast<long double>(Base) * Base);
      default:
        return IntPowerExt(Base, static_cast<int>(E));
    }
  }
  return std::exp2l(Exponent * std::log2l(Base));
}

void FloatToFraction(int& Num, int& Den, double Value, double Accuracy) {
  int Sign = Value < 0 ? -1 : 1;
  double Z = std::fabs(Value);
  // Values beyond what a numerator can hold (and NaN) take the largest one.
  if (!(Z == Z) || Z > 2147483647.0) {
    Num = Sign * 999999999;
    Den = 1;
    return;
  }
  // Whole values must leave here, because the loop divides by the fractional part.
  if (Z == std::trunc(Z)) {
    Num = static_cast<int>(std::trunc(Value));
    Den = 1;
    return;
  }
  if (Z < 1e-19) {
    Num = Sign;
    Den = 999999999;
    return;
  }
  if (Z > 1e19) {
    Num = Sign * 999999999;
    Den = 1;
    return;
  }
  double AbsValue = Z;
  double ADen = 1, PrevDen = 0, ANum = 0;
  // Bounded: doubles have at most about 40 meaningful continued-fraction terms.
  for (int Step = 0; Step < 64; ++Step) {
    Z = 1 / (Z - std::trunc(Z));
    // For 0.4 with Accuracy 0.01, the first step has Z = 2.5 and gives 1/2; the second has Z = 2
    // and denominator 2 * 2 + 1 = 5, giving 2/5.
    double Next = ADen * std::trunc(Z) + PrevDen;
    PrevDen = ADen;
    ADen = Next;
    ANum = std::trunc(AbsValue * ADen + 0.5);
    if (std::fabs(AbsValue - ANum / ADen) < Accuracy || Z == std::trunc(Z)) break;
    if (ADen > 2147483647.0 || ANum > 2147483647.0) break;
  }
  // The last step may leave a term the integers cannot hold.
  Num = Sign * static_cast<int>(std::min(ANum, 2147483647.0));
  Den = static_cast<int>(std::min(ADen, 2147483647.0));
}

}  // namespace vindral
