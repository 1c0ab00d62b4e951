/*
 * Runs the folder scanner over a small tree that is built afresh for each test and compares the
 * reported files, including their order. Files() hooks the file event, starts the scan and returns
 * the paths relative to the tree. Other tests act from inside the events: they refuse folders,
 * start a second scan or throw. The result of Execute is checked apart from the files, since a
 * scan can report files and still fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/FileFind.h"
#include "foundation/files/QHDirScan.h"

using namespace vindral;
namespace fs = std::filesystem;

namespace {

// A small tree:  top/{a.jpg, B.PNG, readme, .hidden.jpg, sub/{c.jpg, deep/d.jpg}, .secret/e.jpg, other/f.gif}
class DirScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the string itself, so it needs a buffer it may write to.
    std::string Templ = (fs::temp_directory_path() / "dirscanXXXXXX").string();
    ASSERT_NE(::mkdtemp(Templ.data()), nullptr);
    Root = Templ;
    for (const char* F :
         {"a.jpg", "B.PNG", "readme", ".hidden.jpg", "sub/c.jpg", "sub/deep/d.jpg", ".secret/e.jpg", "other/f.gif"}) {
      fs::create_directories((Root / F).parent_path());
      std::ofstream(Root / F) << "x";
    }
  }
  void TearDown() override {
    std::error_code E;
    // One test takes all rights from this folder, and without them remove_all could not look
    // inside. The error code keeps a failure here from throwing.
    fs::permissions(Root / "other", fs::perms::owner_all, E);
    fs::remove_all(Root, E);
  }
  // The reported paths relative to Root, in the order of the reports.
  std::vector<std::string> Files(TQHDirScan& S, bool* Result = nullptr) {
    std::vector<std::string> Out;
    S.SetDirectory(Root.string());
    // Replaces any file event the caller has set but leaves OnProcessDirectory alone. The event
    // refers to the local Out, so it must be set anew before S runs again after this function.
    S.OnProcessFile = [&](TQHDirScan*, const std::string& Path, const TQHFindData&) {
      Out.push_back(fs::relative(Path, Root).string());
    };
    const bool R = S.Execute();
    if (Result) *Result = R;
    return Out;
  }
  fs::path Root;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(DirScanTree, ReportsFilesByMasksAndAttributes) {
  struct Case {
    // Semicolons separate the masks, blanks around them and empty pieces drop out, and case does
    // not count. An empty text acts like "*".
    const char* Masks;
    bool Subdirectories;
    // Hidden files and hidden folders are let in separately: daIncludeHidden brings
    // ".secret/e.jpg" but not ".hidden.jpg".
    TFileAttsSet FileAtts;
    TDirAttsSet DirAtts;
    Names Expected;
  } Cases[] = {
      // Depth first; a folder's subfolders come in the reverse order of discovery.
      {"", true, 0, 0, {"B.PNG", "a.jpg", "readme", "sub/c.jpg", "sub/deep/d.jpg", "other/f.gif"}},
      {"*", true, 0, 0, {"B.PNG", "a.jpg", "readme", "sub/c.jpg", "sub/deep/d.jpg", "other/f.gif"}},
      // "*.*" wants a dot: "readme" is missed.
      {"*.*", false, 0, 0, {"B.PNG", "a.jpg"}},
      {"*.JPG", false, 0, 0, {"a.jpg"}},
      {" ;;*.png;; *.gif ; ", true, 0, 0, {"B.PNG", "other/f.gif"}},
      {"*.jpg", false, faIncludeHidden, 0, {".hidden.jpg", "a.jpg"}},
      {"*.jpg", true, 0, daIncludeHidden, {"a.jpg", "sub/c.jpg", "sub/deep/d.jpg", ".secret/e.jpg"}},
      {"*.jpg", true, faOnlyCompressed, 0, {}},
      {"*", false, faOnlyReadonly, 0, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Masks);
    TQHDirScan S;
    S.SetFileName(C.Masks);
    S.SetSubdirectories(C.Subdirectories);
    S.SetFileAttributes(C.FileAtts);
    S.SetDirectoryAttributes(C.DirAtts);
    bool R = false;
    EXPECT_EQ(Files(S, &R), C.Expected);
    // Finding no match is still a successful scan.
    EXPECT_TRUE(R);
  }
}

TEST_F(DirScanTree, OffersFoldersAndSkipsThoseRefused) {
  TQHDirScan S;
  S.SetSubdirectories(false);
  Names Offered;
  S.OnProcessDirectory = [&](TQHDirScan*, const std::string& Path, const TQHFindData& Data, bool&) {
    Offered.push_back(Path == Root.string() ? "." : fs::relative(Path, Root).string());
    EXPECT_TRUE(Data.Attributes & kAttributeDirectory);
  };
  // Without descent the subfolders are still offered, never scanned.
  EXPECT_EQ(Files(S), (Names{"B.PNG", "a.jpg", "readme"}));
  // Folders are offered in the order of discovery and before the descent, so "other" precedes
  // "sub" here, although the scan enters "sub" first.
  EXPECT_EQ(Offered, (Names{".", "other", "sub"}));

  S.SetSubdirectories(true);
  S.OnProcessDirectory = [&](TQHDirScan*, const std::string& Path, const TQHFindData&, bool& Using) {
    if (Path == (Root / "sub").string()) Using = false;
  };
  // Refusing "sub" also cuts off "sub/deep", which is never reached.
  EXPECT_EQ(Files(S), (Names{"B.PNG", "a.jpg", "readme", "other/f.gif"}));

  // The start folder is offered as well. Refusing it leaves nothing to scan, yet this is a choice
  // and no failure.
  S.OnProcessDirectory = [](TQHDirScan*, const std::string&, const TQHFindData&, bool& Using) { Using = false; };
  bool R = false;
  EXPECT_TRUE(Files(S, &R).empty());
  EXPECT_TRUE(R);
}

TEST_F(DirScanTree, TrailingSlashAndMissingFolder) {
  TQHDirScan S;
  S.SetSubdirectories(false);
  std::vector<std::string> Paths;
  S.OnProcessFile = [&](TQHDirScan*, const std::string& Path, const TQHFindData&) { Paths.push_back(Path); };
  S.SetDirectory(Root.string() + "/");
  EXPECT_TRUE(S.Execute());
  ASSERT_FALSE(Paths.empty());
  // The slash given with the folder is not doubled in the reported paths.
  EXPECT_EQ(Paths.front(), (Root / "B.PNG").string());
  S.SetDirectory((Root / "nothere").string());
  EXPECT_FALSE(S.Execute());
  // A plain file as the start fails just like a missing folder.
  S.SetDirectory((Root / "a.jpg").string());
  EXPECT_FALSE(S.Execute());
}

TEST_F(DirScanTree, SymbolicLinkLoopEnds) {
  fs::create_directory_symlink(Root, Root / "sub" / "up");
  fs::create_directory_symlink(Root / "sub", Root / "other" / "again");
  TQHDirScan S;
  S.SetFileName("*.jpg;*.gif");
  // fs::relative resolves links, so a file reached a second time through a link would appear here
  // twice under its real path.
  const Names Got = Files(S);
  // Every file once, whatever the links lead back to.
  EXPECT_EQ(Got, (Names{"a.jpg", "sub/c.jpg", "sub/deep/d.jpg", "other/f.gif"}));
}

TEST_F(DirScanTree, UnreadableFolderGivesFalse) {
  fs::permissions(Root / "other", fs::perms::none);
  // Root reads every folder: the scan then runs in a child as nobody.
  const bool AsRoot = ::geteuid() == 0;
  if (AsRoot) {
    // mkdtemp creates the folder for its owner alone. The other user needs to read and enter it,
    // and to pass through each folder above it.
    fs::permissions(Root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (fs::path P = Root.parent_path(); P != P.root_path(); P = P.parent_path())
      fs::permissions(P, fs::perms::others_exec, fs::perm_options::add);
  }
  // Without root rights there is no fork: Child is 0 and the branch below runs in the test process
  // itself.
  const pid_t Child = AsRoot ? ::fork() : 0;
  if (Child == 0) {
    // The group has to change first, because after setuid the right to do so is gone. Exit code 3
    // tells the parent that the switch failed.
    if (AsRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    TQHDirScan S;
    bool R = true;
    const Names Got = Files(S, &R);
    const bool Ok = !R && Got == Names{"B.PNG", "a.jpg", "readme", "sub/c.jpg", "sub/deep/d.jpg"};
    // _exit stops the child here. A return would take it through TearDown, which deletes the tree,
    // and on into the remaining tests.
    if (AsRoot) ::_exit(Ok ? 0 : 1);
    // The rest of the tree is still walked.
    EXPECT_TRUE(Ok);
    return;
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  if (WEXITSTATUS(Status) == 3) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(DirScanTree, SecondScanFromAnEventIsRefused) {
  TQHDirScan S;
  int Inner = -1;
  S.SetDirectory(Root.string());
  S.OnProcessFile = [&](TQHDirScan* Sender, const std::string&, const TQHFindData&) {
    EXPECT_TRUE(Sender->Busy());
    // Only the first event tries the inner scan. Inner goes from -1 to 0 when it is refused and
    // would be 1 if it ran.
    if (Inner < 0) Inner = Sender->Execute() ? 1 : 0;
  };
  EXPECT_TRUE(S.Execute());
  EXPECT_EQ(Inner, 0);
  EXPECT_FALSE(S.Busy());
}

TEST_F(DirScanTree, ThrowingEventEndsTheScanWithFalse) {
  TQHDirScan S;
  int Count = 0;
  S.SetDirectory(Root.string());
  S.OnProcessFile = [&](TQHDirScan*, const std::string&, const TQHFindData&) {
    ++Count;
    throw std::runtime_error("stop");
  };
  // The exception does not leave Execute. It becomes false, no further file is reported, and Busy
  // is cleared again.
  EXPECT_FALSE(S.Execute());
  EXPECT_EQ(Count, 1);
  EXPECT_FALSE(S.Busy());
}
