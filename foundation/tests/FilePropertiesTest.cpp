/*
 * Checks queries and changes of file properties against real files, with the system calls
 * utimensat, stat and ftruncate as an independent way to prepare and verify them. Times pass
 * through three forms: time_t for the system, TDateTime for the functions under test, and the DOS
 * form in between, which limits them to even seconds from 1980 on. The helpers at the top build
 * the first two forms from the same calendar fields, so that both sides of a comparison mean the
 * same local moment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "foundation/files/FileProperties.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

namespace {

// Builds the expected system time from local calendar fields. A tm counts years from 1900 and
// months from 0, so May 2020 is stored as 120 and 4.
std::time_t LocalMoment(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  // With -1 mktime works out itself whether daylight saving applies; 0 would shift summer dates by
  // an hour in zones that have it.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The array order is fixed by utimensat: access time first, then write time. A failed assertion
// leaves this helper but not the test that called it.
void SetTimes(const fs::path& path, std::time_t access, std::time_t write) {
  timespec times[2] = {{access, 0}, {write, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The result of stat is not looked at, so the path has to exist.
struct stat StatOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

// Gives the same moment as LocalMoment, but as a TDateTime, where 1 is a whole day.
TDateTime Local(int y, int mo, int d, int h, int mi, int s) {
  return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

}  // namespace

TEST(FileProperties, ExistenceSizesAndFolders) {
  fs::path root = TestFolder() / "tree";
  fs::create_directories(root / "sub");
  fs::create_directories(root / "leaf");
  WriteFileBytes(root / "leaf/a.bin", "12345");
  WriteFileBytes(root / "leaf/b.bin", "1");
  EXPECT_TRUE(DirectoryExists(root.string()));
  EXPECT_FALSE(DirectoryExists((root / "leaf/a.bin").string()));
  // An empty name does not stand for the current folder.
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_TRUE(SubdirectoryExists(root.string()));
  EXPECT_FALSE(SubdirectoryExists((root / "leaf").string()));
  EXPECT_FALSE(SubdirectoryExists((root / "missing").string()));

  EXPECT_EQ(FileSize((root / "leaf/a.bin").string()), 5);
  EXPECT_EQ(FileSize((root / "leaf/*.bin").string()), 5);  // the first match by name
  EXPECT_EQ(FileSize((root / "leaf/b.*").string()), 1);
  EXPECT_EQ(FileSize((root / "leaf/?.bin").string()), 5);
  // A folder, a missing name and a mask without a match give -1, which keeps them apart from an
  // empty file.
  EXPECT_EQ(FileSize((root / "leaf").string()), -1);
  EXPECT_EQ(FileSize((root / "missing").string()), -1);
  EXPECT_EQ(FileSize((root / "leaf/*.txt").string()), -1);

  // A 5 GB file (sparse) keeps its full 64-bit size.
  fs::path big = root / "big.bin";
  // Growing the file with ftruncate writes no data. The LL is needed because 5 << 30 is 5368709120
  // and does not fit an int.
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);
  EXPECT_EQ(FileSize(big.string()), 5LL << 30);
}

TEST(FileProperties, ReadOnlyPathCreatesAndRemovesATestFile) {
  fs::path root = TestFolder() / "w";
  fs::create_directories(root);
  // The name is taken beforehand, so the write probe must neither overwrite nor delete this file;
  // the check for ROtmp1.tmp looks for a leftover under the next number.
  WriteFileBytes(root / "ROtmp0.tmp", "keep");
  EXPECT_FALSE(ReadOnlyPath(root.string()));
  EXPECT_EQ(vindral::testing::ReadFileBytes(root / "ROtmp0.tmp"), "keep");
  EXPECT_FALSE(fs::exists(root / "ROtmp1.tmp"));
  // A folder that does not exist counts as read-only, since nothing can be written there.
  EXPECT_TRUE(ReadOnlyPath((root / "missing").string()));
  if (geteuid() != 0) {  // root may write anywhere
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(ReadOnlyPath((root / "locked").string()));
    fs::permissions(root / "locked", fs::perms::owner_all);
  }
}

TEST(FileProperties, FileDatesGoThroughLocalDosTime) {
  fs::path file = TestFolder() / "dated.txt";
  WriteFileBytes(file, "x");
  SetTimes(file, LocalMoment(2021, 3, 4, 5, 6, 8), LocalMoment(2020, 5, 17, 13, 45, 31));
  // DOS time stores seconds halved: 31 becomes 15 and comes back as 30.
  EXPECT_EQ(FileDate(file.string(), FILEDATE_LASTWRITE), Local(2020, 5, 17, 13, 45, 30));  // 2-second steps
  EXPECT_EQ(FileDate(file.string(), FILEDATE_LASTACCESS), Local(2021, 3, 4, 5, 6, 8));
  // utimensat cannot set a creation time, so no exact value can be expected.
  EXPECT_GT(FileDate(file.string(), FILEDATE_CREATION), 0);
  // A selector that names no known time gives 0, the same answer as for a missing file.
  EXPECT_EQ(FileDate(file.string(), 4), 0);
  EXPECT_EQ(FileDate(file.string(), 0), 0);
  EXPECT_EQ(FileDate((TestFolder() / "missing").string(), FILEDATE_LASTWRITE), 0);
  SetTimes(file, LocalMoment(1979, 6, 1, 12, 0, 0), LocalMoment(1979, 6, 1, 12, 0, 0));
  EXPECT_EQ(FileDate(file.string(), FILEDATE_LASTWRITE), 0);  // DOS dates begin in 1980
}

TEST(FileProperties, SetFileDateStoresTheChosenTime) {
  fs::path file = TestFolder() / "set.txt";
  WriteFileBytes(file, "x");
  // Access and write time differ in each field, so a mix-up of the two would show.
  SetTimes(file, LocalMoment(2010, 1, 2, 3, 4, 6), LocalMoment(2011, 7, 8, 9, 10, 12));

  // Adds 0.4 seconds to 13:45:31. The fraction is dropped and the odd second rounded down, which
  // leaves 13:45:30.
  EXPECT_TRUE(SetFileDate(file.string(), Local(2020, 5, 17, 13, 45, 31) + 0.4 / 86400, FILEDATE_LASTWRITE));
  EXPECT_EQ(StatOf(file).st_mtim.tv_sec, LocalMoment(2020, 5, 17, 13, 45, 30));
  EXPECT_EQ(StatOf(file).st_atim.tv_sec, LocalMoment(2010, 1, 2, 3, 4, 6));  // untouched

  // Date only: the date of Dat with the file's own time of day.
  EXPECT_TRUE(SetFileDate(file.string(), Local(2001, 2, 3, 0, 0, 0), FILEDATE_LASTWRITE | FILEDATE_DATEONLY));
  // These steps build on each other: 13:45:30 is the time of day stored by the first call, and the
  // next step keeps the date set here.
  EXPECT_EQ(StatOf(file).st_mtim.tv_sec, LocalMoment(2001, 2, 3, 13, 45, 30));
  // Time only: the file's date with the time of Dat.
  EXPECT_TRUE(SetFileDate(file.string(), Local(1999, 1, 1, 22, 33, 44), FILEDATE_LASTWRITE | FILEDATE_TIMEONLY));
  EXPECT_EQ(StatOf(file).st_mtim.tv_sec, LocalMoment(2001, 2, 3, 22, 33, 44));
  // Both bits: bit $08 wins.
  EXPECT_TRUE(SetFileDate(file.string(), Local(2002, 2, 2, 1, 1, 2),
                          FILEDATE_LASTWRITE | FILEDATE_DATEONLY | FILEDATE_TIMEONLY));
  // The date comes from the argument and 22:33:44 from the file, so the 1:01:02 passed in has no
  // effect.
  EXPECT_EQ(StatOf(file).st_mtim.tv_sec, LocalMoment(2002, 2, 2, 22, 33, 44));

  EXPECT_TRUE(SetFileDate(file.string(), Local(2015, 6, 7, 8, 9, 10), FILEDATE_LASTACCESS));
  EXPECT_EQ(StatOf(file).st_atim.tv_sec, LocalMoment(2015, 6, 7, 8, 9, 10));

  EXPECT_FALSE(SetFileDate(file.string(), Local(2015, 6, 7, 8, 9, 10), FILEDATE_CREATION));  // not settable here
  EXPECT_FALSE(SetFileDate(file.string(), Local(2015, 6, 7, 8, 9, 10), 0));
  EXPECT_FALSE(SetFileDate(file.string(), Local(1979, 6, 7, 8, 9, 10), FILEDATE_LASTWRITE));
  // As a day count 45000 lies well after 1980, so the refusal comes from the target and not from
  // the date.
  EXPECT_FALSE(SetFileDate((TestFolder() / "missing").string(), 45000, FILEDATE_LASTWRITE));
  EXPECT_FALSE(SetFileDate(TestFolder().string(), 45000, FILEDATE_LASTWRITE));  // a folder
  // Opening a pipe that has no other end normally blocks, so a plain open for writing would stop
  // the test here.
  ASSERT_EQ(mkfifo((TestFolder() / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(SetFileDate((TestFolder() / "pipe").string(), 45000, FILEDATE_LASTWRITE));  // does not hang
}

TEST(FileProperties, ComparesDatesAndSizesWithMissingFilesOldest) {
  fs::path root = TestFolder();
  WriteFileBytes(root / "old", "1234");
  WriteFileBytes(root / "new", "12");
  fs::create_directories(root / "folder");
  SetTimes(root / "old", LocalMoment(2020, 1, 1, 8, 0, 0), LocalMoment(2020, 1, 1, 8, 0, 0));
  SetTimes(root / "new", LocalMoment(2020, 1, 1, 18, 0, 0), LocalMoment(2020, 1, 1, 18, 0, 0));
  const auto p = [&](const char* name) { return (root / name).string(); };
  // Date and Size hold -1 if A ranks lower, 1 if higher and 0 if equal. "old" and "new" share a
  // day, 8:00 and 18:00, so without the time their dates are equal. A folder ranks like a missing
  // file, below any real one.
  struct Case {
    const char *A, *B;
    bool WithTime;
    int Date, Size;
  } cases[] = {
      {"old", "new", true, -1, 1},     {"new", "old", true, 1, -1},       {"old", "new", false, 0, 1},
      {"missing", "gone", true, 0, 0}, {"old", "folder", true, 1, 1},     {"folder", "old", true, -1, -1},
      {"old", "old", true, 0, 0},      {"missing", "new", false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
    EXPECT_EQ(FileCompareDate(p(c.A), p(c.B), c.WithTime), c.Date);
    EXPECT_EQ(FileCompareSize(p(c.A), p(c.B)), c.Size);
  }
}

TEST(FileProperties, OwnerIsTheUserNameOnThisHost) {
  fs::path file = TestFolder() / "mine";
  WriteFileBytes(file, "x");
  // The preset text shows that a failed call leaves both outputs alone.
  std::string domain = "unchanged", user = "unchanged";
  EXPECT_FALSE(FileOwner((TestFolder() / "missing").string(), domain, user));
  EXPECT_EQ(domain, "unchanged");
  EXPECT_EQ(user, "unchanged");
  // getpwuid returns null for a user id without an account entry. The checks above do not need one
  // and have already run.
  passwd* me = getpwuid(geteuid());
  if (!me) GTEST_SKIP() << "this user has no account entry";
  ASSERT_TRUE(FileOwner(file.string(), domain, user));
  EXPECT_EQ(user, me->pw_name);
  // gethostname need not terminate a name it cuts off; the zeroed extra byte, kept out of the size
  // passed, guarantees the end.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(domain, host);
}
