/*
 * Maps code points to upper case by binary search in sorted tables, and converts between UTF-8,
 * code points and UTF-16. The full mapping tries the expansions first and falls back on the simple
 * one.
 */
#include "platform/rtl/UnicodeCase.h"

#include <algorithm>

#include "platform/rtl/UnicodeCaseTable.h"

namespace vindral {

char32_t UnicodeUpperCase(char32_t C) {
  if (C < 0x80) return (C >= 'a' && C <= 'z') ? C - 0x20 : C;
  const TUpperCaseRun* End = kUpperCaseRuns + kUpperCaseRunCount;
  // The last run that starts at or before C.
  const TUpperCaseRun* R =
      std::upper_bound(kUpperCaseRuns, End, C, [](char32_t X, const TUpperCaseRun& Run) { return X < Run.First; });
  if (R == kUpperCaseRuns) return C;
  --R;
  const char32_t Offset = C - R->First;
  // A run may skip code points: with Step 2, offset 3 lies between two members and stays
  // unchanged, as does anything past the last member.
  if (Offset % R->Step || Offset / R->Step >= R->Count) return C;
  return static_cast<char32_t>(static_cast<int>(C) + R->Delta);
}

void AppendUnicodeUpperCase(char32_t C, std::u32string& Out) {
  // ß (0xDF) is the lowest code point with an expansion, so lower ones skip the search.
  if (C >= 0xDF) {
    const TUpperCaseExpansion* End = kUpperCaseExpansions + kUpperCaseExpansionCount;
    const TUpperCaseExpansion* E = std::lower_bound(
        kUpperCaseExpansions, End, C, [](const TUpperCaseExpansion& X, char32_t Code) { return X.Code < Code; });
    if (E != End && E->Code == C) {
      for (char32_t U : E->Upper)
        if (U) Out.push_back(U);
      return;
    }
  }
  Out.push_back(UnicodeUpperCase(C));
}

void AppendUtf16(char32_t C, std::u16string& Out) {
  if (C < 0x10000) {
    Out.push_back(static_cast<char16_t>(C));
  } else {
    // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give 0xD83D, the lower ten
    // 0xDE00.
    Out.push_back(static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10)));
    Out.push_back(static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF)));
  }
}

bool DecodeStrictUtf8(std::string_view Text, std::u32string& Out) {
  Out.clear();
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    const unsigned char B = static_cast<unsigned char>(Text[I]);
    if (B < 0x80) {
      Out.push_back(B);
      ++I;
      continue;
    }
    int Length;
    char32_t C, Least;
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would exceed U+10FFFF.
    if (B >= 0xC2 && B <= 0xDF) {
      Length = 2, C = B & 0x1F, Least = 0x80;
    } else if (B >= 0xE0 && B <= 0xEF) {
      Length = 3, C = B & 0x0F, Least = 0x800;
    } else if (B >= 0xF0 && B <= 0xF4) {
      Length = 4, C = B & 0x07, Least = 0x10000;
    } else {
      return false;
    }
    if (Text.size() - I < static_cast<size_t>(Length)) return false;
    for (int K = 1; K < Length; ++K) {
      const unsigned char Next = static_cast<unsigned char>(Text[I + K]);
      if ((Next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
      C = (C << 6) | (Next & 0x3F);
    }
    // Least catches overlong forms the first byte lets through, such as E0 80 80, which decodes to
    // 0.
    if (C < Least || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return false;
    Out.push_back(C);
    I += Length;
  }
  return true;
}

}  // namespace vindral
