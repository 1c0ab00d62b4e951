#pragma once
// The upper-case tables behind UnicodeCase.h, generated from Qt's Unicode
// data by platform/tools/MakeUnicodeCaseTable.cpp.

#include <cstddef>

namespace vindral {

// Count code points from First, Step apart, each maps to itself + Delta.
struct TUpperCaseRun {
  char32_t First;
  unsigned short Count;
  unsigned char Step;
  int Delta;
};

// A code point whose full upper case is not its simple one (ß -> SS);
// unused places of Upper are 0. Sorted by Code.
struct TUpperCaseExpansion {
  char32_t Code;
  char32_t Upper[3];
};

extern const TUpperCaseRun kUpperCaseRuns[];
extern const size_t kUpperCaseRunCount;
extern const TUpperCaseExpansion kUpperCaseExpansions[];
extern const size_t kUpperCaseExpansionCount;

}  // namespace vindral
