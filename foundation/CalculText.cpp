/*
 * Converts text between UTF-8 and code points, maps characters to Windows-1252 codes and back, and
 * changes case, compares and matches masks on top of that. CalcToChars accepts every byte string,
 * since bytes that are not valid UTF-8 are read as Windows-1252 through CalcCodeChar. Masks and
 * texts are both decoded and lower-cased before they meet, and the sets of a mask are checked
 * before the walk begins. The only shared data is a constant table, so the calls need no order.
 */
#include "foundation/CalculText.h"

#include <QList>
#include <QString>

namespace vindral {

namespace {

// Windows-1252 characters 0x80-0x9F (0 where the code page has none).
const char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString ToQString(const std::u32string& chars) {
  return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

// QString holds UTF-16; toUcs4 joins surrogate pairs, so one character is again one element.
std::u32string FromQString(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace

// Decodes one sequence at a time and falls back byte by byte: in "a", FC, "b" the byte FC starts
// no UTF-8 sequence and becomes U+00FC.
std::u32string CalcToChars(const std::string& Text) {
  std::u32string out;
  out.reserve(Text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t n = Text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int length = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      length = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    }
    // The length test comes first, so the loop never reads past the end when a sequence is cut
    // short.
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Refuses values past Unicode's end, surrogates, and overlong forms: C0 80 would decode to 0
    // in two bytes, so it is read as the two characters À and € instead.
    if (valid && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (length == 2 && cp < 0x80) ||
                  (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)))
      valid = false;
    if (!valid) {
      // A byte that is not UTF-8 is read as the Windows-1252 character it was.
      bool ok;
      // ok needs no check here, because every value from 0 to 255 is a valid code.
      out += CalcCodeChar(c, ok);
      // Only the first byte is used up; the next one is tried anew as the start of a sequence.
      ++i;
    } else {
      out += cp;
      i += length;
    }
  }
  return out;
}

// The size of the value picks one to four bytes, and each byte after the first carries six bits:
// U+20AC gives E2 82 AC.
std::string CalcFromChars(const std::u32string& Chars) {
  std::string out;
  out.reserve(Chars.size());
  for (char32_t c : Chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Gives the Windows-1252 byte where there is one, so € gives 0x80; a character outside the code
// page keeps its code point, which is then above 255.
unsigned CalcCharCode(char32_t C) {
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return C;
  for (unsigned i = 0; i < 32; ++i)
    if (Cp1252High[i] != 0 && Cp1252High[i] == C) return 0x80 + i;
  return C;
}

// Inverse of CalcCharCode for the code page: 0x80 gives €, while the unassigned 0x81 stays U+0081.
// Larger codes are taken as code points. Callers must look at Valid, since 0 is also the proper
// result for code 0.
char32_t CalcCodeChar(long long Code, bool& Valid) {
  Valid = true;
  if (Code >= 0x80 && Code <= 0x9F) {
    const char16_t c = Cp1252High[Code - 0x80];
    return c != 0 ? c : static_cast<char32_t>(Code);
  }
  if (Code >= 0 && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF)) return static_cast<char32_t>(Code);
  Valid = false;
  return 0;
}

// Cases the whole string and not single characters, so the result can be longer than the input: ß
// becomes SS.
std::u32string CalcUpper(const std::u32string& Chars) { return FromQString(ToQString(Chars).toUpper()); }
std::u32string CalcLower(const std::u32string& Chars) { return FromQString(ToQString(Chars).toLower()); }

// Only the sign of the result counts, and the order follows the locale of the process.
int CalcCompareText(const std::string& A, const std::string& B) {
  return QString::localeAwareCompare(QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size())),
                                     QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size())));
}

namespace {

// Whether c is in the set starting after "[" at mask[i]; i ends after "]".
bool InSet(const std::u32string& mask, std::size_t& i, char32_t c, bool& closed) {
  bool negate = false;
  if (i < mask.size() && mask[i] == U'!') {
    negate = true;
    ++i;
  }
  bool found = false;
  closed = false;
  while (i < mask.size()) {
    // A "]" closes the set even as its first character, so "[]" holds nothing and "[!]" accepts
    // any character.
    if (mask[i] == U']') {
      ++i;
      closed = true;
      break;
    }
    char32_t from = mask[i++];
    char32_t to = from;
    // A "-" makes a range only when a character other than "]" follows; "[a-]" holds "a" and "-".
    if (i + 1 < mask.size() && mask[i] == U'-' && mask[i + 1] != U']') {
      to = mask[i + 1];
      i += 2;
    }
    // The loop goes on after a hit, because i has to end behind the "]". A range written
    // backwards, such as "z-a", holds nothing.
    if (c >= from && c <= to) found = true;
  }
  return found != negate;
}

// One mask element at m against c; next receives the element after it.
bool MatchOne(const std::u32string& mask, std::size_t m, char32_t c, std::size_t& next, bool& broken) {
  if (mask[m] == U'?') {
    next = m + 1;
    return true;
  }
  if (mask[m] == U'[') {
    std::size_t i = m + 1;
    bool closed;
    const bool in = InSet(mask, i, c, closed);
    if (!closed) broken = true;
    next = i;
    return in && closed;
  }
  next = m + 1;
  return mask[m] == c;
}

// The usual single-backtrack walk: each "*" remembers where it stood, so a
// failure only moves the text position of the last star on.
bool Match(const std::u32string& text, const std::u32string& mask) {
  std::size_t t = 0, m = 0;
  std::size_t starMask = std::u32string::npos, starText = 0;
  bool broken = false;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == U'*') {
      while (m < mask.size() && mask[m] == U'*') ++m;
      // The star first takes no text at all. For "aab" against "*ab" the walk fails at the second
      // "a", goes back to mask position 1 with text position 1, and then matches.
      starMask = m;
      starText = t;
      continue;
    }
    std::size_t next;
    if (m < mask.size() && MatchOne(mask, m, text[t], next, broken)) {
      ++t;
      m = next;
      continue;
    }
    if (broken) return false;
    // Without an earlier star there is nothing to lengthen, so the first mismatch decides.
    if (starMask == std::u32string::npos) return false;
    m = starMask;
    t = ++starText;
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  // Only stars may be left over once the text is used up, so an empty text matches "" and "*" but
  // not "?".
  return m == mask.size();
}

}  // namespace

bool CalcMatchesMask(const std::string& Text, const std::string& Mask) {
  // Lower-casing both sides makes the match ignore case; a range "[A-Z]" becomes "[a-z]" with it.
  const std::u32string mask = CalcLower(CalcToChars(Mask));
  // A set that is not closed spoils the whole mask.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != U'[') continue;
    bool closed;
    std::size_t k = i + 1;
    // The character 0 is a filler: only closed and the new position matter here.
    InSet(mask, k, 0, closed);
    if (!closed) return false;
    // k is already behind the "]", and the loop adds one: for "[ab]c" k is 4, i becomes 3 and the
    // scan goes on at 4.
    i = k - 1;
  }
  return Match(CalcLower(CalcToChars(Text)), mask);
}

}  // namespace vindral
