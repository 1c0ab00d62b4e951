#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/registry/Regedit4Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

namespace {

std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> data(s.begin(), s.end());
  data.push_back(0);
  return data;
}

std::string Writer() { return std::string(VINDRAL_BINARY_DIR) + "/bin/registry_writer"; }

}  // namespace

TEST(RegistryStore, KeysCompareWithoutCaseAndWritesNeedAnExistingKey) {
  auto& store = RegistryStore::Instance();
  EXPECT_FALSE(store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main", "Left", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, "Software\\Tarnwick"));
  ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main"));
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\tarnwick\\VINDRAL"));
  EXPECT_TRUE(store.SetValue(HKEY_CURRENT_USER, "software\\tarnwick\\vindral\\main", "Left", REG_DWORD, {1, 0, 0, 0}));
  auto value = store.GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main", "LEFT");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Name, "Left");
  EXPECT_EQ(value->Type, REG_DWORD);
  EXPECT_FALSE(store.CreateKey(0x1234, "x"));
}

TEST(RegistryKeyNames, UmlautsFoldAndEveryOrderOfInsertionListsAlike) {
  RegistryKey key("k");
  key.AddSubKey("Größe");
  EXPECT_EQ(&key.AddSubKey("GRÖSSE"), key.FindSubKey("größe"));
  // Names of every kind (ASCII with characters between the upper and the
  // lower letters, umlauts, bytes that are no UTF-8) keep one order, so the
  // sorted list does not depend on which name came first.
  std::vector<std::string> names = {"Softw^", "Softw", "Software\xDB[", "Zebra", "_x", "Äpfel", "a", "\xC4" "b"};
  std::vector<std::string> first;
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    RegistryKey tree("t");
    for (const auto& n : names) tree.AddSubKey(n);
    std::vector<std::string> listed;
    for (const auto& sub : tree.SubKeys) listed.push_back(sub->Name);
    if (first.empty()) first = listed;
    ASSERT_EQ(listed, first) << "round " << round;
  }
}

TEST(RegistryStore, DeletesOnlyLeafKeys) {
  auto& store = RegistryStore::Instance();
  ASSERT_TRUE(store.CreateKey(HKEY_CLASSES_ROOT, "a\\b\\c"));
  EXPECT_FALSE(store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_TRUE(store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b\\c"));
  EXPECT_TRUE(store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_FALSE(store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_FALSE(store.DeleteKey(HKEY_CLASSES_ROOT, ""));
  EXPECT_EQ(store.SubKeyNames(HKEY_CLASSES_ROOT, "a")->size(), 0u);
}

TEST(RegistryStore, FileIsRegedit4TextWithPrivateMode) {
  auto& store = RegistryStore::Instance();
  ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Print"));
  ASSERT_TRUE(store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Print", "Folder", REG_SZ,
                             Text("C:\\Bilder \"neu\"")));
  std::string text = ReadFileBytes(store.FilePath());
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tarnwick\\Vindral\\Print]\n\"Folder\"=\"C:\\\\Bilder \\\"neu\\\"\"\n"),
            std::string::npos)
      << text;
  struct stat st {};
  ASSERT_EQ(stat(store.FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStore, ValuesPersistAcrossProcesses) {
  ASSERT_EQ(RunProcess({Writer(), "set", "Software\\Tarnwick\\Test", "Greeting", "Grüße"}).ExitCode, 0);
  auto value = RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Greeting");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Data, Text("Grüße"));
  // A change made here is seen by the next process, which adds to it.
  ASSERT_TRUE(RegistryStore::Instance().SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Mine", REG_SZ, Text("x")));
  ASSERT_EQ(RunProcess({Writer(), "set", "Software\\Tarnwick\\Test", "Theirs", "y"}).ExitCode, 0);
  EXPECT_TRUE(RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Mine"));
  EXPECT_TRUE(RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Theirs"));
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
  constexpr int kCount = 150;
  std::thread a([] { EXPECT_EQ(RunProcess({Writer(), "many", "Software\\Tarnwick\\Race", "A", std::to_string(kCount)}).ExitCode, 0); });
  std::thread b([] { EXPECT_EQ(RunProcess({Writer(), "many", "Software\\Tarnwick\\Race", "B", std::to_string(kCount)}).ExitCode, 0); });
  a.join();
  b.join();
  auto values = RegistryStore::Instance().Values(HKEY_CURRENT_USER, "Software\\Tarnwick\\Race");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), size_t(2 * kCount));
}

TEST(RegistryStore, DamagedFileIsReportedOnceAndKeptBesideTheStore) {
  auto& store = RegistryStore::Instance();
  std::string path = store.FilePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=dword:00000005\ngarbage line\n";
  WriteFileBytes(path, damaged);
  std::vector<std::string> messages;
  RegistryStore::OnDamaged = [&](const std::string& m) { messages.push_back(m); };
  auto a = store.GetValue(HKEY_CURRENT_USER, "Software\\Ok", "A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Data[0], 5);
  EXPECT_TRUE(store.SetValue(HKEY_CURRENT_USER, "Software\\Ok", "B", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_TRUE(store.GetValue(HKEY_CURRENT_USER, "Software\\Ok", "B"));
  RegistryStore::OnDamaged = nullptr;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("beschädigt"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path + ".damaged"), damaged);
}

TEST(Regedit4Text, RoundTripsEveryValueKind) {
  RegistryKey key("Key");
  key.SetValue({"", REG_SZ, Text("default")});
  key.SetValue({"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}});
  key.SetValue({"Float", REG_NONE, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}});
  key.SetValue({"Bin", REG_BINARY, {1, 2, 0xff}});
  key.SetValue({"Expand", REG_EXPAND_SZ, Text("%TEMP%\\x")});
  key.SetValue({"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}});
  key.SetValue({"Lines", REG_SZ, Text("a\nb")});
  key.SetValue({"Empty", REG_SZ, {}});
  key.SetValue({"Quote\"Name\\", REG_SZ, Text("\\\"")});
  key.AddSubKey("Sub").SetValue({"x", REG_DWORD, {1, 0, 0, 0}});
  std::string text = std::string(kRegedit4Header) + "\n\n";
  AppendRegedit4Key(text, "HKEY_CURRENT_USER\\Key", key, true);
  EXPECT_NE(text.find("\"Dword\"=dword:12345678"), std::string::npos);
  EXPECT_NE(text.find("@=\"default\""), std::string::npos);

  std::map<HKEY, RegistryKey> roots;
  EXPECT_TRUE(ParseRegedit4(text, roots).empty()) << text;
  RegistryKey* read = roots[HKEY_CURRENT_USER].Find("Key");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Values.size(), key.Values.size());
  for (size_t i = 0; i < key.Values.size(); ++i) {
    SCOPED_TRACE(key.Values[i].Name);
    EXPECT_EQ(read->Values[i].Name, key.Values[i].Name);
    EXPECT_EQ(read->Values[i].Type, key.Values[i].Type);
    EXPECT_EQ(read->Values[i].Data, key.Values[i].Data);
  }
  EXPECT_TRUE(read->Find("Sub")->FindValue("x"));
}

TEST(Regedit4Text, ReadsContinuedHexLinesAndDeletions) {
  std::string text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"h\"=hex:01,02,\\\r\n  03,04\r\n\"gone\"=\"x\"\r\n\"gone\"=-\r\n"
      "[HKEY_LOCAL_MACHINE\\A\\B]\r\n[-HKEY_LOCAL_MACHINE\\A\\B]\r\n";
  std::map<HKEY, RegistryKey> roots;
  EXPECT_TRUE(ParseRegedit4(text, roots).empty());
  RegistryKey* a = roots[HKEY_LOCAL_MACHINE].Find("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->FindValue("h")->Data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(a->FindValue("gone"));
  EXPECT_FALSE(a->FindSubKey("B"));
}
