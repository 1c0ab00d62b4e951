#pragma once
// Upper case of Unicode text without a Unicode library: the same mappings
// Qt gives (QChar::toUpper for one code point, QString::toUpper for text),
// so programs that need nothing else of Qt do without it.

#include <string>
#include <string_view>

namespace vindral {

// The simple mapping: one code point to one (ß stays ß).
char32_t UnicodeUpperCase(char32_t C);

// The full mapping, appended to Out: ß becomes "SS", ŉ "ʼN".
void AppendUnicodeUpperCase(char32_t C, std::u32string& Out);

// C in UTF-16: one unit, or a surrogate pair beyond the basic plane.
void AppendUtf16(char32_t C, std::u16string& Out);

// Strict UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF)
// as code points; false, with Out unspecified, for anything else.
bool DecodeStrictUtf8(std::string_view Text, std::u32string& Out);

}  // namespace vindral
