#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/GIFLZW.h"

namespace vindral {
namespace {

std::vector<uint8_t> RandomIndexes(int Count, int Bits, uint32_t Start, bool Runs) {
  std::mt19937 rng(Start);
  std::vector<uint8_t> v(static_cast<size_t>(Count));
  uint8_t last = 0;
  for (auto& p : v) {
    // Runs make long strings and so fill the code table quickly.
    if (!Runs || rng() % 4 == 0) last = static_cast<uint8_t>(rng() & ((1u << Bits) - 1));
    p = last;
  }
  return v;
}

std::string Encode(const std::vector<uint8_t>& Pixels, int Width, int Height, int Bits, bool Interlaced) {
  TBytesStream out;
  EncodeGIFLZW(out, Height, Width, Bits, Pixels.data(), Interlaced);
  return out.Bytes();
}

// Decodes Data from position 0; returns the bytes consumed (0 = failure).
int64_t Decode(const std::string& Data, int Width, int Height, bool Interlaced, std::vector<uint8_t>& Out) {
  TBytesStream in(Data);
  DecodeGIFLZW(in, Height, Width, Out.data(), Interlaced);
  return in.Position();
}

TEST(GIFLZW, RoundTripsEveryDepthInBothRowOrders) {
  struct Case {
    int Width, Height;
  };
  const Case sizes[] = {{1, 1}, {7, 3}, {64, 64}, {333, 97}, {1000, 1}, {1, 700}};
  for (int bits = 1; bits <= 8; ++bits)
    for (const Case& size : sizes)
      for (bool interlaced : {false, true})
        for (bool runs : {false, true}) {
          SCOPED_TRACE(testing::Message() << "bits " << bits << " size " << size.Width << "x" << size.Height
                                          << " interlaced " << interlaced << " runs " << runs);
          auto pixels = RandomIndexes(size.Width * size.Height, bits, bits * 1000 + size.Width, runs);
          std::string data = Encode(pixels, size.Width, size.Height, bits, interlaced);
          std::vector<uint8_t> back(pixels.size(), 0xEE);
          EXPECT_EQ(Decode(data, size.Width, size.Height, interlaced, back), static_cast<int64_t>(data.size()));
          EXPECT_EQ(back, pixels);
        }
}

TEST(GIFLZW, WritesMinimumCodeSizeTwoForBilevelAndShortSubBlocks) {
  auto pixels = RandomIndexes(300 * 300, 1, 7, false);
  std::string data = Encode(pixels, 300, 300, 1, false);
  ASSERT_GT(data.size(), 600u);
  EXPECT_EQ(static_cast<uint8_t>(data[0]), 2);
  size_t i = 1, blocks = 0;
  while (i < data.size() && data[i] != 0) {
    const size_t length = static_cast<uint8_t>(data[i]);
    EXPECT_LE(length, 254u);
    i += 1 + length;
    ++blocks;
  }
  EXPECT_GT(blocks, 2u);
  EXPECT_EQ(i + 1, data.size()) << "the terminator is the last byte";
}

TEST(GIFLZW, InterlacedRowsAreStoredPassByPass) {
  // Five rows of one pixel each hold their row number; the interlaced file
  // stores them as rows 0, 4, 2, 1, 3.
  std::vector<uint8_t> rows = {0, 1, 2, 3, 4};
  std::string data = Encode(rows, 1, 5, 8, true);
  std::vector<uint8_t> stored(5);
  ASSERT_GT(Decode(data, 1, 5, false, stored), 0);
  EXPECT_EQ(stored, (std::vector<uint8_t>{0, 4, 2, 1, 3}));
}

TEST(GIFLZW, RejectsMinimumCodeSizesOutsideTwoToNine) {
  for (uint8_t size : {0, 1, 10, 12}) {
    SCOPED_TRACE(static_cast<int>(size));
    std::string data = std::string(1, static_cast<char>(size)) + "\x02\x44\x01" + std::string(1, '\0');
    std::vector<uint8_t> out(4, 9);
    TBytesStream in(data);
    DecodeGIFLZW(in, 2, 2, out.data(), false);
    EXPECT_EQ(in.Position(), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>(4, 9)));
  }
}

// A plain LZW coder for the tests, able to leave out the clear code when the
// table is full, as some encoders do.
class TestLZW {
 public:
  explicit TestLZW(int MinSize) : FMin(MinSize) {}
  std::string Encode(const std::vector<uint8_t>& Pixels, bool ClearWhenFull) {
    const int clear = 1 << FMin;
    Reset();
    Put(clear);
    int w = -1;  // the code of the current string
    for (uint8_t c : Pixels) {
      if (w < 0) {
        w = c;
        continue;
      }
      auto found = FDict.find({w, c});
      if (found != FDict.end()) {
        w = found->second;
        continue;
      }
      Put(w);
      if (FNext < 4096) {
        FDict[{w, c}] = FNext++;
        if (FNext > (1 << FSize) && FSize < 12) ++FSize;
      } else if (ClearWhenFull) {
        Put(clear);
        Reset();
      }
      w = c;
    }
    if (w >= 0) Put(w);
    Put(clear + 1);
    if (FBits > 0) FBytes.push_back(static_cast<char>(FAcc));
    std::string out(1, static_cast<char>(FMin));
    for (size_t i = 0; i < FBytes.size(); i += 255) {
      std::string block = FBytes.substr(i, 255);
      out += static_cast<char>(block.size());
      out += block;
    }
    out += '\0';
    return out;
  }
  bool TableFilled() const { return FFilled; }

 private:
  void Reset() {
    FDict.clear();
    FNext = (1 << FMin) + 2;
    FSize = FMin + 1;
  }
  void Put(int Code) {
    if (FNext >= 4096) FFilled = true;
    FAcc |= static_cast<uint32_t>(Code) << FBits;
    FBits += FSize;
    while (FBits >= 8) {
      FBytes.push_back(static_cast<char>(FAcc & 0xFF));
      FAcc >>= 8;
      FBits -= 8;
    }
  }
  int FMin;
  std::map<std::pair<int, int>, int> FDict;  // (prefix code, pixel) -> code
  int FNext = 0, FSize = 0;
  uint32_t FAcc = 0;
  int FBits = 0;
  bool FFilled = false;
  std::string FBytes;
};

TEST(GIFLZW, DecodesAFullTableWithAndWithoutAClearCode) {
  const int width = 200, height = 200;
  auto pixels = RandomIndexes(width * height, 8, 99, false);
  for (bool clearWhenFull : {true, false}) {
    SCOPED_TRACE(clearWhenFull ? "clear when full" : "deferred clear");
    TestLZW coder(8);
    std::string data = coder.Encode(pixels, clearWhenFull);
    ASSERT_TRUE(coder.TableFilled());
    std::vector<uint8_t> back(pixels.size());
    EXPECT_EQ(Decode(data, width, height, false, back), static_cast<int64_t>(data.size()));
    EXPECT_EQ(back, pixels);
  }
}

TEST(GIFLZW, ShortDataKeepsTheRestOfTheBuffer) {
  auto pixels = RandomIndexes(50 * 50, 4, 5, true);
  std::string data = Encode(pixels, 50, 50, 4, false);
  // Cut inside the first sub-block: the decoder takes what is there.
  std::string cut = data.substr(0, 40);
  std::vector<uint8_t> back(pixels.size(), 0xAB);
  EXPECT_EQ(Decode(cut, 50, 50, false, back), 40);
  EXPECT_EQ(back[0], pixels[0]);
  EXPECT_EQ(back.back(), 0xAB);
}

TEST(GIFLZW, FailsOnACodeBeyondTheTable) {
  // Min size 2: clear 4, end 5; codes of 3 bits: clear, 1, then 7 (next
  // free would be 6).
  const uint32_t codes = 4 | (1 << 3) | (7 << 6);
  std::string data = {2, 2, static_cast<char>(codes & 0xFF), static_cast<char>(codes >> 8), 0};
  std::vector<uint8_t> out(4, 0);
  TBytesStream in(data);
  in.SetPosition(0);
  DecodeGIFLZW(in, 2, 2, out.data(), false);
  EXPECT_EQ(in.Position(), 0);
}

TEST(GIFLZW, InterlacedImagesWithoutRowsEnd) {
  std::vector<uint8_t> one = {1};
  std::string data = Encode(one, 1, 1, 2, false);
  for (auto [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    uint8_t dummy = 0;
    TBytesStream in(data);
    DecodeGIFLZW(in, height, width, &dummy, true);
    EXPECT_EQ(in.Position(), static_cast<int64_t>(data.size()));
  }
  int pass = 0;
  EXPECT_EQ(NextInterlacedRow(0, 0, pass), 0);
  pass = 0;
  std::vector<int> order = {0};
  for (int row = 0; (row = NextInterlacedRow(row, 10, pass)) < 10;) order.push_back(row);
  EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

}  // namespace
}  // namespace vindral
