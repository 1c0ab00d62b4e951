// Encoders, bit helpers, numbers, the colour hash, geometry and the small
// file, URL and string helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "imaging/model/ColorHash.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxEncoders.h"
#include "imaging/model/PxGeometry.h"
#include "imaging/model/PxMemoryBlocks.h"
#include "imaging/model/PxNumbers.h"
#include "imaging/model/PxSystemHelpers.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

TEST(BitHelpers, RowLengthsBitsAndWidths) {
  // 3 * 24 = 72 bits are 9 bytes, rounded up to the next multiple of 32 bits, which is 12 bytes.
  EXPECT_EQ(AlignedRowLength(3, 24, 32), 12);
  EXPECT_EQ(AlignedRowLength(3, 1, 8), 1);
  EXPECT_EQ(AlignedRowLength(0, 24, 32), 0);
  EXPECT_EQ(AlignedRowLength(9, 1, 16), 2);
  EXPECT_EQ(AlignedRowLength64(100000, 48, 32), 600000);
  // Rounds up between powers of two, so 3 gives 2 and 257 gives 9. Zero has no logarithm and gives
  // -1.
  const std::pair<int, int> Logs[] = {{1, 0}, {2, 1}, {3, 2}, {256, 8}, {257, 9}, {0, -1}};
  for (auto [N, Expected] : Logs) EXPECT_EQ(CeilLog2(N), Expected) << N;
  EXPECT_EQ(BitFieldWidth(0xF800), 5);
  EXPECT_EQ(BitFieldWidth(0x07E0), 6);
  EXPECT_EQ(BitFieldWidth(0xFFFFFFFF), 32);
  EXPECT_EQ(BitFieldWidth(0), 0);
  // Bit 0 is the highest bit of the byte and bit 7 the lowest, the order in which 1-bit pixels run
  // from left to right.
  uint8_t A = 0x80, B = 0x01;
  EXPECT_NE(GetBit(&A, 0), 0);
  EXPECT_NE(GetBit(&B, 7), 0);
  EXPECT_EQ(GetBit(&B, 6), 0);
  uint8_t Bits[2] = {0, 0};
  // Bit 9 is in byte 1, second from the top, hence 0x40.
  SetBit(Bits, 9, true);
  EXPECT_EQ(Bits[1], 0x40);
  uint8_t R = 0x01;
  ReverseByteBits(R);
  EXPECT_EQ(R, 0x80);
  // 0xB0 is 10110000, and read backwards 00001101, which is 0x0D.
  R = 0xB0;
  ReverseByteBits(R);
  EXPECT_EQ(R, 0x0D);
  uint32_t D = 0x00000001;
  ReverseDWordBits(D);
  EXPECT_EQ(D, 0x80000000u);
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32If(0x11223344, true), 0x44332211u);
  EXPECT_EQ(SwapBytes32If(0x11223344, false), 0x11223344u);
  EXPECT_EQ(PixelFormatBitCount(pf15bit), 15);
  EXPECT_EQ(PixelFormatBitCount(pfDevice), 0);
  // The mapping is not one to one: 4-bit images widen to 8-bit palette ones, and 32-bit images
  // become 24-bit.
  EXPECT_EQ(PxPixelFormatFromVCL(pf4bit), px8p);
  EXPECT_EQ(PxPixelFormatFromVCL(pf32bit), px24RGB);
}

TEST(Encoders, ASCII85) {
  auto Encode = [](std::vector<uint8_t> In, int& Written) {
    // ASCII85Encode() writes through a bare pointer, so the buffer is first given the size from
    // ASCII85MaxSize() and cut to the real length afterwards.
    std::string Out(static_cast<size_t>(ASCII85MaxSize(static_cast<int>(In.size()))), '\0');
    const uint8_t* Src = In.data();
    char* Dst = Out.data();
    int Total = ASCII85Encode(Src, static_cast<int>(In.size()), Dst, Written);
    // The encoder moves both pointers: the source to the end of the input, the target just past
    // the last character written.
    EXPECT_EQ(Src, In.data() + In.size());
    EXPECT_EQ(Dst - Out.data(), Total);
    return Out.substr(0, static_cast<size_t>(Total));
  };
  int Written = 0;
  EXPECT_EQ(Encode({0, 0, 0, 0}, Written), "z~>\r\n");
  // Written leaves out the end mark: one character here, although the text has five.
  EXPECT_EQ(Written, 1);
  Written = 0;
  // A lone byte gives two characters. The short form "z" stands only for a full group of four zero
  // bytes.
  EXPECT_EQ(Encode({0}, Written), "!!~>\r\n");
  std::vector<uint8_t> Text = {'M', 'a', 'n', ' ', 'i', 's'};
  Written = 0;
  EXPECT_EQ(Encode(Text, Written), "9jqo^Bla~>\r\n");
  std::vector<uint8_t> Long(80, 0xAB);
  Written = 0;
  std::string Wrapped = Encode(Long, Written);
  // 80 bytes are 20 groups of five characters. The line breaks are not counted.
  EXPECT_EQ(Written, 100);
  // find() gives the first break. Were the closing one the only one, it would be found at size -
  // 2.
  EXPECT_NE(Wrapped.find("\r\n"), Wrapped.size() - 2);  // a line break inside
}

TEST(Encoders, RunLength) {
  auto Encode = [](std::vector<uint8_t> In) {
    // Twice the input leaves room for a count byte with each value, and the extra byte holds the
    // end mark, the whole output for empty input.
    std::vector<uint8_t> Out(2 * In.size() + 1);
    Out.resize(static_cast<size_t>(RunLengthEncode(In.data(), static_cast<int>(In.size()), Out.data())));
    return Out;
  };
  // A count above 128 repeats the next byte 257 - count times: 129 gives 128 copies and 185 gives
  // 72, together 200. The value 128 ends the data.
  EXPECT_EQ(Encode(std::vector<uint8_t>(200, 7)), (std::vector<uint8_t>{129, 7, 185, 7, 128}));
  // A count below 128 announces count + 1 literal bytes: 2 is followed by 1, 2, 3, and 0 by the
  // single 3 that remains.
  EXPECT_EQ(Encode({1, 2, 3, 3}), (std::vector<uint8_t>{2, 1, 2, 3, 0, 3, 128}));
  EXPECT_EQ(Encode({}), (std::vector<uint8_t>{128}));
}

TEST(Encoders, Base64Lines) {
  auto Encode = [](const std::string& Data, int LineLength) {
    TBytesStream In(Data);
    std::ostringstream Out;
    Base64EncodeStreamToText(In, Out, LineLength);
    return Out.str();
  };
  EXPECT_EQ(Encode("abc", 76), "YWJj\n");
  EXPECT_EQ(Encode("a", 76), "YQ==\n");
  // Empty input gives no line at all, not even a line break.
  EXPECT_EQ(Encode("", 76), "");
  std::string Lines = Encode(std::string(100, 'x'), 76);
  EXPECT_EQ(Lines.find('\n'), 76u);
  EXPECT_EQ(Lines.back(), '\n');
  // 100 bytes make 34 groups of four, so 136 characters in lines of 76 and 60, each with its own
  // line break.
  EXPECT_EQ(Lines.size(), 136u + 2);
}

TEST(Numbers, PowersAndFractions) {
  // Zero to a negative power is answered with 0, not with infinity or an error.
  EXPECT_EQ(PowerDouble(0, -1), 0);
  EXPECT_EQ(PowerDouble(2, -2), 0.25);
  EXPECT_EQ(PowerDouble(3, 5), 243);
  EXPECT_NEAR(static_cast<double>(PowerDouble(2, 0.5)), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(PowerExt(0, 3), 0);
  EXPECT_EQ(PowerExt(5, 0), 1);
  EXPECT_EQ(IntPowerExt(2, -3), 0.125);
  struct Case {
    double Value, Accuracy;
    int Num, Den;
  };
  const Case Cases[] = {{0.5, 1e-6, 1, 2},
                        {0.333333, 1e-4, 1, 3},
                        {-2.0, 1e-6, -2, 1},
                        {1e-20, 1e-6, 1, 999999999},
                        {-3.75, 1e-6, -15, 4},
                        // Beyond what an integer holds: the largest numerator, no wrap-round.
                        {3.8e9, 1e-6, 999999999, 1},
                        {-1e15, 1e-6, -999999999, 1},
                        {2147483647.0, 1e-6, 2147483647, 1},
                        {1e10 + 0.5, 1e-6, 999999999, 1}};
  for (const auto& C : Cases) {
    int Num = 0, Den = 0;
    FloatToFraction(Num, Den, C.Value, C.Accuracy);
    EXPECT_EQ(Num, C.Num) << C.Value;
    EXPECT_EQ(Den, C.Den) << C.Value;
  }
}

TEST(ColorHash, CountsDistinctValues) {
  // Adding a multiple of 1 << 13 leaves the low 13 bits alone, which is how the values below come
  // to share a bucket.
  THash1 Hash(13);
  EXPECT_TRUE(Hash.Insert(0x102030));
  EXPECT_FALSE(Hash.Insert(0x102030));
  // Same bucket, different values: a chain.
  EXPECT_TRUE(Hash.Insert(0x102030 + (1 << 13)));
  EXPECT_TRUE(Hash.Insert(0x102030 + (2 << 13)));
  // The second of three chained values must be found too, so a lookup has to follow the chain
  // rather than look at one end.
  EXPECT_FALSE(Hash.Insert(0x102030 + (1 << 13)));
  EXPECT_EQ(Hash.Count(), 3);
}

TEST(MemoryBlocks, AreZeroedAndFreedByTheirAllocator) {
  // One small size and one of 3 MiB go through the same pair of calls, and FreeLargeBlock() is not
  // told the size.
  for (size_t Size : {size_t(100), size_t(3 << 20)}) {
    auto* P = static_cast<uint8_t*>(AllocLargeBlock(Size));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P[0], 0);
    EXPECT_EQ(P[Size - 1], 0);
    FreeLargeBlock(P);
  }
  void* G = GlobalAllocZero(16);
  EXPECT_NE(G, nullptr);
  GlobalFreeAndNil(G);
  EXPECT_EQ(G, nullptr);
  // Anything added to SIZE_MAX would wrap round to a small number. The request has to fail with
  // null instead.
  EXPECT_EQ(AllocLargeBlock(SIZE_MAX), nullptr);
}

TEST(Geometry, FittingBezierAndHitTests) {
  int W = 0, H = 0;
  FitSizeKeepAspect(400, 200, 100, 100, W, H);
  EXPECT_EQ(std::make_pair(W, H), std::make_pair(100, 50));
  FitSizeKeepAspect(10, 5, 100, 100, W, H);
  EXPECT_EQ(std::make_pair(W, H), std::make_pair(100, 50));
  // The exact height would be 0.01. It is raised to 1 so that the picture does not vanish.
  FitSizeKeepAspect(1000, 1, 10, 10, W, H);
  EXPECT_EQ(std::make_pair(W, H), std::make_pair(10, 1));
  W = H = 7;
  // With a source width of zero there is no ratio to keep, and the outputs stay as they were.
  FitSizeKeepAspect(0, 5, 10, 10, W, H);
  EXPECT_EQ(W, 7);

  TPoint One[1];
  BezierPoints({0, 0}, {10, 0}, {20, 0}, {30, 40}, One, 1);
  EXPECT_EQ(One[0], (TPoint{30, 40}));
  TPoint Four[4];
  BezierPoints({0, 0}, {0, 0}, {100, 100}, {100, 100}, Four, 4);
  // Index 1 of 4 is half way, where 100 * (3 * 0.25 - 2 * 0.125) = 50.
  EXPECT_EQ(Four[1], (TPoint{50, 50}));

  const TPoint Triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(IsPointInScaledPolygon(2, 2, Triangle, 3, 0, 0, 0, 0, 1, 1));
  // (8, 8) is inside the bounding box but beyond the slanted side, where x + y = 10.
  EXPECT_FALSE(IsPointInScaledPolygon(8, 8, Triangle, 3, 0, 0, 0, 0, 1, 1));
  // With offset 10 and scale 2, the point (14, 14) goes back to (2, 2) in the triangle's own
  // coordinates.
  EXPECT_TRUE(IsPointInScaledPolygon(14, 14, Triangle, 3, 0, 0, 10, 10, 2, 2));
  EXPECT_FALSE(IsPointInScaledPolygon(1, 1, Triangle, 0, 0, 0, 0, 0, 1, 1));

  EXPECT_EQ(DistanceToRectangle(5, 5, 0, 0, 10, 10, true, 1), 0);
  EXPECT_EQ(DistanceToRectangle(15, 5, 0, 0, 10, 10, false, 1), 5);
  EXPECT_EQ(DistanceToEllipse(50, 50, 0, 0, 100, 100, true, 1), 0);
  // The flag decides whether the inside counts as a hit. Without it the centre is one radius, 50,
  // from the outline.
  EXPECT_NEAR(DistanceToEllipse(50, 50, 0, 0, 100, 100, false, 1), 50, 2);
  EXPECT_EQ(SegmentDistance(0, 5, -10, 0, 10, 0), 5);
  // Both ends coincide, and the answer is a value far out of reach instead of the real distance of
  // 50000.
  EXPECT_EQ(SegmentDistance(0, 0, 50000, 0, 50000, 0), 1000000);
  EXPECT_EQ(CosineRamp[0], 0);
  EXPECT_EQ(CosineRamp[255], 128);
  EXPECT_EQ(CosineRamp[128], 64);
}

TEST(SystemHelpers, SortsThroughCallbacks) {
  std::vector<int> Items = {5, 3, 9, 1, 5, 0, 7, 2, 8, 6, 4};
  // The sort sees only positions. Both callbacks must therefore use the current contents, which
  // change with each swap.
  SortByCallbacks(
      static_cast<int>(Items.size()), [&](int I, int J) { return Items[I] - Items[J]; },
      [&](int I, int J) { std::swap(Items[I], Items[J]); });
  EXPECT_TRUE(std::is_sorted(Items.begin(), Items.end()));
  // With nothing to sort, neither callback may be called.
  SortByCallbacks(0, nullptr, nullptr);
}

TEST(SystemHelpers, URLsExtensionsAndStrings) {
  EXPECT_EQ(GetURLType("HTTP://example.org"), 1);
  EXPECT_EQ(GetURLType("https://x"), 2);
  EXPECT_EQ(GetURLType("ftp://x"), 3);
  EXPECT_EQ(GetURLType("file://x"), 0);
  EXPECT_EQ(ExtractFileExtLower("/a/b/Photo.JPG", false), "jpg");
  EXPECT_EQ(ExtractFileExtLower("/a/b/Photo.JPG", true), ".jpg");
  // The dot belongs to the folder, so the file has no extension.
  EXPECT_EQ(ExtractFileExtLower("/a.b/Photo", true), "");
  EXPECT_EQ(PxTrim("  x y \t"), "x y");
  EXPECT_EQ(PxStrToIntDef(" 42 ", 0), 42);
  EXPECT_EQ(PxStrToIntDef("$1F", 0), 31);
  EXPECT_EQ(PxStrToIntDef("4x", -1), -1);
  EXPECT_EQ(PxStrToIntDef("99999999999", -1), -1);
  // Eight hexadecimal digits are taken as a 32-bit pattern, so the top bit makes the result
  // negative. A ninth digit is too many and gives the default.
  EXPECT_EQ(PxStrToIntDef("$FFFFFFFF", 0), -1);
  EXPECT_EQ(PxStrToIntDef("$1FFFFFFFF", 0), 0);
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  EXPECT_EQ(PxStrToIntDef("-2147483648", 0), -2147483647 - 1);
  EXPECT_EQ(PxStrToIntDef("+-5", 7), 7);
  EXPECT_EQ(PxStrToIntDef("- 5", 7), 7);
  // Positions count from 1, as they do for PxPos() below.
  EXPECT_EQ(PxCopy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(PxCopy("abc", 5, 1), "");
  EXPECT_EQ(PxPos("cd", "abcd"), 3);
  EXPECT_EQ(PxIntToHex(255, 4), "00FF");
  EXPECT_EQ(PxFloatToStrF(3.14159, ffFixed, 15, 2), "3.14");
  EXPECT_EQ(PxFloatToStrF(1234567.5, ffNumber, 15, 1), "1,234,567.5");
  EXPECT_EQ(PxFloatToStrF(0.5, ffGeneral, 15, 0), "0.5");
  // Four significant digits and at least two for the exponent: 1.2345678 is rounded to 1.235.
  EXPECT_EQ(PxFloatToStrF(12345.678, ffExponent, 4, 2), "1.235E+04");
  char* Copy = PxStrNew("abc");
  EXPECT_STREQ(Copy, "abc");
  // The caller owns the copy and must release it with the array form of delete.
  delete[] Copy;
  EXPECT_EQ(PxStrNew(nullptr), nullptr);
  const uint8_t G1[16] = {1}, G2[16] = {1}, G3[16] = {2};
  EXPECT_TRUE(EqualGUID(G1, G2));
  EXPECT_FALSE(EqualGUID(G1, G3));
  EXPECT_FALSE(OpenClipboardRetry());  // no display in this test program
  EXPECT_FALSE(PrimaryMouseButtonDown());
}
