// The CCITT fax coder and the TIFF LZW coder on their own: known code
// sequences, round trips and the bit-order and end-of-data rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/tiff/CCITTFax.h"
#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/model/PxBitHelpers.h"

using namespace vindral;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes StreamBytes(TBytesStream& AS) {
  std::string AB = AS.Bytes();
  return Bytes(AB.begin(), AB.end());
}

// Packs a text of '0' and '1' into bytes, most significant bit first.
Bytes BitsToBytes(const std::string& Bits) {
  // Rounds up to whole bytes and leaves the unused low bits 0, so 17 bits give 3 bytes. The
  // expected streams below count on this padding.
  Bytes AOut((Bits.size() + 7) / 8, 0);
  for (size_t AI = 0; AI < Bits.size(); ++AI)
    if (Bits[AI] == '1') AOut[AI / 8] |= static_cast<uint8_t>(0x80 >> (AI % 8));
  return AOut;
}

// Turns the bits around within each byte and keeps the order of the bytes, which is what separates
// fill order 2 from fill order 1.
Bytes Reversed(Bytes B) {
  for (uint8_t& AB : B) AB = ReversedBits[AB];
  return B;
}

// Rows of Width pixels in the encoder convention (1 black): lines, blocks
// and noise, so every coding mode appears.
std::vector<Bytes> TestRows(int Width, int Height, unsigned Start) {
  // A fixed start value gives the same noise each time, so a failing row can be reproduced.
  std::mt19937 Rng(Start);
  const int ARowBytes = (Width + 7) / 8;
  std::vector<Bytes> ARows;
  for (int AY = 0; AY < Height; ++AY) {
    Bytes ARow(ARowBytes, 0);
    for (int AX = 0; AX < Width; ++AX) {
      bool Black = false;
      switch (AY % 5) {
        // Bars of 17 pixels that swap colours from one group of three rows to the next.
        case 0:
          Black = (AX / 17 + AY / 3) % 2 == 0;
          break;
        // A block starting after a third of the width that grows with the row: 2 pixels in row 1,
        // up to 62 in row 21 where the width allows.
        case 1:
          Black = AX > Width / 3 && AX < Width / 3 + AY * 3;
          break;
        // About one pixel in seven is black, which gives many short runs.
        case 2:
          Black = Rng() % 7 == 0;
          break;
        case 3:
          Black = AX % 90 < 45;
          break;
        // A white row, a single run over the full width; at 2600 pixels it is longer than the
        // largest make-up code.
        default:
          Black = false;
          break;
      }
      if (Black) ARow[AX / 8] |= static_cast<uint8_t>(0x80 >> (AX % 8));
    }
    ARows.push_back(ARow);
  }
  return ARows;
}

// The decoded convention is the inverse, with the padding bits white.
Bytes Decoded(const Bytes& EncoderRow, int Width) {
  Bytes AOut(EncoderRow.size());
  for (size_t AI = 0; AI < AOut.size(); ++AI) AOut[AI] = static_cast<uint8_t>(~EncoderRow[AI]);
  // At width 203 three pixels are in the last byte, and 0x1F sets the other five bits. Inverting
  // clear padding gives the same, but the rule then also holds for rows whose padding is not
  // clear.
  if (Width % 8) AOut.back() |= static_cast<uint8_t>(0xFF >> (Width % 8));
  return AOut;
}

// MH rows stand alone and end on a byte. The other kinds run on from row to row through a shared
// pending byte, and T4TwoD and T6 also need the previous row as reference.
enum class TFax { MH, T4OneD, T4OneDWithEOL, T4TwoD, T6 };

// Sends the rows through one coder in order and then closes the stream with a null row. The
// pending bits and the reference row must stay the same variables over all calls, since each row
// continues where the one before stopped.
Bytes EncodeFax(TFax Kind, const std::vector<Bytes>& Rows, int Width, int FillOrder) {
  TBytesStream AS;
  bool AAborting = false;
  uint8_t APendingByte = 0;
  int APendingBits = 0;
  std::vector<uint8_t> ARef;
  for (const Bytes& ARow : Rows) {
    switch (Kind) {
      case TFax::MH:
        CCITTEncodeMHRow(ARow.data(), Width, AS, AAborting, FillOrder);
        break;
      case TFax::T4OneD:
      case TFax::T4OneDWithEOL:
        CCITTEncode1DRow(ARow.data(), Width, AS, APendingByte, APendingBits, AAborting, FillOrder,
                         Kind == TFax::T4OneDWithEOL);
        break;
      case TFax::T4TwoD:
        CCITTEncodeG3Row(ARow.data(), Width, AS, APendingByte, APendingBits, ARef, AAborting, FillOrder);
        break;
      case TFax::T6:
        CCITTEncodeG4Row(ARow.data(), Width, AS, APendingByte, APendingBits, ARef, AAborting, FillOrder);
        break;
    }
  }
  // The null row writes out the bits still pending and, for the two-dimensional kinds, the end
  // code. MH has nothing pending and needs no such call.
  switch (Kind) {
    case TFax::MH:
      break;
    case TFax::T4OneD:
    case TFax::T4OneDWithEOL:
      CCITTEncode1DRow(nullptr, Width, AS, APendingByte, APendingBits, AAborting, FillOrder);
      break;
    case TFax::T4TwoD:
      CCITTEncodeG3Row(nullptr, Width, AS, APendingByte, APendingBits, ARef, AAborting, FillOrder);
      break;
    case TFax::T6:
      CCITTEncodeG4Row(nullptr, Width, AS, APendingByte, APendingBits, ARef, AAborting, FillOrder);
      break;
  }
  EXPECT_FALSE(AAborting);
  // After closing, no bits may be left over and the reference must be empty, or the next picture
  // would start with remains of this one.
  EXPECT_EQ(APendingBits, 0);
  EXPECT_TRUE(ARef.empty());
  return StreamBytes(AS);
}

std::vector<Bytes> DecodeFax(TFax Kind, const Bytes& Data, int Width, int Height, int FillOrder) {
  const int ARowBytes = (Width + 7) / 8;
  std::vector<Bytes> ARows;
  // White in the decoded convention: the first row is coded against an imaginary white one. The
  // loop does not copy rows into ARef; it relies on the decoder to keep the reference current.
  Bytes ARef(ARowBytes, 0xFF);
  int64_t APos = 0;
  int64_t AByte = 0;
  for (int AY = 0; AY < Height; ++AY) {
    Bytes ARow(ARowBytes);
    switch (Kind) {
      case TFax::MH:
        // The MH decoder returns the bytes it used, which are added up. The others take a bit
        // position from the start of the data and return the new one.
        AByte += CCITTDecodeMHRow(ARow.data(), Data.data() + AByte, static_cast<int64_t>(Data.size()) - AByte, Width,
                                  FillOrder);
        break;
      case TFax::T4OneD:
      case TFax::T4OneDWithEOL:
        APos = CCITTDecode1DRow(ARow.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, APos, FillOrder);
        break;
      case TFax::T4TwoD:
        // The last argument tells the two schemes apart: true for Group 3, with an end-of-line
        // code and tag bit before each row, false for Group 4, which has neither.
        APos = CCITTDecode2DRow(ARow.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, ARef.data(), APos,
                                FillOrder, true);
        break;
      case TFax::T6:
        APos = CCITTDecode2DRow(ARow.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, ARef.data(), APos,
                                FillOrder, false);
        break;
    }
    ARows.push_back(ARow);
  }
  return ARows;
}

}  // namespace

TEST(CCITTFax, EncodesKnownRunSequences) {
  CCITTBuildCodeTrees();
  // A white row of 1728: make-up 1728 (010011011), terminating 0 (00110101).
  {
    Bytes ARow(1728 / 8, 0);
    TBytesStream AS;
    bool AAborting = false;
    CCITTEncodeMHRow(ARow.data(), 1728, AS, AAborting, 1);
    // A make-up code needs a terminating code even when nothing remains. The 17 bits are filled up
    // to 3 bytes, because an MH row ends on a byte.
    EXPECT_EQ(StreamBytes(AS), BitsToBytes("010011011"
                                           "00110101"));
  }
  // A white run of 3000: 2560 (000000011111), 384 (00110111), 56 (01011001).
  {
    Bytes ARow(3000 / 8, 0);
    TBytesStream AS;
    bool AAborting = false;
    uint8_t APendingByte = 0;
    int APendingBits = 0;
    CCITTEncode1DRow(ARow.data(), 3000, AS, APendingByte, APendingBits, AAborting, 1);
    // Without this closing call the last 4 of the 28 bits would stay in APendingByte and be
    // missing from the stream.
    CCITTEncode1DRow(nullptr, 3000, AS, APendingByte, APendingBits, AAborting, 1);
    EXPECT_EQ(StreamBytes(AS), BitsToBytes("000000011111"
                                           "00110111"
                                           "01011001"));
  }
  // Group 4, one white row: V0, then EOFB and zero padding.
  {
    Bytes ARow(2, 0);
    // Against the white reference nothing changes, so one bit codes the row; 1 + 12 + 12 = 25 bits
    // take 4 bytes.
    EXPECT_EQ(EncodeFax(TFax::T6, {ARow}, 16, 1), BitsToBytes("1"
                                                              "000000000001"
                                                              "000000000001"));
  }
  // Group 3 2-D, one white row of 8: EOL, tag 1, white 8 (10011), final EOL:
  // 30 bits, completed with zeros to 4 bytes.
  {
    Bytes ARow(1, 0);
    EXPECT_EQ(EncodeFax(TFax::T4TwoD, {ARow}, 8, 1), BitsToBytes("000000000001"
                                                                 "1"
                                                                 "10011"
                                                                 "000000000001"));
  }
}

TEST(CCITTFax, RoundTripsEveryCodingAndFillOrder) {
  const TFax Kinds[] = {TFax::MH, TFax::T4OneD, TFax::T4OneDWithEOL, TFax::T4TwoD, TFax::T6};
  // Widths below one byte, exactly at the first make-up code (64), off a byte boundary (203), at
  // the longest basic make-up code (1728) and above the longest extended one (2560).
  const int Widths[] = {1, 7, 64, 203, 1728, 2600};
  for (TFax AKind : Kinds)
    for (int AWidth : Widths)
      for (int AFillOrder = 1; AFillOrder <= 2; ++AFillOrder) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(AKind) << " width " << AWidth << " fill "
                                        << AFillOrder);
        std::vector<Bytes> ARows = TestRows(AWidth, 23, static_cast<unsigned>(AWidth));
        Bytes AData = EncodeFax(AKind, ARows, AWidth, AFillOrder);
        std::vector<Bytes> ABack = DecodeFax(AKind, AData, AWidth, 23, AFillOrder);
        for (size_t AY = 0; AY < ARows.size(); ++AY) ASSERT_EQ(ABack[AY], Decoded(ARows[AY], AWidth)) << "row " << AY;
      }
}

TEST(CCITTFax, FillOrderTwoEqualsReversedBytes) {
  std::vector<Bytes> ARows = TestRows(300, 10, 5);
  Bytes AData = EncodeFax(TFax::T6, ARows, 300, 1);
  // Holds for the whole stream, including the padding of the last byte, so the order may only be
  // turned once a byte is complete.
  EXPECT_EQ(EncodeFax(TFax::T6, ARows, 300, 2), Reversed(AData));
  EXPECT_EQ(DecodeFax(TFax::T6, Reversed(AData), 300, 10, 2), DecodeFax(TFax::T6, AData, 300, 10, 1));
}

TEST(CCITTFax, OneDimensionalRowsReadTheSameWithAndWithoutEOL) {
  std::vector<Bytes> ARows = TestRows(500, 12, 9);
  Bytes Plain = EncodeFax(TFax::T4OneD, ARows, 500, 1);
  Bytes AWithEOL = EncodeFax(TFax::T4OneDWithEOL, ARows, 500, 1);
  EXPECT_NE(Plain, AWithEOL);
  // Both streams go through the same decoder call, which has to skip an end-of-line code where it
  // finds one.
  EXPECT_EQ(DecodeFax(TFax::T4OneD, Plain, 500, 12, 1), DecodeFax(TFax::T4OneD, AWithEOL, 500, 12, 1));
}

TEST(CCITTFax, DecodesByteAlignedEOLFill) {
  // EOL with fill zeros so that it ends on a byte (T.4 option bit 2), tag bit
  // 1, then white 8 and a black run that ends the row of 10.
  Bytes AData = BitsToBytes(
      "0000"
      "000000000001"
      "1"
      "10011"
      "11"
      "0000000"
      "000000000001"
      "1"
      "0111"
      "11");
  // Row 1: white 8 then black 2; row 2: white 2 ("0111") ... black 2.
  Bytes ARef(2, 0xFF), ARow(2);
  // The returned position, just behind the black 2 of the first row, is where the second call must
  // begin; that call then has to pass the fill zeros itself.
  int64_t APos =
      CCITTDecode2DRow(ARow.data(), AData.data(), static_cast<int64_t>(AData.size()), 10, ARef.data(), 0, 1, true);
  // Black is 0 here: pixels 8 and 9 are cleared and the six padding bits stay 1, which makes 0x3F.
  EXPECT_EQ(ARow, (Bytes{0xFF, 0x3F}));
  CCITTDecode2DRow(ARow.data(), AData.data(), static_cast<int64_t>(AData.size()), 10, ARef.data(), APos, 1, true);
  // The data ends after four of the ten pixels. Pixels 2 and 3 are black, giving 0xCF, and the
  // rest of the row comes back white.
  EXPECT_EQ(ARow, (Bytes{0xCF, 0xFF}));
}

TEST(CCITTFax, StopsAtTheEndOfTruncatedData) {
  std::vector<Bytes> ARows = TestRows(1000, 20, 3);
  Bytes AData = EncodeFax(TFax::T6, ARows, 1000, 1);
  // Nothing at all, a single byte, a cut in the middle and only the last byte missing.
  for (size_t ACut : {size_t(0), size_t(1), AData.size() / 3, AData.size() - 1}) {
    // A copy of exactly `cut` bytes: a read past it is a fault the sanitizers see.
    std::unique_ptr<uint8_t[]> Part(new uint8_t[ACut ? ACut : 1]);
    std::memcpy(Part.get(), AData.data(), ACut);
    Bytes ARef(125, 0xFF), ARow(125);
    int64_t APos = 0;
    for (int AY = 0; AY < 20; ++AY) {
      APos = CCITTDecode2DRow(ARow.data(), Part.get(), static_cast<int64_t>(ACut), 1000, ARef.data(), APos, 1, false);
      // The position may run past the end by at most 32 bits, however many rows are still asked
      // for, so it cannot grow without bound.
      ASSERT_LE(APos, static_cast<int64_t>(ACut) * 8 + 32);
    }
    // The same bytes go to the one-dimensional decoder, for which they are not even valid codes.
    // There is nothing to compare; the point is that it reads within the copy.
    APos = 0;
    for (int AY = 0; AY < 20; ++AY)
      APos = CCITTDecode1DRow(ARow.data(), Part.get(), static_cast<int64_t>(ACut), 1000, APos, 1);
  }
}

// ---- LZW ---------------------------------------------------------------------

namespace {

// The first call finds AState null and sets up the encoder, the rows share its table, and the null
// row writes the end of the stream and releases it.
Bytes LZWEncodeRows(const std::vector<Bytes>& Rows) {
  TBytesStream AS;
  TTIFFLZWEncoder* AState = nullptr;
  for (const Bytes& ARow : Rows) TIFFLZWCompress(ARow.data(), static_cast<int>(ARow.size()), AS, AState);
  TIFFLZWCompress(nullptr, 0, AS, AState);
  EXPECT_EQ(AState, nullptr);
  return StreamBytes(AS);
}

std::vector<Bytes> LZWDecodeRows(const Bytes& Data, int RowBytes, int Rows, int FillOrder = 1) {
  std::vector<Bytes> AOut;
  TTIFFLZWDecoder* AState = nullptr;
  for (int AY = 0; AY < Rows; ++AY) {
    const uint8_t* ARow =
        TIFFLZWDecompress(Data.data(), static_cast<int64_t>(Data.size()), RowBytes, AState, FillOrder);
    // Null means the decoder refused the data, so the result has fewer rows than asked for.
    if (!ARow) break;
    // Copied at once, because the buffer is neither supplied nor freed by the caller and the next
    // call may reuse it.
    AOut.emplace_back(ARow, ARow + RowBytes);
  }
  // Also needed after a refusal, since the state is released only by this call.
  TIFFLZWDecompress(nullptr, 0, 0, AState, FillOrder);
  EXPECT_EQ(AState, nullptr);
  return AOut;
}

// The codes of a stream, reading with the same width rules as a decoder.
std::vector<int> LZWCodes(const Bytes& Data) {
  std::vector<int> ACodes;
  int64_t APos = 0, ABits = static_cast<int64_t>(Data.size()) * 8;
  // 256 clears the table and 257 ends the stream, so the first free entry is 258 and codes start
  // with 9 bits.
  int AWidth = 9, ANext = 258;
  bool AfterClear = false;
  while (APos + AWidth <= ABits) {
    int ACode = 0;
    for (int AI = 0; AI < AWidth; ++AI, ++APos) ACode = (ACode << 1) | ((Data[APos / 8] >> (7 - APos % 8)) & 1);
    ACodes.push_back(ACode);
    if (ACode == 257) break;
    if (ACode == 256) {
      AWidth = 9;
      ANext = 258;
      AfterClear = true;  // the first code after a clear adds no entry
      continue;
    }
    if (AfterClear) {
      AfterClear = false;
      continue;
    }
    ++ANext;
    // TIFF widens one entry early: once 511 is the next free entry, codes take 10 bits although
    // 511 would still fit in 9. Switching later would misread each code that follows.
    if (ANext == 511) AWidth = 10;
    if (ANext == 1023) AWidth = 11;
    if (ANext == 2047) AWidth = 12;
  }
  return ACodes;
}

}  // namespace

TEST(TIFFLZW, RoundTripsRowsAsOneCodeStream) {
  std::mt19937 Rng(1);
  struct Case {
    const char* Name;
    int RowBytes, Rows;
    int Kind;  // 0 repetitive, 1 random, 2 one value
  } Cases[] = {{"repetitive", 300, 40, 0}, {"random", 1000, 30, 1}, {"flat", 5000, 3, 2}, {"tiny", 1, 5, 1}};
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<Bytes> ARows;
    for (int AY = 0; AY < AC.Rows; ++AY) {
      Bytes ARow(AC.RowBytes);
      for (int AX = 0; AX < AC.RowBytes; ++AX)
        ARow[AX] = AC.Kind == 0   ? static_cast<uint8_t>((AX / 5 + AY) % 7)
                   : AC.Kind == 1 ? static_cast<uint8_t>(Rng())
                                  : 42;
      ARows.push_back(ARow);
    }
    // The rows form one stream, so a string in the table may reach across the end of a row and the
    // decoder has to split it again.
    Bytes AData = LZWEncodeRows(ARows);
    std::vector<int> ACodes = LZWCodes(AData);
    // Guards front and back below, which are undefined on an empty vector.
    ASSERT_GE(ACodes.size(), 2u);
    EXPECT_EQ(ACodes.front(), 256);
    EXPECT_EQ(ACodes.back(), 257);
    EXPECT_EQ(LZWDecodeRows(AData, AC.RowBytes, AC.Rows), ARows);
  }
}

TEST(TIFFLZW, ClearsTheTableWhenItIsFull) {
  std::mt19937 Rng(7);
  Bytes ARow(60000);
  // Random values compress badly, so strings stay short and the codes are many. The table has room
  // for at most 4096 - 258 = 3838 new entries, which 60000 bytes fill more than once.
  for (uint8_t& AB : ARow) AB = static_cast<uint8_t>(Rng() % 200);
  Bytes AData = LZWEncodeRows({ARow});
  std::vector<int> ACodes = LZWCodes(AData);
  int Clears = 0;
  for (int AC : ACodes) Clears += AC == 256;
  // One clear opens each stream; a second one can only come from a table that ran full.
  EXPECT_GE(Clears, 2);
  EXPECT_EQ(LZWDecodeRows(AData, 60000, 1), std::vector<Bytes>{ARow});
}

TEST(TIFFLZW, DecodesKwKwKAndBothFillOrders) {
  // Clear, 'a', 258 (the entry being made: "aa"), End in 9-bit codes.
  std::string ABits =
      "100000000"
      "001100001"
      "100000010"
      "100000001";
  Bytes AData = BitsToBytes(ABits);
  // The decoder meets 258 before it has made that entry and must build it from the previous string
  // plus its own first byte: one 97, then two more.
  EXPECT_EQ(LZWDecodeRows(AData, 3, 1), std::vector<Bytes>(1, Bytes(3, 97)));
  EXPECT_EQ(LZWDecodeRows(Reversed(AData), 3, 1, 2), std::vector<Bytes>(1, Bytes(3, 97)));
}

TEST(TIFFLZW, RefusesBrokenCodesAndStaysInsideTheData) {
  // After Clear a code that is not in the table.
  Bytes Broken = BitsToBytes(
      "100000000"
      "100000101");
  TTIFFLZWDecoder* AState = nullptr;
  // The code is 261, while the table ends at 257 after a clear. Null reports the refusal, and the
  // state still has to be released by the call below.
  EXPECT_EQ(TIFFLZWDecompress(Broken.data(), static_cast<int64_t>(Broken.size()), 4, AState, 1), nullptr);
  TIFFLZWDecompress(nullptr, 0, 0, AState, 1);
  // Truncated data gives zero rows, read from an exact-size copy.
  std::vector<Bytes> ARows(5, Bytes(100, 9));
  Bytes AData = LZWEncodeRows(ARows);
  // One byte does not even hold the 9-bit clear code; three bytes hold two codes.
  for (size_t ACut : {size_t(1), size_t(3), AData.size() / 2}) {
    std::unique_ptr<uint8_t[]> Part(new uint8_t[ACut]);
    std::memcpy(Part.get(), AData.data(), ACut);
    Bytes Whole(Part.get(), Part.get() + ACut);
    std::vector<Bytes> ABack = LZWDecodeRows(Whole, 100, 5);
    // Data that ends early is no refusal: each of the five rows still comes back, unlike after a
    // broken code.
    EXPECT_EQ(ABack.size(), 5u);
  }
}
