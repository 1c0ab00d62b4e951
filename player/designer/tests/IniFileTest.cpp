/*
 * Checks the INI reader and writer on real files in the test's folder. Reading is tested on files
 * given byte by byte, which pins the rules for quotes, blanks, case, duplicates, length, numbers
 * and encodings. Writing is tested in three ways: by looking at the raw bytes, by reading the file
 * back with a new TIniFile, and by letting Python's configparser read it.
 */
#include "player/designer/IniFile.h"

#include <gtest/gtest.h>

#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

using testing::ReadFileBytes;
using testing::TestFolder;
using testing::WriteFileBytes;

// Each call writes the same t.ini again, so a test that calls it twice finishes with the first
// file before making the second.
std::string MakeIni(const std::string& Body) {
  const std::string Name = (TestFolder() / "t.ini").string();
  WriteFileBytes(Name, Body);
  return Name;
}

TEST(IniFile, ReadsStringsAsTheProfileFunctionsDo) {
  const TIniFile Ini(
      MakeIni("; comment\r\n"
              "stray=before any section\r\n"
              "[Title]\r\n"
              "Text=  \"  quoted blanks  \"  \r\n"
              "Twice=\"\"inner\"\"\r\n"
              "Single='kept'\r\n"
              "Half=\"open\r\n"
              "Empty=\r\n"
              "  Spaced Key  =  v  \r\n"
              "first=1\r\n"
              "FIRST=2\r\n"
              "NoEquals\r\n"
              "[title]\r\n"
              "Later=merged\r\n"));
  // One outer pair of double quotes is removed and blanks outside it are trimmed, while blanks
  // inside stay. Of two equal keys the first wins, and sections that differ only in case are
  // merged. An empty value is returned as empty; the default appears only when there is no such
  // key in the section.
  struct Case {
    const char* Section;
    const char* Key;
    const char* Expected;
  } Cases[] = {
      {"Title", "Text", "  quoted blanks  "},
      {"Title", "Twice", "\"inner\""},
      {"Title", "Single", "'kept'"},
      {"Title", "Half", "\"open"},
      {"Title", "Empty", ""},
      {"TITLE", "spaced key", "v"},
      {"Title", "First", "1"},
      {"Title", "Later", "merged"},
      {"Title", "NoEquals", "<default>"},
      {"Title", "stray", "<default>"},
      {"Missing", "Text", "<default>"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Section) + "/" + C.Key);
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, "<default>"), C.Expected);
  }
}

TEST(IniFile, ReadsAtMost2047Characters) {
  // The limit counts characters, not bytes of the result: 2047 umlauts come back as 4094 bytes of
  // UTF-8.
  const std::string Long(3000, 'x');
  const std::string Umlauts(2100, '\xE4');  // Windows-1252 "ä"
  const TIniFile Ini(MakeIni("[S]\r\nLong=" + Long + "\r\nU=" + Umlauts + "\r\n"));
  EXPECT_EQ(Ini.ReadString("S", "Long", ""), std::string(2047, 'x'));
  std::string Expected;
  for (int I = 0; I < 2047; ++I) Expected += "\xC3\xA4";
  EXPECT_EQ(Ini.ReadString("S", "U", ""), Expected);
}

TEST(IniFile, NumbersAndBooleansFallBackToTheDefault) {
  // Both $ and 0x start a hexadecimal number, and $FFFFFFFF wraps round to -1. The whole value
  // must be a number that fits, so 12abc and 99999999999 give the default.
  const TIniFile Ini(
      MakeIni("[N]\r\nDec=42\r\nNeg=-7\r\nHex=$FF\r\nHex2=0x10\r\nColor=$FFFFFFFF\r\nWord=abc\r\n"
              "Tail=12abc\r\nEmpty=\r\nBig=99999999999\r\nQuoted=\"5\"\r\n"
              "T=1\r\nF=0\r\nTwo=2\r\nYes=yes\r\n"));
  struct Case {
    const char* Key;
    int Expected;
  } Ints[] = {{"Dec", 42},  {"Neg", -7},   {"Hex", 255}, {"Hex2", 16},  {"Color", -1},  {"Word", 99},
              {"Tail", 99}, {"Empty", 99}, {"Big", 99},  {"Quoted", 5}, {"Missing", 99}};
  for (const Case& C : Ints) {
    SCOPED_TRACE(C.Key);
    EXPECT_EQ(Ini.ReadInteger("N", C.Key, 99), C.Expected);
  }
  EXPECT_TRUE(Ini.ReadBool("N", "T", false));
  EXPECT_FALSE(Ini.ReadBool("N", "F", true));
  // A number other than 0 counts as true. A word such as yes is no number, so it gives the
  // default, whichever that is.
  EXPECT_TRUE(Ini.ReadBool("N", "Two", false));
  EXPECT_TRUE(Ini.ReadBool("N", "Yes", true));
  EXPECT_FALSE(Ini.ReadBool("N", "Yes", false));
  EXPECT_TRUE(Ini.ReadBool("N", "Missing", true));
}

TEST(IniFile, WritesWindows1252AndReadsItBack) {
  const std::string Name = (TestFolder() / "w.ini").string();
  {
    TIniFile Ini(Name);
    Ini.WriteString("Title", "Text", "Größe €");
    Ini.WriteBool("Title", "Use", true);
    Ini.WriteBool("Title", "Shadow", false);
    // This is $FF000000 as a signed number, so it shows that the sign survives writing and
    // reading.
    Ini.WriteInteger("Background", "Color", -16777216);
    Ini.WriteString("Title", "text", "Größe € neu");  // same key, other case
    // The line break is taken out on writing; left in, it would start a second line and make b a
    // key of its own.
    Ini.WriteString("Title", "Broken", "a\r\nb=c");
    ASSERT_TRUE(Ini.UpdateFile());
  }
  const std::string Bytes = ReadFileBytes(Name);
  // The literal is split after \xDF because the following e would otherwise be read as another
  // hexadecimal digit. The key keeps its first spelling, Text, though the later write used text.
  EXPECT_NE(Bytes.find("Text=Gr\xF6\xDF"
                       "e \x80 neu\r\n"),
            std::string::npos);
  EXPECT_NE(Bytes.find("Use=1\r\n"), std::string::npos);
  EXPECT_NE(Bytes.find("Shadow=0\r\n"), std::string::npos);
  const TIniFile Back(Name);
  EXPECT_EQ(Back.ReadString("title", "TEXT", ""), "Größe € neu");
  EXPECT_EQ(Back.ReadInteger("Background", "Color", 0), -16777216);
  EXPECT_EQ(Back.ReadString("Title", "Broken", ""), "ab=c");
}

TEST(IniFile, AcceptsUtf8Input) {
  // UTF-8 is recognised without a byte order mark, and lines may end in LF alone.
  const TIniFile Plain(MakeIni("[S]\nK=Größe\n"));
  EXPECT_EQ(Plain.ReadString("S", "K", ""), "Größe");
  // The mark has to be skipped, or the line would not begin with the bracket of [S].
  const TIniFile Bom(MakeIni("\xEF\xBB\xBF[S]\nK=Größe\n"));
  EXPECT_EQ(Bom.ReadString("S", "K", ""), "Größe");
}

TEST(IniFile, PythonConfigparserReadsWhatWeWrite) {
  VINDRAL_REQUIRE_TOOL("python3");
  const std::string Name = (TestFolder() / "c.ini").string();
  TIniFile Ini(Name);
  Ini.WriteString("Images", "Pic0", "/tmp/a b/Bild ä.jpg");
  // The quotes are part of the value and reach the file as given. The text also holds the
  // characters another reader could take for a comment, a separator or a placeholder.
  Ini.WriteString("Info", "Line0", "\"  50% = halb; # kein Kommentar  \"");
  Ini.WriteInteger("Settings", "Compression", 75);
  ASSERT_TRUE(Ini.UpdateFile());
  const auto R =
      testing::RunProcess({"/usr/bin/python3", (testing::TestSourceFolder() / "read_ini.py").string(), Name});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  // The sections come out in the order in which they were first written.
  EXPECT_EQ(R.Output,
            "Images/Pic0=/tmp/a b/Bild ä.jpg\n"
            "Info/Line0=\"  50% = halb; # kein Kommentar  \"\n"
            "Settings/Compression=75\n");
}

}  // namespace
}  // namespace vindral
