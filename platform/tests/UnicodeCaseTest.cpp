// The upper-case tables against Qt's, over every code point, and the
// registry's name order against the order of Qt's upper-cased strings.
#include <gtest/gtest.h>

#include <QChar>
#include <QList>
#include <QString>
#include <random>

#include "platform/registry/RegistryKey.h"
#include "platform/rtl/UnicodeCase.h"

using namespace vindral;

namespace {

// Compares upper-casing, UTF-8 decoding and registry name order with Qt's results, which serve as
// the reference. The mapping test walks the whole code point range without the surrogates and
// counts mismatches, so a broken table gives a failed total instead of a flood of messages. The
// name test rebuilds the expected order from Qt strings and runs it against fixed and random
// names.
bool IsCodePoint(char32_t C) {
  return C < 0xD800 || (C > 0xDFFF && C <= 0x10FFFF);
}

TEST(UnicodeCaseTest, EveryCodePointMapsAsQtMapsIt) {
  int Simple = 0, Full = 0;
  for (char32_t C = 0; C <= 0x10FFFF; ++C) {
    if (!IsCodePoint(C)) continue;
    // The simple mapping returns a single code point, so it cannot turn ß into SS; the full
    // mapping below appends as many as it needs.
    if (UnicodeUpperCase(C) != QChar::toUpper(C)) ++Simple;
    std::u32string Ours;
    AppendUnicodeUpperCase(C, Ours);
    const QList<uint> Qt = QString::fromUcs4(&C, 1).toUpper().toUcs4();
    if (Ours != std::u32string(Qt.begin(), Qt.end())) ++Full;
  }
  EXPECT_EQ(Simple, 0);
  EXPECT_EQ(Full, 0);
  std::u32string Strasse;
  for (char32_t C : std::u32string_view(U"straße")) AppendUnicodeUpperCase(C, Strasse);
  EXPECT_EQ(Strasse, U"STRASSE");
  EXPECT_EQ(UnicodeUpperCase(U'ß'), U'ß');
}

TEST(UnicodeCaseTest, StrictUtf8) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case Cases[] = {
      {"abc", true},           {"\xC3\xA4", true},      {"\xF0\x9F\x98\x80", true},
      {"\xEF\xBB\xBFx", true}, {"\xC3", false},         {"\xC0\x80", false},
      {"\xE0\x80\x80", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
      {"\x80", false},         {"a\xC3(", false},       {"\xFF", false},
  };
  for (const Case& C : Cases) {
    std::u32string Out;
    const bool Ours = DecodeStrictUtf8(C.Text, Out);
    EXPECT_EQ(Ours, C.Valid) << C.Text;
    const QByteArray Bytes(C.Text);
    if (Bytes.startsWith("\xEF\xBB\xBF")) continue;  // Qt drops a leading byte order mark
    // Qt replaces malformed bytes while decoding, so encoding again gives the same bytes only if
    // the text was valid.
    EXPECT_EQ(Ours, QString::fromUtf8(Bytes).toUtf8() == Bytes) << C.Text;
    if (Ours) {
      const QList<uint> Qt = QString::fromUtf8(Bytes).toUcs4();
      EXPECT_EQ(Out, std::u32string(Qt.begin(), Qt.end()));
    }
  }
}

// The order the registry had while it compared Qt's upper-cased strings.
int QtNameOrder(const std::string& A, const std::string& B) {
  auto Key = [](const std::string& S) {
    const QByteArray Bytes(S.data(), qsizetype(S.size()));
    QString Text = QString::fromUtf8(Bytes);
    // Bytes that survive the round trip get Qt's full upper case. The rest, including names with a
    // leading byte order mark, are read as Latin-1, where only a to z change: 'a' is 97, less 32
    // gives 65, 'A'.
    if (Text.toUtf8() == Bytes) return Text.toUpper();
    QString Latin = QString::fromLatin1(Bytes);
    for (QChar& C : Latin)
      if (C >= QChar('a') && C <= QChar('z')) C = QChar(C.unicode() - 32);
    return Latin;
  };
  // QString compares UTF-16 units, so a character beyond the basic plane, stored as surrogates
  // from 0xD800 up, sorts before one at 0xE000.
  const int C = Key(A).compare(Key(B));
  // Reduced to -1, 0 or 1 because the test compares results for equality, not just for the same
  // sign.
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

TEST(UnicodeCaseTest, RegistryNamesOrderAsBefore) {
  std::vector<std::string> Names = {"",
                                    "a",
                                    "A",
                                    "Straße",
                                    "STRASSE",
                                    "Ärger",
                                    "arger",
                                    "zebra",
                                    "\xC3\x84x",
                                    "\xC4x",
                                    "\xFF",
                                    "\xEF\xBB\xBF"
                                    "a",
                                    "\xF0\x9F\x98\x80",
                                    "\xEE\x80\x80",
                                    "\xEF\xAC\x81",
                                    "\xC5\x89n",
                                    "\xCE\x90",
                                    "\xC3\x9F\xC3\x9F"};
  // And random mixtures of ASCII, Latin-1 letters, expansions, bytes that
  // are no UTF-8 and characters beyond the basic plane.
  const char* Pieces[] = {"a",    "Z",    "\xC3\xA4", "\xC3\x9F", "\xEF\xAC\x80", "\xF0\x90\x90\xA8",
                          "\xE4", "\xDF", "_",        "1"};
  // The fixed seed gives the same names on every run.
  std::mt19937 Random(7);
  for (int I = 0; I < 400; ++I) {
    std::string S;
    // Zero to four pieces, so empty and repeated names can occur.
    for (int K = Random() % 5; K > 0; --K) S += Pieces[Random() % std::size(Pieces)];
    Names.push_back(S);
  }
  int Differences = 0;
  for (const std::string& A : Names)
    for (const std::string& B : Names)
      if (RegistryNameCompare(A, B) != QtNameOrder(A, B)) {
        // Prints the first four mismatches; the total is checked after the loops.
        if (++Differences < 5) ADD_FAILURE() << "'" << A << "' against '" << B << "'";
      }
  EXPECT_EQ(Differences, 0);
}

}  // namespace
