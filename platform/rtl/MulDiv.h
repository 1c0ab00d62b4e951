#pragma once
// MulDiv as the Windows API computes it: A × B in 64 bits, divided by C and
// rounded half away from zero; -1 when C is 0 or the result does not fit in
// 32 bits (drawing code that scales by percentages relies on both).

#include <cstdint>

namespace vindral {

constexpr int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
  if (C == 0) return -1;
  int64_t Product = int64_t(A) * B, Divisor = C;
  if (Divisor < 0) Product = -Product, Divisor = -Divisor;
  const int64_t Half = Divisor / 2;
  const int64_t Result = Product >= 0 ? (Product + Half) / Divisor : (Product - Half) / Divisor;
  if (Result > 2147483647 || Result < -2147483647) return -1;
  return int32_t(Result);
}

}  // namespace vindral
