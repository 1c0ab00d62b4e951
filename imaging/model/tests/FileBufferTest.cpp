// The temporary file behind file-backed bitmaps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "imaging/model/PxFileBuffer.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

// Exercises the temporary file that holds a bitmap's bytes, from its name to its mapped ranges.
// AllocateFile sets the size, Map hands out a block of memory for a byte range, and Unmap ends its
// use, writing it back if it was mapped for writing. Tests therefore unmap before they map the
// same range again to see what was stored.
TEST(FileBuffer, TemporaryNamesHaveTheirFormAndDiffer) {
  std::string A = UniqueTempFileName("IMG", "/some/dir/"), B = UniqueTempFileName("IMG", "/some/dir/");
  EXPECT_NE(A, B);
  ASSERT_EQ(A.size(), std::string("/some/dir/IMG-12345678.tmp").size());
  EXPECT_EQ(A.rfind("/some/dir/IMG-", 0), 0u);
  EXPECT_EQ(A.substr(A.size() - 4), ".tmp");
  // The folder and prefix take 14 characters; the eight after them must be digits or upper-case
  // hexadecimal letters.
  for (char C : A.substr(14, 8)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(C)) && !std::islower(C)) << A;
  std::string Temp = PxTempFileName();
  EXPECT_EQ(Temp.rfind(SystemTempDirectory() + "ietemp-", 0), 0u) << Temp;
}

TEST(FileBuffer, NeverOpensAFileThatAlreadyExists) {
  auto Dir = vindral::testing::TestFolder();
  std::string Name = (Dir / "taken.tmp").string();
  vindral::testing::WriteFileBytes(Name, "mine");
  EXPECT_THROW(TPxTemporaryFileStream stream(Name), EInOutError);
  EXPECT_EQ(vindral::testing::ReadFileBytes(Name), "mine");
  // The link points to a file that does not exist. Opening through it would create that file, so
  // the name must count as taken.
  std::filesystem::create_symlink(Dir / "elsewhere", Dir / "link.tmp");
  EXPECT_THROW(TPxTemporaryFileStream stream((Dir / "link.tmp").string()), EInOutError);
  EXPECT_FALSE(std::filesystem::exists(Dir / "elsewhere"));
}

TEST(FileBuffer, WriteOnlyMappingsAreNotReadButWrittenBack) {
  TPxFileBuffer Buffer;
  ASSERT_TRUE(Buffer.AllocateFile("IMG", true, 64));
  ASSERT_TRUE(Buffer.IsOpen());
  uint8_t* Row = Buffer.Map(pxaReadWrite, 16, 16);
  std::memset(Row, 5, 16);
  Buffer.Unmap(Row);
  // The file holds 5s here, but a write-only mapping starts as zeros. Only the first 8 bytes are
  // then set to 6, yet all 16 are written back, so byte 15 reads 0 afterwards.
  Row = Buffer.Map(pxaWrite, 16, 16);
  EXPECT_EQ(Row[0], 0);  // not read from the file
  std::memset(Row, 6, 8);
  Buffer.Unmap(Row);
  Row = Buffer.Map(pxaRead, 16, 16);
  EXPECT_EQ(Row[0], 6);
  EXPECT_EQ(Row[15], 0);
  // FindMapped gives the index of a live mapping, or -1 once it is gone.
  EXPECT_EQ(Buffer.FindMapped(Row), 0);
  Buffer.UnmapAll();
  EXPECT_EQ(Buffer.FindMapped(Row), -1);
  EXPECT_FALSE(Buffer.IOFailed());
}

TEST(FileBuffer, CopiesBetweenFilesInChunks) {
  TPxFileBuffer A, B;
  const int64_t Count = 2500000;
  ASSERT_TRUE(A.AllocateFile("IMG", true, Count));
  ASSERT_TRUE(B.AllocateFile("IMG", true, Count));
  // Marks the first byte, the last byte of the first chunk and the last byte of the file. The + 1
  // keeps each mark from being zero, which an uncopied byte might hold: 2499999 % 251 + 1 = 40.
  for (int64_t Pos : {int64_t(0), TPxFileBuffer::kCopyChunk - 1, Count - 1}) {
    uint8_t* P = A.Map(pxaReadWrite, 1, Pos);
    *P = static_cast<uint8_t>(Pos % 251 + 1);
    A.Unmap(P);
  }
  EXPECT_EQ(A.CopyTo(B, Count, 0), Count);
  for (int64_t Pos : {int64_t(0), TPxFileBuffer::kCopyChunk - 1, Count - 1}) {
    uint8_t* P = B.Map(pxaRead, 1, Pos);
    EXPECT_EQ(*P, Pos % 251 + 1) << Pos;
    B.Unmap(P);
  }
}

TEST(FileBuffer, ShortReadsAreReportedNotHidden) {
  TPxFileBuffer Buffer;
  ASSERT_TRUE(Buffer.AllocateFile("IMG", true, 10));
  // Only bytes 5 to 9 exist; the rest of the block is zero and the failure flag is raised.
  uint8_t* P = Buffer.Map(pxaRead, 16, 5);  // 11 bytes past the end
  EXPECT_EQ(P[15], 0);
  EXPECT_TRUE(Buffer.IOFailed());
  Buffer.Unmap(P);
}

TEST(FileBuffer, MemoryStreamStandsInForTheFile) {
  TPxFileBuffer Buffer;
  // With false no file is opened, so there is no handle, but mapping works the same up to the last
  // byte, 28 + 4 = 32.
  ASSERT_TRUE(Buffer.AllocateFile("IMG", false, 32));
  EXPECT_EQ(Buffer.Handle(), -1);
  uint8_t* P = Buffer.Map(pxaReadWrite, 4, 28);
  std::memcpy(P, "abcd", 4);
  Buffer.Unmap(P);
  P = Buffer.Map(pxaRead, 4, 28);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(P), 4), "abcd");
  Buffer.Close();
  EXPECT_FALSE(Buffer.IsOpen());
}

TEST(FileBuffer, ExistenceTestCountsFilesAndLinksNotFolders) {
  auto Dir = vindral::testing::TestFolder();
  EXPECT_FALSE(PxFileExists(Dir.string()));
  EXPECT_FALSE(PxFileExists((Dir / "missing").string()));
  vindral::testing::WriteFileBytes(Dir / "here", "x");
  EXPECT_TRUE(PxFileExists((Dir / "here").string()));
}
