// The platform's streams, global memory blocks and exceptions.
#include <gtest/gtest.h>

#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/Streams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

// Writes, seeks and resizes memory, file and byte streams and allocates global memory blocks,
// checking the edges: past the end, read-only files, missing or impossible paths, and sizes too
// large. Plain Read and Write report a shortfall with a count of 0, while ReadBuffer and
// WriteBuffer throw. Within a stream test, the steps build on the position and size that earlier
// ones left.
TEST(MemoryStream, GrowsZeroFillsGapsAndSeeksFromTheEnd) {
  TMemoryStream S;
  S.WriteBuffer("abc", 3);
  EXPECT_EQ(S.Size(), 3);
  EXPECT_EQ(S.Seek(-1, soEnd), 2);
  S.WriteBuffer("Z", 1);
  S.SetPosition(6);
  S.WriteBuffer("!", 1);
  EXPECT_EQ(S.Size(), 7);
  std::string All(7, '?');
  S.SetPosition(0);
  S.ReadBuffer(All.data(), 7);
  EXPECT_EQ(All, std::string("abZ\0\0\0!", 7));
  char C;
  EXPECT_EQ(S.Read(&C, 1), 0);
  EXPECT_THROW(S.ReadBuffer(&C, 1), EReadError);
  // The position stood at 7, so shrinking to 2 must pull it back to the new end.
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  S.SetSize(4);
  S.SetPosition(2);
  S.ReadBuffer(&C, 1);
  EXPECT_EQ(C, '\0');  // bytes a new size adds are zero
  S.Clear();
  EXPECT_EQ(S.Size(), 0);
}

TEST(FileStream, CreatesOpensAndReportsFailures) {
  auto Path = (vindral::testing::TestFolder() / "data.bin").string();
  {
    TFileStream F(Path, fmCreate);
    F.WriteBuffer("0123456789", 10);
    EXPECT_EQ(F.Seek(-3, soEnd), 7);
    F.SetSize(5);
    EXPECT_EQ(F.Size(), 5);
  }
  // The inner scope has closed the writing stream, so this one opens the finished 5-byte file.
  TFileStream F(Path, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(F.Size(), 5);
  TBytesStream Copy;
  // A count of 0 copies the whole source, here 5 bytes.
  EXPECT_EQ(Copy.CopyFrom(F, 0), 5);
  EXPECT_EQ(Copy.Bytes(), "01234");
  EXPECT_EQ(F.Write("x", 1), 0);  // opened for reading only
  EXPECT_THROW(F.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(TFileStream(Path + ".missing", fmOpenRead), EFOpenError);
  try {
    // Path is a regular file, so nothing can be created beneath it.
    TFileStream Bad(Path + "/sub", fmCreate);
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.ClassName(), "EFCreateError");
    EXPECT_NE(E.Message().find("Cannot create file \"" + Path + "/sub\". "), std::string::npos);
  }
}

TEST(GlobalMemory, BlocksKnowTheirSizeAndStartZeroed) {
  HGLOBAL Block = GlobalAlloc(GHND, 100);
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(GlobalSize(Block), 100u);
  auto* P = static_cast<uint8_t*>(GlobalLock(Block));
  EXPECT_EQ(P[99], 0);
  EXPECT_TRUE(GlobalUnlock(Block));
  EXPECT_EQ(GlobalFree(Block), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
}
