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
  EXPECT_EQ(AlignedRowLength(3, 24, 32), 12);
  EXPECT_EQ(AlignedRowLength(3, 1, 8), 1);
  EXPECT_EQ(AlignedRowLength(0, 24, 32), 0);
  EXPECT_EQ(AlignedRowLength(9, 1, 16), 2);
  EXPECT_EQ(AlignedRowLength64(100000, 48, 32), 600000);
  const std::pair<int, int> logs[] = {{1, 0}, {2, 1}, {3, 2}, {256, 8}, {257, 9}, {0, -1}};
  for (auto [n, expected] : logs) EXPECT_EQ(CeilLog2(n), expected) << n;
  EXPECT_EQ(BitFieldWidth(0xF800), 5);
  EXPECT_EQ(BitFieldWidth(0x07E0), 6);
  EXPECT_EQ(BitFieldWidth(0xFFFFFFFF), 32);
  EXPECT_EQ(BitFieldWidth(0), 0);
  uint8_t a = 0x80, b = 0x01;
  EXPECT_NE(GetBit(&a, 0), 0);
  EXPECT_NE(GetBit(&b, 7), 0);
  EXPECT_EQ(GetBit(&b, 6), 0);
  uint8_t bits[2] = {0, 0};
  SetBit(bits, 9, true);
  EXPECT_EQ(bits[1], 0x40);
  uint8_t r = 0x01;
  ReverseByteBits(r);
  EXPECT_EQ(r, 0x80);
  r = 0xB0;
  ReverseByteBits(r);
  EXPECT_EQ(r, 0x0D);
  uint32_t d = 0x00000001;
  ReverseDWordBits(d);
  EXPECT_EQ(d, 0x80000000u);
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32If(0x11223344, true), 0x44332211u);
  EXPECT_EQ(SwapBytes32If(0x11223344, false), 0x11223344u);
  EXPECT_EQ(PixelFormatBitCount(pf15bit), 15);
  EXPECT_EQ(PixelFormatBitCount(pfDevice), 0);
  EXPECT_EQ(PxPixelFormatFromVCL(pf4bit), px8p);
  EXPECT_EQ(PxPixelFormatFromVCL(pf32bit), px24RGB);
}

TEST(Encoders, ASCII85) {
  auto encode = [](std::vector<uint8_t> in, int& written) {
    std::string out(static_cast<size_t>(ASCII85MaxSize(static_cast<int>(in.size()))), '\0');
    const uint8_t* src = in.data();
    char* dst = out.data();
    int total = ASCII85Encode(src, static_cast<int>(in.size()), dst, written);
    EXPECT_EQ(src, in.data() + in.size());
    EXPECT_EQ(dst - out.data(), total);
    return out.substr(0, static_cast<size_t>(total));
  };
  int written = 0;
  EXPECT_EQ(encode({0, 0, 0, 0}, written), "z~>\r\n");
  EXPECT_EQ(written, 1);
  written = 0;
  EXPECT_EQ(encode({0}, written), "!!~>\r\n");
  std::vector<uint8_t> text = {'M', 'a', 'n', ' ', 'i', 's'};
  written = 0;
  EXPECT_EQ(encode(text, written), "9jqo^Bla~>\r\n");
  std::vector<uint8_t> long_(80, 0xAB);
  written = 0;
  std::string wrapped = encode(long_, written);
  EXPECT_EQ(written, 100);
  EXPECT_NE(wrapped.find("\r\n"), wrapped.size() - 2);  // a line break inside
}

TEST(Encoders, RunLength) {
  auto encode = [](std::vector<uint8_t> in) {
    std::vector<uint8_t> out(2 * in.size() + 1);
    out.resize(static_cast<size_t>(RunLengthEncode(in.data(), static_cast<int>(in.size()), out.data())));
    return out;
  };
  EXPECT_EQ(encode(std::vector<uint8_t>(200, 7)), (std::vector<uint8_t>{129, 7, 185, 7, 128}));
  EXPECT_EQ(encode({1, 2, 3, 3}), (std::vector<uint8_t>{2, 1, 2, 3, 0, 3, 128}));
  EXPECT_EQ(encode({}), (std::vector<uint8_t>{128}));
}

TEST(Encoders, Base64Lines) {
  auto encode = [](const std::string& data, int lineLength) {
    TBytesStream in(data);
    std::ostringstream out;
    Base64EncodeStreamToText(in, out, lineLength);
    return out.str();
  };
  EXPECT_EQ(encode("abc", 76), "YWJj\n");
  EXPECT_EQ(encode("a", 76), "YQ==\n");
  EXPECT_EQ(encode("", 76), "");
  std::string lines = encode(std::string(100, 'x'), 76);
  EXPECT_EQ(lines.find('\n'), 76u);
  EXPECT_EQ(lines.back(), '\n');
  EXPECT_EQ(lines.size(), 136u + 2);
}

TEST(Numbers, PowersAndFractions) {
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
  const Case cases[] = {{0.5, 1e-6, 1, 2}, {0.333333, 1e-4, 1, 3}, {-2.0, 1e-6, -2, 1}, {1e-20, 1e-6, 1, 999999999},
                        {-3.75, 1e-6, -15, 4}};
  for (const auto& c : cases) {
    int num = 0, den = 0;
    FloatToFraction(num, den, c.Value, c.Accuracy);
    EXPECT_EQ(num, c.Num) << c.Value;
    EXPECT_EQ(den, c.Den) << c.Value;
  }
}

TEST(ColorHash, CountsDistinctValues) {
  THash1 hash(13);
  EXPECT_TRUE(hash.Insert(0x102030));
  EXPECT_FALSE(hash.Insert(0x102030));
  // Same bucket, different values: a chain.
  EXPECT_TRUE(hash.Insert(0x102030 + (1 << 13)));
  EXPECT_TRUE(hash.Insert(0x102030 + (2 << 13)));
  EXPECT_FALSE(hash.Insert(0x102030 + (1 << 13)));
  EXPECT_EQ(hash.Count(), 3);
}

TEST(MemoryBlocks, AreZeroedAndFreedByTheirAllocator) {
  for (size_t size : {size_t(100), size_t(3 << 20)}) {
    auto* p = static_cast<uint8_t*>(AllocLargeBlock(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    FreeLargeBlock(p);
  }
  void* g = GlobalAllocZero(16);
  EXPECT_NE(g, nullptr);
  GlobalFreeAndNil(g);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(AllocLargeBlock(SIZE_MAX), nullptr);
}

TEST(Geometry, FittingBezierAndHitTests) {
  int w = 0, h = 0;
  FitSizeKeepAspect(400, 200, 100, 100, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 50));
  FitSizeKeepAspect(10, 5, 100, 100, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 50));
  FitSizeKeepAspect(1000, 1, 10, 10, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(10, 1));
  w = h = 7;
  FitSizeKeepAspect(0, 5, 10, 10, w, h);
  EXPECT_EQ(w, 7);

  TPoint one[1];
  BezierPoints({0, 0}, {10, 0}, {20, 0}, {30, 40}, one, 1);
  EXPECT_EQ(one[0], (TPoint{30, 40}));
  TPoint four[4];
  BezierPoints({0, 0}, {0, 0}, {100, 100}, {100, 100}, four, 4);
  EXPECT_EQ(four[1], (TPoint{50, 50}));

  const TPoint triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(IsPointInScaledPolygon(2, 2, triangle, 3, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(IsPointInScaledPolygon(8, 8, triangle, 3, 0, 0, 0, 0, 1, 1));
  EXPECT_TRUE(IsPointInScaledPolygon(14, 14, triangle, 3, 0, 0, 10, 10, 2, 2));
  EXPECT_FALSE(IsPointInScaledPolygon(1, 1, triangle, 0, 0, 0, 0, 0, 1, 1));

  EXPECT_EQ(DistanceToRectangle(5, 5, 0, 0, 10, 10, true, 1), 0);
  EXPECT_EQ(DistanceToRectangle(15, 5, 0, 0, 10, 10, false, 1), 5);
  EXPECT_EQ(DistanceToEllipse(50, 50, 0, 0, 100, 100, true, 1), 0);
  EXPECT_NEAR(DistanceToEllipse(50, 50, 0, 0, 100, 100, false, 1), 50, 2);
  EXPECT_EQ(SegmentDistance(0, 5, -10, 0, 10, 0), 5);
  EXPECT_EQ(SegmentDistance(0, 0, 50000, 0, 50000, 0), 1000000);
  EXPECT_EQ(CosineRamp[0], 0);
  EXPECT_EQ(CosineRamp[255], 128);
  EXPECT_EQ(CosineRamp[128], 64);
}

TEST(SystemHelpers, SortsThroughCallbacks) {
  std::vector<int> items = {5, 3, 9, 1, 5, 0, 7, 2, 8, 6, 4};
  SortByCallbacks(static_cast<int>(items.size()), [&](int i, int j) { return items[i] - items[j]; },
                  [&](int i, int j) { std::swap(items[i], items[j]); });
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
  SortByCallbacks(0, nullptr, nullptr);
}

TEST(SystemHelpers, URLsExtensionsAndStrings) {
  EXPECT_EQ(GetURLType("HTTP://example.org"), 1);
  EXPECT_EQ(GetURLType("https://x"), 2);
  EXPECT_EQ(GetURLType("ftp://x"), 3);
  EXPECT_EQ(GetURLType("file://x"), 0);
  EXPECT_EQ(ExtractFileExtLower("/a/b/Photo.JPG", false), "jpg");
  EXPECT_EQ(ExtractFileExtLower("/a/b/Photo.JPG", true), ".jpg");
  EXPECT_EQ(ExtractFileExtLower("/a.b/Photo", true), "");
  EXPECT_EQ(PxTrim("  x y \t"), "x y");
  EXPECT_EQ(PxStrToIntDef(" 42 ", 0), 42);
  EXPECT_EQ(PxStrToIntDef("$1F", 0), 31);
  EXPECT_EQ(PxStrToIntDef("4x", -1), -1);
  EXPECT_EQ(PxStrToIntDef("99999999999", -1), -1);
  EXPECT_EQ(PxStrToIntDef("$FFFFFFFF", 0), -1);
  EXPECT_EQ(PxStrToIntDef("$1FFFFFFFF", 0), 0);
  EXPECT_EQ(PxStrToIntDef("-2147483648", 0), -2147483647 - 1);
  EXPECT_EQ(PxStrToIntDef("+-5", 7), 7);
  EXPECT_EQ(PxStrToIntDef("- 5", 7), 7);
  EXPECT_EQ(PxCopy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(PxCopy("abc", 5, 1), "");
  EXPECT_EQ(PxPos("cd", "abcd"), 3);
  EXPECT_EQ(PxIntToHex(255, 4), "00FF");
  EXPECT_EQ(PxFloatToStrF(3.14159, ffFixed, 15, 2), "3.14");
  EXPECT_EQ(PxFloatToStrF(1234567.5, ffNumber, 15, 1), "1,234,567.5");
  EXPECT_EQ(PxFloatToStrF(0.5, ffGeneral, 15, 0), "0.5");
  EXPECT_EQ(PxFloatToStrF(12345.678, ffExponent, 4, 2), "1.235E+04");
  char* copy = PxStrNew("abc");
  EXPECT_STREQ(copy, "abc");
  delete[] copy;
  EXPECT_EQ(PxStrNew(nullptr), nullptr);
  const uint8_t g1[16] = {1}, g2[16] = {1}, g3[16] = {2};
  EXPECT_TRUE(EqualGUID(g1, g2));
  EXPECT_FALSE(EqualGUID(g1, g3));
  EXPECT_FALSE(OpenClipboardRetry());  // no display in this test program
  EXPECT_FALSE(PrimaryMouseButtonDown());
}
