/*
 * Tests the registry store through its file as well as its calls: key rules, text format,
 * persistence, competing and killed writers, damage and batches. The store is a single instance
 * per process, so tests that need a second writer start the registry_writer program or fork.
 * Writes are recognised from outside, by a changed inode or by counted renames, since a new
 * version of the file replaces the old one under the same name. The text format is also tested
 * alone, by writing keys out and parsing them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// String values are stored with their terminating zero byte, so expected data has to include it.
std::vector<uint8_t> Text(const std::string& S) {
  std::vector<uint8_t> Data(S.begin(), S.end());
  Data.push_back(0);
  return Data;
}

// A separate program, so that its writes come from another process with its own view of the store.
std::string Writer() {
  return std::string(VINDRAL_BINARY_DIR) + "/bin/registry_writer";
}

}  // namespace

TEST(RegistryStore, KeysCompareWithoutCaseAndWritesNeedAnExistingKey) {
  auto& Store = RegistryStore::Instance();
  EXPECT_FALSE(Store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main", "Left", REG_DWORD, {1, 0, 0, 0}));
  // The refused write must not have created part of the path either.
  EXPECT_FALSE(Store.KeyExists(HKEY_CURRENT_USER, "Software\\Tarnwick"));
  ASSERT_TRUE(Store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main"));
  // CreateKey made the parent keys on the way, so a shorter path is found too, in any case.
  EXPECT_TRUE(Store.KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\tarnwick\\VINDRAL"));
  EXPECT_TRUE(Store.SetValue(HKEY_CURRENT_USER, "software\\tarnwick\\vindral\\main", "Left", REG_DWORD, {1, 0, 0, 0}));
  auto Value = Store.GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Main", "LEFT");
  ASSERT_TRUE(Value);
  // The lookup used "LEFT", but the value reports the spelling it was stored with.
  EXPECT_EQ(Value->Name, "Left");
  EXPECT_EQ(Value->Type, REG_DWORD);
  // A root handle that is not one of the known ones is refused.
  EXPECT_FALSE(Store.CreateKey(0x1234, "x"));
}

TEST(RegistryKeyNames, UmlautsFoldAndEveryOrderOfInsertionListsAlike) {
  RegistryKey Key("k");
  Key.AddSubKey("Größe");
  // Adding a name that matches an existing key returns that key. The sharp s counts as "SS" here,
  // so these spellings mean the same key.
  EXPECT_EQ(&Key.AddSubKey("GRÖSSE"), Key.FindSubKey("größe"));
  // Names of every kind (ASCII with characters between the upper and the
  // lower letters, umlauts, bytes that are no UTF-8) keep one order, so the
  // sorted list does not depend on which name came first.
  std::vector<std::string> Names = {"Softw^",
                                    "Softw",
                                    "Software\xDB[",
                                    "Zebra",
                                    "_x",
                                    "Äpfel",
                                    "a",
                                    "\xC4"
                                    "b"};
  std::vector<std::string> First;
  // A fixed seed repeats the same shuffles on each run, so a failing round can be reproduced.
  std::mt19937 Random(7);
  for (int Round = 0; Round < 200; ++Round) {
    std::shuffle(Names.begin(), Names.end(), Random);
    RegistryKey Tree("t");
    // Each key is inserted at its sorted place. If the comparison were inconsistent, for instance
    // folding case for some characters but not for others, that place would depend on the keys
    // already present.
    for (const auto& N : Names) Tree.AddSubKey(N);
    std::vector<std::string> Listed;
    for (const auto& Sub : Tree.SubKeys) Listed.push_back(Sub->Name);
    // The first round's list becomes the reference for the later ones; no particular order is
    // demanded.
    if (First.empty()) First = Listed;
    ASSERT_EQ(Listed, First) << "round " << Round;
  }
}

TEST(RegistryStore, DeletesOnlyLeafKeys) {
  auto& Store = RegistryStore::Instance();
  ASSERT_TRUE(Store.CreateKey(HKEY_CLASSES_ROOT, "a\\b\\c"));
  // The key still has the subkey "c", so it stays; it can go once "c" is deleted.
  EXPECT_FALSE(Store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_TRUE(Store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b\\c"));
  EXPECT_TRUE(Store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_FALSE(Store.DeleteKey(HKEY_CLASSES_ROOT, "a\\b"));
  EXPECT_FALSE(Store.DeleteKey(HKEY_CLASSES_ROOT, ""));
  // The parent survives the removal of its last subkey, and its list is present but empty.
  EXPECT_EQ(Store.SubKeyNames(HKEY_CLASSES_ROOT, "a")->size(), 0u);
}

TEST(RegistryStore, FileIsRegedit4TextWithPrivateMode) {
  auto& Store = RegistryStore::Instance();
  ASSERT_TRUE(Store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Print"));
  ASSERT_TRUE(Store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Print", "Folder", REG_SZ,
                             Text("C:\\Bilder \"neu\"")));
  // From here on the name Text means this string and hides the helper function, so calls to the
  // helper must come before it.
  std::string Text = ReadFileBytes(Store.FilePath());
  EXPECT_EQ(Text.rfind("REGEDIT4\n", 0), 0u);
  // In the file each backslash is doubled and each quote inside a value gets a backslash, while
  // the key path in brackets is written as it is.
  EXPECT_NE(
      Text.find("[HKEY_CURRENT_USER\\Software\\Tarnwick\\Vindral\\Print]\n\"Folder\"=\"C:\\\\Bilder \\\"neu\\\"\"\n"),
      std::string::npos)
      << Text;
  struct stat St {};
  ASSERT_EQ(stat(Store.FilePath().c_str(), &St), 0);
  // Only the owner may read or write the file, whatever else its folder allows.
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

TEST(RegistryStore, AValueWrittenAgainUnchangedLeavesTheFileAlone) {
  auto& Store = RegistryStore::Instance();
  const std::string Key = "Software\\Tarnwick\\Vindral\\Same";
  ASSERT_TRUE(Store.CreateKey(HKEY_CURRENT_USER, Key));
  ASSERT_TRUE(Store.SetValue(HKEY_CURRENT_USER, Key, "", REG_SZ, Text("a")));
  // The inode tells whether the file was replaced: a new version is written beside the old one and
  // renamed over it, so it cannot share the old one's inode, whereas an untouched file keeps it.
  auto Inode = [&] {
    struct stat St {};
    EXPECT_EQ(stat(Store.FilePath().c_str(), &St), 0);
    return St.st_ino;
  };
  const auto Before = Inode();
  EXPECT_TRUE(Store.SetValue(HKEY_CURRENT_USER, Key, "", REG_SZ, Text("a")));
  EXPECT_EQ(Inode(), Before);
  // Another type, another text or a new name is a change.
  const struct {
    const char* Name;
    uint32_t Type;
    const char* Data;
  } Changes[] = {{"", REG_EXPAND_SZ, "a"}, {"", REG_EXPAND_SZ, "b"}, {"Wert", REG_SZ, "x"}};
  // Each step builds on the one before: the first changes only the type, the second only the text,
  // the third adds a name.
  for (const auto& C : Changes) {
    SCOPED_TRACE(C.Name);
    const auto Old = Inode();
    EXPECT_TRUE(Store.SetValue(HKEY_CURRENT_USER, Key, C.Name, C.Type, Text(C.Data)));
    EXPECT_NE(Inode(), Old);
    auto Value = Store.GetValue(HKEY_CURRENT_USER, Key, C.Name);
    ASSERT_TRUE(Value);
    EXPECT_EQ(Value->Name, C.Name);
    EXPECT_EQ(Value->Type, C.Type);
  }
  // Names compare without case: the stored spelling stays, nothing is written.
  const auto Last = Inode();
  // Type and data equal the stored ones and the name differs only in case, so this counts as
  // unchanged.
  EXPECT_TRUE(Store.SetValue(HKEY_CURRENT_USER, Key, "WERT", REG_SZ, Text("x")));
  EXPECT_EQ(Inode(), Last);
}

TEST(RegistryStore, ValuesPersistAcrossProcesses) {
  // The other process creates the key as well; this test never does.
  ASSERT_EQ(RunProcess({Writer(), "set", "Software\\Tarnwick\\Test", "Greeting", "Grüße"}).ExitCode, 0);
  auto Value = RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Greeting");
  ASSERT_TRUE(Value);
  EXPECT_EQ(Value->Data, Text("Grüße"));
  // A change made here is seen by the next process, which adds to it.
  ASSERT_TRUE(
      RegistryStore::Instance().SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Mine", REG_SZ, Text("x")));
  ASSERT_EQ(RunProcess({Writer(), "set", "Software\\Tarnwick\\Test", "Theirs", "y"}).ExitCode, 0);
  // Both values must be there: the second process has to read the current file and add to it, and
  // this process has to notice that the file has changed since.
  EXPECT_TRUE(RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Mine"));
  EXPECT_TRUE(RegistryStore::Instance().GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Test", "Theirs"));
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
  constexpr int KCount = 150;
  // The threads only start the two programs and wait for them; the competition is between
  // processes, which a lock inside one process could not settle.
  std::thread A([] {
    EXPECT_EQ(RunProcess({Writer(), "many", "Software\\Tarnwick\\Race", "A", std::to_string(KCount)}).ExitCode, 0);
  });
  std::thread B([] {
    EXPECT_EQ(RunProcess({Writer(), "many", "Software\\Tarnwick\\Race", "B", std::to_string(KCount)}).ExitCode, 0);
  });
  A.join();
  B.join();
  auto Values = RegistryStore::Instance().Values(HKEY_CURRENT_USER, "Software\\Tarnwick\\Race");
  ASSERT_TRUE(Values);
  // 2 x 150 = 300 values. A smaller number would mean that a writer had saved a state read before
  // the other's latest change.
  EXPECT_EQ(Values->size(), size_t(2 * KCount));
}

namespace {
// The names in the store's folder that look like its temporary files.
std::vector<std::string> Temporaries(const std::string& StorePath) {
  std::vector<std::string> Names;
  const std::string Prefix = std::filesystem::path(StorePath).filename().string() + ".";
  for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(StorePath).parent_path())) {
    const std::string Name = Entry.path().filename().string();
    // A temporary is the store's file name, a dot and exactly six more characters. The suffix
    // "damaged" has seven and "notes" has five, so neither of those files is taken for one.
    if (Name.size() == Prefix.size() + 6 && Name.starts_with(Prefix)) Names.push_back(Name);
  }
  return Names;
}
}  // namespace

TEST(RegistryStore, WritersRemoveTemporariesOfKilledWriters) {
  auto& Store = RegistryStore::Instance();
  ASSERT_TRUE(Store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Big"));
  // A large store makes every write take a while, so kills land inside one.
  ASSERT_TRUE(Store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Big", "Blob", REG_BINARY,
                             std::vector<uint8_t>(1 << 20, 0x5A)));
  const std::string Path = Store.FilePath();
  // Files of the folder that are not the store's temporaries stay.
  WriteFileBytes(Path + ".damaged", "kept");
  // One suffix is longer and one shorter than a temporary's, which tests the cleanup's name check
  // from both sides.
  WriteFileBytes(Path + ".notes", "kept");
  // Killed writers leave their temporary files.
  for (int Kill = 0; Kill < 20 && Temporaries(Path).empty(); ++Kill) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The child writes until it is killed. The counter changes the data each time, because an
      // unchanged value would not be written at all.
      for (uint32_t I = 0;; ++I)
        RegistryStore::Instance().SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Big", "N", REG_DWORD,
                                           {uint8_t(I), 0, 0, 0});
    }
    // Killed as soon as its temporary file shows, it is most likely still writing it.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls without sleeping, since the temporary exists only briefly. The deadline keeps a child
    // that never writes from hanging the test.
    while (Temporaries(Path).empty() && std::chrono::steady_clock::now() < Deadline) {
    }
    // SIGKILL cannot be handled, so the child has no chance to tidy up. If the rename came first,
    // no temporary is left and the loop tries again, up to 20 times.
    kill(Child, SIGKILL);
    // Waits until the child is really gone, so it can neither write any more nor remain as a
    // zombie.
    waitpid(Child, nullptr, 0);
  }
  ASSERT_FALSE(Temporaries(Path).empty()) << "no kill landed inside a write";
  // The next writer, holding the lock, takes them away.
  ASSERT_TRUE(Store.SetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Big", "After", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_TRUE(Temporaries(Path).empty());
  EXPECT_EQ(ReadFileBytes(Path + ".damaged"), "kept");
  EXPECT_EQ(ReadFileBytes(Path + ".notes"), "kept");
  // The store itself is still complete, because a killed writer had only touched its temporary
  // file.
  EXPECT_TRUE(Store.GetValue(HKEY_CURRENT_USER, "Software\\Tarnwick\\Big", "Blob"));
}

TEST(RegistryStore, DamagedFileIsReportedOnceAndKeptBesideTheStore) {
  auto& Store = RegistryStore::Instance();
  std::string Path = Store.FilePath();
  // The store has not written anything yet, so its folder may not exist, and WriteFileBytes does
  // not create it.
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  // Valid up to the last line, which has no form the format knows. The value before it must remain
  // readable.
  std::string Damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=dword:00000005\ngarbage line\n";
  WriteFileBytes(Path, Damaged);
  std::vector<std::string> Messages;
  RegistryStore::OnDamaged = [&](const std::string& M) { Messages.push_back(M); };
  auto A = Store.GetValue(HKEY_CURRENT_USER, "Software\\Ok", "A");
  ASSERT_TRUE(A);
  // The dword 00000005 is held as little-endian bytes, so the 5 comes first.
  EXPECT_EQ(A->Data[0], 5);
  EXPECT_TRUE(Store.SetValue(HKEY_CURRENT_USER, "Software\\Ok", "B", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_TRUE(Store.GetValue(HKEY_CURRENT_USER, "Software\\Ok", "B"));
  // The handler refers to the local Messages, so it has to be removed before the test ends.
  RegistryStore::OnDamaged = nullptr;
  // One message for three accesses, although the write in between replaced the damaged file.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("beschädigt"), std::string::npos);
  // The copy holds the original bytes, including the line that could not be read.
  EXPECT_EQ(ReadFileBytes(Path + ".damaged"), Damaged);
}

TEST(Regedit4Text, RoundTripsEveryValueKind) {
  RegistryKey Key("Key");
  Key.SetValue({"", REG_SZ, Text("default")});
  // Stored lowest byte first, so the file text must read 12345678.
  Key.SetValue({"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}});
  Key.SetValue({"Float", REG_NONE, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}});
  Key.SetValue({"Bin", REG_BINARY, {1, 2, 0xff}});
  Key.SetValue({"Expand", REG_EXPAND_SZ, Text("%TEMP%\\x")});
  Key.SetValue({"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}});
  // The format works line by line, so a line break inside a value needs a form that does not split
  // it.
  Key.SetValue({"Lines", REG_SZ, Text("a\nb")});
  // No bytes at all, not even the terminating zero; this must not come back as a string holding
  // just the terminator.
  Key.SetValue({"Empty", REG_SZ, {}});
  Key.SetValue({"Quote\"Name\\", REG_SZ, Text("\\\"")});
  Key.AddSubKey("Sub").SetValue({"x", REG_DWORD, {1, 0, 0, 0}});
  // Hides the helper of the same name, which the values above still needed.
  std::string Text = std::string(kRegedit4Header) + "\n\n";
  AppendRegedit4Key(Text, "HKEY_CURRENT_USER\\Key", Key, true);
  EXPECT_NE(Text.find("\"Dword\"=dword:12345678"), std::string::npos);
  EXPECT_NE(Text.find("@=\"default\""), std::string::npos);

  std::map<HKEY, RegistryKey> Roots;
  // An empty result means that the parser had nothing to complain about.
  EXPECT_TRUE(ParseRegedit4(Text, Roots).empty()) << Text;
  RegistryKey* Read = Roots[HKEY_CURRENT_USER].Find("Key");
  ASSERT_TRUE(Read);
  ASSERT_EQ(Read->Values.size(), Key.Values.size());
  // Values are compared by position, so their order has to survive the round trip too.
  for (size_t I = 0; I < Key.Values.size(); ++I) {
    SCOPED_TRACE(Key.Values[I].Name);
    EXPECT_EQ(Read->Values[I].Name, Key.Values[I].Name);
    EXPECT_EQ(Read->Values[I].Type, Key.Values[I].Type);
    EXPECT_EQ(Read->Values[I].Data, Key.Values[I].Data);
  }
  EXPECT_TRUE(Read->Find("Sub")->FindValue("x"));
}

TEST(Regedit4Text, ReadsContinuedHexLinesAndDeletions) {
  // Covers Windows line ends, a hex list continued after a trailing backslash, a value removed by
  // "=-" and a key removed by a minus after the bracket. Both deletions act on things that the
  // same text created earlier.
  std::string Text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"h\"=hex:01,02,\\\r\n  03,04\r\n\"gone\"=\"x\"\r\n\"gone\"=-\r\n"
      "[HKEY_LOCAL_MACHINE\\A\\B]\r\n[-HKEY_LOCAL_MACHINE\\A\\B]\r\n";
  std::map<HKEY, RegistryKey> Roots;
  EXPECT_TRUE(ParseRegedit4(Text, Roots).empty());
  RegistryKey* A = Roots[HKEY_LOCAL_MACHINE].Find("A");
  ASSERT_TRUE(A);
  EXPECT_EQ(A->FindValue("h")->Data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(A->FindValue("gone"));
  EXPECT_FALSE(A->FindSubKey("B"));
}

namespace {

// One string value to write below HKEY_CLASSES_ROOT. The pointers refer to literals, so copies of
// a step are cheap and stay valid.
struct BatchStep {
  const char* Key;
  const char* Name;
  const char* Data;
};

void ApplySteps(const std::vector<BatchStep>& Steps) {
  auto& Store = RegistryStore::Instance();
  for (const BatchStep& S : Steps) {
    // SetValue refuses a key that does not exist, so the key is created first, also when an
    // earlier step already made it.
    Store.CreateKey(HKEY_CLASSES_ROOT, S.Key);
    Store.SetValue(HKEY_CLASSES_ROOT, S.Key, S.Name, REG_SZ, Text(S.Data));
  }
}

}  // namespace

TEST(RegistryStore, ABatchWritesTheFileOnceWithTheTextOfSingleWrites) {
  const std::vector<BatchStep> Steps = {{".abc", "", "Kind A"},
                                        {"Kind A", "", "Kind A"},
                                        {"Kind A\\DefaultIcon", "", "/opt/x,1"},
                                        {"Kind A\\shell\\open\\command", "", "/opt/x \"%1\" %*"},
                                        {".abc", "", "Kind B"},
                                        {"Kind A", "Wert", "ä"}};
  auto& Store = RegistryStore::Instance();
  const std::string AFolder = TestFolder().string();
  // Runs the steps against a file of its own, either one by one or as a batch, and returns the
  // file's text. The number of replacements goes out through AReplacements.
  const auto Run = [&](const std::string& AFile, bool ABatch, int& AReplacements,
                       const std::vector<BatchStep>& ASteps) {
    setenv("VINDRAL_REGISTRY", AFile.c_str(), 1);
    // The watch must exist before the first write, since earlier renames are not reported.
    vindral::testing::ReplacementWatch AWatch(AFile);
    if (ABatch)
      EXPECT_TRUE(Store.Batch([&] { ApplySteps(ASteps); }));
    else
      ApplySteps(ASteps);
    AReplacements = AWatch.Count();
    return ReadFileBytes(AFile);
  };
  const char* AOld = std::getenv("VINDRAL_REGISTRY");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  const std::string ASaved = AOld ? AOld : "";
  int ASingle = 0, ABatched = 0, AAgain = 0;
  const auto ASingleText = Run(AFolder + "/single.reg", false, ASingle, Steps);
  const auto ABatchText = Run(AFolder + "/batch.reg", true, ABatched, Steps);
  EXPECT_EQ(ABatchText, ASingleText);
  // The steps change different keys and values, so writing them singly replaces the file more than
  // once.
  EXPECT_GT(ASingle, 1);
  EXPECT_EQ(ABatched, 1);
  // Reads inside the batch see its changes; a batch that changes nothing
  // leaves the file alone.
  Run(AFolder + "/batch.reg", true, AAgain, {Steps.begin() + 1, Steps.end()});
  // The first step was left out because it would turn ".abc" back to "Kind A" for a moment. The
  // other five repeat what the file already holds.
  EXPECT_EQ(AAgain, 0);
  // The variable still names batch.reg here, so this reads the result of the batch.
  auto Value = Store.GetValue(HKEY_CLASSES_ROOT, ".abc", "");
  ASSERT_TRUE(Value);
  EXPECT_EQ(Value->Data, Text("Kind B"));
  setenv("VINDRAL_REGISTRY", ASaved.c_str(), 1);
}

TEST(RegistryStore, ABatchThatThrowsKeepsWhatItDid) {
  auto& Store = RegistryStore::Instance();
  // The exception passes through Batch to the caller, but the key created before it is still
  // saved.
  EXPECT_THROW(Store.Batch([&] {
    Store.CreateKey(HKEY_CURRENT_USER, "Software\\Tarnwick\\Halb");
    throw std::runtime_error("halfway");
  }),
               std::runtime_error);
  // Looks at the file directly, which shows that the change reached the disk and not just the
  // store's memory.
  const std::string AText = ReadFileBytes(Store.FilePath());
  EXPECT_NE(AText.find("Halb"), std::string::npos);
  EXPECT_TRUE(Store.KeyExists(HKEY_CURRENT_USER, "Software\\Tarnwick\\Halb"));
}
