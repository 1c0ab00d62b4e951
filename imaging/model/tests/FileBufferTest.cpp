// The temporary file behind file-backed bitmaps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "imaging/model/PxFileBuffer.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

TEST(FileBuffer, TemporaryNamesHaveTheirFormAndDiffer) {
  std::string a = UniqueTempFileName("IMG", "/some/dir/"), b = UniqueTempFileName("IMG", "/some/dir/");
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), std::string("/some/dir/IMG-12345678.tmp").size());
  EXPECT_EQ(a.rfind("/some/dir/IMG-", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  for (char c : a.substr(14, 8)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)) << a;
  std::string temp = PxTempFileName();
  EXPECT_EQ(temp.rfind(SystemTempDirectory() + "ietemp-", 0), 0u) << temp;
}

TEST(FileBuffer, NeverOpensAFileThatAlreadyExists) {
  auto dir = vindral::testing::TestFolder();
  std::string name = (dir / "taken.tmp").string();
  vindral::testing::WriteFileBytes(name, "mine");
  EXPECT_THROW(TPxTemporaryFileStream stream(name), EInOutError);
  EXPECT_EQ(vindral::testing::ReadFileBytes(name), "mine");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.tmp");
  EXPECT_THROW(TPxTemporaryFileStream stream((dir / "link.tmp").string()), EInOutError);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(FileBuffer, WriteOnlyMappingsAreNotReadButWrittenBack) {
  TPxFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("IMG", true, 64));
  ASSERT_TRUE(buffer.IsOpen());
  uint8_t* row = buffer.Map(pxaReadWrite, 16, 16);
  std::memset(row, 5, 16);
  buffer.Unmap(row);
  row = buffer.Map(pxaWrite, 16, 16);
  EXPECT_EQ(row[0], 0);  // not read from the file
  std::memset(row, 6, 8);
  buffer.Unmap(row);
  row = buffer.Map(pxaRead, 16, 16);
  EXPECT_EQ(row[0], 6);
  EXPECT_EQ(row[15], 0);
  EXPECT_EQ(buffer.FindMapped(row), 0);
  buffer.UnmapAll();
  EXPECT_EQ(buffer.FindMapped(row), -1);
  EXPECT_FALSE(buffer.IOFailed());
}

TEST(FileBuffer, CopiesBetweenFilesInChunks) {
  TPxFileBuffer a, b;
  const int64_t count = 2500000;
  ASSERT_TRUE(a.AllocateFile("IMG", true, count));
  ASSERT_TRUE(b.AllocateFile("IMG", true, count));
  for (int64_t pos : {int64_t(0), TPxFileBuffer::kCopyChunk - 1, count - 1}) {
    uint8_t* p = a.Map(pxaReadWrite, 1, pos);
    *p = static_cast<uint8_t>(pos % 251 + 1);
    a.Unmap(p);
  }
  EXPECT_EQ(a.CopyTo(b, count, 0), count);
  for (int64_t pos : {int64_t(0), TPxFileBuffer::kCopyChunk - 1, count - 1}) {
    uint8_t* p = b.Map(pxaRead, 1, pos);
    EXPECT_EQ(*p, pos % 251 + 1) << pos;
    b.Unmap(p);
  }
}

TEST(FileBuffer, ShortReadsAreReportedNotHidden) {
  TPxFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("IMG", true, 10));
  uint8_t* p = buffer.Map(pxaRead, 16, 5);  // 11 bytes past the end
  EXPECT_EQ(p[15], 0);
  EXPECT_TRUE(buffer.IOFailed());
  buffer.Unmap(p);
}

TEST(FileBuffer, MemoryStreamStandsInForTheFile) {
  TPxFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("IMG", false, 32));
  EXPECT_EQ(buffer.Handle(), -1);
  uint8_t* p = buffer.Map(pxaReadWrite, 4, 28);
  std::memcpy(p, "abcd", 4);
  buffer.Unmap(p);
  p = buffer.Map(pxaRead, 4, 28);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
  buffer.Close();
  EXPECT_FALSE(buffer.IsOpen());
}

TEST(FileBuffer, ExistenceTestCountsFilesAndLinksNotFolders) {
  auto dir = vindral::testing::TestFolder();
  EXPECT_FALSE(PxFileExists(dir.string()));
  EXPECT_FALSE(PxFileExists((dir / "missing").string()));
  vindral::testing::WriteFileBytes(dir / "here", "x");
  EXPECT_TRUE(PxFileExists((dir / "here").string()));
}
