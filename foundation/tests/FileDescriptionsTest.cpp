/*
 * Checks the description lists that live in a file named DESCRIPT.ION beside the files they
 * describe. The first tests work on a parsed vector of lines in memory. The later ones go through
 * DescRead and DescWrite, which take the path of the described file and find the list in its
 * folder. They look at the returned text and also at the bytes, name, permissions and leftovers on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/files/FileDescriptions.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;
namespace fs = std::filesystem;

TEST(FileDescriptions, LinesMatchByNameWithoutCaseAndBlankAfterIt) {
  // The first name begins with the second one, so a lookup by mere prefix would stop at the wrong
  // line for readme.txt.
  const std::vector<std::string> List = DescParseLines(
      "readme.txtx longer name\r\n"
      "readme.txt Die Liesmich\r\n"
      "\"My File.jpg\" mit Blank\r\n"
      "plain.jpg\r\n"  // no blank after the name: describes nothing
      "last.png ohne Zeilenende");
  // A folder part in front of the name is ignored. "My" finds nothing, because the quoted name
  // counts as a whole and does not end at its first blank.
  struct Case {
    std::string FileName, Expected;
  } Cases[] = {
      {"README.TXT", "Die Liesmich"},
      {"/some/where/readme.txt", "Die Liesmich"},
      {"readme.txtx", "longer name"},
      {"my file.JPG", "mit Blank"},
      {"My", ""},
      {"plain.jpg", ""},
      {"last.png", "ohne Zeilenende"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.FileName);
    EXPECT_EQ(DescListRead(List, C.FileName), C.Expected);
  }
}

TEST(FileDescriptions, ApplyReplacesKeepsFormAndRemoves) {
  std::vector<std::string> List = DescParseLines("\"a b.jpg\" alt\r\nc.jpg alt\r\n");
  // The entry is found without regard to case but takes over the new spelling, so "a b.jpg" turns
  // into "A B.jpg".
  DescApply(List, "A B.jpg", "neu");
  // CR and LF become one blank apiece, so the text stays on one line: two blanks in the middle and
  // one at the end.
  DescApply(List, "d e.jpg", "zwei\r\nZeilen\n");
  // An empty text deletes the entry; for an unknown name it adds none.
  DescApply(List, "c.jpg", "");
  DescApply(List, "unknown.jpg", "");
  EXPECT_EQ(List, (std::vector<std::string>{"\"A B.jpg\" neu", "\"d e.jpg\" zwei  Zeilen "}));
  // Long descriptions are read up to their first 1024 characters.
  DescApply(List, "long.txt", std::string(1500, 'x'));
  EXPECT_EQ(DescListRead(List, "long.txt"), std::string(kDescMaxLength, 'x'));
}

TEST(FileDescriptions, RoundTripKeepsUmlautsAsCodePage850) {
  VINDRAL_REQUIRE_TOOL("iconv");
  const fs::path Dir = TestFolder() / "bilder";
  fs::create_directories(Dir);
  ASSERT_TRUE(DescWrite((Dir / "Größe.jpg").string(), "Äpfel über Öl, süß"));
  ASSERT_TRUE(DescWrite((Dir / "My File.jpg").string(), "zweite"));
  // Ö and ö compare as equal, but ß is not the same as SS.
  EXPECT_EQ(DescRead((Dir / "GRÖSSE.jpg").string()), "");
  EXPECT_EQ(DescRead((Dir / "GRÖßE.JPG").string()), "Äpfel über Öl, süß");
  EXPECT_EQ(DescRead((Dir / "my file.jpg").string()), "zweite");

  const std::string Bytes = ReadFileBytes(Dir / "DESCRIPT.ION");
  // The literal is cut after \xE1 and \x81 because the next letters, e and b, are hex digits and
  // would be read as part of the escape.
  EXPECT_EQ(Bytes,
            "Gr\x94\xE1"
            "e.jpg \x8E"
            "pfel \x81"
            "ber \x99l, s\x81\xE1\r\n\"My File.jpg\" zweite\r\n");
  const auto Decoded = vindral::testing::RunProcess(
      {vindral::testing::ToolPath("iconv"), "-f", "CP850", "-t", "UTF-8", (Dir / "DESCRIPT.ION").string()});
  ASSERT_EQ(Decoded.ExitCode, 0);
  EXPECT_EQ(Decoded.Output, "Größe.jpg Äpfel über Öl, süß\r\n\"My File.jpg\" zweite\r\n");

  EXPECT_EQ(DescListCreate(Dir.string()).size(), 2u);
  EXPECT_EQ(DescListRead(DescListCreate(Dir.string() + "/"), "größe.jpg"), "Äpfel über Öl, süß");

  // Removing both lines removes the file; no temporary file is left behind.
  ASSERT_TRUE(DescWrite((Dir / "Größe.jpg").string(), ""));
  ASSERT_TRUE(DescWrite((Dir / "My File.jpg").string(), ""));
  EXPECT_TRUE(fs::is_empty(Dir));
  // Removing a description that never existed counts as success and must not create a list file.
  EXPECT_TRUE(DescWrite((Dir / "nothing.jpg").string(), ""));
  EXPECT_TRUE(fs::is_empty(Dir));
}

TEST(FileDescriptions, FileIsFoundInAnyLetterCaseAndKeepsItsName) {
  const fs::path Dir = TestFolder() / "alt";
  fs::create_directories(Dir);
  WriteFileBytes(Dir / "descript.ion", "a.jpg eins\r\n");
  // Unusual permissions make it visible if rewriting the list puts a new file with default rights
  // in its place.
  fs::permissions(Dir / "descript.ion", fs::perms(0640));
  EXPECT_EQ(DescRead((Dir / "A.JPG").string()), "eins");
  ASSERT_TRUE(DescWrite((Dir / "b.jpg").string(), "zwei"));
  EXPECT_EQ(ReadFileBytes(Dir / "descript.ion"), "a.jpg eins\r\nb.jpg zwei\r\n");
  EXPECT_FALSE(fs::exists(Dir / "DESCRIPT.ION"));
  EXPECT_EQ(fs::status(Dir / "descript.ion").permissions(), fs::perms(0640));
  size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : fs::directory_iterator(Dir)) ++Count;
  EXPECT_EQ(Count, 1u);
}

TEST(FileDescriptions, MissingFilesAndBadNamesFailQuietly) {
  const fs::path Dir = TestFolder() / "leer";
  fs::create_directories(Dir);
  EXPECT_TRUE(DescListCreate(Dir.string()).empty());
  EXPECT_TRUE(DescListCreate((Dir / "missing").string()).empty());
  EXPECT_EQ(DescRead((Dir / "x.jpg").string()), "");
  // A line break inside the name would split the entry in two, so the write is refused.
  EXPECT_FALSE(DescWrite((Dir / "zwei\nZeilen.jpg").string(), "x"));
  // Code page 850 has none of these characters; the write fails instead of storing a substitute.
  for (const char* Name : {"Файл.jpg", "Ÿ.jpg", "€.jpg"}) EXPECT_FALSE(DescWrite((Dir / Name).string(), "x")) << Name;
  EXPECT_FALSE(DescWrite((Dir / "missing" / "x.jpg").string(), "x"));
  EXPECT_FALSE(DescWrite(Dir.string() + "/", "x"));
  EXPECT_TRUE(fs::is_empty(Dir));
}
