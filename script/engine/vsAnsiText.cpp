/*
 * Converts text between UTF-8 and Windows-1252 and gives case mapping and comparison in two
 * senses, A-Z only and the whole code page. Both converters look at the bytes first, so pure ASCII
 * comes back as a plain copy. The code-page case functions share one pair of 256-byte tables built
 * at first use, while collation converts both sides to UTF-8 and leaves the ordering to the
 * foundation library.
 */
#include "script/engine/vsAnsiText.h"

#include "foundation/text/CodePages.h"
#include "foundation/text/TextCase.h"

#include <algorithm>
#include <cstdint>

namespace vindral {

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length or 0 when invalid.
size_t DecodeUtf8(std::string_view AText, size_t I, uint32_t& Cp) {
  const auto B0 = uint8_t(AText[I]);
  size_t Len;
  if (B0 < 0x80) {
    Cp = B0;
    return 1;
  } else if ((B0 & 0xE0) == 0xC0) {
    Len = 2;
    Cp = B0 & 0x1F;
  } else if ((B0 & 0xF0) == 0xE0) {
    Len = 3;
    Cp = B0 & 0x0F;
  } else if ((B0 & 0xF8) == 0xF0) {
    Len = 4;
    Cp = B0 & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
  // inside the view.
  if (I + Len > AText.size()) return 0;
  for (size_t K = 1; K < Len; ++K) {
    const auto B = uint8_t(AText[I + K]);
    if ((B & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A4 starts with 3, then (3 << 6) | 0x24 gives 0xE4.
    Cp = (Cp << 6) | (B & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((Len == 2 && Cp < 0x80) || (Len == 3 && Cp < 0x800) || (Len == 4 && Cp < 0x10000) || Cp > 0x10FFFF ||
      (Cp >= 0xD800 && Cp <= 0xDFFF))
    return 0;
  return Len;
}

}  // namespace

bool IsValidUtf8(std::string_view AText) {
  for (size_t I = 0; I < AText.size();) {
    uint32_t Cp;
    const size_t Len = DecodeUtf8(AText, I, Cp);
    if (Len == 0) return false;
    I += Len;
  }
  return true;
}

std::string Utf8ToAnsi(std::string_view AText) {
  bool Ascii = true;
  for (char C : AText)
    if (uint8_t(C) >= 0x80) {
      Ascii = false;
      break;
    }
  if (Ascii || !IsValidUtf8(AText)) return std::string(AText);
  return Utf8ToWindows1252(AText);
}

std::string AnsiToUtf8(std::string_view AText) {
  for (char C : AText)
    if (uint8_t(C) >= 0x80) return Windows1252ToUtf8(AText);
  return std::string(AText);
}

std::string AsciiUpperCase(std::string_view AText) {
  std::string AOut(AText);
  for (char& C : AOut) C = AsciiUpper(C);
  return AOut;
}

std::string AsciiLowerCase(std::string_view AText) {
  std::string AOut(AText);
  for (char& C : AOut) C = AsciiLower(C);
  return AOut;
}

bool SameText(std::string_view A, std::string_view B) {
  // Folding A-Z never changes a length, so different sizes settle the answer.
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (AsciiUpper(A[I]) != AsciiUpper(B[I])) return false;
  return true;
}

namespace {
struct TCaseMaps {
  char Upper[256];
  char Lower[256];
  TCaseMaps() {
    // Both tables start as the identity, so a byte without a case partner in the code page maps to
    // itself.
    for (int B = 0; B < 256; ++B) Upper[B] = Lower[B] = char(B);
    for (int B = 0; B < 256; ++B) {
      const int AUpper = Windows1252Byte(UpperCaseChar(Windows1252Char((unsigned char)B)));
      if (AUpper >= 0 && AUpper != B) {
        // One pair fills both tables: for 'a' (97), Upper[97] becomes 65 and Lower[65] becomes 97.
        Upper[B] = char(AUpper);
        Lower[AUpper] = char(B);
      }
    }
  }
};
const TCaseMaps& CaseMaps() {
  static const TCaseMaps AMaps;
  return AMaps;
}
}  // namespace

char AnsiUpperChar(char C) {
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  return CaseMaps().Upper[uint8_t(C)];
}
const char* AnsiUpperTable() {
  return CaseMaps().Upper;
}
char AnsiLowerChar(char C) {
  return CaseMaps().Lower[uint8_t(C)];
}
std::string AnsiUpperCase(std::string_view AText) {
  const TCaseMaps& M = CaseMaps();
  std::string AOut(AText);
  for (char& C : AOut) C = M.Upper[uint8_t(C)];
  return AOut;
}
std::string AnsiLowerCase(std::string_view AText) {
  const TCaseMaps& M = CaseMaps();
  std::string AOut(AText);
  for (char& C : AOut) C = M.Lower[uint8_t(C)];
  return AOut;
}

int AnsiCompareText(std::string_view A, std::string_view B) {
  return CompareTextNoCase(Windows1252ToUtf8(A), Windows1252ToUtf8(B));
}

// Case only breaks ties: "abc" and "aBc" compare equal as text, then differ at index 1, where the
// lower-case 'b' puts A first and gives -1.
int AnsiCompareStr(std::string_view A, std::string_view B) {
  const int R = AnsiCompareText(A, B);
  if (R != 0) return R;
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I)
    if (A[I] != B[I]) {
      const bool ALowerFirst = AnsiLowerChar(A[I]) == A[I];
      return ALowerFirst ? -1 : 1;
    }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

}  // namespace vindral
