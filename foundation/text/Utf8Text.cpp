/*
 * Converts between UTF-8 bytes and code points without losing bytes that are not valid UTF-8. One
 * strict checker measures each sequence; decoding and counting both step by its result, or by one
 * byte when it fails, so their character counts agree. Encoding turns the code points made from
 * invalid bytes back into those bytes.
 */
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

// Byte 0xE9 on its own becomes U+DCE9. These values are surrogates, which the decoder refuses as
// input, so an escaped byte cannot be mistaken for a decoded character.
constexpr char32_t kEscapedByteBase = 0xDC00;

// Length of the valid UTF-8 sequence at text[i], or 0 when it is invalid.
size_t SequenceLength(std::string_view text, size_t i, char32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length;
  char32_t value;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the continuation bytes without a bounds check.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    // For the bytes E2 82 AC, value runs through 0x2, 0x82 and 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no valid UTF-8.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  codePoint = value;
  return length;
}

}  // namespace

std::u32string Utf8ToCodePoints(std::string_view text) {
  std::u32string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t codePoint = 0;
    size_t length = SequenceLength(text, i, codePoint);
    if (length == 0) {
      result.push_back(kEscapedByteBase + static_cast<unsigned char>(text[i]));
      // Only this byte is escaped and decoding resumes at the next one: C3 41 gives U+DCC3, then
      // "A".
      ++i;
    } else {
      result.push_back(codePoint);
      i += length;
    }
  }
  return result;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Must precede the surrogate test below, which would turn an escaped byte into U+FFFD.
  if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
    out.push_back(static_cast<char>(c - kEscapedByteBase));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    AppendUtf8(out, 0xFFFD);
  }
}

std::string CodePointsToUtf8(std::u32string_view codePoints) {
  std::string result;
  result.reserve(codePoints.size());
  for (char32_t c : codePoints) AppendUtf8(result, c);
  return result;
}

// Gives the size of Utf8ToCodePoints(text) without building the string; both loops must keep the
// same step.
size_t Utf8Length(std::string_view text) {
  size_t count = 0, i = 0;
  while (i < text.size()) {
    char32_t codePoint;
    size_t length = SequenceLength(text, i, codePoint);
    i += length == 0 ? 1 : length;
    ++count;
  }
  return count;
}

}  // namespace vindral
