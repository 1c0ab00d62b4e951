/*
 * Checks the search for single files and the listing of folders on small trees built on disk.
 * Searches return the first hit as a full path, or an empty string, and can also collect further
 * hits. Listings filter by masks and kind of entry and sort the result; a second form gives
 * records with size and time instead of paths. Some tests set the current folder and PATH, which
 * belong to the whole process, so relative names must be resolved after those calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/files/FileLists.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/FileSearch.h"
#include "foundation/files/Paths.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;
using Lines = std::vector<std::string>;

namespace {

// Builds the tree for both search tests. target.txt lies on two levels, with a Target.txt below
// them that differs only in case; tool lies in three folders, and list1 stays empty. This needs a
// file system that tells upper from lower case.
fs::path MakeTree() {
  fs::path root = TestFolder() / "tree";
  for (const char* dir : {"a/b/c", "list1", "list2", "single", "bin"}) fs::create_directories(root / dir);
  for (const char* file : {"a/target.txt", "target.txt", "a/b/c/other.cfg", "a/b/x.cfg", "list2/tool", "single/tool",
                           "bin/tool", "a/b/Target.txt"})
    WriteFileBytes(root / file, file);
  return root;
}

std::string S(const fs::path& p) {
  return p.string();
}

}  // namespace

TEST(FileSearch, WalksUpTheFolderTree) {
  fs::path root = MakeTree();
  // Looks in c, b and then a. The folders c and b have no target.txt, so the nearest hit above
  // them wins.
  EXPECT_EQ(FileFindInPath(S(root / "a/b/c/target.txt")), S(root / "a/target.txt"));
  // The folder given is itself the first one searched, and the name may be a mask.
  EXPECT_EQ(FileFindInPath(S(root / "a/b/c/*.cfg")), S(root / "a/b/c/other.cfg"));
  // Without a hit up to the root the result is an empty string.
  EXPECT_EQ(FileFindInPath(S(root / "a/b/c/none.txt")), "");
  Lines all;
  // The nearest hit is still the result, while the list goes on collecting further up, nearest
  // first.
  EXPECT_EQ(FileFindInPath(S(root / "a/b/c/target.txt"), &all), S(root / "a/target.txt"));
  EXPECT_EQ(all, (Lines{S(root / "a/target.txt"), S(root / "target.txt")}));  // Target.txt is another name
  // The list still holds the two hits of the previous call, which must not appear a second time.
  FileFindInPath(S(root / "a/b/c/target.txt"), &all);
  EXPECT_EQ(all.size(), 2u);  // nothing twice

  // A relative name starts from the current folder.
  ASSERT_EQ(chdir((root / "a/b").c_str()), 0);
  EXPECT_EQ(FileFindInPath("target.txt"), S(root / "a/target.txt"));
}

TEST(FileSearch, SearchesTheListedPlacesInOrder) {
  fs::path root = MakeTree();
  ASSERT_EQ(chdir(root.c_str()), 0);
  setenv("PATH", (S(root / "missing") + ":" + S(root / "bin")).c_str(), 1);
  // Empty parts, a missing folder and a folder without the file must be passed over before list2
  // gives the hit.
  const std::string list = ";" + S(root / "missing") + ";;" + S(root / "list1") + ";" + S(root / "list2") + ";";

  // After the name come, in this order: whether to look in the current folder, one single folder,
  // a folder to climb up from, a list split at semicolons, whether to look beside the running
  // program, and whether to use PATH. An empty string or false leaves that place out.
  EXPECT_EQ(FileFindInPathEx("tool", false, S(root / "single"), "", list, false, true), S(root / "single/tool"));
  EXPECT_EQ(FileFindInPathEx("tool", false, "", "", list, false, true), S(root / "list2/tool"));
  EXPECT_EQ(FileFindInPathEx("tool", false, "", "", "", false, true), S(root / "bin/tool"));
  EXPECT_EQ(FileFindInPathEx("tool", false, "", "", "", false, false), "");
  EXPECT_EQ(FileFindInPathEx("target.txt", true, "", "", "", false, false), S(root / "target.txt"));
  // Here the fourth argument climbs like FileFindInPath: from a/b/c up to a.
  EXPECT_EQ(FileFindInPathEx("target.txt", false, "", S(root / "a/b/c"), "", false, false), S(root / "a/target.txt"));
  // The test program searches for itself, so the hit must equal its own file name.
  EXPECT_EQ(FileFindInPathEx("foundation_tests", false, "", "", "", true, false), ModuleFileName());

  Lines all;
  // With nearly every place switched on, the current folder and the climb from a add nothing, as
  // neither holds a tool. The rest come in the order single folder, list, PATH, and the first one
  // is the result.
  EXPECT_EQ(FileFindInPathEx("tool", true, S(root / "single"), S(root / "a"), list, false, true, &all),
            S(root / "single/tool"));
  EXPECT_EQ(all, (Lines{S(root / "single/tool"), S(root / "list2/tool"), S(root / "bin/tool")}));

  // A name with a folder part is only tested.
  EXPECT_EQ(FileFindInPathEx("a/target.txt", false, "", "", "", false, false), S(root / "a/target.txt"));
  // The single folder, the list and the other places are switched on but do not matter once the
  // name has a folder part.
  EXPECT_EQ(FileFindInPathEx("a/none.txt", true, S(root / "single"), "", list, true, true), "");
  EXPECT_EQ(FileFindInPathEx("a/b", false, "", "", "", false, false), "");  // a folder is no file
}

TEST(FileLists, ListsMasksFoldersAndHiddenEntries) {
  fs::path root = TestFolder() / "data";
  fs::create_directories(root / "sub/deeper");
  fs::create_directories(root / ".hiddendir");
  for (const char* file :
       {"b.JPG", "a.png", "c.gif", "README", ".secret.jpg", "sub/d.jpg", "sub/deeper/e.png", ".hiddendir/f.jpg"})
    WriteFileBytes(root / file, file);
  const auto r = [&](const char* name) { return S(root / name); };

  // Several masks are separated by semicolons and compare without case. The result is sorted as
  // one list, not mask by mask, and .secret.jpg is left out as hidden.
  EXPECT_EQ(GetFileList(S(root / "*.jpg;*.png"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/false),
            (Lines{r("a.png"), r("b.JPG")}));
  // Blanks around a mask are dropped, and "*." stands for names without an extension.
  EXPECT_EQ(GetFileList(S(root / " *. "), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/false),
            (Lines{r("README")}));
  // Hidden adds the dot files to the normal ones; it does not limit the list to them.
  EXPECT_EQ(GetFileList(S(root / "*.jpg"), /*Recurse=*/false, /*Hidden=*/true, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/false),
            (Lines{r(".secret.jpg"), r("b.JPG")}));
  // The recursion does not enter .hiddendir while Hidden is false, so f.jpg is missing here.
  EXPECT_EQ(GetFileList(S(root / "*.jpg;*.png"), /*Recurse=*/true, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/false),
            (Lines{r("a.png"), r("b.JPG"), r("sub/d.jpg"), r("sub/deeper/e.png")}));
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/true, /*Hidden=*/true, /*Files=*/false, /*Dirs=*/true, 0,
                        /*Descending=*/false),
            (Lines{r(".hiddendir"), r("sub"), r("sub/deeper")}));  // folders are not matched with the masks
  // Folders and files are sorted together: in descending order sub comes before c.gif.
  EXPECT_EQ(GetFileList(S(root / "*.gif"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/true, 0,
                        /*Descending=*/true),
            (Lines{r("sub"), r("c.gif")}));
  // A missing folder gives an empty list and no error.
  EXPECT_EQ(GetFileList(S(root / "missing/*"), /*Recurse=*/true, /*Hidden=*/true, /*Files=*/true, /*Dirs=*/true, 0,
                        /*Descending=*/false),
            Lines{});

  // An empty folder part is the current folder.
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(GetFileList("*.gif", /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/false),
            (Lines{S(fs::current_path() / "c.gif")}));
}

TEST(FileLists, SortsBySizeAndTimes) {
  fs::path root = TestFolder() / "sorted";
  fs::create_directories(root);
  // Sizes 3, 1, 2 and years 2020, 2022, 2021 run against the names x, y, z, so ascending order by
  // name, size and write time gives three different results.
  WriteFileBytes(root / "x", "333");
  WriteFileBytes(root / "y", "1");
  WriteFileBytes(root / "z", "22");
  ASSERT_TRUE(SetFileDate(S(root / "x"), EncodeDateTime({2020, 1, 1, 0, 0, 0, 0}), FILEDATE_LASTWRITE));
  ASSERT_TRUE(SetFileDate(S(root / "y"), EncodeDateTime({2022, 1, 1, 0, 0, 0, 0}), FILEDATE_LASTWRITE));
  ASSERT_TRUE(SetFileDate(S(root / "z"), EncodeDateTime({2021, 1, 1, 0, 0, 0, 0}), FILEDATE_LASTWRITE));
  const auto r = [&](const char* name) { return S(root / name); };
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 1,
                        /*Descending=*/false),
            (Lines{r("y"), r("z"), r("x")}));
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 1,
                        /*Descending=*/true),
            (Lines{r("x"), r("z"), r("y")}));
  // Sort key 4 goes by last write time, oldest first, where 1 goes by size and 0 by name.
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 4,
                        /*Descending=*/false),
            (Lines{r("x"), r("z"), r("y")}));
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                        /*Descending=*/true),
            (Lines{r("z"), r("y"), r("x")}));
  // For an unknown sort key the order is left open; the test only asks that no file gets lost.
  EXPECT_EQ(GetFileList(S(root / "*"), /*Recurse=*/false, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 9,
                        /*Descending=*/false)
                .size(),
            3u);
}

TEST(FileLists, ALinkBackUpTheTreeIsVisitedOnce) {
  fs::path root = TestFolder() / "loop";
  fs::create_directories(root / "inner");
  // The link leads from inner back to the root. Followed blindly it would list f.txt again as
  // inner/up/inner/f.txt, and so on without end.
  fs::create_directory_symlink(root, root / "inner/up");
  WriteFileBytes(root / "inner/f.txt", "x");
  auto files = GetFileList(S(root / "*.txt"), /*Recurse=*/true, /*Hidden=*/false, /*Files=*/true, /*Dirs=*/false, 0,
                           /*Descending=*/false);
  EXPECT_EQ(files, (Lines{S(root / "inner/f.txt")}));
}

TEST(FileLists, ItemListHoldsARecordPerEntry) {
  fs::path root = TestFolder() / "items";
  fs::create_directories(root / "Folder");
  WriteFileBytes(root / "b.jpg", "12345");
  WriteFileBytes(root / "A.JPG", "1");
  WriteFileBytes(root / "c.txt", "1");
  ASSERT_TRUE(SetFileDate(S(root / "b.jpg"), EncodeDateTime({2020, 5, 17, 13, 45, 30, 0}), FILEDATE_LASTWRITE));

  auto list = FileItemListCreate(S(root), "*.jpg", /*WithDirs=*/false, /*DirsOnly=*/false);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Name, "A.JPG");
  EXPECT_EQ((*list)[1].Name, "b.jpg");
  // This is a reference into the list, so it is read only before the deletions further down.
  const TFileListItem& item = (*list)[1].Item;
  EXPECT_EQ(item.Size, 5);
  EXPECT_FALSE(item.Folder);
  EXPECT_EQ(item.LastWriteTime, EncodeDateTime({2020, 5, 17, 13, 45, 30, 0}));
  EXPECT_TRUE(item.Text1.empty() && item.Text2.empty() && item.ShortName.empty());

  // A blank mask means everything: three files and the folder make 4.
  auto all = FileItemListCreate(S(root), "  ", /*WithDirs=*/true, /*DirsOnly=*/false);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 4u);
  auto folders = FileItemListCreate(S(root), "*", /*WithDirs=*/true, /*DirsOnly=*/true);
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_TRUE((*folders)[0].Item.Folder);
  EXPECT_EQ((*folders)[0].Item.Size, 0);
  // A missing folder gives null here, not an empty list, so callers must test the pointer before
  // using it.
  EXPECT_EQ(FileItemListCreate(S(root / "missing"), "*", /*WithDirs=*/true, /*DirsOnly=*/false), nullptr);

  // An index past the end and a null list are ignored. The third call then removes A.JPG, and
  // b.jpg moves up to the front.
  FileItemListDelete(list.get(), 5);
  FileItemListDelete(nullptr, 0);
  FileItemListDelete(list.get(), 0);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Name, "b.jpg");
  // Freeing also sets the caller's variable to null, which is why the second call can take it
  // again.
  FileItemListFree(list);
  EXPECT_EQ(list, nullptr);
  FileItemListFree(list);
}
