// The image library's streams and byte buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "imaging/model/PxStreams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {
std::string Digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}
}  // namespace

TEST(BufferedReadStream, WindowStartsAtTheSourcePosition) {
  TBytesStream source(Digits(300));
  source.SetPosition(100);
  TPxBufferedReadStream window(source, 16, true);
  EXPECT_EQ(window.Position(), 0);
  EXPECT_EQ(window.Size(), 200);
  char c;
  ASSERT_EQ(window.Read(&c, 1), 1);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(window.Seek(-5, soBeginning), 0);  // never before the window
}

TEST(BufferedReadStream, ReadsAreCutAtTheEnd) {
  TBytesStream source(Digits(10));
  TPxBufferedReadStream s(source, 4, false);
  char buffer[16];
  ASSERT_EQ(s.Read(buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "012345");
  EXPECT_EQ(s.Read(buffer, 10), 4);
  EXPECT_TRUE(s.EndReached());
  EXPECT_EQ(s.Read(buffer, 1), 0);
  EXPECT_EQ(s.ReadByte(), -1);
}

TEST(BufferedReadStream, SeeksFromTheEndCountFromTheSize) {
  TBytesStream source(Digits(50));
  TPxBufferedReadStream s(source, 8, false);
  EXPECT_EQ(s.Seek(0, soEnd), 50);
  EXPECT_TRUE(s.EndReached());
  EXPECT_EQ(s.Seek(-4, soEnd), 46);
  EXPECT_FALSE(s.EndReached());
  EXPECT_EQ(s.ReadByte(), '6');
  EXPECT_EQ(s.Seek(-100, soCurrent), 0);
  EXPECT_EQ(s.Seek(70, soBeginning), 50);
  EXPECT_TRUE(s.EndReached());
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(BufferedReadStream, LargeReadsAndSeeksInsideTheBufferAgree) {
  std::string data = Digits(100000);
  TBytesStream source(data);
  TPxBufferedReadStream s(source, 8192, false);
  std::string got(100000, '\0');
  ASSERT_EQ(s.Read(got.data(), 3), 3);
  ASSERT_EQ(s.Read(got.data() + 3, 99997), 99997);
  EXPECT_EQ(got, data);
  s.Seek(99990, soBeginning);
  EXPECT_EQ(s.ReadByte(), '0');
  s.Seek(-2, soCurrent);
  EXPECT_EQ(s.ReadByte(), '9');
  EXPECT_THROW(s.Write("x", 1), Exception);
}

TEST(BufferedWriteStream, PassesEverythingOnAndReportsShortWrites) {
  TBytesStream dest;
  {
    TPxBufferedWriteStream s(dest, 5);
    EXPECT_EQ(s.Write("hello, world", 12), 12);
    EXPECT_EQ(s.Seek(-1, soCurrent), 11);  // a seek flushes first
    s.Write("!", 1);
    char c;
    EXPECT_THROW(s.Read(&c, 1), Exception);
  }
  EXPECT_EQ(dest.Bytes(), "hello, worl!");

  char block[4];
  TPxMemStream full(block, 4);  // takes nothing
  TPxBufferedWriteStream s(full, 2);
  EXPECT_EQ(s.Write("abc", 3), 0);
  EXPECT_FALSE(s.Flush());
}

TEST(MemStream, ReadsButNeverWritesOrResizes) {
  const char text[] = "abcdef";
  TPxMemStream s(text, 6);
  s.SetSize(2);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Write("z", 1), 0);
  char buffer[6];
  s.Seek(-2, soEnd);
  EXPECT_EQ(s.Read(buffer, 6), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
}

TEST(ByteArray, GrowsAndShrinksByBlocks) {
  TPxByteArray a(256);
  EXPECT_EQ(a.Capacity(), 256);
  a.SetSize(300);
  EXPECT_EQ(a.Capacity(), 556);
  a.Data()[5] = 42;
  a.SetSize(10);
  EXPECT_EQ(a.Capacity(), 266);
  EXPECT_EQ(a.Data()[5], 42);
  a.SetSize(266);
  EXPECT_EQ(a.Capacity(), 266);
  EXPECT_EQ(a.Size(), 266);
  a.AppendByte(7);
  EXPECT_EQ(a.Data()[266], 7);
  TBytesStream source("xyz");
  EXPECT_EQ(a.AppendFromStream(source, 10), 3);
  EXPECT_EQ(a.Size(), 270);
  EXPECT_EQ(a.Data()[269], 'z');
  // A huge count from a damaged file grows the buffer only by what is there.
  TBytesStream rest("ab");
  int capacity = a.Capacity();
  EXPECT_EQ(a.AppendFromStream(rest, 2000000000), 2);
  EXPECT_EQ(a.Size(), 272);
  EXPECT_LT(a.Capacity(), capacity + 1000);
}

TEST(StreamHelpers, LengthPrefixedStringsRoundTripAndAreChecked) {
  TBytesStream s;
  WriteAnsiStringToStream(s, "");
  WriteAnsiStringToStream(s, "Größe");
  EXPECT_EQ(s.Bytes().substr(0, 4), std::string(4, '\0'));
  s.SetPosition(0);
  std::string out = "x";
  EXPECT_TRUE(ReadAnsiStringFromStream(s, out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ReadAnsiStringFromStream(s, out));
  EXPECT_EQ(out, "Größe");

  TBytesStream lying(std::string("\xFF\xFF\x00\x10", 4) + "short");
  EXPECT_FALSE(ReadAnsiStringFromStream(lying, out));
  EXPECT_EQ(out, "");
  TBytesStream negative(std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_TRUE(ReadAnsiStringFromStream(negative, out));
  EXPECT_EQ(out, "");
}

TEST(StreamHelpers, CopyOfZeroMeansTheWholeSource) {
  TBytesStream source("0123456789"), dest;
  source.SetPosition(7);
  EXPECT_EQ(PxCopyStream(dest, source, 0), 10);
  EXPECT_EQ(dest.Bytes(), "0123456789");
  source.SetPosition(8);
  EXPECT_EQ(PxCopyStream(dest, source, 100), 2);  // no more than remains
  StreamWriteLn(dest, "ok");
  EXPECT_EQ(dest.Bytes(), "012345678989ok\r\n");
}

TEST(WideFileStream, ReportsTheFileAndTheSystemReason) {
  auto path = (vindral::testing::TestFolder() / "missing" / "file.bin").string();
  try {
    TPxWideFileStream s(path, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". No such file or directory");
  }
  try {
    TPxWideFileStream s(path, fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot create file"), std::string::npos);
  }
  auto good = (vindral::testing::TestFolder() / "file.bin").string();
  {
    TPxWideFileStream s(good, fmCreate);
    s.WriteBuffer("abc", 3);
  }
  TPxWideFileStream s(good, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(s.Size(), 3);
}

TEST(WideFileStream, HandlesByNameFollowTheModeRules) {
  auto path = (vindral::testing::TestFolder() / "handle.bin").string();
  int created = WideFileCreate(path);
  ASSERT_GE(created, 0);
  ASSERT_EQ(::write(created, "abc", 3), 3);
  ::close(created);
  int reading = WideFileOpen(path, fmOpenRead | fmShareDenyWrite);
  ASSERT_GE(reading, 0);
  char c = 0;
  EXPECT_EQ(::read(reading, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  EXPECT_LT(::write(reading, "x", 1), 0);  // opened for reading only
  ::close(reading);
  EXPECT_EQ(WideFileOpen(path, 3), -1);     // access 3 is not valid
  EXPECT_EQ(WideFileOpen(path, 0x50), -1);  // nor sharing beyond deny-none
  EXPECT_EQ(WideFileOpen(path + ".missing", fmOpenRead), -1);
}
