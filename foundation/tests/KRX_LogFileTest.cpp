/*
 * Drives a log through its whole life: silent while off, a header when switched on, entries with
 * prefixes, saving to disk, and display in a viewer. The fixture installs a recording user
 * interface and runs the system startup before each test, then gives the log a file name in the
 * test folder. Tests replace or clear Lines directly, so that they compare exact contents without
 * the header.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/crash/KRX_LogFile.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::TestFolder;

namespace {

// Keeps its own copy of the lines at each ShowLog call, so later changes to the log do not alter
// what a test compares. The title it returns turns up in the first header line.
class ViewerRecorder : public IKRXUserInterface {
 public:
  std::string ApplicationTitle() override { return "Protokolltest"; }
  bool ApplicationTerminating() override { return false; }
  void BringToFront() override {}
  void MessageBox(const std::string& Text, const std::string&, TKRXMessageIcon) override { Boxes.push_back(Text); }
  void ShowExceptionDialog(ObjectRef, const std::exception_ptr&) override {}
  void ShowLog(const std::vector<std::string>& Lines) override { Shown.push_back(Lines); }
  void Terminate() override {}
  std::vector<std::string> Boxes;
  std::vector<std::vector<std::string>> Shown;
};

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKRXUserInterface(&ui);
    KRXSystemStartup();
    log.FileName = (TestFolder() / "tmp" / "test.log").string();
  }
  // The recorder is a member of the fixture and dies with it, so the global pointer has to be
  // withdrawn first.
  void TearDown() override { SetKRXUserInterface(nullptr); }
  ViewerRecorder ui;
  TKRXLogFile log;
};

}  // namespace

TEST_F(LogFileTest, OffRecordsAndWritesNothing) {
  log.AddLine(kKrxLogInfo, "x");
  log.Save();
  log.ShowLog();
  EXPECT_TRUE(log.Lines.empty());
  EXPECT_FALSE(std::filesystem::exists(log.FileName));
  EXPECT_TRUE(ui.Shown.empty());
}

TEST_F(LogFileTest, SwitchingOnWritesTheHeaderOnce) {
  log.SetActive(true);
  // The second call must add nothing: the count stays at 30, which also keeps the line numbers
  // used below valid.
  log.SetActive(true);
  ASSERT_EQ(log.Lines.size(), 30u);
  // rfind with position 0 tests for a prefix; the time that follows differs on each run.
  EXPECT_EQ(log.Lines[0].rfind("FEHLERPROTOKOLL : Protokolltest um ", 0), 0u);
  EXPECT_EQ(log.Lines[2].rfind("Prozess    : /", 0), 0u);
  EXPECT_EQ(log.Lines[3], "Version    : 1.0.0.0");
  EXPECT_EQ(log.Lines[10], "Speicher");
  EXPECT_EQ(log.Lines[13].rfind("Physikalisch verfügbar : ", 0), 0u);
  EXPECT_EQ(log.Lines[18].substr(log.Lines[18].size() - 2), " %");
  EXPECT_EQ(log.Lines[24], "Temp    : " + KRXWindows()->TempDir);
  EXPECT_EQ(log.Lines[28], "Fehlerbeschreibung");
}

TEST_F(LogFileTest, EntriesCarryDateTimeAndTagWithContinuationUnderTheText) {
  log.SetActive(true);
  // Drops the header, so index 0 is the first entry added here.
  log.Lines.clear();
  std::string block;
  for (int i = 0; i < 10; ++i) block += "Zeile " + std::to_string(i) + "\r\n";
  log.AddLine(kKrxLogExcept, block);
  log.AddLine(kKrxLogHeader, "ohne Vorsatz");
  log.AddLine(kKrxLogHeader, "");
  ASSERT_EQ(log.Lines.size(), 3u);
  const std::string& item = log.Lines[0];
  // "16.12.2026 22:08:34 [ EXCEPT ] ": 31 characters.
  ASSERT_GE(item.size(), 31u);
  // Date, blank and time take 10 + 1 + 8 = 19 characters and the tag 12, so the text starts at
  // column 31.
  EXPECT_EQ(item.substr(19, 12), " [ EXCEPT ] ");
  EXPECT_EQ(item[2], '.');
  EXPECT_EQ(item[5], '.');
  EXPECT_EQ(item.substr(31, 7), "Zeile 0");
  const std::string blanks(31, ' ');
  EXPECT_NE(item.find("\r\n" + blanks + "Zeile 9\r\n" + blanks), std::string::npos);
  // 33 is the line break's 2 characters plus 31 blanks.
  EXPECT_EQ(item.substr(item.size() - 33), "\r\n" + blanks);  // the closing CR LF gets the blanks too
  // Header entries get no prefix, and an empty one still takes up a line.
  EXPECT_EQ(log.Lines[1], "ohne Vorsatz");
  EXPECT_EQ(log.Lines[2], "");
  struct Case {
    uint8_t Kind;
    const char* Tag;
  } tags[] = {{kKrxLogInfo, " [ INFO   ] "},
              {kKrxLogError, " [ ERROR  ] "},
              {kKrxLogEnter, " [ ENTER  ] "},
              {kKrxLogLeave, " [ LEAVE  ] "}};
  // Tag names are padded to six characters, so the text of all kinds starts in the same column.
  for (const Case& c : tags) EXPECT_EQ(TKRXLogFile::EntryPrefix(c.Kind, "D T"), std::string("D T") + c.Tag);
}

TEST_F(LogFileTest, FileIsWindows1252WithCrLfAndPrivateToTheUser) {
  log.SetActive(true);
  log.Lines = {"Größe", "zwei"};
  log.Save();
  // The literal is split because the "e" would otherwise be read as another digit of the hex
  // escape.
  EXPECT_EQ(ReadFileBytes(log.FileName),
            "Gr\xF6\xDF"
            "e\r\nzwei\r\n");
  struct stat info {};
  ASSERT_EQ(stat(log.FileName.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // An existing file of ours with wider rights is narrowed and rewritten whole.
  chmod(log.FileName.c_str(), 0644);
  // The new content is shorter, 5 bytes after 13, so leftovers of the old file would show up.
  log.Lines = {"neu"};
  log.Save();
  EXPECT_EQ(ReadFileBytes(log.FileName), "neu\r\n");
  stat(log.FileName.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, APlantedLinkIsRefusedNotWrittenThrough) {
  std::string target = (TestFolder() / "victim.txt").string();
  vindral::testing::WriteFileBytes(target, "unberührt");
  ASSERT_EQ(symlink(target.c_str(), log.FileName.c_str()), 0);
  log.SetActive(true);
  EXPECT_THROW(log.Save(), std::runtime_error);
  // The quiet variant meets the same refusal but must not throw, since an exception here would
  // fail the test.
  log.SaveQuiet();
  EXPECT_EQ(ReadFileBytes(target), "unberührt");
  // A hard link to another file is refused too.
  std::filesystem::remove(log.FileName);
  ASSERT_EQ(link(target.c_str(), log.FileName.c_str()), 0);
  EXPECT_THROW(log.Save(), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(target), "unberührt");
  // A FIFO planted under the name neither holds the program up nor is written.
  std::filesystem::remove(log.FileName);
  // Opening a FIFO for writing normally blocks until a reader appears, so Save has to return with
  // an error instead of waiting.
  ASSERT_EQ(mkfifo(log.FileName.c_str(), 0600), 0);
  EXPECT_THROW(log.Save(), std::runtime_error);
}

TEST_F(LogFileTest, ViewerGetsTheLinesOfTheMoment) {
  log.SetActive(true);
  log.Lines = {"eins"};
  log.ShowLog();
  log.Lines.push_back("zwei");
  log.ShowLog();
  ASSERT_EQ(ui.Shown.size(), 2u);
  EXPECT_EQ(ui.Shown[0], (std::vector<std::string>{"eins"}));
  EXPECT_EQ(ui.Shown[1], (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(LogFileTest, SwitchingOffSavesFirst) {
  log.SetActive(true);
  log.SetActive(false);
  EXPECT_FALSE(log.Active());
  // No explicit Save was called, so the header can only have reached the file through
  // SetActive(false).
  EXPECT_EQ(ReadFileBytes(log.FileName).rfind("FEHLERPROTOKOLL : ", 0), 0u);
}
