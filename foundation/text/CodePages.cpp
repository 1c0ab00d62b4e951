#include "foundation/text/CodePages.h"

#include <array>
#include <unordered_map>

#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

// Covers bytes 0x80 to 0x9F alone, because from 0xA0 on the ANSI byte equals the code point.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Covers bytes 0x80 to 0xFF, and the order is the mapping: entry 4, U+00E4, is byte 0x84.
constexpr std::array<char16_t, 128> kOem850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Single-character stand-ins for characters one code page lacks, the same
// as the system's best-fit conversion between the two pages.
char BestFit(char32_t c) {
  // Reached when a lookup has failed, in either direction: the cases before U+0131 are missing
  // from the OEM page, U+0131 and the line-drawing characters from the ANSI page. Each answer is
  // one ASCII character, valid in both pages.
  switch (c) {
    case 0x201A:
      return ',';
    case 0x2020:
      return '+';
    case 0x02C6:
      return '^';
    case 0x0160:
      return 'S';
    case 0x2039:
      return '<';
    case 0x017D:
      return 'Z';
    case 0x2018:
    case 0x2019:
      return '\'';
    case 0x201C:
    case 0x201D:
      return '"';
    case 0x2022:
      return 'o';
    case 0x2013:
      return '-';
    case 0x02DC:
      return '~';
    case 0x0161:
      return 's';
    case 0x203A:
      return '>';
    case 0x017E:
      return 'z';
    case 0x0178:
      return 'Y';
    case 0x0131:
      return 'i';
    case 0x2502:
      return '|';
    case 0x2500:
      return '-';
    case 0x2524:
    case 0x2510:
    case 0x2514:
    case 0x2534:
    case 0x252C:
    case 0x251C:
    case 0x253C:
    case 0x2518:
    case 0x250C:
      return '+';
    default:
      return '?';
  }
}

// All callers share one map. The static initialiser runs once, even when several threads make the
// first call together.
const std::unordered_map<char32_t, unsigned char>& OemBytes() {
  static const auto table = [] {
    std::unordered_map<char32_t, unsigned char> map;
    for (size_t i = 0; i < kOem850High.size(); ++i) map.emplace(kOem850High[i], static_cast<unsigned char>(0x80 + i));
    return map;
  }();
  return table;
}

const std::unordered_map<char32_t, unsigned char>& AnsiBytes() {
  static const auto table = [] {
    std::unordered_map<char32_t, unsigned char> map;
    for (size_t i = 0; i < kWindows1252High.size(); ++i)
      map.emplace(kWindows1252High[i], static_cast<unsigned char>(0x80 + i));
    return map;
  }();
  return table;
}

// Gives 0 to 255, or -1 for a character without an OEM byte. Callers test the sign before
// narrowing to char, as a char holding an upper byte may itself be negative.
int OemByte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  auto it = OemBytes().find(c);
  return it == OemBytes().end() ? -1 : it->second;
}

}  // namespace

char32_t Windows1252Char(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80];
  return byte;
}

int Windows1252Byte(char32_t c) {
  // U+0080 to U+009F must go through the map: U+0080 is not in it and gives -1, while U+0081 is
  // and gives 0x81.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  auto it = AnsiBytes().find(c);
  return it == AnsiBytes().end() ? -1 : it->second;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string result;
  for (char32_t c : Utf8ToCodePoints(text)) {
    int byte = Windows1252Byte(c);
    result.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return result;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(result, Windows1252Char(static_cast<unsigned char>(byte)));
  return result;
}

std::string Utf8ToOem(std::string_view text) {
  std::string result;
  for (char32_t c : Utf8ToCodePoints(text)) {
    int byte = OemByte(c);
    result.push_back(byte < 0 ? BestFit(c) : static_cast<char>(byte));
  }
  return result;
}

std::string OemToUtf8(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    AppendUtf8(result, b < 0x80 ? char32_t(b) : char32_t(kOem850High[b - 0x80]));
  }
  return result;
}

// For example U+00E4 is ANSI byte 0xE4 and OEM byte 0x84, and 0x84 read as ANSI is U+201E, which
// is what the result holds. A character outside the ANSI page is already a question mark before
// the OEM step.
std::string ANSI2OEM(const std::string& S) {
  // The ANSI bytes of S, read as characters, converted to OEM bytes; the
  // result carries those bytes as ANSI characters again.
  std::string oem;
  for (char byte : Utf8ToWindows1252(S)) {
    char32_t c = Windows1252Char(static_cast<unsigned char>(byte));
    int oemByte = OemByte(c);
    oem.push_back(oemByte < 0 ? BestFit(c) : static_cast<char>(oemByte));
  }
  return Windows1252ToUtf8(oem);
}

// Reads each ANSI byte of S as an OEM byte: U+201E is byte 0x84, which the OEM table turns into
// U+00E4. OEM characters without an ANSI byte go through BestFit, so U+2502 becomes a vertical
// bar.
std::string OEM2ANSI(const std::string& S) {
  std::string ansi;
  for (char byte : Utf8ToWindows1252(S)) {
    auto b = static_cast<unsigned char>(byte);
    char32_t c = b < 0x80 ? char32_t(b) : char32_t(kOem850High[b - 0x80]);
    int ansiByte = Windows1252Byte(c);
    ansi.push_back(ansiByte < 0 ? BestFit(c) : static_cast<char>(ansiByte));
  }
  return Windows1252ToUtf8(ansi);
}

}  // namespace vindral
