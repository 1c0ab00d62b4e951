/*
 * Upper-cases text one code point at a time and compares texts by German sorting rules without
 * regard to case. UpperCaseText decodes, maps each character through UpperCaseChar and encodes
 * again; the comparison uses a collator instead and does not go through that mapping.
 */
#include "foundation/TextCase.h"

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QString>

#include "foundation/Utf8Text.h"

namespace vindral {

char32_t UpperCaseChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c < 0x100) {
    // Small letters lie 0x20 above their capitals here; F7 is left out because it is the sign ÷
    // and would turn into ×.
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
  return QChar::toUpper(static_cast<char32_t>(c));
}

std::u32string UpperCaseCodePoints(std::u32string_view text) {
  std::u32string result(text);
  // One character replaces one, so positions in the result are those of the input.
  for (char32_t& c : result) c = UpperCaseChar(c);
  return result;
}

std::string UpperCaseText(std::string_view text) {
  return CodePointsToUtf8(UpperCaseCodePoints(Utf8ToCodePoints(text)));
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  // Each thread builds its own collator on its first call and keeps it for later ones.
  thread_local QCollator collator = [] {
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  int result = collator.compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                QString::fromUtf8(b.data(), qsizetype(b.size())));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace vindral
