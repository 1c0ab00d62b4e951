/*
 * Supplies the evaluator with its text operations: conversion between UTF-8 and code points,
 * character codes, case changes, ordering and wildcard masks. Work on single characters is done on
 * code points, so that one element is one code point. For a mask, both texts are lower-cased and
 * the sets are checked for closure before the matching walk starts.
 */
#include "foundation/calc/CalculText.h"

#include "foundation/text/CodePages.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"

#include <QList>
#include <QString>

namespace vindral {

namespace {

QString ToQString(const std::u32string& chars) {
  return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

std::u32string FromQString(const QString& s) {
  const QList<uint> ucs4 = s.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace

std::u32string CalcToChars(const std::string& Text) {
  return Utf8ToCodePoints(Text);
}
std::string CalcFromChars(const std::u32string& Chars) {
  return CodePointsToUtf8(Chars);
}

// Characters of Windows-1252 give their byte there, the others their code point: the euro sign
// gives 128, not 8364.
unsigned CalcCharCode(char32_t C) {
  const int byte = Windows1252Byte(C);
  return byte >= 0 ? static_cast<unsigned>(byte) : static_cast<unsigned>(C);
}

char32_t CalcCodeChar(long long Code, bool& Valid) {
  Valid = true;
  if (Code >= 0 && Code <= 0xFF) return Windows1252Char(static_cast<unsigned char>(Code));
  // Surrogates are refused because they are not characters by themselves and have no valid UTF-8
  // form.
  if (Code > 0xFF && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF)) return static_cast<char32_t>(Code);
  Valid = false;
  return 0;
}

std::u32string CalcUpper(const std::u32string& Chars) {
  return UpperCaseCodePoints(Chars);
}
// One character stays one character, so positions do not move.
std::u32string CalcLower(const std::u32string& Chars) {
  std::u32string out = Chars;
  for (char32_t& c : out) {
    if (c < 0x80) {
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
      continue;
    }
    const std::u32string lower = FromQString(ToQString(std::u32string(1, c)).toLower());
    if (lower.size() == 1) c = lower[0];
  }
  return out;
}

// Follows the collation of the user's locale, so the order of two texts can differ between
// systems.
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
    if (mask[i] == U']') {
      ++i;
      closed = true;
      break;
    }
    char32_t from = mask[i++];
    char32_t to = from;
    // A "-" right before "]" is an ordinary character: "[a-]" holds "a" and "-".
    if (i + 1 < mask.size() && mask[i] == U'-' && mask[i + 1] != U']') {
      to = mask[i + 1];
      i += 2;
    }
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
    // Tells Match to give up at once, since moving a star on cannot repair an unclosed set.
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
      // The star takes nothing at first. For "abb" and "*b", the first "b" uses up the mask too
      // early, so the walk returns to the star, lets it take "ab" and matches the last "b".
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
    if (starMask == std::u32string::npos) return false;
    m = starMask;
    t = ++starText;
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

}  // namespace

bool CalcMatchesMask(const std::string& Text, const std::string& Mask) {
  const std::u32string mask = CalcLower(CalcToChars(Mask));
  // A set that is not closed spoils the whole mask.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != U'[') continue;
    bool closed;
    std::size_t k = i + 1;
    // Only the end position and closed matter here; the character 0 is a dummy and the result is
    // ignored.
    InSet(mask, k, 0, closed);
    if (!closed) return false;
    // k is already past the "]", and the loop adds 1 again.
    i = k - 1;
  }
  return Match(CalcLower(CalcToChars(Text)), mask);
}

}  // namespace vindral
