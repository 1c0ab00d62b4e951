// The information lines under the pictures, on JPEGs tagged by exiftool,
// and the header and footer placeholders.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/print/InfoLineText.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A 30 x 20 JPEG made by ImageMagick, with the EXIF tags exiftool writes.
std::string TaggedJpeg(const std::string& Name, const std::vector<std::string>& Tags) {
  const std::string Path = (TestFolder() / Name).string();
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed tool run
  // is recorded and the path is still returned.
  EXPECT_EQ(RunProcess({ToolPath("convert"), "-size", "30x20", "xc:red", Path}).ExitCode, 0);
  if (!Tags.empty()) {
    // Without -overwrite_original exiftool would leave a backup copy next to the picture.
    std::vector<std::string> Argv{ToolPath("exiftool"), "-q", "-overwrite_original"};
    Argv.insert(Argv.end(), Tags.begin(), Tags.end());
    Argv.push_back(Path);
    EXPECT_EQ(RunProcess(Argv).ExitCode, 0);
  }
  return Path;
}

// Reads the picture through a browser row whose 30 x 20 matches the JPEG made above; the six
// descriptions supply kinds 12 to 17 in this order.
TInfoPicture Read(const std::string& Path) {
  TPrintPicData Row = MakePrintPicData(psBrowser, Path, 30, 20, 72);
  Row.Descriptions = {"Urlaub", "Anna", "Kamera", "Strand", "Meer und Sand", "Abends"};
  return ReadInfoPicture(Row);
}

}  // namespace

// Checks kinds 1 to 17 with and without their titles, then the indexes 0 and 18 on either side.
// The expected date and size are taken from the fixture at run time, since both depend on when and
// how it was written.
TEST(InfoLineText, AllSeventeenKindsOnAnExiftoolFixture) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  const std::string Path =
      TaggedJpeg("bild.jpg", {"-ImageDescription=Ein Bild", "-Model=Testkamera 7", "-ExposureTime=1/250",
                              "-FNumber=2.83", "-SubjectDistance=3.5", "-FocalLength=6.3"});
  // Numbers are shortened on the way to the text: the F-number 2.83 comes out as 2,8.
  const TInfoPicture P = Read(Path);
  ASSERT_TRUE(P.HasFile);
  const std::string Date = P.FileDate.toString("dd.MM.yyyy").toStdString();
  const std::string Size = std::to_string(std::filesystem::file_size(Path));
  ASSERT_LT(std::filesystem::file_size(Path), 1000u);  // no thousands separator to predict
  struct Case {
    int Kind;
    std::string Plain, Titled;
  } Cases[] = {
      {1, "bild.jpg", "Name: bild.jpg"},
      {2, Path, "Name: " + Path},
      {3, Date, "Dateidatum: " + Date},
      {4, Size + " Bytes", "Dateigröße: " + Size + " Bytes"},
      {5, "30x20", "Bildgröße: 30x20"},
      {6, "Ein Bild", "Beschreibung: Ein Bild"},
      {7, "Testkamera 7", "Kameramodell: Testkamera 7"},
      {8, "1/250 Sek.", "Belichtung: 1/250 Sek."},
      {9, "2,8", "Blende: 2,8"},
      {10, "3,5 Meter", "Entfernung: 3,5 Meter"},
      {11, "6,3", "Brennweite: 6,3"},
      {12, "Urlaub", "Projekt: Urlaub"},
      {13, "Anna", "Autor: Anna"},
      {14, "Kamera", "Quelle: Kamera"},
      {15, "Strand", "Titel: Strand"},
      {16, "Meer und Sand", "Inhalt: Meer und Sand"},
      {17, "Abends", "Beschreibung: Abends"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(InfoLineItems()[C.Kind]);
    EXPECT_EQ(InfoLineText(P, C.Kind, false), C.Plain);
    EXPECT_EQ(InfoLineText(P, C.Kind, true), C.Titled);
  }
  // Eighteen entries for seventeen kinds: index 0 has an entry too but yields no text, and 18 lies
  // past the end.
  EXPECT_EQ(InfoLineItems().size(), 18u);
  EXPECT_EQ(InfoLineText(P, 0, true), "");
  EXPECT_EQ(InfoLineText(P, 18, true), "");
}

// A zero exposure time gives the same empty text as a missing tag, title included. Times of 1 and
// 2.5 seconds are written as plain numbers, not as fractions like 1/250.
TEST(InfoLineText, ExposureLongZeroOrUnset) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Name;
    std::vector<std::string> Tags;
    std::string Text;
  } Cases[] = {
      {"lang.jpg", {"-ExposureTime=2.5"}, "Belichtung: 2,5 Sek."},
      {"eins.jpg", {"-ExposureTime=1"}, "Belichtung: 1 Sek."},
      {"null.jpg", {"-ExposureTime=0"}, ""},
      {"ohne.jpg", {}, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(InfoLineText(Read(TaggedJpeg(C.Name, C.Tags)), 8, true), C.Text);
  }
}

// Without a file the name and size come from the row. The date keeps its title with nothing after
// it, unlike the exposure, which drops the title too.
TEST(InfoLineText, WindowWithoutFileStillHasNameAndSize) {
  TPrintPicData Row = MakePrintPicData(psDocument, "Unbenannt1", 640, 480, 0);
  const TInfoPicture P = ReadInfoPicture(Row);
  EXPECT_FALSE(P.HasFile);
  EXPECT_EQ(InfoLineText(P, 1, false), "Unbenannt1");
  EXPECT_EQ(InfoLineText(P, 5, false), "640x480");
  EXPECT_EQ(InfoLineText(P, 3, true), "Dateidatum: ");
}

// No padding and no thousands separator: 1 stays 1 and 1234.5 becomes 1234,5.
TEST(InfoLineText, ShortestNumberTextWithComma) {
  struct Case {
    double Value;
    const char* Text;
  } Cases[] = {{2.5, "2,5"}, {1, "1"}, {0.1, "0,1"}, {-1, "-1"}, {1234.5, "1234,5"}};
  for (const Case& C : Cases) EXPECT_EQ(FloatText(C.Value), C.Text);
}

// A placeholder is replaced at its first occurrence only, so the second page number in one field
// stays as typed. Unknown names stay too, and blanks around the result are cut. The folder keeps
// its closing slash, and the byte count gets dots: 1234567 becomes 1.234.567.
TEST(HeaderFooterPlaceholders, ReplacedOnceInOrderAndTrimmed) {
  TInfoPicture P;
  P.Name = "/bilder/urlaub/strand.jpg";
  P.HasFile = true;
  P.FileDate = QDateTime(QDate(2024, 7, 9), QTime(8, 5));
  P.FileSize = 1234567;
  TPlaceholderContext C{&P, 2, 5, QDateTime(QDate(2026, 12, 17), QTime(23, 4))};
  struct Case {
    std::string Field, Text;
  } Cases[] = {
      {"Seite [SEITEVONSEITEN]", "Seite 2 von 5"},
      {"[SEITENNUMMER]/[SEITENNUMMER]", "2/[SEITENNUMMER]"},
      {"[BILDDATUM] [BILDUHRZEIT]", "09.07.2024 08:05"},
      {"[BILDDATUMUHRZEIT]", "09.07.2024 08:05"},
      {"[BILDGROESSE] Bytes", "1.234.567 Bytes"},
      {"[BILDNAME] in [BILDPFAD]", "strand.jpg in /bilder/urlaub/"},
      {"  [BILDNAMEPFAD]  ", "/bilder/urlaub/strand.jpg"},
      {"[DATUM], [UHRZEIT]", "17.12.2026, 23:04"},
      {"[DATUMUHRZEIT]", "17.12.2026 23:04"},
      {"frei", "frei"},
      {"[UNBEKANNT]", "[UNBEKANNT]"},
  };
  for (const Case& Cs : Cases) EXPECT_EQ(ReplacePlaceholders(Cs.Field, C), Cs.Text) << Cs.Field;
  EXPECT_EQ(PlaceholderItems().size(), 12u);
}

// A filled part is led by the mark of its side, &l, &c or &r; a part of blanks adds neither mark
// nor text. A context without a picture empties the whole result, even where the parts are plain
// text.
TEST(HeaderFooterPlaceholders, FriendlyTextTakesOnlyFilledParts) {
  TInfoPicture P;
  P.Name = "/a/b.jpg";
  TPlaceholderContext C{&P, 1, 3, QDateTime::currentDateTime()};
  EXPECT_EQ(FriendlyText("[BILDNAME]", "", "[SEITEVONSEITEN]", C), "&lb.jpg&r1 von 3");
  EXPECT_EQ(FriendlyText("  ", "Mitte", "", C), "&cMitte");
  C.Picture = nullptr;  // the empty preview
  EXPECT_EQ(FriendlyText("x", "y", "z", C), "");
}
