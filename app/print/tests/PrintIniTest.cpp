// "Print.ini": the paper formats, read as Windows-1252, bad sections skipped.
#include <gtest/gtest.h>

#include "app/print/PrintIni.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Written as a Windows editor saves it: CRLF, E4 for "ä", C4 for "Ä".
const char Fixture[] =
    "; Papierformate\r\n"
    "[10 x 15]\r\nL\xe4nge=150\r\nBreite=100\r\nText=10 x 15|Fotoformat\r\n\r\n"
    "[Ohne Text]\r\nL\xe4nge=150\r\nBreite=100\r\n\r\n"
    "[Null]\r\nL\xe4nge=0\r\nBreite=100\r\nText=x\r\n\r\n"
    "[Kaputt]\r\nL\xe4nge=abc\r\nBreite=100\r\nText=y\r\n\r\n"
    "[Negativ]\r\nL\xe4nge=150\r\nBreite=-1\r\nText=z\r\n\r\n"
    "[Gr\xf6\xdf"
    "e A5]\r\nL\xc4NGE = 210,5\r\nbreite=148\r\nText=A5 f\xfcr \xc4rzte|Karte|3|4|5\r\n\r\n"
    "[Utf8]\r\nL\xc3\xa4nge=150\r\nBreite=100\r\nText=u\r\n";

}  // namespace

// Two of the seven sections survive. The others lack Text, have a zero, a word or a negative
// number as a length, or spell the key in UTF-8, where the two bytes of "ä" are read as two other
// characters.
TEST(PrintIni, TakesOnlyCompleteSectionsAndReadsWindows1252) {
  const std::vector<TPrintFormat> Formats = ReadPrintFormats(Fixture);
  ASSERT_EQ(Formats.size(), 2u);
  EXPECT_EQ(Formats[0].Name, "10 x 15");
  EXPECT_EQ(Formats[0].Laenge, 150);
  EXPECT_EQ(Formats[0].Breite, 100);
  // Modes 0 to 6 are built in, so 7 is the first format from the file. Its Text is split at the
  // bars.
  EXPECT_EQ(SizeModeLines(7, Formats), (std::vector<std::string>{"10 x 15", "Fotoformat"}));
  // Keys without case, umlauts too; the comma as decimal separator.
  EXPECT_EQ(Formats[1].Name, "Größe A5");
  EXPECT_DOUBLE_EQ(Formats[1].Laenge, 210.5);
  EXPECT_EQ(Formats[1].Breite, 148);
  EXPECT_EQ(Formats[1].Text, "A5 für Ärzte|Karte|3|4|5");
  // The text has five parts, but only four are taken as lines.
  EXPECT_EQ(SizeModeLines(8, Formats).size(), 4u);
  EXPECT_EQ(SizeModeItems(Formats).size(), 9u);
}

// The whole text must be a number: "12mm" gives 0, not 12. A negative number comes through here
// and is turned down when the section is checked.
TEST(PrintIni, NumbersAsTheFileWritesThem) {
  struct Case {
    const char* Text;
    double Value;
  } Cases[] = {{"150", 150}, {" 99,5 ", 99.5}, {"99.5", 99.5}, {"", 0}, {"12mm", 0}, {"abc", 0}, {"-3", -3}};
  for (const Case& C : Cases) EXPECT_DOUBLE_EQ(PrintIniNumber(C.Text), C.Value) << C.Text;
}

TEST(PrintIni, MissingFileGivesTheSevenBuiltInModesOnly) {
  const std::vector<TPrintFormat> Formats = ReadPrintFormatsFile((TestFolder() / "kein" / "Print.ini").string());
  EXPECT_TRUE(Formats.empty());
  EXPECT_EQ(SizeModeItems(Formats).size(), 7u);
  // The same bytes read from disk must give the same two formats.
  WriteFileBytes(TestFolder() / "Print.ini", Fixture);
  EXPECT_EQ(ReadPrintFormatsFile((TestFolder() / "Print.ini").string()).size(), 2u);
}

// "[a]" continues "[A]", since section names are compared without case. Length 150 stays and the
// later 7 is ignored, while width and text are filled in from the second part. The format keeps
// its first place, ahead of "B".
TEST(PrintIni, RepeatedSectionIsOneFormatWithItsFirstValues) {
  const char Bytes[] = "[A]\nL\xe4nge=150\n[B]\nL\xe4nge=1\nBreite=1\nText=b\n[a]\nBreite=100\nText=t\nL\xe4nge=7\n";
  const std::vector<TPrintFormat> Formats = ReadPrintFormats(Bytes);
  ASSERT_EQ(Formats.size(), 2u);
  EXPECT_EQ(Formats[0].Name, "A");
  EXPECT_EQ(Formats[0].Laenge, 150);
  EXPECT_EQ(Formats[0].Breite, 100);
  EXPECT_EQ(Formats[1].Name, "B");
}
