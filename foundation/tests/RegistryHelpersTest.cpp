/*
 * Exercises the typed registry helpers, and the settings functions that address keys below the
 * program's own root, against the shared RegistryStore instance. One test writes through the
 * helpers and compares the raw type and bytes in the store; the next goes the other way, planting
 * raw values with SetRaw and reading them back through the helpers. The others cover deletion and
 * the settings functions. The first and the last test expect their keys to be absent at the start,
 * so leftovers in the store would break them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsStore.h"
#include "platform/registry/RegistryStore.h"

using namespace vindral;

namespace {

const std::string kKey = "Software\\Tarnwick\\Test";

// Bypasses the typed writers, so that type and size can be combined freely. A failed ASSERT leaves
// only this function: the test is marked as failed but runs on.
void SetRaw(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
  ASSERT_TRUE(RegistryStore::Instance().SetValue(HKEY_CURRENT_USER, kKey, name, type, data));
}

std::vector<uint8_t> DoubleBytes(double value) {
  std::vector<uint8_t> data(8);
  std::memcpy(data.data(), &value, 8);
  return data;
}

}  // namespace

TEST(RegistryHelpers, WritesNeedAnExistingKeyAndUseTheTypedEncodings) {
  // A write does not create its key, and the next line checks that the refused write left none
  // behind.
  EXPECT_FALSE(RegWriteInteger(HKEY_CURRENT_USER, kKey, "N", 5));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kKey));
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, kKey));
  EXPECT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, kKey));  // opening an existing key succeeds too
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kKey));

  EXPECT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, kKey, "N", -2));
  EXPECT_TRUE(RegWriteBool(HKEY_CURRENT_USER, kKey, "B", true));
  EXPECT_TRUE(RegWriteFloat(HKEY_CURRENT_USER, kKey, "F", 2.5));
  EXPECT_TRUE(RegWriteDateTime(HKEY_CURRENT_USER, kKey, "D", 45000.75));
  EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, "S", "Größe"));
  EXPECT_TRUE(RegWriteExpandString(HKEY_CURRENT_USER, kKey, "E", "%TEMP%\\x"));

  // The raw form expected for each value. Integers and booleans take four bytes, lowest first, so
  // -2 is FE FF FF FF. Floats and date-times are the eight bytes of the double, stored as
  // REG_NONE. Strings are UTF-8 with a terminating zero that counts towards the size: the five
  // characters of "Größe" take eight bytes.
  struct Case {
    const char* Name;
    uint32_t Type;
    std::vector<uint8_t> Data;
  } cases[] = {
      {"N", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"B", REG_DWORD, {1, 0, 0, 0}},
      {"F", REG_NONE, DoubleBytes(2.5)},
      {"D", REG_NONE, DoubleBytes(45000.75)},
      {"S", REG_SZ, {'G', 'r', 0xC3, 0xB6, 0xC3, 0x9F, 'e', 0}},
      {"E", REG_EXPAND_SZ, {'%', 'T', 'E', 'M', 'P', '%', '\\', 'x', 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto value = RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, kKey, c.Name);
    // Must be fatal, because the next lines dereference the value.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Type, c.Type);
    EXPECT_EQ(value->Data, c.Data);
    // Starts at a size no value can have, so the check below proves that the call filled it in.
    int size = -1;
    EXPECT_EQ(RegGetType(HKEY_CURRENT_USER, kKey, c.Name, size), int(c.Type));
    EXPECT_EQ(size, int(c.Data.size()));
  }

  // The defaults passed here differ from the stored values; a read that fell back to its default
  // would show.
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, kKey, "N", 0), -2);
  EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, kKey, "B", false));
  EXPECT_EQ(RegReadFloat(HKEY_CURRENT_USER, kKey, "F", 0), 2.5);
  EXPECT_EQ(RegReadDateTime(HKEY_CURRENT_USER, kKey, "D", 0), 45000.75);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "S", "x"), "Größe");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "E", "x"), "%TEMP%\\x");  // not expanded
}

TEST(RegistryHelpers, ReadsIgnoreTheTypeButNotTheSize) {
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, kKey));
  SetRaw("Dword2", REG_DWORD, {2, 0, 0, 0});
  SetRaw("Bin4", REG_BINARY, {0x78, 0x56, 0x34, 0x12});
  SetRaw("Float", REG_NONE, DoubleBytes(1.5));
  SetRaw("Short", REG_BINARY, {0x34, 0x12});
  SetRaw("Empty", REG_BINARY, {});
  SetRaw("OnlyZero", REG_SZ, {0});
  SetRaw("NoZero", REG_BINARY, {'a', 'b'});
  SetRaw("TwoStrings", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});

  // Any nonzero number reads as true, here 2.
  EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, kKey, "Dword2", false));
  // The type is REG_BINARY, yet the four bytes are taken lowest first: 78 56 34 12 gives
  // 0x12345678.
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, kKey, "Bin4", 7), 0x12345678);
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, kKey, "Float", 7), 7);  // 8 bytes do not fit into 4
  EXPECT_FALSE(RegReadBool(HKEY_CURRENT_USER, kKey, "Float", false));
  double lowHalf;  // 4 bytes fill the low half of the double
  const uint8_t bin4Padded[8] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
  std::memcpy(&lowHalf, bin4Padded, 8);
  EXPECT_EQ(RegReadFloat(HKEY_CURRENT_USER, kKey, "Bin4", 9.0), lowHalf);
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, kKey, "Short", 7), 0x1234);  // the rest stays zero
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, kKey, "Missing", 7), 7);
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, "Software\\Missing", "N", 7), 7);

  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "Missing", "def"), "def");
  // A value without data gives the default, whereas a lone terminator, on the next line, is a real
  // empty string and replaces it.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "Empty", "def"), "def");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "OnlyZero", "def"), "");
  // Text ends at the first zero or, without one, at the end of the data. TwoStrings therefore
  // yields just its first string, and the number 2 (02 00 00 00) reads as one character.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "NoZero", "def"), "ab");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "TwoStrings", "def"), "a");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "Dword2", "def"), "\x02");

  int size = -1;
  // The result 0 is also the number of REG_NONE, which the float writer uses, so it does not prove
  // that a value is missing; RegValueExists tells the two apart.
  EXPECT_EQ(RegGetType(HKEY_CURRENT_USER, kKey, "Missing", size), 0);
  EXPECT_EQ(size, 0);
  size = -1;
  // An unknown root handle ends like a missing value: type 0 and size 0.
  EXPECT_EQ(RegGetType(0x12345678, kKey, "Dword2", size), 0);
  EXPECT_EQ(size, 0);
  // Having no data is not the same as being absent, although RegReadString gives its default for
  // both.
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kKey, "Empty"));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Missing"));
}

TEST(RegistryHelpers, DeletesWholeTreesAndValues) {
  // One call creates the missing parents too. The tree gets two levels, a sibling and a value, so
  // the delete below must remove a key that is not empty.
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "Software\\T\\a\\b\\c"));
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "Software\\T\\a\\b2"));
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "Software\\T\\keep"));
  ASSERT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, "Software\\T\\a\\b\\c", "x", 1));
  EXPECT_TRUE(RegKeyDelete(HKEY_CURRENT_USER, "Software\\T\\a"));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\T\\a"));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "Software\\T\\keep"));
  // The key is already gone, so a second delete reports failure.
  EXPECT_FALSE(RegKeyDelete(HKEY_CURRENT_USER, "Software\\T\\a"));

  // An empty path would mean the root itself: nothing is deleted.
  EXPECT_FALSE(RegKeyDelete(HKEY_CURRENT_USER, ""));
  // A lone separator names no key either and is refused like the empty path.
  EXPECT_FALSE(RegKeyDelete(HKEY_CURRENT_USER, "\\"));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "Software\\T\\keep"));

  // The empty name stands for the key's default value; it is written, read and deleted like a
  // named one, and deleting it twice fails the second time.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Software\\T\\keep", "", "default"));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\T\\keep", "", "x"), "default");
  EXPECT_TRUE(RegValueDelete(HKEY_CURRENT_USER, "Software\\T\\keep", ""));
  EXPECT_FALSE(RegValueDelete(HKEY_CURRENT_USER, "Software\\T\\keep", ""));
  EXPECT_FALSE(RegValueDelete(HKEY_CURRENT_USER, "Software\\T\\missing", "x"));
}

TEST(SettingsStore, LivesUnderTheProgramsRootAndKeepsDefaultsOnAFreshProfile) {
  EXPECT_EQ(SettingsReadInteger("Vindral\\Print", "Left", 100), 100);
  SettingsWriteInteger("Vindral\\Print", "Left", 5);  // no key yet: silently lost
  EXPECT_EQ(SettingsReadInteger("Vindral\\Print", "Left", 100), 100);

  SettingsCreateKey("Vindral\\Print");
  SettingsWriteInteger("Vindral\\Print", "Left", 5);
  SettingsWriteBool("Vindral\\Print", "Frame", true);
  SettingsWriteFloat("Vindral\\Print", "Scale", 0.25);
  SettingsWriteString("Vindral\\Print", "Folder", "/home/ü");
  // Reading through the plain helper shows the full path: the area name is appended to
  // Software\Tarnwick.
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Print", "Left", 0), 5);
  EXPECT_EQ(SettingsReadInteger("Vindral\\Print", "Left", 100), 5);
  EXPECT_TRUE(SettingsReadBool("Vindral\\Print", "Frame", false));
  EXPECT_EQ(SettingsReadFloat("Vindral\\Print", "Scale", 1), 0.25);
  EXPECT_EQ(SettingsReadString("Vindral\\Print", "Folder", ""), "/home/ü");
  // A damaged value (a float where a number is expected) leaves the default.
  EXPECT_EQ(SettingsReadInteger("Vindral\\Print", "Scale", 42), 42);
}
