// The page list: which pages go to the swap file and when, reading them
// back, and the swap file's life.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "app/print/PageList.h"
#include "app/print/PagePrinterErrors.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;

namespace {

// A page of Rects coloured rectangles; a hundred make well over a KiB.
std::unique_ptr<TPageMetafile> MakePage(int Rects, int Start = 0) {
  auto Page = std::make_unique<TPageMetafile>();
  Page->Width = 200;
  Page->Height = 200;
  for (int I = 0; I < Rects; ++I)
    Page->FillRect(QRect((I * 7 + Start) % 190, (I * 13) % 190, 9, 9), QColor((I * 37 + Start) % 256, I % 256, 90));
  return Page;
}

QImage Render(TPageMetafile& Page) {
  QImage Image(200, 200, QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  Page.Play(P);
  return Image;
}

std::string SwapName() {
  return (vindral::testing::TestFolder() / "Vindral.swp").string();
}

}  // namespace

TEST(PageList, SwapLevelIsClampedToWholeMegabytes) {
  struct {
    int MB, KB;
  } Cases[] = {{300, 262144}, {256, 262144}, {-5, 0}, {0, 0}, {3, 3072}};
  for (auto C : Cases) {
    TPageList List;
    List.SetSwapLevel(C.MB);
    EXPECT_EQ(List.SwapLevelKB(), C.KB) << C.MB;
  }
}

TEST(PageList, PagesUnderOneKiBAreNeverCounted) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapLevel(0);
  List.SetSwapFile(SwapName());
  for (int I = 0; I < 20; ++I) List.Add(MakePage(2, I));
  ASSERT_LT(List.GetPage(0)->Save().size(), 1024);
  for (int I = 19; I >= 0; --I) ASSERT_NE(List.GetPage(I), nullptr);
  EXPECT_EQ(List.InMemoryKB(), 0);
  EXPECT_TRUE(List.SwapFilePath().empty());
  EXPECT_TRUE(List.PageLoaded(0) && List.PageLoaded(19));
}

TEST(PageList, PagesBelowTheLevelStayInMemoryWithoutAFile) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapLevel(1);
  List.SetSwapFile(SwapName());
  for (int I = 0; I < 6; ++I) List.Add(MakePage(100, I));
  List.GetPage(0);
  EXPECT_GT(List.InMemoryKB(), 0);
  EXPECT_LT(List.InMemoryKB(), 1024);
  EXPECT_TRUE(List.SwapFilePath().empty());
  EXPECT_FALSE(fs::exists(SwapName()));
}

TEST(PageList, SwappedPagesComeBackAndPagingDoesNotGrowTheFile) {
  std::vector<QImage> Expected;
  std::string Path;
  {
    TPageList List;
    List.SetSwap(true);
    List.SetSwapLevel(0);
    List.SetSwapFile(SwapName());
    for (int I = 0; I < 5; ++I) {
      auto Page = MakePage(100, I);
      Expected.push_back(Render(*Page));
      List.Add(std::move(Page));
    }
    Path = List.SwapFilePath();
    ASSERT_FALSE(Path.empty());
    // The first page, written at offset 0, leaves memory like the others.
    EXPECT_FALSE(List.PageLoaded(0));
    EXPECT_FALSE(List.PageLoaded(3));
    EXPECT_TRUE(List.PageLoaded(4));

    struct stat Info {};
    ASSERT_EQ(stat(Path.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    // The open file seen through /proc is the same, and private.
    bool Seen = false;
    for (const auto& Entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code Error;
      if (fs::read_symlink(Entry.path(), Error) == Path) {
        struct stat Proc {};
        ASSERT_EQ(stat(Entry.path().c_str(), &Proc), 0);
        EXPECT_EQ(Proc.st_mode & 0777, 0600u);
        Seen = true;
      }
    }
    EXPECT_TRUE(Seen);

    List.GetPage(0);  // the last page goes out too
    const int64_t Size = List.SwapFileSize();
    for (int Round = 0; Round < 3; ++Round)
      for (int I : {0, 4, 2, 1, 3, 0}) {
        TPageMetafile* Page = List.GetPage(I);
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Render(*Page), Expected[static_cast<size_t>(I)]) << I;
      }
    EXPECT_EQ(List.SwapFileSize(), Size);
    // A name given while the file is open changes nothing.
    List.SetSwapFile((vindral::testing::TestFolder() / "other.swp").string());
    EXPECT_EQ(List.SwapFileName(), SwapName());
  }
  EXPECT_FALSE(fs::exists(Path));
}

TEST(PageList, AChangedPageIsWrittenAgain) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapFile(SwapName());
  List.Add(MakePage(100, 1));
  List.Add(MakePage(100, 2));
  const int64_t Before = List.SwapFileSize();
  TPageMetafile* First = List.GetPage(0);
  ASSERT_NE(First, nullptr);
  *First = *MakePage(120, 9);
  const QImage Changed = Render(*First);
  List.GetPage(1);
  EXPECT_GT(List.SwapFileSize(), Before);
  EXPECT_EQ(Render(*List.GetPage(0)), Changed);
}

TEST(PageList, AFileOfTheSwapNameIsNeitherUsedNorRemoved) {
  // Another instance's file (or a link planted there) under the same name.
  { std::ofstream(SwapName()) << "not ours"; }
  std::string Path;
  {
    TPageList List;
    List.SetSwap(true);
    List.SetSwapFile(SwapName());
    List.Add(MakePage(100, 1));
    List.Add(MakePage(100, 2));
    Path = List.SwapFilePath();
    EXPECT_NE(Path, SwapName());
    EXPECT_NE(List.GetPage(0), nullptr);
  }
  EXPECT_EQ(vindral::testing::ReadFileBytes(SwapName()), "not ours");
  EXPECT_FALSE(fs::exists(Path));
}

TEST(PageList, AnUnusableSwapFolderKeepsEveryPageInMemory) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapFile((vindral::testing::TestFolder() / "missing" / "Vindral.swp").string());
  for (int I = 0; I < 3; ++I) List.Add(MakePage(100, I));
  EXPECT_FALSE(List.Swap());
  EXPECT_TRUE(List.SwapFilePath().empty());
  for (int I = 0; I < 3; ++I) EXPECT_TRUE(List.GetPage(I) && List.PageLoaded(I));
}

TEST(PageList, ASwapFileBeyondTwoGiBIsRefusedAndThePageKept) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapFile(SwapName());
  List.Add(MakePage(100, 1));
  List.Add(MakePage(100, 2));
  ASSERT_FALSE(List.SwapFilePath().empty());
  // A sparse file just short of what 32-bit offsets reach.
  ASSERT_EQ(truncate(List.SwapFilePath().c_str(), 0x7FFFFF00), 0);
  EXPECT_THROW(List.Add(MakePage(100, 3)), EPagePrinter);
  EXPECT_TRUE(List.PageLoaded(1));
  EXPECT_NE(List.GetPage(1), nullptr);
  EXPECT_NE(List.GetPage(0), nullptr);
  EXPECT_EQ(List.Count(), 2);
}

TEST(PageList, IndexesOutsideTheListGiveNothing) {
  TPageList List;
  EXPECT_EQ(List.GetPage(0), nullptr);
  List.Add(MakePage(2));
  EXPECT_EQ(List.GetPage(-1), nullptr);
  EXPECT_EQ(List.GetPage(1), nullptr);
  EXPECT_NE(List.GetPage(0), nullptr);
}

TEST(PageList, UnreadablePageBytesGiveNoPage) {
  TPageList List;
  List.SetSwap(true);
  List.SetSwapFile(SwapName());
  List.Add(MakePage(100, 1));
  List.Add(MakePage(100, 2));
  List.Add(MakePage(100, 3));
  ASSERT_NE(List.GetPage(1), nullptr);  // the last page goes to the file too
  ASSERT_FALSE(List.SwapFilePath().empty());
  // The first page's bytes overwritten, the last page's cut short.
  {
    std::fstream File(List.SwapFilePath(), std::ios::in | std::ios::out | std::ios::binary);
    File.seekp(0);
    File << std::string(64, '\xff');
  }
  const int64_t Size = List.SwapFileSize();
  ASSERT_EQ(truncate(List.SwapFilePath().c_str(), Size - 10), 0);
  EXPECT_EQ(List.GetPage(0), nullptr);
  EXPECT_EQ(List.GetPage(2), nullptr);
  EXPECT_NE(List.GetPage(1), nullptr);
}

TEST(PageList, APageThatCannotBeReadLeavesTheOthersWhole) {
  // The page shown before a failed read must still draw as it did: it was
  // released into the file on leaving, so it has to come back from there.
  TPageList List;
  List.SetSwap(true);
  List.SetSwapFile(SwapName());
  List.Add(MakePage(100, 1));
  List.Add(MakePage(100, 2));
  List.Add(MakePage(100, 3));
  ASSERT_NE(List.GetPage(1), nullptr);
  const QImage Second = Render(*List.GetPage(1));
  ASSERT_NE(List.GetPage(0), nullptr);
  ASSERT_NE(List.GetPage(1), nullptr);
  // The last page's bytes cut short.
  ASSERT_EQ(truncate(List.SwapFilePath().c_str(), List.SwapFileSize() - 10), 0);
  EXPECT_EQ(List.GetPage(2), nullptr);
  TPageMetafile* Again = List.GetPage(1);
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Render(*Again), Second);
}
