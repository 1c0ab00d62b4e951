#include "foundation/text/TextCase.h"

#include <dlfcn.h>
#include <unicode/ucol.h>

#include "foundation/text/Utf8Text.h"
#include "platform/rtl/UnicodeCase.h"

namespace vindral {

char32_t UpperCaseChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x0178;  // ÿ -> Ÿ, both in the ANSI code page
    return c;                      // ß, µ and the signs stay
  }
  switch (c) {
    case 0x0161:
      return 0x0160;  // š
    case 0x0153:
      return 0x0152;  // œ
    case 0x017E:
      return 0x017D;  // ž
    default:
      break;
  }
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // escaped bytes stay as they are
  return UnicodeUpperCase(c);
}

std::u32string UpperCaseCodePoints(std::u32string_view text) {
  std::u32string result(text);
  for (char32_t& c : result) c = UpperCaseChar(c);
  return result;
}

std::string UpperCaseText(std::string_view text) {
  return CodePointsToUtf8(UpperCaseCodePoints(Utf8ToCodePoints(text)));
}

namespace {

#define VINDRAL_ICU_TEXT_(X) #X
#define VINDRAL_ICU_TEXT(X) VINDRAL_ICU_TEXT_(X)

// ICU's collation, loaded when a program first compares texts: the many
// programs that never do start without it.
struct TIcuCollation {
  decltype(&ucol_open) Open = nullptr;
  decltype(&ucol_setAttribute) SetAttribute = nullptr;
  decltype(&ucol_strcoll) Compare = nullptr;
  decltype(&ucol_close) Close = nullptr;
};

const TIcuCollation& Icu() {
  static const TIcuCollation Library = [] {
    TIcuCollation L;
    void* Handle = dlopen("libicui18n.so." VINDRAL_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return L;
    L.Open = reinterpret_cast<decltype(L.Open)>(dlsym(Handle, VINDRAL_ICU_TEXT(ucol_open)));
    L.SetAttribute = reinterpret_cast<decltype(L.SetAttribute)>(dlsym(Handle, VINDRAL_ICU_TEXT(ucol_setAttribute)));
    L.Compare = reinterpret_cast<decltype(L.Compare)>(dlsym(Handle, VINDRAL_ICU_TEXT(ucol_strcoll)));
    L.Close = reinterpret_cast<decltype(L.Close)>(dlsym(Handle, VINDRAL_ICU_TEXT(ucol_close)));
    if (!L.Open || !L.SetAttribute || !L.Compare || !L.Close) L = TIcuCollation();
    return L;
  }();
  return Library;
}

// German order, letter case ignored (accents count), canonically equivalent
// texts equal whatever the order of their combining marks; one collator per
// thread, as ICU's are not shared.
struct TThreadCollator {
  UCollator* Collator = nullptr;
  TThreadCollator() {
    const TIcuCollation& L = Icu();
    if (!L.Open) return;
    UErrorCode Status = U_ZERO_ERROR;
    Collator = L.Open("de_DE", &Status);
    if (U_FAILURE(Status)) {
      if (Collator) L.Close(Collator);
      Collator = nullptr;
      return;
    }
    L.SetAttribute(Collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &Status);
    L.SetAttribute(Collator, UCOL_STRENGTH, UCOL_SECONDARY, &Status);
    if (U_FAILURE(Status)) {
      L.Close(Collator);
      Collator = nullptr;
    }
  }
  ~TThreadCollator() {
    if (Collator) Icu().Close(Collator);
  }
};

// UTF-16 as the collator takes it: each byte that starts no valid sequence
// becomes U+FFFD, and a leading byte order mark is dropped.
std::u16string CollationText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::u16string out;
  out.reserve(text.size());
  std::u32string one;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (!DecodeStrictUtf8(text.substr(i, length), one) || one.size() != 1) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    AppendUtf16(one[0], out);
    i += length;
  }
  return out;
}

}  // namespace

int CompareTextNoCase(std::string_view a, std::string_view b) {
  thread_local TThreadCollator collator;
  if (!collator.Collator) {
    // Without ICU: the upper-case forms, code point by code point.
    const std::u32string x = UpperCaseCodePoints(Utf8ToCodePoints(a)), y = UpperCaseCodePoints(Utf8ToCodePoints(b));
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const std::u16string x = CollationText(a), y = CollationText(b);
  const UCollationResult result =
      Icu().Compare(collator.Collator, reinterpret_cast<const UChar*>(x.data()), static_cast<int32_t>(x.size()),
                    reinterpret_cast<const UChar*>(y.data()), static_cast<int32_t>(y.size()));
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

}  // namespace vindral
