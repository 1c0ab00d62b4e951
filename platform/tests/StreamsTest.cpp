// The platform's streams, global memory blocks and exceptions.
#include <gtest/gtest.h>

#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/Streams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

TEST(MemoryStream, GrowsZeroFillsGapsAndSeeksFromTheEnd) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Seek(-1, soEnd), 2);
  s.WriteBuffer("Z", 1);
  s.SetPosition(6);
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.Size(), 7);
  std::string all(7, '?');
  s.SetPosition(0);
  s.ReadBuffer(all.data(), 7);
  EXPECT_EQ(all, std::string("abZ\0\0\0!", 7));
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  s.SetSize(4);
  s.SetPosition(2);
  s.ReadBuffer(&c, 1);
  EXPECT_EQ(c, '\0');  // bytes a new size adds are zero
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
}

TEST(FileStream, CreatesOpensAndReportsFailures) {
  auto path = (vindral::testing::TestFolder() / "data.bin").string();
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.Seek(-3, soEnd), 7);
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
  }
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(f.Size(), 5);
  TBytesStream copy;
  EXPECT_EQ(copy.CopyFrom(f, 0), 5);
  EXPECT_EQ(copy.Bytes(), "01234");
  EXPECT_EQ(f.Write("x", 1), 0);  // opened for reading only
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(TFileStream(path + ".missing", fmOpenRead), EFOpenError);
  try {
    TFileStream bad(path + "/sub", fmCreate);
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.ClassName(), "EFCreateError");
    EXPECT_NE(e.Message().find("Cannot create file \"" + path + "/sub\". "), std::string::npos);
  }
}

TEST(GlobalMemory, BlocksKnowTheirSizeAndStartZeroed) {
  HGLOBAL block = GlobalAlloc(GHND, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 100u);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  EXPECT_EQ(p[99], 0);
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
}
