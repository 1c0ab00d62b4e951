/*
 * Writes values into the registry store, exports them to a .reg file, and compares that file byte
 * by byte or reads it back into values. Export() uses the same file name for each call, so a new
 * export replaces the text of the last one. The remaining tests find the usable monitor area for a
 * point, centre a window in it, and check that a function without a counterpart here throws.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/settings/QHLib2.h"
#include "foundation/settings/RegistryHelpers.h"
#include "platform/registry/RegistryStore.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::TestFolder;

namespace {

const std::string kKey = "Software\\Tarnwick\\Export";

// Writes type and bytes directly, for values the other helpers are not used for here. A failed
// ASSERT leaves only this function, and the calling test goes on.
void SetRaw(const std::string& path, const std::string& name, uint32_t type, std::vector<uint8_t> data) {
  ASSERT_TRUE(RegistryStore::Instance().SetValue(HKEY_CURRENT_USER, path, name, type, data));
}

std::string Export(const std::string& subKey) {
  std::string file = (TestFolder() / "export.reg").string();
  RegExport(HKEY_CURRENT_USER, subKey, file);
  return ReadFileBytes(file);
}

}  // namespace

TEST(RegExport, WritesTheKeyTreeInRegedit4Form) {
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, kKey + "\\Unter"));
  // The empty name is the key's default value, which the file writes as "@".
  RegWriteString(HKEY_CURRENT_USER, kKey, "", "Vorgabe");
  RegWriteString(HKEY_CURRENT_USER, kKey, "Pfad\\Name", "C:\\Ordner \"zitiert\"");
  RegWriteInteger(HKEY_CURRENT_USER, kKey, "Zahl", 0xABCD);
  RegWriteString(HKEY_CURRENT_USER, kKey + "\\Unter", "Größe", "groß");
  // 30 bytes are enough to force a line break: 26 fit on the first line, and the other 4 follow
  // after the backslash.
  std::vector<uint8_t> bytes(30);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0xF0 + i % 16);
  SetRaw(kKey + "\\Unter", "Bin", REG_BINARY, bytes);

  std::string text = Export(kKey + "\\");  // one trailing backslash goes
  // Names and texts are written with one byte per character, so "ß" becomes DF. The literal is
  // split after \xDF because the following "e" would otherwise be read as another hex digit.
  std::string expected =
      "REGEDIT4\r\n"
      "\r\n[HKEY_CURRENT_USER\\Software\\Tarnwick\\Export]\r\n"
      "@=\"Vorgabe\"\r\n"
      "\"Pfad\\\\Name\"=\"C:\\\\Ordner \\\"zitiert\\\"\"\r\n"
      "\"Zahl\"=dword:0000ABCD\r\n"
      "\r\n[HKEY_CURRENT_USER\\Software\\Tarnwick\\Export\\Unter]\r\n"
      "\"Gr\xF6\xDF"
      "e\"=\"gro\xDF\"\r\n"
      "\"Bin\"=hex:F0,F1,F2,F3,F4,F5,F6,F7,F8,F9,FA,FB,FC,FD,FE,FF,F0,F1,F2,F3,F4,F5,F6,F7,F8,F9,\\\r\n"
      "FA,FB,FC,FD\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(Export(kKey), expected);
}

TEST(RegExport, ReadsBackIntoTheSameValues) {
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, kKey));
  RegWriteFloat(HKEY_CURRENT_USER, kKey, "Float", 2.75);
  RegWriteDateTime(HKEY_CURRENT_USER, kKey, "Datum", 45000.5);
  RegWriteExpandString(HKEY_CURRENT_USER, kKey, "Pfad", "%TEMP%\\ä");
  RegWriteString(HKEY_CURRENT_USER, kKey, "Zeilen", "eins\r\nzwei");
  // Quotes and backslashes in both the name and the data: a mistake in escaping or unescaping
  // either one would change what is read back.
  RegWriteString(HKEY_CURRENT_USER, kKey, "\"Anf\\\"", "\\\"");
  // Two strings, each with its closing zero, and one more zero that ends the list.
  SetRaw(kKey, "Mehrere", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
  SetRaw(kKey, "Leer", REG_BINARY, {});

  std::string text = Export(kKey);
  EXPECT_NE(text.find("\"Float\"=hex(0):"), std::string::npos);  // kept, not dropped as ""
  std::map<HKEY, RegistryKey> roots = ReadRegExport(text);
  RegistryKey* read = roots[HKEY_CURRENT_USER].Find(kKey);
  ASSERT_NE(read, nullptr);
  auto original = RegistryStore::Instance().Values(HKEY_CURRENT_USER, kKey);
  ASSERT_TRUE(original);
  // Equal counts rule out extra values, and the loop then looks each one up by name, so the order
  // in the file does not matter.
  ASSERT_EQ(read->Values.size(), original->size());
  for (const RegValue& value : *original) {
    SCOPED_TRACE(value.Name);
    const RegValue* back = read->FindValue(value.Name);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Type, value.Type);
    EXPECT_EQ(back->Data, value.Data);
  }
}

TEST(RegExport, MissingKeyGivesItsHeaderAndUnwritableFileNothing) {
  EXPECT_EQ(Export("Software\\Fehlt"), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Fehlt]\r\n");
  RegExport(HKEY_CURRENT_USER, "Software", (TestFolder() / "kein" / "ordner.reg").string());  // no error
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "A"));
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "B"));
  std::string file = (TestFolder() / "two.reg").string();
  // The keys keep the order given, B before A, under a single file header, and the trailing
  // backslash is dropped here too.
  RegExportEx(HKEY_CURRENT_USER, {"B", "A\\"}, file);
  EXPECT_EQ(ReadFileBytes(file), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\B]\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n");
}

TEST(MonitorArea, CentresOnTheMonitorUnderThePoint) {
  // These rectangles hold right and bottom edges, while TMonitorArea holds width and height: 1920
  // to 3200 becomes a width of 1280.
  std::vector<TScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  TScreenRect work{0, 0, 1920, 1040};  // a panel at the bottom of the first monitor
  struct Case {
    int X, Y;
    TMonitorArea Expected;
  } cases[] = {
      {100, 100, {0, 0, 1920, 1040}},
      {2000, 500, {1920, 0, 1280, 1024}},  // the other monitor keeps its whole rectangle
      {-50, 5000, {0, 0, 1920, 1040}},     // clamped into the desktop
      {9999, 0, {1920, 0, 1280, 1024}},
  };
  for (const Case& c : cases) {
    TMonitorArea area;
    ASSERT_TRUE(MonitorWorkAreaOf(c.X, c.Y, &work, monitors, area));
    EXPECT_EQ(area.Left, c.Expected.Left);
    EXPECT_EQ(area.Top, c.Expected.Top);
    EXPECT_EQ(area.Width, c.Expected.Width);
    EXPECT_EQ(area.Height, c.Expected.Height);
  }
  // A point in a gap of the desktop finds no monitor: nothing is set.
  TMonitorArea untouched{1, 2, 3, 4};
  // The desktop is 1080 high but the second monitor only 1024. The point (2500, 1050) lies inside
  // the desktop, so clamping does not move it onto a monitor.
  EXPECT_FALSE(MonitorWorkAreaOf(2500, 1050, &work, monitors, untouched));
  EXPECT_EQ(untouched.Width, 3);

  TMonitorArea area;
  // Without a work area the whole rectangle of the monitor counts.
  ASSERT_TRUE(MonitorWorkAreaOf(10, 10, nullptr, {{0, 0, 1920, 1080}}, area));
  int left = 0, top = 0;
  CenteredPosition(area, 400, 300, left, top);
  // (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390.
  EXPECT_EQ(left, 760);
  EXPECT_EQ(top, 390);
}

TEST(ActiveDesktop, HasNoLinuxCounterpartAndRaises) {
  EXPECT_THROW(EnableActiveDesktop(true), std::runtime_error);
}
