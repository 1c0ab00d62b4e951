/*
 * Checks what is reported about the drive under the current folder: readiness, label, serial, type
 * and CD tray. Drive 0 stands for the current folder, so a test first moves there through InFolder
 * and then compares the answers with findmnt and lsblk or with fixed values. Other drive numbers
 * must give empty, zero or false answers. The conversions of UUIDs, labels and file system types
 * are tested on their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "foundation/files/Drives.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::ToolPath;
namespace fs = std::filesystem;

namespace {

// Changes the current folder for one test.
struct InFolder {
  // Initialised before the constructor body runs, so it holds the folder from before the change;
  // the destructor goes back there even when an ASSERT leaves the test early.
  fs::path Old = fs::current_path();
  explicit InFolder(const fs::path& Folder) { fs::current_path(Folder); }
  ~InFolder() { fs::current_path(Old); }
};

// KEY="value" pairs of findmnt -P.
std::map<std::string, std::string> FindmntPairs(const std::string& Text) {
  std::map<std::string, std::string> Pairs;
  size_t I = 0;
  while ((I = Text.find("=\"", I)) != std::string::npos) {
    // For FSTYPE="ext4" LABEL="" no space precedes the first key, so it starts at 0. The second
    // search begins at 13 and finds the = at 19; the space at 13 puts that key's start at 14, and
    // its value is stored as an empty string.
    size_t KeyStart = Text.rfind(' ', I);
    KeyStart = KeyStart == std::string::npos ? 0 : KeyStart + 1;
    const size_t End = Text.find('"', I + 2);
    if (End == std::string::npos) break;
    Pairs[Text.substr(KeyStart, I - KeyStart)] = Text.substr(I + 2, End - I - 2);
    I = End + 1;
  }
  return Pairs;
}

}  // namespace

TEST(Drives, CurrentFolderAgreesWithFindmnt) {
  VINDRAL_REQUIRE_TOOL("findmnt");
  InFolder Here(TestFolder());
  const auto Result = RunProcess({ToolPath("findmnt"), "-n", "-P", "-o", "FSTYPE,LABEL,UUID,SOURCE", "--target", "."});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Errors;
  auto Found = FindmntPairs(Result.Output);
  SCOPED_TRACE(Result.Output);
  EXPECT_TRUE(GetDriveReady(0));
  EXPECT_EQ(GetDriveName(0), Found["LABEL"]);
  EXPECT_EQ(GetDriveSerial(0), SerialFromUuid(Found["UUID"]));
  bool Removable = false;
  // lsblk is asked only about a device node; for a source such as tmpfs Removable stays false.
  if (!ToolPath("lsblk").empty() && Found["SOURCE"].rfind("/dev/", 0) == 0) {
    const auto Rm = RunProcess({ToolPath("lsblk"), "-n", "-d", "-o", "RM", Found["SOURCE"]});
    Removable = Rm.ExitCode == 0 && Rm.Output.find('1') != std::string::npos;
  }
  EXPECT_EQ(GetDriveTypeCode(0), DriveTypeCode(Found["FSTYPE"], Removable));
  EXPECT_FALSE(CDOpen(0));  // the test folder lies on no CD
  EXPECT_FALSE(CDClose(0));
}

TEST(Drives, SharedMemoryIsARamDisk) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  InFolder Here("/dev/shm");
  EXPECT_EQ(GetDriveTypeCode(0), 6);
  EXPECT_TRUE(GetDriveReady(0));
  EXPECT_EQ(GetDriveName(0), "");
}

TEST(Drives, LettersAndSubstitutionsHaveNoMeaning) {
  for (int Drive : {-1, 1, 3, 26, 27}) {
    SCOPED_TRACE(Drive);
    EXPECT_FALSE(GetDriveReady(Drive));
    EXPECT_EQ(GetDriveName(Drive), "");
    EXPECT_EQ(GetDriveSerial(Drive), "");
    EXPECT_EQ(GetDriveTypeCode(Drive), 0);
    EXPECT_FALSE(CDOpen(Drive));
    EXPECT_FALSE(CDClose(Drive));
    EXPECT_FALSE(SubstCreate(Drive, "/tmp"));
    EXPECT_EQ(SubstQuery(Drive), "");
    EXPECT_FALSE(SubstRemove(Drive));
  }
  EXPECT_FALSE(SubstCreate(0, "/tmp"));
}

TEST(Drives, SerialsLabelsAndTypes) {
  // A serial is the first eight hex digits in capitals with a dash after the fourth; six digits or
  // a G among them give an empty one.
  struct {
    std::string Uuid, Serial;
  } Serials[] = {{"1234ABCD-0000-4000-8000-000000000000", "1234-ABCD"},
                 {"1234-abcd", "1234-ABCD"},
                 {"0f1e2d3c4b5a6978", "0F1E-2D3C"},
                 {"1234-AB", ""},
                 {"", ""},
                 {"12G4ABCD", ""}};
  for (const auto& C : Serials) EXPECT_EQ(SerialFromUuid(C.Uuid), C.Serial) << C.Uuid;

  const fs::path Links = TestFolder() / "by-label";
  fs::create_directories(Links);
  const fs::path Device = TestFolder() / "device";
  vindral::testing::WriteFileBytes(Device, "");
  vindral::testing::WriteFileBytes(TestFolder() / "other", "");
  fs::create_symlink("../other", Links / "OTHER");
  // The link name carries its space as the escape \x20, which the result must have decoded. OTHER
  // points elsewhere, so the match has to go by the link's target.
  fs::create_symlink("../device", Links / "Meine\\x20Bilder");
  EXPECT_EQ(FindDiskLink(Links.string(), Device.string()), "Meine Bilder");
  EXPECT_EQ(FindDiskLink(Links.string(), (TestFolder() / "missing").string()), "");
  EXPECT_EQ(FindDiskLink((TestFolder() / "nothing").string(), Device.string()), "");

  // iso9660 gives 5 even when removable, so the file system counts before the flag; vfat with the
  // flag gives 2.
  struct {
    const char* FsType;
    bool Removable;
    int Code;
  } Types[] = {{"tmpfs", false, 6}, {"nfs4", false, 4}, {"cifs", false, 4}, {"iso9660", true, 5},
               {"udf", false, 5},   {"vfat", true, 2},  {"ext4", false, 3}, {"overlay", false, 3}};
  for (const auto& T : Types) EXPECT_EQ(DriveTypeCode(T.FsType, T.Removable), T.Code) << T.FsType;
}
