#pragma once
// Text is UTF-8 in std::string. Routines that count or move characters work
// on code points, so their positions equal those of the same text in the
// script language's 8-bit strings. Bytes that are no valid UTF-8 survive a
// round trip: each becomes one code point of its own (U+DC80..U+DCFF).

#include <string>
#include <string_view>

namespace vindral {

std::u32string Utf8ToCodePoints(std::string_view text);
std::string CodePointsToUtf8(std::u32string_view codePoints);
void AppendUtf8(std::string& out, char32_t codePoint);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view text);

}  // namespace vindral
