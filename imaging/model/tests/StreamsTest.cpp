// The image library's streams and byte buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "imaging/model/PxStreams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {
// Each character tells its own offset modulo 10, so a byte read back shows where the stream stood:
// offset 46 gives '6'.
std::string Digits(int N) {
  std::string S;
  for (int I = 0; I < N; ++I) S += static_cast<char>('0' + I % 10);
  return S;
}
}  // namespace

TEST(BufferedReadStream, WindowStartsAtTheSourcePosition) {
  TBytesStream Source(Digits(300));
  Source.SetPosition(100);
  TPxBufferedReadStream Window(Source, 16, true);
  // The window counts from where the source stood, so its position 0 is source offset 100 and its
  // size is 300 - 100 = 200.
  EXPECT_EQ(Window.Position(), 0);
  EXPECT_EQ(Window.Size(), 200);
  char C;
  ASSERT_EQ(Window.Read(&C, 1), 1);
  EXPECT_EQ(C, '0');
  EXPECT_EQ(Window.Seek(-5, soBeginning), 0);  // never before the window
}

TEST(BufferedReadStream, ReadsAreCutAtTheEnd) {
  TBytesStream Source(Digits(10));
  TPxBufferedReadStream S(Source, 4, false);
  char Buffer[16];
  ASSERT_EQ(S.Read(Buffer, 6), 6);
  EXPECT_EQ(std::string(Buffer, 6), "012345");
  // Six of the ten bytes are gone, so a request for ten is cut to the last four instead of
  // failing.
  EXPECT_EQ(S.Read(Buffer, 10), 4);
  EXPECT_TRUE(S.EndReached());
  EXPECT_EQ(S.Read(Buffer, 1), 0);
  // ReadByte answers -1 at the end, a value no byte can have, where Read answers a count of 0.
  EXPECT_EQ(S.ReadByte(), -1);
}

TEST(BufferedReadStream, SeeksFromTheEndCountFromTheSize) {
  TBytesStream Source(Digits(50));
  TPxBufferedReadStream S(Source, 8, false);
  EXPECT_EQ(S.Seek(0, soEnd), 50);
  EXPECT_TRUE(S.EndReached());
  EXPECT_EQ(S.Seek(-4, soEnd), 46);
  EXPECT_FALSE(S.EndReached());
  EXPECT_EQ(S.ReadByte(), '6');
  // The ReadByte above left the position at 47, so going back 100 would land at -53; the result is
  // held at 0, as 70 is held at the size 50 below.
  EXPECT_EQ(S.Seek(-100, soCurrent), 0);
  EXPECT_EQ(S.Seek(70, soBeginning), 50);
  EXPECT_TRUE(S.EndReached());
  EXPECT_EQ(S.Remaining(), 0);
}

TEST(BufferedReadStream, LargeReadsAndSeeksInsideTheBufferAgree) {
  std::string Data = Digits(100000);
  TBytesStream Source(Data);
  TPxBufferedReadStream S(Source, 8192, false);
  std::string Got(100000, '\0');
  ASSERT_EQ(S.Read(Got.data(), 3), 3);
  ASSERT_EQ(S.Read(Got.data() + 3, 99997), 99997);
  EXPECT_EQ(Got, Data);
  S.Seek(99990, soBeginning);
  EXPECT_EQ(S.ReadByte(), '0');
  // ReadByte moved on to 99991, so two back is offset 99989, whose digit is '9'.
  S.Seek(-2, soCurrent);
  EXPECT_EQ(S.ReadByte(), '9');
  EXPECT_THROW(S.Write("x", 1), Exception);
}

TEST(BufferedWriteStream, PassesEverythingOnAndReportsShortWrites) {
  TBytesStream Dest;
  {
    TPxBufferedWriteStream S(Dest, 5);
    EXPECT_EQ(S.Write("hello, world", 12), 12);
    EXPECT_EQ(S.Seek(-1, soCurrent), 11);  // a seek flushes first
    S.Write("!", 1);
    char C;
    EXPECT_THROW(S.Read(&C, 1), Exception);
  }
  // The seek left the position at 11, so '!' replaces the 'd'. No Flush is called after it, so
  // this also expects the byte to have reached Dest by the time the writer is destroyed.
  EXPECT_EQ(Dest.Bytes(), "hello, worl!");

  char Block[4];
  TPxMemStream Full(Block, 4);  // takes nothing
  TPxBufferedWriteStream S(Full, 2);
  EXPECT_EQ(S.Write("abc", 3), 0);
  EXPECT_FALSE(S.Flush());
}

TEST(MemStream, ReadsButNeverWritesOrResizes) {
  const char Text[] = "abcdef";
  TPxMemStream S(Text, 6);
  S.SetSize(2);
  EXPECT_EQ(S.Size(), 6);
  EXPECT_EQ(S.Write("z", 1), 0);
  char Buffer[6];
  S.Seek(-2, soEnd);
  // Position 4 of 6 leaves two bytes, so the request for six is cut to "ef".
  EXPECT_EQ(S.Read(Buffer, 6), 2);
  EXPECT_EQ(std::string(Buffer, 2), "ef");
}

TEST(ByteArray, GrowsAndShrinksByBlocks) {
  TPxByteArray A(256);
  EXPECT_EQ(A.Capacity(), 256);
  A.SetSize(300);
  // 300 does not fit into 256, so the capacity becomes the wanted size plus one block: 300 + 256 =
  // 556.
  EXPECT_EQ(A.Capacity(), 556);
  A.Data()[5] = 42;
  A.SetSize(10);
  // Shrinking follows the same sum, 10 + 256 = 266, and byte 5 survives because it lies within the
  // ten that are kept.
  EXPECT_EQ(A.Capacity(), 266);
  EXPECT_EQ(A.Data()[5], 42);
  A.SetSize(266);
  EXPECT_EQ(A.Capacity(), 266);
  EXPECT_EQ(A.Size(), 266);
  A.AppendByte(7);
  // The size was exactly 266, so the new byte lands at index 266; the three bytes from the stream
  // then fill 267 to 269.
  EXPECT_EQ(A.Data()[266], 7);
  TBytesStream Source("xyz");
  EXPECT_EQ(A.AppendFromStream(Source, 10), 3);
  EXPECT_EQ(A.Size(), 270);
  EXPECT_EQ(A.Data()[269], 'z');
  // A huge count from a damaged file grows the buffer only by what is there.
  TBytesStream Rest("ab");
  int Capacity = A.Capacity();
  EXPECT_EQ(A.AppendFromStream(Rest, 2000000000), 2);
  EXPECT_EQ(A.Size(), 272);
  EXPECT_LT(A.Capacity(), Capacity + 1000);
}

TEST(StreamHelpers, LengthPrefixedStringsRoundTripAndAreChecked) {
  TBytesStream S;
  WriteAnsiStringToStream(S, "");
  WriteAnsiStringToStream(S, "Größe");
  // An empty string is stored as its four length bytes alone, all zero.
  EXPECT_EQ(S.Bytes().substr(0, 4), std::string(4, '\0'));
  S.SetPosition(0);
  std::string Out = "x";
  EXPECT_TRUE(ReadAnsiStringFromStream(S, Out));
  EXPECT_EQ(Out, "");
  EXPECT_TRUE(ReadAnsiStringFromStream(S, Out));
  EXPECT_EQ(Out, "Größe");

  // As a little-endian length these bytes mean 0x1000FFFF, about 268 million, with only five bytes
  // behind them; the read must fail and leave Out empty.
  TBytesStream Lying(std::string("\xFF\xFF\x00\x10", 4) + "short");
  EXPECT_FALSE(ReadAnsiStringFromStream(Lying, Out));
  EXPECT_EQ(Out, "");
  // The length is -2 here, which counts as an empty string and not as an error.
  TBytesStream Negative(std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_TRUE(ReadAnsiStringFromStream(Negative, Out));
  EXPECT_EQ(Out, "");
}

TEST(StreamHelpers, CopyOfZeroMeansTheWholeSource) {
  TBytesStream Source("0123456789"), Dest;
  Source.SetPosition(7);
  // A count of 0 ignores position 7 and copies from the start.
  EXPECT_EQ(PxCopyStream(Dest, Source, 0), 10);
  EXPECT_EQ(Dest.Bytes(), "0123456789");
  Source.SetPosition(8);
  EXPECT_EQ(PxCopyStream(Dest, Source, 100), 2);  // no more than remains
  StreamWriteLn(Dest, "ok");
  EXPECT_EQ(Dest.Bytes(), "012345678989ok\r\n");
}

TEST(WideFileStream, ReportsTheFileAndTheSystemReason) {
  // The folder "missing" does not exist, so opening and creating both fail, each with its own
  // exception type.
  auto Path = (vindral::testing::TestFolder() / "missing" / "file.bin").string();
  try {
    TPxWideFileStream S(Path, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot open file \"" + Path + "\". No such file or directory");
  }
  try {
    TPxWideFileStream S(Path, fmCreate);
    FAIL();
  } catch (const EFCreateError& E) {
    EXPECT_NE(std::string(E.what()).find("Cannot create file"), std::string::npos);
  }
  auto Good = (vindral::testing::TestFolder() / "file.bin").string();
  {
    // The scope closes the writer first, so the reopening below, which denies writers, sees all
    // three bytes.
    TPxWideFileStream S(Good, fmCreate);
    S.WriteBuffer("abc", 3);
  }
  TPxWideFileStream S(Good, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(S.Size(), 3);
}

TEST(WideFileStream, HandlesByNameFollowTheModeRules) {
  auto Path = (vindral::testing::TestFolder() / "handle.bin").string();
  int Created = WideFileCreate(Path);
  // Zero is a valid descriptor, so only a negative value counts as failure.
  ASSERT_GE(Created, 0);
  ASSERT_EQ(::write(Created, "abc", 3), 3);
  ::close(Created);
  int Reading = WideFileOpen(Path, fmOpenRead | fmShareDenyWrite);
  ASSERT_GE(Reading, 0);
  char C = 0;
  EXPECT_EQ(::read(Reading, &C, 1), 1);
  EXPECT_EQ(C, 'a');
  EXPECT_LT(::write(Reading, "x", 1), 0);  // opened for reading only
  ::close(Reading);
  // The file exists at this point, so -1 can only come from the mode; in the last check the mode
  // is valid and the path is what fails.
  EXPECT_EQ(WideFileOpen(Path, 3), -1);     // access 3 is not valid
  EXPECT_EQ(WideFileOpen(Path, 0x50), -1);  // nor sharing beyond deny-none
  EXPECT_EQ(WideFileOpen(Path + ".missing", fmOpenRead), -1);
}
