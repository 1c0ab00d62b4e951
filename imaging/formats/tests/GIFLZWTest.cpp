/*
 * Tests the GIF LZW encoder and decoder by round trips, by looking at the stored bytes, and with
 * streams made by hand or by a small separate coder. The stream position after DecodeGIFLZW serves
 * as its result: the end of the data after a full decode, 0 after a rejected one. Because a round
 * trip would hide an error that both directions share, block lengths, row order and full code
 * tables have tests of their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/GIFLZW.h"

namespace vindral {
namespace {

// The same Start gives the same pixels on every run, so a failure can be repeated. Values stay
// below 1 << Bits.
std::vector<uint8_t> RandomIndexes(int Count, int Bits, uint32_t Start, bool Runs) {
  std::mt19937 Rng(Start);
  std::vector<uint8_t> AV(static_cast<size_t>(Count));
  uint8_t ALast = 0;
  for (auto& AP : AV) {
    // Runs make long strings and so fill the code table quickly.
    if (!Runs || Rng() % 4 == 0) ALast = static_cast<uint8_t>(Rng() & ((1u << Bits) - 1));
    AP = ALast;
  }
  return AV;
}

std::string Encode(const std::vector<uint8_t>& Pixels, int Width, int Height, int Bits, bool Interlaced) {
  TBytesStream AOut;
  // The codec takes the height before the width, the reverse of these helpers.
  EncodeGIFLZW(AOut, Height, Width, Bits, Pixels.data(), Interlaced);
  return AOut.Bytes();
}

// Decodes Data from position 0; returns the bytes consumed (0 = failure).
int64_t Decode(const std::string& Data, int Width, int Height, bool Interlaced, std::vector<uint8_t>& Out) {
  TBytesStream AIn(Data);
  // Out must already have Width * Height bytes, as the decoder gets only a bare pointer.
  DecodeGIFLZW(AIn, Height, Width, Out.data(), Interlaced);
  return AIn.Position();
}

TEST(GIFLZW, RoundTripsEveryDepthInBothRowOrders) {
  struct Case {
    int Width, Height;
  };
  // Includes a single pixel, a single row, a single column and heights that are not multiples of
  // 8, where interlace passes are short or empty.
  const Case ASizes[] = {{1, 1}, {7, 3}, {64, 64}, {333, 97}, {1000, 1}, {1, 700}};
  for (int ABits = 1; ABits <= 8; ++ABits)
    for (const Case& ASize : ASizes)
      for (bool AInterlaced : {false, true})
        for (bool ARuns : {false, true}) {
          SCOPED_TRACE(testing::Message() << "bits " << ABits << " size " << ASize.Width << "x" << ASize.Height
                                          << " interlaced " << AInterlaced << " runs " << ARuns);
          auto APixels = RandomIndexes(ASize.Width * ASize.Height, ABits, ABits * 1000 + ASize.Width, ARuns);
          std::string AData = Encode(APixels, ASize.Width, ASize.Height, ABits, AInterlaced);
          // No index of 7 bits or fewer can be 0xEE, so at those depths a pixel left unwritten
          // shows up.
          std::vector<uint8_t> ABack(APixels.size(), 0xEE);
          EXPECT_EQ(Decode(AData, ASize.Width, ASize.Height, AInterlaced, ABack), static_cast<int64_t>(AData.size()));
          EXPECT_EQ(ABack, APixels);
        }
}

TEST(GIFLZW, WritesMinimumCodeSizeTwoForBilevelAndShortSubBlocks) {
  auto APixels = RandomIndexes(300 * 300, 1, 7, false);
  std::string AData = Encode(APixels, 300, 300, 1, false);
  ASSERT_GT(AData.size(), 600u);
  EXPECT_EQ(static_cast<uint8_t>(AData[0]), 2);
  size_t AI = 1, ABlocks = 0;
  // Walks the chain of sub-blocks, each a length byte and that many data bytes, until the zero
  // length that ends it.
  while (AI < AData.size() && AData[AI] != 0) {
    const size_t ALength = static_cast<uint8_t>(AData[AI]);
    // The encoder is held to 254 bytes, one less than a length byte could express.
    EXPECT_LE(ALength, 254u);
    AI += 1 + ALength;
    ++ABlocks;
  }
  EXPECT_GT(ABlocks, 2u);
  EXPECT_EQ(AI + 1, AData.size()) << "the terminator is the last byte";
}

TEST(GIFLZW, InterlacedRowsAreStoredPassByPass) {
  // Five rows of one pixel each hold their row number; the interlaced file
  // stores them as rows 0, 4, 2, 1, 3.
  std::vector<uint8_t> ARows = {0, 1, 2, 3, 4};
  std::string AData = Encode(ARows, 1, 5, 8, true);
  std::vector<uint8_t> Stored(5);
  // Decoding without the interlace flag leaves the rows in file order, which makes the storage
  // order visible.
  ASSERT_GT(Decode(AData, 1, 5, false, Stored), 0);
  EXPECT_EQ(Stored, (std::vector<uint8_t>{0, 4, 2, 1, 3}));
}

TEST(GIFLZW, RejectsMinimumCodeSizesOutsideTwoToNine) {
  for (uint8_t ASize : {0, 1, 10, 12}) {
    SCOPED_TRACE(static_cast<int>(ASize));
    // Behind the bad size come a two-byte sub-block and a terminator, so the size is what has to
    // cause the rejection. The zero is appended separately because a literal would drop it.
    std::string AData = std::string(1, static_cast<char>(ASize)) + "\x02\x44\x01" + std::string(1, '\0');
    std::vector<uint8_t> AOut(4, 9);
    TBytesStream AIn(AData);
    DecodeGIFLZW(AIn, 2, 2, AOut.data(), false);
    EXPECT_EQ(AIn.Position(), 0);
    EXPECT_EQ(AOut, (std::vector<uint8_t>(4, 9)));
  }
}

// A plain LZW coder for the tests, able to leave out the clear code when the
// table is full, as some encoders do.
class TestLZW {
 public:
  // One object codes one image: the pending bits and the output bytes are not cleared between
  // calls.
  explicit TestLZW(int MinSize) : FMin(MinSize) {}
  std::string Encode(const std::vector<uint8_t>& Pixels, bool ClearWhenFull) {
    const int AClear = 1 << FMin;
    Reset();
    Put(AClear);
    int AW = -1;  // the code of the current string
    for (uint8_t AC : Pixels) {
      if (AW < 0) {
        AW = AC;
        continue;
      }
      auto AFound = FDict.find({AW, AC});
      if (AFound != FDict.end()) {
        AW = AFound->second;
        continue;
      }
      // The string so far is known but not with this pixel added. Its code goes out, the longer
      // string gets the next free code, and matching restarts at this pixel.
      Put(AW);
      if (FNext < 4096) {
        FDict[{AW, AC}] = FNext++;
        // The decoder learns each entry one code later, so the width grows only when FNext passes
        // the power of two. With 8-bit pixels, codes go from 9 to 10 bits when FNext reaches 513,
        // not 512.
        if (FNext > (1 << FSize) && FSize < 12) ++FSize;
      } else if (ClearWhenFull) {
        // The clear code must go out before Reset, since the decoder still reads it at the old
        // width.
        Put(AClear);
        Reset();
      }
      AW = AC;
    }
    // AW is still negative when there were no pixels; then just the clear and end codes are
    // written.
    if (AW >= 0) Put(AW);
    Put(AClear + 1);
    if (FBits > 0) FBytes.push_back(static_cast<char>(FAcc));
    std::string AOut(1, static_cast<char>(FMin));
    // 600 bytes become blocks of 255, 255 and 90.
    for (size_t AI = 0; AI < FBytes.size(); AI += 255) {
      std::string ABlock = FBytes.substr(AI, 255);
      AOut += static_cast<char>(ABlock.size());
      AOut += ABlock;
    }
    AOut += '\0';
    return AOut;
  }
  bool TableFilled() const { return FFilled; }

 private:
  void Reset() {
    FDict.clear();
    // The two codes above the pixel values are clear and end: for FMin 8 these are 256 and 257,
    // and the first free one is 258.
    FNext = (1 << FMin) + 2;
    FSize = FMin + 1;
  }
  void Put(int Code) {
    // Stays set after a later Reset, so the test can tell that the table was full at some time.
    if (FNext >= 4096) FFilled = true;
    // Codes are packed from the lowest bit up. At most 7 bits are left over from before, so with a
    // 12-bit code 19 are in use.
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
  const int AWidth = 200, AHeight = 200;
  // Random 8-bit pixels rarely repeat, so 40000 of them are plenty to use up the 3838 free codes.
  auto APixels = RandomIndexes(AWidth * AHeight, 8, 99, false);
  for (bool AClearWhenFull : {true, false}) {
    SCOPED_TRACE(AClearWhenFull ? "clear when full" : "deferred clear");
    TestLZW Coder(8);
    std::string AData = Coder.Encode(APixels, AClearWhenFull);
    ASSERT_TRUE(Coder.TableFilled());
    std::vector<uint8_t> ABack(APixels.size());
    EXPECT_EQ(Decode(AData, AWidth, AHeight, false, ABack), static_cast<int64_t>(AData.size()));
    EXPECT_EQ(ABack, APixels);
  }
}

TEST(GIFLZW, ShortDataKeepsTheRestOfTheBuffer) {
  auto APixels = RandomIndexes(50 * 50, 4, 5, true);
  std::string AData = Encode(APixels, 50, 50, 4, false);
  // Cut inside the first sub-block: the decoder takes what is there.
  std::string ACut = AData.substr(0, 40);
  // 4-bit pixels never reach 0xAB, so the last byte shows whether the decoder wrote that far.
  std::vector<uint8_t> ABack(APixels.size(), 0xAB);
  EXPECT_EQ(Decode(ACut, 50, 50, false, ABack), 40);
  EXPECT_EQ(ABack[0], APixels[0]);
  EXPECT_EQ(ABack.back(), 0xAB);
}

TEST(GIFLZW, FailsOnACodeBeyondTheTable) {
  // Min size 2: clear 4, end 5; codes of 3 bits: clear, 1, then 7 (next
  // free would be 6).
  const uint32_t ACodes = 4 | (1 << 3) | (7 << 6);
  // The three codes add up to 0x1CC, stored low byte first as CC 01.
  std::string AData = {2, 2, static_cast<char>(ACodes & 0xFF), static_cast<char>(ACodes >> 8), 0};
  std::vector<uint8_t> AOut(4, 0);
  TBytesStream AIn(AData);
  AIn.SetPosition(0);
  DecodeGIFLZW(AIn, 2, 2, AOut.data(), false);
  EXPECT_EQ(AIn.Position(), 0);
}

TEST(GIFLZW, InterlacedImagesWithoutRowsEnd) {
  std::vector<uint8_t> One = {1};
  std::string AData = Encode(One, 1, 1, 2, false);
  for (auto [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    uint8_t Dummy = 0;
    TBytesStream AIn(AData);
    DecodeGIFLZW(AIn, height, width, &Dummy, true);
    // Even with no pixel to store, the decoder must read through the terminator, so that the
    // stream stands behind the image data.
    EXPECT_EQ(AIn.Position(), static_cast<int64_t>(AData.size()));
  }
  int APass = 0;
  EXPECT_EQ(NextInterlacedRow(0, 0, APass), 0);
  // The caller keeps the pass number between calls and has to set it to 0 before each new image.
  APass = 0;
  std::vector<int> AOrder = {0};
  // A result not below the height means that all rows are done. For 10 rows the passes give 0 8,
  // then 4, then 2 6, then the odd rows.
  for (int ARow = 0; (ARow = NextInterlacedRow(ARow, 10, APass)) < 10;) AOrder.push_back(ARow);
  EXPECT_EQ(AOrder, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

}  // namespace
}  // namespace vindral
