/*
 * Pins the joining and splitting of paths as plain text, then the search for the nearest existing
 * folder in a real tree. Splitting leaves the dot with the extension and joining accepts it there,
 * so the parts of each path in the split table rebuild the original.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;

TEST(Paths, JoiningFollowsTheSlashRules) {
  struct Case {
    std::string Dir, Name, Expected;
    // clang-format off
  } concat[] = {
      {"C", "x", "C/x"},  // a one-letter folder is just a folder here
      {"", "x", "x"},
      {"/", "x", "/x"},
      {"a/", "x", "a/x"},
      {"a", "", "a/"},
  };
  // clang-format on
  for (const auto& c : concat) {
    SCOPED_TRACE(c.Dir);
    EXPECT_EQ(ConcatPath(c.Dir, c.Name), c.Expected);
  }
  // A slash added to an empty path would turn "no folder" into the root.
  EXPECT_EQ(AddPathDelimiter(""), "");
  // The first part goes in front of the folder with one slash between them, so "/" and "/dir" give
  // "/dir". The dot is added only if the extension lacks it.
  EXPECT_EQ(MakePath("/", "/dir", "name", "txt"), "/dir/name.txt");
  EXPECT_EQ(MakePath("/", "/dir", "name", ".txt"), "/dir/name.txt");
  EXPECT_EQ(MakePath("/base", "dir", "n", ""), "/base/dir/n");
  EXPECT_EQ(MakePath("/base/", "", "n", "e"), "/base/n.e");
  EXPECT_EQ(MakePath("", "", "n", "e"), "n.e");
}

TEST(Paths, SplittingAndNames) {
  // The last dot of the last part starts the extension, even at the front: ".profile" is all
  // extension. A dot in a folder, as in "/a.b/c", does not count.
  struct Case {
    std::string Path, Dir, Name, Ext;
    // clang-format off
  } cases[] = {
      {"/a/b.txt", "/a", "b", ".txt"}, {"/b.txt", "/", "b", ".txt"}, {"b.txt", "", "b", ".txt"},
      {"a/b/", "a/b", "", ""},         {"/a/.profile", "/a", "", ".profile"}, {"/a.b/c", "/a.b", "c", ""},
      {"/a/b.tar.gz", "/a", "b.tar", ".gz"}, {"", "", "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // Filled beforehand to show that the split clears it.
    std::string drive = "x", dir, name, ext;
    SplitPath(c.Path, drive, dir, name, ext);
    EXPECT_EQ(drive, "");
    EXPECT_EQ(dir, c.Dir);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(ext, c.Ext);
    EXPECT_EQ(MakePath(drive, dir, name, ext), c.Path);  // the parts join back
  }
  EXPECT_EQ(ExtractFileNameNoExt("/dir/archive.tar.gz"), "archive.tar");
  EXPECT_EQ(ExtractFileNameNoExt("/dir/.profile"), "");
  EXPECT_EQ(ExtractFileNameNoExt("name"), "name");
}

TEST(Paths, ClosestExistingFolderAndProgramFile) {
  fs::path root = vindral::testing::TestFolder();
  fs::create_directories(root / "exists");
  EXPECT_EQ(GetClosestDir((root / "exists/missing/deeper").string()), (root / "exists").string());
  EXPECT_EQ(GetClosestDir((root / "exists/missing/").string()), (root / "exists").string());
  EXPECT_EQ(GetClosestDir((root / "exists").string()), (root / "exists").string());
  // An absolute path ends at the root at the latest, a relative one without any existing part at
  // "".
  EXPECT_EQ(GetClosestDir("/no-such-folder/x"), "/");
  EXPECT_EQ(GetClosestDir("no-such-relative/x"), "");
  EXPECT_EQ(GetClosestDir(""), "");
  // This ties the test to the name of the test program.
  EXPECT_EQ(fs::path(ModuleFileName()).filename(), "foundation_tests");
  EXPECT_TRUE(fs::path(ModuleFileName()).is_absolute());
}
